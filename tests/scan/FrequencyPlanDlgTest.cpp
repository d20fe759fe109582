// The Frequency Plan window on a spectrum log the viewer shows: the plan
// keeps clear of what the log saw busy and passes the checker, saves and
// copies what it lists, cancels a long search with the best so far, and
// checks the connected receivers' frequencies.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <tuple>

#include "../app/GuiFixture.h"
#include "../walk/LogFiles.h"
#include "coord/MixedPlan.h"
#include "coord/Profiles.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/PlanGroupsTable.h"
#include "graph/PlanGraph.h"
#include "graph/StaticRfGraph.h"
#include "scan/SpScanDlg.h"
#include "ui/FileDialog.h"

namespace zr::test {
namespace {

class FrequencyPlanWindow : public GuiFixture {
protected:
    // The window remembers its choices: each test starts from none.
    CEnvGuard m_settings{"ZRQ6930_SETTINGS", m_logDir.File("settings.ini")};

    // Two sweeps over 606.000-608.000 MHz, quiet but for carriers at 606.300 and 607.000.
    std::string WriteSiteLog()
    {
        SpectrumLogSettings settings{606000 / 25, 608000 / 25, 0};
        std::vector<DataRow> rows;
        for (int sweep = 0; sweep < 2; ++sweep)
            for (int khz = 606000; khz <= 608000; khz += 25)
                rows.push_back(SpectrumRow(khz, khz == 606300 || khz == 607000 ? 60 : 10));
        const std::string path = m_logDir.File("site.slg");
        WriteLog(path, kLogSpec, rows, &settings);
        return path;
    }
    CFrequencyPlanDlg* OpenFromViewer(const std::string& log)
    {
        EXPECT_TRUE(View().OpenLogFile(log));
        CSpScanDlg* viewer = View().SpectrumLogViewer();
        EXPECT_TRUE(PumpUntil([&] { return !viewer->Loading() && viewer->PlanButton()->isEnabled(); }));
        viewer->PlanButton()->click();
        CFrequencyPlanDlg* plan = View().FrequencyPlanDialog();
        EXPECT_TRUE(plan->isVisible());
        EXPECT_TRUE(PumpUntil([&] { return !plan->Running(); }));
        return plan;
    }
};

// A scan set (two receivers' logs with a gap between them) opens from the
// menu as one spectrum; its plan hatches the gap and puts no carrier there.
TEST_F(FrequencyPlanWindow, AScanSetOpensAsOneSpectrumAndItsGapIsNotPlanned)
{
    const std::string set = m_logDir.File("set");
    std::filesystem::create_directory(set);
    const SpectrumLogSettings low{606000 / 25, 606500 / 25, 0}, high{607000 / 25, 608000 / 25, 0};
    std::vector<DataRow> lowRows, highRows;
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int khz = 606000; khz <= 606500; khz += 25)
            lowRows.push_back(SpectrumRow(khz, 10));
        for (int khz = 607000; khz <= 608000; khz += 25)
            highRows.push_back(SpectrumRow(khz, khz == 607500 ? 60 : 10));
    }
    WriteLog(set + "/1_20261213-050000_001.slg", kLogSpec, lowRows, &low);
    WriteLog(set + "/2_20261213-050000_001.slg", kLogSpec, highRows, &high);
    StartReceivers({sim::DefaultConfig(0)});
    SetFileDialogHandler([&](const QString&, const QString& filter) { return filter == "Folder" ? PathText(set) : QString(); });
    View().ChooseScanSet();
    SetFileDialogHandler(nullptr);
    CSpScanDlg* viewer = View().SpectrumLogViewer();
    ASSERT_TRUE(PumpUntil([&] { return !viewer->Loading() && viewer->PlanButton()->isEnabled(); }));
    EXPECT_TRUE(viewer->windowTitle().endsWith("> set")) << viewer->windowTitle().toStdString();
    const auto& trace = viewer->Graph()->Model().traces[0];
    ASSERT_EQ(trace.size(), 81u); // 606.000-608.000 as one range
    EXPECT_EQ(trace[60], 60);     // 607.500, from the second log
    EXPECT_EQ(trace[30], 0);      // 606.750: measured by neither

