/*
 * Drives Background Log recording in the main view against simulated receivers: one file per
 * receiver, menu and tool states while recording, refusals, a log that cannot be written, the time
 * limit, a receiver lost and found again, busy receivers, and creation of the log folder. Each
 * test starts receivers through the fixture, connects, calls the view directly, then pumps events
 * until the expected state shows. File checks read the fixture's log folder, so every test's files
 * stay apart.
 */
#include <QAction>
#include <algorithm>
#include <filesystem>

#include "GuiFixture.h"
#include "logs/LogReader.h"
#include "platform/Clock.h"
#include "../link/ControllerProbe.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

using BackgroundLog = GuiFixture;

// Only names, sorted, so index 0 is the file starting "1_" and index 1 the one starting "2_".
std::vector<std::string> LogFiles(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BackgroundLog, RecordsEveryReceiverIntoItsOwnFileAndStops)
{
    StartReceivers({sim::DefaultConfig(0), sim::DefaultConfig(1)});
    m_frame->UpdateMenuState();
    // This action is off before connecting, on once connected, and off again while recording;
    // action 32789 behaves the opposite way.
    EXPECT_FALSE(m_frame->Action(32788)->isEnabled()); // not connected
    Connect(2);
    m_frame->UpdateMenuState();
    EXPECT_TRUE(m_frame->Action(32788)->isEnabled());
    EXPECT_FALSE(m_frame->Action(32789)->isEnabled());

    View().StartRecording();
    EXPECT_TRUE(View().IsRecording());
    EXPECT_TRUE(View().LoggingLabel()->isVisibleTo(&View()));
    EXPECT_EQ(Cell(0, 8), "Logging     ");
    EXPECT_EQ(Cell(1, 8), "Logging     ");
    EXPECT_FALSE(View().ToolButton(1001)->isEnabled());
    // Recording switches to the shorter poll period; stopping restores 5000000.
    EXPECT_EQ(View().PollPeriod(), 1000000);
    m_frame->UpdateMenuState();
    EXPECT_FALSE(m_frame->Action(32788)->isEnabled());
    EXPECT_TRUE(m_frame->Action(32789)->isEnabled());
    EXPECT_FALSE(m_frame->Action(32786)->isEnabled());
    EXPECT_TRUE(m_frame->Action(32787)->isEnabled());

    auto files = LogFiles(m_logDir.Path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].substr(0, 2), "1_");
    EXPECT_EQ(files[1].substr(0, 2), "2_");
    EXPECT_EQ(files[0].substr(files[0].size() - 8), "_001.nlg");
    const std::string path = m_logDir.File(files[0]);
    // Waits for the first 32 bytes plus five 32-byte blocks, proof that polling writes into the
    // file.
    ASSERT_TRUE(PumpUntil([&] { return fs::file_size(path) >= 32 + 5 * 32; }));

    // Tools refuse while recording; disconnect and quit refuse too.
    View().Table()->selectRow(0);
    View().OnToolButton(1001);
    View().OnToolButton(1004);
    View().ConnectButton()->click();
    // The messages arrive in call order: the Walk Test refusal first, then the refused disconnect.
    EXPECT_EQ(m_messages, (QStringList{"During Background Log recording, cannot start Walk Test.", "Background Log recording is running."}));
    EXPECT_EQ(View().ConnectState(), kConnected);
    m_messages.clear();
    // Yes is queued for the quit question, yet the close is still refused while recording runs.
    m_answers = {MsgAnswer::Yes};
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(m_messages, (QStringList{"Do you quit this program?", "Background Log recording is running."}));

    m_messages.clear();
    View().StopRecording();
    EXPECT_EQ(m_messages, QStringList{"Background Log recording was stopped."});
    EXPECT_FALSE(View().LoggingLabel()->isVisibleTo(&View()));
    EXPECT_EQ(Cell(0, 8), "     -      ");
    EXPECT_EQ(View().PollPeriod(), 5000000);
    const auto size = fs::file_size(path);
    // After the first 32 bytes the file holds only whole 32-byte blocks, so stopping leaves no
    // partial record.
    EXPECT_EQ((size - 32) % 32, 0u);
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(fs::file_size(path), size); // nothing written after the stop

    CLogReader reader;
    ASSERT_EQ(reader.Open(path, kLogNorm), kLogOpened);
    LogRecord r;
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.row[10], 0x01); // bank 0, channel 1 of the first simulated receiver
    EXPECT_GT(r.row[7], 0);
}

