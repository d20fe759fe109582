// The Frequency Plan window's "Scan now...": the idle receivers offered and
// chosen, the range scanned by them together, the plan made from the set;
// Cancel stops every receiver and keeps what was logged.
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QProgressBar>
#include <QSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include "../app/GuiFixture.h"
#include "logs/SpectrumSet.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/ScanSetDlg.h"

namespace zr::test {
namespace {

using ScanNowWindow = GuiFixture;

TEST_F(ScanNowWindow, TheCheckedReceiversScanThePlansRangeTogetherAndThePlanFollows)
{
    std::vector<sim::SimReceiverConfig> cfgs;
    for (int i = 0; i < 3; ++i) {
        cfgs.push_back(sim::DefaultConfig(i));
        cfgs.back().band = "G1";
        cfgs.back().frequencyKhz = 606000 + 125 * (i + 1);
    }
    StartReceivers(cfgs);
    Connect(3);
    View().ShowFrequencyPlan();
    CFrequencyPlanDlg* plan = View().FrequencyPlanDialog();
    plan->StartBox()->setValue(606);
    plan->StopBox()->setValue(608);
    plan->CountBox()->setValue(2);
    plan->ScanNowButton()->click();
    CScanSetDlg* scan = View().ScanSetDialog();
    ASSERT_TRUE(scan->isVisible());
    ASSERT_EQ(scan->ReceiverList()->count(), 3);
    EXPECT_EQ(scan->ReceiverList()->item(0)->text(), "Receiver 1 (606.000 - 636.000 MHz)");
    scan->ReceiverList()->item(1)->setCheckState(Qt::Unchecked); // this one keeps receiving
    scan->SweepsBox()->setValue(1);
    scan->StartButton()->click();
    EXPECT_TRUE(scan->IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !scan->IsRunning(); }, std::chrono::seconds(30))) << scan->StatusText().toStdString();
    EXPECT_TRUE(scan->StatusText().contains("81 of 81 points measured, 1 sweep,")) << scan->StatusText().toStdString();
    EXPECT_EQ(m_sim.Receiver(1).RequestCount("S1"), 0);
    for (int i : {0, 2}) {
        EXPECT_EQ(m_sim.Receiver(i).RequestCount("S1"), 1) << i;
        EXPECT_GE(m_sim.Receiver(i).RequestCount("S0"), 1) << i;
    }
    EXPECT_EQ(ScanSetLogs(scan->Folder()).size(), 2u);
    // The plan reads the set and plans from it at once.
    ASSERT_TRUE(PumpUntil([&] { return plan->LogPath() == scan->Folder() && !plan->Running() && !plan->Rows().empty(); }, std::chrono::seconds(20)))
        << plan->StatusText().toStdString();

    // Cancel: every receiver told to stop, the logs so far kept, no plan made from them.
    scan->ReceiverList()->item(1)->setCheckState(Qt::Checked);
    plan->ScanNowButton()->click();
    scan->SweepsBox()->setValue(50);
    scan->StartButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return scan->Progress()->value() > 0; }, std::chrono::seconds(20)));
    scan->CancelButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !scan->IsRunning(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(scan->StatusText().startsWith("Cancelled.")) << scan->StatusText().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(m_sim.Receiver(i).RequestCount("S0"), 1) << i;
    EXPECT_EQ(ScanSetLogs(scan->Folder()).size(), 3u);
    EXPECT_NE(plan->LogPath(), scan->Folder());

    // Cancel before any receiver has answered its start: each is stopped once it has.
    std::vector<int> stops;
    for (int i = 0; i < 3; ++i)
        stops.push_back(m_sim.Receiver(i).RequestCount("S0"));
    plan->ScanNowButton()->click();
    scan->StartButton()->click();
    scan->CancelButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !scan->IsRunning(); }, std::chrono::seconds(10))) << scan->StatusText().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(m_sim.Receiver(i).RequestCount("S0"), stops[static_cast<std::size_t>(i)]) << i;
}

} // namespace
} // namespace zr::test