    viewer->PlanButton()->click();
    CFrequencyPlanDlg* plan = View().FrequencyPlanDialog();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    EXPECT_EQ(plan->Graph()->Unscanned(), (std::vector<std::pair<int, int>>{{606525, 606975}}));
    plan->MaxBox()->setChecked(true);
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    ASSERT_FALSE(plan->Rows().empty()) << plan->StatusText().toStdString();
    for (const PlanRow& r : plan->Rows())
        EXPECT_TRUE(r.khz <= 606500 || r.khz >= 607000) << r.khz;
    EXPECT_TRUE(plan->StatusText().contains("19 frequencies were never scanned and were left out.")) << plan->StatusText().toStdString();
}

// Another tool's scan opens in the plan window as a log does; a text file
// that is no scan says why, with its line.
TEST_F(FrequencyPlanWindow, AnotherToolsScanOpensAsALogDoes)
{
    StartReceivers({sim::DefaultConfig(0)});
    std::ofstream(m_logDir.File("scan.csv")) << "MHz,dBuV\n606.000,10\n606.025,10\n606.050,40\n606.075,10\n";
    std::ofstream(m_logDir.File("notes.txt")) << "606.000,10\n606.025,loud\n";
    View().ShowFrequencyPlan();
    CFrequencyPlanDlg* plan = View().FrequencyPlanDialog();
    plan->SetLog(m_logDir.File("scan.csv"));
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    EXPECT_EQ(plan->Busy(), std::vector<int>{606050});
    EXPECT_DOUBLE_EQ(plan->StopBox()->value(), 606.075);
    plan->SetLog(m_logDir.File("notes.txt"));
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    EXPECT_EQ(plan->StatusText().toStdString(), m_logDir.File("notes.txt") + ":2: \"606.025\", \"loud\" are not a frequency and a level");
}

