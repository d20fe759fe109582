// The graphs' level scale, one for every graph window: chosen from any
// graph's context menu, applied to all of them and remembered.
#include "app/MaintenanceView.h"
#include "graph/StaticRfGraph.h"
#include "platform/Settings.h"
#include "scan/ChScanDlg.h"
#include "scan/SpScanDlg.h"
#include "walk/WalkDlg.h"

namespace zr {

namespace {

constexpr char kScaleKey[] = "graph.scale";
constexpr const char* kScaleNames[] = {"", "0-100", "fit"}; // by LevelScale; the window's own scale is no setting

} // namespace

std::vector<CStaticRfGraph*> CZRQ6930_MaintenanceView::Graphs() const
{
    return {m_chScanDlg->Graph(), m_spScanDlg->Graph(), m_spLogViewer->Graph(),    m_walkDlg->Graph(),
            m_walkLogViewer->Graph(), m_bgLogViewer->Graph(), m_timeDomainViewer->Graph()};
}

void CZRQ6930_MaintenanceView::ShareLevelScale()
{
    const std::string remembered = ReadSetting(kScaleKey);
    LevelScale scale = LevelScale::Standard;
    for (int s = 1; s < 3; ++s)
        if (remembered == kScaleNames[s])
            scale = static_cast<LevelScale>(s);
    for (CStaticRfGraph* graph : Graphs()) {
        graph->SetLevelScale(scale);
        connect(graph, &CStaticRfGraph::levelScaleChosen, this, [this](int chosen) { SetLevelScale(static_cast<LevelScale>(chosen)); });
    }
}

void CZRQ6930_MaintenanceView::SetLevelScale(LevelScale scale)
{
    for (CStaticRfGraph* graph : Graphs())
        graph->SetLevelScale(scale);
    WriteSetting(kScaleKey, kScaleNames[static_cast<int>(scale)]); // unwritable settings cost only the memory of it
}

} // namespace zr
