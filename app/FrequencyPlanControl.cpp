// The main view's side of the frequency plan and the service report: the
// windows on the logs the viewers show, and the check of the connected
// receivers' frequencies.
#include "app/MaintenanceView.h"
#include "logs/gui/ServiceReportDlg.h"
#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/SpScanDlg.h"
#include "walk/WalkDlg.h"

namespace zr {

void CZRQ6930_MaintenanceView::ShowFrequencyPlan()
{
    // The log the viewer shows, unless a plan window already works on one.
    const std::string& shown = m_spLogViewer->LogPath();
    if (!m_planDlg->Running() && !shown.empty() && shown != m_planDlg->LogPath())
        m_planDlg->SetLog(shown);
    m_planDlg->show();
    m_planDlg->raise();
    m_planDlg->activateWindow();
}

void CZRQ6930_MaintenanceView::ShowServiceReport()
{
    if (!m_reportDlg->Running())
        for (const std::string& shown : {m_bgLogViewer->LogPath(), m_walkLogViewer->LogPath(), m_spLogViewer->LogPath()})
            m_reportDlg->AddLog(shown);
    m_reportDlg->show();
    m_reportDlg->raise();
    m_reportDlg->activateWindow();
}

std::vector<std::pair<int, int>> CZRQ6930_MaintenanceView::ReceiverFrequencies() const
{
    std::vector<std::pair<int, int>> out;
    for (int recNo = 0; recNo < kMaxReceivers; ++recNo)
        if (IsMonitored(recNo))
            out.emplace_back(recNo + 1, m_controller->FrequencyKhz(recNo));
    return out;
}

void CZRQ6930_MaintenanceView::CheckReceiverFrequencies()
{
    ShowFrequencyPlan();
    m_planDlg->CheckFrequencies(ReceiverFrequencies());
}

} // namespace zr