TEST_F(FrequencyPlanWindow, APlanOnTheShownLogAvoidsItsCarriersAndIsSavedAsListed)
{
    StartReceivers({sim::DefaultConfig(0), sim::DefaultConfig(1)});
    CFrequencyPlanDlg* plan = OpenFromViewer(WriteSiteLog());
    EXPECT_EQ(plan->LogPath(), m_logDir.File("site.slg"));
    EXPECT_EQ(plan->Busy(), (std::vector<int>{606300, 607000}));
    EXPECT_DOUBLE_EQ(plan->StopBox()->value(), 608.0); // the log's band

    plan->CountBox()->setValue(3);
    plan->CalculateButton()->click();
    EXPECT_FALSE(plan->CalculateButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    ASSERT_EQ(plan->Rows().size(), 3u) << plan->StatusText().toStdString();
    std::vector<int> chosen;
    for (const PlanRow& r : plan->Rows()) {
        chosen.push_back(r.khz);
        EXPECT_GE(r.margins.busyKhz, 125) << r.khz;
    }
    EXPECT_TRUE(CheckPlan(chosen, plan->Busy(), PlanRules{}).empty());
    EXPECT_EQ(plan->Table()->rowCount(), 3);
    EXPECT_EQ(plan->Table()->item(0, 0)->text(), QString::number(chosen[0] / 1000.0, 'f', 3));
    EXPECT_TRUE(plan->StatusText().startsWith("3 frequencies chosen")) << plan->StatusText().toStdString();
    EXPECT_TRUE(plan->CalculateButton()->isEnabled());

    // Save as CSV writes what the command line's --csv writes; Copy puts the rows on the clipboard.
    const std::string csv = m_logDir.File("plan.csv");
    SetFileDialogHandler([&](const QString&, const QString&) { return PathText(csv); });
    plan->SaveCsv();
    SetFileDialogHandler(nullptr);
    std::ifstream in(csv);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), PlanCsv(plan->Rows()));
    plan->CopyList();
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 4);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();

    // An equipment profile fills the rules; backups follow the carriers, each
    // clean beside all of them under the profile's rules.
    const int iem = plan->ProfileBox()->findText("iem:robust");
    ASSERT_GT(iem, 0);
    plan->ProfileBox()->setCurrentIndex(iem);
    emit plan->ProfileBox()->activated(iem);
    EXPECT_EQ(plan->SpacingBox()->value(), 600);
    plan->CountBox()->setValue(2);
    plan->BackupsBox()->setValue(2);
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    ASSERT_EQ(plan->Rows().size(), 4u) << plan->StatusText().toStdString();
    PlanRules iemRules = RulesOf(*FindProfile(BuiltInProfiles(), "iem:robust"));
    const std::vector<int> pair{plan->Rows()[0].khz, plan->Rows()[1].khz};
    EXPECT_TRUE(CheckPlan(pair, plan->Busy(), iemRules).empty());
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(plan->Rows()[i].backup);
        EXPECT_EQ(plan->Table()->item(static_cast<int>(i), 1)->text(), "backup");
        std::vector<int> with = pair;
        with.push_back(plan->Rows()[i].khz);
        EXPECT_TRUE(CheckPlan(with, plan->Busy(), iemRules).empty()) << plan->Rows()[i].khz;
    }
    plan->BackupsBox()->setValue(0);
    plan->ProfileBox()->setCurrentIndex(0);

    // Where carriers may not go: an exclusion, and a TV country naming each row's channel.
    plan->TvCountryEdit()->setText("DE");
    plan->ExcludeEdit()->setText("606-606.5");
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    ASSERT_EQ(plan->Rows().size(), 2u) << plan->StatusText().toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(plan->Rows()[static_cast<std::size_t>(i)].khz, 606500);
        EXPECT_EQ(plan->Table()->item(i, 4)->text(), "38"); // 606-614 MHz in Europe
    }
    EXPECT_FALSE(plan->Table()->isColumnHidden(4));
    plan->TvCountryEdit()->setText("XX");
    plan->Calculate();
    EXPECT_FALSE(plan->Running());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.front().startsWith("TV country takes a country code")) << m_messages.front().toStdString();
    m_messages.clear();
    plan->TvCountryEdit()->clear();
    plan->ExcludeEdit()->clear();

    // Several kinds of equipment: each group its count in its range, clean by
    // the mixed checker; a group the window cannot read is said.
    plan->GroupsTable()->SetText("iem:iem:robust:2:606-606.9; mics:digital:dense:2:607.1-608");
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    ASSERT_EQ(plan->Rows().size(), 4u) << plan->StatusText().toStdString();
    MixedPlanRequest mixed;
    mixed.groups = {{"iem", "iem", "robust", RulesOf(*FindProfile(BuiltInProfiles(), "iem:robust")), 2, 606000, 606900},
                    {"mics", "digital", "dense", RulesOf(*FindProfile(BuiltInProfiles(), "digital:dense")), 2, 607100, 608000}};
    mixed.base.busyKhz = plan->Busy();
    std::vector<GroupCarrier> placed;
    for (int i = 0; i < 4; ++i) {
        const PlanRow& r = plan->Rows()[static_cast<std::size_t>(i)];
        placed.push_back({r.khz, r.group == "iem" ? 0 : 1});
        EXPECT_EQ(plan->Table()->item(i, 5)->text().toStdString(), r.group);
        EXPECT_TRUE(r.group == "iem" ? r.khz <= 606900 : r.khz >= 607100) << r.khz;
    }
    EXPECT_TRUE(CheckMixedPlan(placed, mixed).empty());
    EXPECT_TRUE(plan->StatusText().startsWith("4 frequencies chosen (iem 2, mics 2)")) << plan->StatusText().toStdString();
    plan->GroupsTable()->SetText("iem:nope:2");
    plan->Calculate();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.front().startsWith("Groups: no profile nope")) << m_messages.front().toStdString();
    m_messages.clear();

    // Check lists the conflicts of the frequencies typed in Keep (beside the
    // log's busy ones), with groups each by its group's rules.
    const int standard = plan->ProfileBox()->findText("zrq6930:standard");
    plan->ProfileBox()->setCurrentIndex(standard);
    emit plan->ProfileBox()->activated(standard);
    const std::vector<int> typed{606000, 606100, 606200, 606600};
    const auto busy = BusyBesideCarriers(plan->Busy(), typed);
    MixedPlanRequest byGroup;
    byGroup.groups = {{"iem", "iem", "robust", RulesOf(*FindProfile(BuiltInProfiles(), "iem:robust")), 1, 606000, 608000},
                      {"mics", "digital", "dense", RulesOf(*FindProfile(BuiltInProfiles(), "digital:dense")), 1, 606000, 608000}};
    byGroup.base.busyKhz = busy;
    for (const auto& [groups, keep, found] :
         {std::tuple{"", "606,606.1,606.2,606.6", CheckPlanByCarrier(typed, busy, PlanRules{}, 50)},
          {"iem:iem:robust:1; mics:digital:dense:1", "606@iem,606.1@iem,606.2@mics,606.6@mics",
           CheckMixedPlanByCarrier({{606000, 0}, {606100, 0}, {606200, 1}, {606600, 1}}, byGroup, 50)}}) {
        plan->GroupsTable()->SetText(groups);
        plan->KeepEdit()->setText(keep);
        plan->CheckKeepButton()->click();
        EXPECT_EQ(plan->StatusText().toStdString(), CheckSummaryText(4, found) + ".") << groups;
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(plan->Conflicts()->item(1)->text().toStdString(), found.front().nearest.front().text) << groups;
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
    }
    plan->KeepEdit()->clear();
    plan->GroupsTable()->SetText("");

    // Too many for the band: the reason, and nothing listed.
    plan->CountBox()->setValue(40);
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    EXPECT_EQ(plan->StatusText(), "40 frequencies do not fit the range under these rules.");
    EXPECT_EQ(plan->Table()->rowCount(), 0);

    // The choices come back in the next window; the range comes with its log.
    plan->ProfileBox()->setCurrentIndex(iem);
    emit plan->ProfileBox()->activated(iem);
    plan->SpacingBox()->setValue(650);
    plan->TvCountryEdit()->setText("GB");
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }));
    CFrequencyPlanDlg again(nullptr);
    EXPECT_EQ(again.CountBox()->value(), 40);
    EXPECT_EQ(again.ProfileBox()->currentText(), "iem:robust");
    EXPECT_EQ(again.SpacingBox()->value(), 650);
    EXPECT_EQ(again.TvCountryEdit()->text(), "GB");
}

