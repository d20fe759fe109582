/*
 * Tests the application shell: how the command line is read for the detail switch, the simulate
 * option and the log to open; the single-instance guard that passes activation and a file path to
 * the first copy; the About box and the firmware-version and ID View dialogs it leads to; log
 * conversion through its dialog; and when the loading dialog shows. The GUI tests run on
 * GuiFixture with simulated receivers. They pump events until the awaited state arrives, so every
 * check after a PumpUntil depends on the asynchronous polling having caught up.
 */
#include <QLocalSocket>
#include <QDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "GuiFixture.h"
#include "app/AboutDlg.h"
#include "app/Application.h"
#include "info/FwVerDlg.h"
#include "logs/LogFileDoc.h"
#include "logs/LogReader.h"
#include "logs/gui/LoadingFileDlg.h"
#include "logs/gui/LogConvertDlg.h"
#include "platform/Clock.h"
#include "ui/FileDialog.h"
#include "../link/ControllerProbe.h"

namespace zr::test {
namespace {

// IsDetailMode accepts "/d" only as the very first token, bare or quoted, and case-sensitive. A
// leading blank, another token first, "/D" or "/dd" all fail, while anything after the switch is
// ignored.
TEST(Shell, DetailSwitchIsOnlyAnExactFirstToken)
{
    const std::pair<const char*, bool> cases[] = {{"/d", true},      {"\"/d\"", true},   {"  /d", false}, {"/d --simulate 4", true},
                                                  {"x /d", false},   {"", false},        {"/D", false},   {"\"/d\" x", true},
                                                  {"/dd", false}};
    for (auto [raw, detail] : cases)
        EXPECT_EQ(IsDetailMode(raw), detail) << raw;
    // After a quoted token the next token starts at the blank: empty, so the scan stops.
    EXPECT_EQ(CommandLineTokens("a \"b c\" d"), (QStringList{"a", "b c"}));
    // Two blanks in a row leave an empty token after "b", which ends the scan, so "c" is dropped.
    EXPECT_EQ(CommandLineTokens("a b  c"), (QStringList{"a", "b"}));
    // Rebuilding the raw line leaves out the program name and puts quotes around an argument that
    // holds a blank.
    EXPECT_EQ(RawCommandLine({"prog", "/d", "a b"}), "/d \"a b\"");
    // The log to open: the argument after an optional "/d".
    const std::pair<QStringList, const char*> files[] = {{{"prog", "/d", "a b.nlg"}, "a b.nlg"}, {{"prog", "x.wlg"}, "x.wlg"},
                                                         {{"prog", "/d"}, ""},                   {{"prog"}, ""},
                                                         {{"prog", "--help"}, ""}};
    // Only the argument right after the program name counts, or the one after "/d" when "/d" comes
    // first; "--help" is not taken as a file, and a missing argument gives an empty name.
    for (const auto& [args, file] : files)
        EXPECT_EQ(LogFileArgument(args), file) << args.join(' ').toStdString();
}

TEST(Shell, SimulateOption)
{
    // TakeSimulateOption returns the number and removes both the option and its value, leaving the
    // other arguments in order.
    QStringList args{"prog", "/d", "--simulate", "4"};
    QString error;
    EXPECT_EQ(TakeSimulateOption(args, error), 4);
    EXPECT_EQ(args, (QStringList{"prog", "/d"}));
    QStringList bad{"prog", "--simulate", "x"};
    // A value that is not a number yields -1.
    EXPECT_EQ(TakeSimulateOption(bad, error), -1);
}

TEST(Shell, SecondCopyIsRefusedAndActivatesTheFirst)
{
    // The process id in the key keeps concurrent runs of this test from sharing one instance lock.
    const QString key = QString("zrq6930-test-%1").arg(QCoreApplication::applicationPid());
    CSingleInstance first(key), second(key);
    // The first copy must hold the lock before the second tries, or the roles would be swapped.
    ASSERT_TRUE(first.Acquire());
    int activated = 0;
    first.SetActivateHandler([&] { ++activated; });
    EXPECT_FALSE(second.Acquire());
    // Activation without a file still reaches the first copy's handler, but only once events are
    // pumped, hence the PumpUntil that follows.
    EXPECT_TRUE(second.ActivateFirst());
    EXPECT_TRUE(PumpUntil([&] { return activated == 1; }));
    // Started with a log: the first copy opens it by its full path, the
    // system's bytes as they are (a name need not be valid UTF-8).
    for (const std::string& name : {std::string("night log.nlg"), std::string("caf\xe9.nlg")}) {
        std::string opened;
        first.SetOpenHandler([&](const std::string& file) { opened = file; });
        EXPECT_TRUE(second.ActivateFirst(name));
        EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
        // The path received equals the current directory joined with the relative name.
        EXPECT_EQ(opened, (std::filesystem::current_path() / name).string());
    }
    // Each of the two file requests also fires the activate handler, so one plain activation plus
    // two with files makes 3.
    EXPECT_EQ(activated, 3);
}

TEST(Shell, AboutBoxVersionAndItsTwoEntries)
{
    // The true form adds a fourth component to the version.
    EXPECT_EQ(VersionText(false), "1.1.0");
    EXPECT_EQ(VersionText(true), "1.1.0.0");
    std::vector<std::string> sent;
    bool answer = false;
    // Each callback records its entry's name and returns answer; while answer is false, the box
    // stays open.
    CAboutDlg about(true, {[&] { sent.push_back("FW Version"); return answer; }, [&] { sent.push_back("ID View"); return answer; }}, nullptr);
    // The label uses the long form, matching VersionText(true), since the box was built with true.
    EXPECT_EQ(about.VersionLabel()->text(), "Version 1.1.0.0");
    about.show();
    about.OnIconDoubleClicked(true, false); // Ctrl up: nothing
    about.FwVerButton()->click();           // refused: stays open
    EXPECT_TRUE(about.isVisible());
    answer = true;
    // With Ctrl down the icon double click runs the ID View entry, and answer is now true, so the
    // box closes.
    about.OnIconDoubleClicked(true, true);
    EXPECT_FALSE(about.isVisible());
    // Only two calls happened, because the Ctrl-up double click sent nothing.
    EXPECT_EQ(sent, (std::vector<std::string>{"FW Version", "ID View"}));
}

using Information = GuiFixture;

TEST_F(Information, FwVersionAndIdViewFromTheAboutBox)
{
    // Two receivers run but none is connected, so both dialogs refuse with a message and return 0.
    StartReceivers({sim::DefaultConfig(0), sim::DefaultConfig(1)});
    EXPECT_EQ(View().ShowFwVersion(), 0);
    EXPECT_EQ(m_messages, QStringList{"No receiver connected."});
    EXPECT_EQ(View().ShowIdView(), 0);
    Connect(2);
    // Once connected, the version dialog opens and lists one row per receiver.
    EXPECT_EQ(View().ShowFwVersion(), 1);
    auto* fw = m_frame->findChild<CFwVerDlg*>();
    ASSERT_TRUE(fw);
    EXPECT_EQ(fw->List()->item(1, 1)->text(), "v1.2.3");
    EXPECT_EQ(fw->List()->rowCount(), 2);
    // Enter and Escape close it as a plain dialog; it opens again on request.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QTest::keyClick(fw->List(), key);
        EXPECT_FALSE(fw->isVisible());
        EXPECT_EQ(View().ShowFwVersion(), 1);
        EXPECT_TRUE(fw->isVisible());
    }
    EXPECT_EQ(View().ShowIdView(), 1);
    // While ID View is open the poll period is 1000000, down from the 5000000 restored after it
    // closes.
    EXPECT_EQ(View().PollPeriod(), 1000000);
    // F6 requests reaching receiver 1 show that ID polling has started; the list fills only after
    // an answer is handled.
    ASSERT_TRUE(PumpUntil([&] { return m_sim.Receiver(1).RequestCount("F6") > 0; }));
    auto* idList = m_frame->findChild<QDialog*>("idDlg")->findChild<QTableWidget*>();
    ASSERT_TRUE(PumpUntil([&] { return idList->item(1, 1)->text() == "1101 - 0101"; }));
    m_frame->findChild<QDialog*>("idDlg")->close();
    ASSERT_TRUE(PumpUntil([&] { return View().PollPeriod() == 5000000; }));
    // An empty send ring on receiver 0's link shows no ID request was left queued after the close.
    EXPECT_TRUE(CControllerProbe::LinkOf(View().Controller(), 0)->SendRingKinds().empty());
}

// However ID View goes away, the ID polling ends; a Background Log started
// afterwards polls F4 alone and records every answer.
TEST_F(Information, IdViewGoneByEscapeOrEnterLeavesNoIdPollingBehind)
{
    StartReceivers({sim::DefaultConfig(0)});
    Connect(1);
    auto* id = m_frame->findChild<QDialog*>("idDlg");
    // Both keys are tried in turn on the same dialog, which is reopened each round.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        ASSERT_EQ(View().ShowIdView(), 1);
        ASSERT_TRUE(PumpUntil([&] { return m_sim.Receiver(0).RequestCount("F6") > 0; }));
        QTest::keyClick(id->findChild<QTableWidget*>(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(id->isVisible());
        ASSERT_TRUE(PumpUntil([&] { return View().PollPeriod() == 5000000; })) << key;
        EXPECT_TRUE(CControllerProbe::LinkOf(View().Controller(), 0)->SendRingKinds().empty());
    }

    View().StartRecording();
    // These counts are taken as recording starts: afterwards F6 must not grow at all, and F0 by at
    // most one.
    const int f0 = m_sim.Receiver(0).RequestCount("F0"), f6 = m_sim.Receiver(0).RequestCount("F6");
    ASSERT_TRUE(PumpUntil([&] { return m_sim.Receiver(0).RequestCount("F4") >= 5; }));
    // The status cell's text carries trailing blanks, so the comparison includes them.
    EXPECT_EQ(Cell(0, 8), "Logging     ");
    const int requestedBeforeStop = m_sim.Receiver(0).RequestCount("F4");
    View().StopRecording();
    EXPECT_EQ(m_sim.Receiver(0).RequestCount("F6"), f6);
    EXPECT_LE(m_sim.Receiver(0).RequestCount("F0"), f0 + 1); // at most one in flight at the start
    const int answered = m_sim.Receiver(0).RequestCount("F4");
    std::filesystem::path log;
    // The loop keeps the last entry, which is this recording's log when it is the folder's only
    // file.
    for (const auto& e : std::filesystem::directory_iterator(m_logDir.Path()))
        log = e.path();
    CLogReader reader;
    ASSERT_EQ(reader.Open(log.string(), kLogNorm), kLogOpened);
    int records = 0;
    for (LogRecord r; reader.Next(r);)
        ++records;
    EXPECT_GE(records, requestedBeforeStop - 1); // the one in flight at the stop is not recorded
    // No record exists without an F4 request behind it.
    EXPECT_LE(records, answered);
}

using Conversion = GuiFixture;

TEST_F(Conversion, DialogConvertsIntoTheLogFolderWithProgress)
{
    StartReceivers({sim::DefaultConfig(0)});
    CTempDir elsewhere;
    // The source sits outside the log folder, so an output that lands in the log folder shows
    // where the dialog writes.
    const std::string source = elsewhere.File("7_20240101-000000_001.nlg");
    {
        std::ofstream out(source, std::ios::binary);
        // The file holds a 32-byte header, then 7000 records of 32 bytes each, spaced 1000000 time
        // units apart, each with byte 7 of the row set to 50.
        auto h = BuildLogHeader(kLogNorm, 6, 0, nullptr);
        out.write(reinterpret_cast<const char*>(h.data()), 32);
        DataRow row{};
        row[7] = 50;
        for (int i = 0; i < 7000; ++i) {
            auto r = BuildLogRecord(LocalTimeToFileTime({2024, 1, 1, 0, 0, 0, 0}) + i * 1000000LL, row);
            out.write(reinterpret_cast<const char*>(r.data()), 32);
        }
    }
    // The handler checks that the dialog opens on the log folder with a trailing slash and the
    // .nlg filter, then returns the source as the picked file.
    SetFileDialogHandler([&](const QString& folder, const QString& filter) {
        EXPECT_EQ(folder.toStdString(), m_logDir.Path() + "/");
        EXPECT_EQ(filter, "LogFile(*.nlg)");
        return QString::fromStdString(source);
    });
    m_frame->Action(32786)->trigger();
    auto* dlg = View().ConvertDialog();
    ASSERT_TRUE(dlg->isVisible());
    dlg->Browse();
    // The output keeps the source's base name with a .log extension, placed in the log folder.
    EXPECT_EQ(dlg->OutputPath().toStdString(), m_logDir.File("7_20240101-000000_001.log"));
    dlg->ConvertButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !dlg->Running(); }));
    EXPECT_EQ(m_messages, QStringList{"Conversion completed."});
    EXPECT_FALSE(View().LoadingDialog()->isVisible());
    // The counter reaches 7001, one more than the records written, and the position ends at the
    // range maximum.
    EXPECT_EQ(View().LoadingDialog()->Progress().Counter(), 7001);
    EXPECT_EQ(View().LoadingDialog()->Progress().Position(), View().LoadingDialog()->Progress().RangeMaximum());

    // Overwrite declined: the text stays as it was.
    std::ofstream(dlg->OutputPath().toStdString()) << "keep";
    m_messages.clear();
    // The queued No answers the overwrite question, so the conversion ends without writing.
    m_answers = {MsgAnswer::No};
    dlg->ConvertButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !dlg->Running(); }));
    EXPECT_EQ(m_messages, QStringList{"The output file (*.log) already exists. Do you want to overwrite it?"});
    std::ifstream in(dlg->OutputPath().toStdString());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    // Clearing the handler keeps it from acting in later tests.
    SetFileDialogHandler(nullptr);
}