TEST_F(BackgroundLog, ARecordThatCannotBeWrittenIsToldOnceAndRecordingGoesOn)
{
    StartReceivers({sim::DefaultConfig(0)});
    Connect(1);
    View().StartRecording();
    const std::string path = View().LogDocOf(0)->CurrentPath();
    // Deleting the open log makes the next writes fail.
    fs::remove(path);
    int told = 0;
    QObject::connect(&View(), &CZRQ6930_MaintenanceView::statusMessage, [&](const QString& t) { told += t.startsWith("Cannot write the Background Log"); });
    const int polls = m_sim.Receiver(0).RequestCount("F4");
    // More than five further F4 polls give the writer several chances to fail, while the notice
    // must still come only once.
    ASSERT_TRUE(PumpUntil([&] { return m_sim.Receiver(0).RequestCount("F4") > polls + 5; }));
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(m_frame->StatusText().startsWith("Cannot write the Background Log of receiver 1"));
    EXPECT_TRUE(View().IsRecording());
    // The failed writes do not create the file again.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(BackgroundLog, EightHourLimitShowsOnlyItsOwnMessage)
{
    StartReceivers({sim::DefaultConfig(0)});
    Connect(1);
    // A manual clock lets the test move time forward without waiting.
    CManualClock clock(LocalTimeToFileTime({2024, 5, 17, 9, 0, 0, 0}));
    SetClock(&clock);
    View().StartRecording();
    // One jump past the limit; the view stops on its next check, so the test pumps until recording
    // ends.
    clock.Advance(288000000000LL);
    ASSERT_TRUE(PumpUntil([&] { return !View().IsRecording(); }));
    SetClock(nullptr);
    EXPECT_EQ(m_messages, QStringList{"Time Limit Exceeded. Background Log was stopped. (8 hours)"});
    // A limit signal arriving after the stop must add no second message.
    View().OnRecordingTimeLimit(); // a late one changes nothing
    EXPECT_EQ(m_messages.size(), 1);
}

// While recording, a receiver silent for a moment is asked again: its row
// reads "Comm Error" meanwhile, the status bar says so both ways, the others
// record on, and it records on into the same log once it is back.
TEST_F(BackgroundLog, ASilentReceiverComesBackIntoItsLogWhileRecording)
{
    sim::SimReceiverConfig silent = sim::DefaultConfig(0);
    silent.faults.silenceAtMs = 1500;
    silent.faults.silenceForMs = 1500;
    StartReceivers({silent, sim::DefaultConfig(1)});
    Connect(2);
    QStringList told;
    QObject::connect(&View(), &CZRQ6930_MaintenanceView::statusMessage, [&](const QString& t) { told << t; });
    View().StartRecording();
    int recNo = 0, row = 0;
    // Link numbers follow bank and channel, not port order, so the link on the silenced simulator
    // is found by its port path.
    while (recNo < 2 && CControllerProbe::LinkOf(View().Controller(), recNo)->PortName() != m_sim.Receiver(0).PortPath())
        ++recNo;
    // Rows need not match link numbers either, so the row showing that link is looked up.
    while (row < 2 && View().Table()->ReceiverOfRow(row) != recNo)
        ++row;
    ASSERT_LT(row, 2);
    const std::string log = View().LogDocOf(recNo)->CurrentPath();
    ASSERT_TRUE(PumpUntil([&] { return Cell(row, 8) == "Comm Error  "; }));
    EXPECT_TRUE(View().IsRecording());
    // The log size while silent is the baseline that proves records resume.
    const auto during = fs::file_size(log);
    ASSERT_TRUE(PumpUntil([&] { return Cell(row, 8) == "Logging     "; }, std::chrono::seconds(10)));
    // Ten more blocks in the same path show that recording continued into the existing log rather
    // than a new one.
    ASSERT_TRUE(PumpUntil([&] { return fs::file_size(log) >= during + 10 * 32; })); // its own log goes on
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const QString& t) { return t.contains("Comm Error"); })) << told.join("|").toStdString();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const QString& t) { return t.endsWith("answers again"); })) << told.join("|").toStdString();
    EXPECT_TRUE(m_messages.isEmpty());
    View().StopRecording();
    // The losses and returns are kept beside the logs.
    bool kept = false;
    // The loss and return notes go to a file whose name starts "record_" in the log folder.
    for (const auto& e : fs::directory_iterator(m_logDir.Path()))
        kept = kept || (e.path().filename().string().rfind("record_", 0) == 0 && test::Slurp(e.path().string()).find("answers again") != std::string::npos);
    EXPECT_TRUE(kept);
}

TEST_F(BackgroundLog, ABusyReceiverBlocksTheStart)
{
    sim::SimReceiverConfig scanning = sim::DefaultConfig(1);
    StartReceivers({sim::DefaultConfig(0), scanning});
    Connect(2);
    m_sim.Receiver(1).SetState('5'); // a channel scan run by the receiver
    ASSERT_TRUE(PumpUntil([&] { return Cell(1, 8) == "Ch scan (Rx)"; }));
    View().StartRecording();
    // The start is refused with a message while one receiver is in its own scan.
    EXPECT_EQ(m_messages, QStringList{"This function is not available during scanning or walk testing."});
    EXPECT_FALSE(View().IsRecording());
    // A refused start creates no log file.
    EXPECT_TRUE(LogFiles(m_logDir.Path()).empty());
}

// Busy with its own channel scan once recording runs: F4 is answered with E1
// reason 5. The row says what the receiver reports, never a made-up frequency.
TEST_F(BackgroundLog, AReceiverBusyWhileRecordingShowsItsOwnState)
{
    StartReceivers({sim::DefaultConfig(0)});
    Connect(1);
    View().StartRecording();
    // Waits for a real frequency first, so the later "  ---.---  " comes from the busy state and
    // not from an empty row.
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 8) == "Logging     " && Cell(0, 3) != "  ---.---  "; }));
    sim::SimFaults busy;
    busy.busyCodes = "F4";
    m_sim.Receiver(0).SetFaults(busy);
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 8) == "Ch scan (Rx)"; }));
    // While busy, the frequency cell falls back to the empty pattern.
    EXPECT_EQ(Cell(0, 3), "  ---.---  ");
    View().StopRecording();
}

TEST_F(BackgroundLog, OpenLogFolderCreatesTheFolder)
{
    CTempDir home;
    // An empty override makes the folder come from XDG_DATA_HOME, which points into the temporary
    // directory.
    CEnvGuard noOverride("ZRQ6930_LOG_DIR", "");
    CEnvGuard data("XDG_DATA_HOME", home.Path());
    StartReceivers({sim::DefaultConfig(0)});
    // BROWSER is set to the do-nothing true command, so opening the folder launches nothing
    // visible.
    CEnvGuard noBrowser("BROWSER", "true");
    View().OpenLogFolder();
    EXPECT_TRUE(fs::is_directory(home.File("Ombrix/ZR-Q6930/log")));
}

} // namespace
} // namespace zr::test