// Groups are rows edited as a user does, through each cell's editor; they
// read as plan --group takes them, plan, and come back in the next window.
TEST_F(FrequencyPlanWindow, GroupsAreTableRowsThatReadAsTheCommandLineAndComeBack)
{
    CFrequencyPlanDlg plan(nullptr);
    plan.StartBox()->setValue(606);
    plan.StopBox()->setValue(608);
    CPlanGroupsTable* groups = plan.GroupsTable();
    QTableWidget* table = groups->Table();
    for (int i = 0; i < 3; ++i)
        groups->AddButton()->click();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, CPlanGroupsTable::kName)->text(), "group2");
    const auto edit = [&](int row, int column, const std::function<void(QWidget*)>& set) {
        const QModelIndex index = table->model()->index(row, column);
        std::unique_ptr<QWidget> editor(table->itemDelegate()->createEditor(table->viewport(), QStyleOptionViewItem(), index));
        table->itemDelegate()->setEditorData(editor.get(), index);
        set(editor.get());
        table->itemDelegate()->setModelData(editor.get(), table->model(), index);
    };
    const auto type = [](const char* text) { return [text](QWidget* e) { qobject_cast<QLineEdit*>(e)->setText(text); }; };
    const auto pick = [](const char* text) {
        return [text](QWidget* e) {
            auto* combo = qobject_cast<QComboBox*>(e);
            ASSERT_GE(combo->findText(text), 0) << text;
            combo->setCurrentIndex(combo->findText(text));
        };
    };
    const auto count = [](int n) {
        return [n](QWidget* e) {
            auto* spin = qobject_cast<QSpinBox*>(e);
            EXPECT_EQ(spin->minimum(), 1);
            spin->setValue(n);
        };
    };
    edit(0, CPlanGroupsTable::kName, type("iem"));
    edit(0, CPlanGroupsTable::kEquipment, pick("iem:robust"));
    edit(0, CPlanGroupsTable::kCount, count(2));
    edit(0, CPlanGroupsTable::kRange, type("606 - 606.9"));
    edit(2, CPlanGroupsTable::kName, type("mics"));
    edit(2, CPlanGroupsTable::kEquipment, pick("digital:dense"));
    edit(2, CPlanGroupsTable::kCount, count(2));
    edit(2, CPlanGroupsTable::kRange, type("607.1-608"));
    table->selectRow(1);
    groups->RemoveButton()->click();
    EXPECT_EQ(groups->Text(), "iem:iem:robust:2:606-606.9; mics:digital:dense:2:607.1-608");

    plan.Calculate();
    ASSERT_TRUE(PumpUntil([&] { return !plan.Running(); }));
    ASSERT_EQ(plan.Rows().size(), 4u) << plan.StatusText().toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
    CFrequencyPlanDlg again(nullptr);
    EXPECT_EQ(again.GroupsTable()->Text(), "iem:iem:robust:2:606.000-606.900; mics:digital:dense:2:607.100-608.000");

    // A range that is none is said, naming the group.
    edit(0, CPlanGroupsTable::kRange, type("606-"));
    plan.Calculate();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.front().startsWith("Groups: \"iem:iem:robust:2:606-\"")) << m_messages.front().toStdString();
}