TEST(LoadingDialog, ShownForLargeWalkLogsOnlyAndAlwaysForConversions)
{
    CTempDir dir;
    // make writes a file of the given size filled with zero bytes and returns its path.
    auto make = [&](const char* name, std::size_t size) {
        std::ofstream(dir.File(name), std::ios::binary) << std::string(size, '\0');
        return QString::fromStdString(dir.File(name));
    };
    CLoadingFileDlg dlg;
    // 204800 bytes keeps the dialog hidden, while 204832 bytes, 32 more, shows it.
    dlg.StartLoading(make("small", 204800), false);
    EXPECT_FALSE(dlg.isVisible());
    dlg.EndLoading();
    dlg.StartLoading(make("large", 204832), false);
    EXPECT_TRUE(dlg.isVisible());
    // With a divisor of 64 and a bar running 0 to 100, 640 reported blocks give 640 / 64 = 10.
    EXPECT_EQ(dlg.Progress().Divisor(), 64);
    EXPECT_EQ(dlg.Bar()->maximum(), 100);
    dlg.ReportBlocks(640);
    // The bar is read after ApplyProgress, which moves the reported count onto it.
    dlg.ApplyProgress();
    EXPECT_EQ(dlg.Bar()->value(), 10);
    dlg.EndLoading();
    EXPECT_FALSE(dlg.isVisible());
    // With true, as for a conversion, even a 64-byte file shows the dialog.
    dlg.StartLoading(make("tiny", 64), true);
    EXPECT_TRUE(dlg.isVisible());
    dlg.EndLoading();
}

} // namespace
} // namespace zr::test