TEST_F(FrequencyPlanWindow, CancelEndsALongSearchWithTheBestSoFarAndTheCheckListsReceiverConflicts)
{
    StartReceivers({sim::DefaultConfig(0), sim::DefaultConfig(1)});
    Connect(2);
    CFrequencyPlanDlg* plan = OpenFromViewer(WriteSiteLog());
    // A whole band, as many as fit, a minute given: Cancel ends it within moments.
    plan->StartBox()->setValue(606);
    plan->StopBox()->setValue(636);
    plan->MaxBox()->setChecked(true);
    plan->UnscannedBox()->setChecked(true); // the whole band, beyond the log's 2 MHz
    plan->SecondsBox()->setValue(60);
    plan->Calculate();
    ASSERT_TRUE(PumpUntil([&] { return plan->Progress()->value() > 0 || plan->StatusText().contains("found so far"); }, std::chrono::seconds(5)));
    const auto cancelled = std::chrono::steady_clock::now();
    plan->CancelButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !plan->Running(); }, std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(2));
    EXPECT_TRUE(plan->StatusText().contains("cancelled")) << plan->StatusText().toStdString();
    EXPECT_FALSE(plan->Rows().empty());

    // Receiver 1 (606.250 MHz) sits 50 kHz from a carrier the log saw.
    View().CheckReceiverFrequencies();
    QListWidget* list = plan->Conflicts();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Receiver 1: 606.250 MHz, Receiver 2: 576.625 MHz");
    EXPECT_EQ(list->item(1)->text(), "606.250 MHz is 50 kHz from 606.300 MHz, which the logs saw busy (guard 125 kHz)");
    EXPECT_EQ(plan->StatusText(), "2 frequencies checked: 1 conflict on 1 carrier.");
}

} // namespace
} // namespace zr::test
