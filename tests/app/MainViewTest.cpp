/*
 * Exercises the main window against simulated receivers: links are numbered by bank and channel,
 * rows follow receiver state, unplugging and user disconnect differ in what they keep, quitting
 * asks only while connected, acknowledged one-shot commands switch a link's polling, a power
 * resume is noted, sixteen rows fit and only sixteen receivers are served, and the Names column
 * and graph scale persist through settings. At builds each simulated receiver with a chosen bank
 * and channel, so each test controls the sort order.
 */
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "GuiFixture.h"
#include "graph/StaticRfGraph.h"
#include "link/Commands.h"
#include "../link/ControllerProbe.h"

namespace zr::test {
namespace {

using MainView = GuiFixture;

// index picks the simulator's other defaults; only bank and channel are overridden.
sim::SimReceiverConfig At(int bank, int channel, int index = 0)
{
    sim::SimReceiverConfig c = sim::DefaultConfig(index);
    c.bank = bank;
    c.channel = channel;
    return c;
}

TEST_F(MainView, ConnectNumbersByBankAndChannelAndKeepsRowsCurrent)
{
    sim::SimReceiverConfig refused = At(0, 0);
    refused.faults.silent = true;
    // Ports found in the order 2, 1; a tie keeps port order; one never answers.
    StartReceivers({At(2, 5, 0), At(1, 9, 1), refused, At(1, 9, 2)});
    EXPECT_EQ(View().ConnectionLabel()->text(), "Disconnected");
    Connect(3);
    EXPECT_EQ(View().ConnectionLabel()->text(), "Connected");
    EXPECT_EQ(View().ConnectButton()->text(), "Disconnect");
    EXPECT_EQ(Cell(0, 1), "1");
    EXPECT_EQ(Cell(0, 2), "9");
    EXPECT_EQ(Cell(1, 1), "1");
    EXPECT_EQ(Cell(2, 1), "2");
    EXPECT_EQ(Cell(2, 2), "5");
    EXPECT_EQ(CControllerProbe::LinkOf(View().Controller(), 0)->PortName(), m_sim.Receiver(1).PortPath());
    EXPECT_EQ(CControllerProbe::LinkOf(View().Controller(), 1)->PortName(), m_sim.Receiver(3).PortPath());
    EXPECT_EQ(CControllerProbe::LinkOf(View().Controller(), 2)->PortName(), m_sim.Receiver(0).PortPath());
    EXPECT_EQ(View().Table()->SelectedRow(), 0);
    EXPECT_TRUE(View().ToolButton(1001)->isEnabled());
    // The silent port is opened and then closed, so the count settles at three only after some
    // pumping.
    ASSERT_TRUE(PumpUntil([&] { return View().LinkCount() == 3; })); // the refused link is gone

    // A state change at the receiver reaches its row at the next poll.
    m_sim.Receiver(0).SetState('4');
    ASSERT_TRUE(PumpUntil([&] { return Cell(2, 8) == "Starting    "; }));
    // CellWrites counts cell updates; it staying flat over more than one poll shows identical
    // replies rewrite nothing.
    const int writes = View().Table()->CellWrites();
    PumpFor(std::chrono::milliseconds(1200)); // unchanged replies rewrite no cell
    EXPECT_EQ(View().Table()->CellWrites(), writes);
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(MainView, NoReceiverConnected)
{
    sim::SimReceiverConfig silent = At(0, 0);
    silent.faults.silent = true;
    StartReceivers({silent});
    View().ConnectButton()->click();
    // Connecting with a silent receiver ends only after its wait, so the message is pumped for.
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_EQ(m_messages, QStringList{"No receiver connected."});
    EXPECT_EQ(View().ConnectState(), kDisconnected);
    EXPECT_TRUE(View().ConnectButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return View().LinkCount() == 0; }));

    m_messages.clear();
    // A port list naming a missing path fails at open, and the message appears without pumping.
    CEnvGuard none("ZRQ6930_PORTS", "/dev/zrq6930-none");
    View().ConnectButton()->click();
    EXPECT_EQ(m_messages, QStringList{"No receiver connected."});
    // The status bar carries the path and the system error text.
    EXPECT_EQ(m_frame->StatusText(), "/dev/zrq6930-none: cannot open: No such file or directory"); // and why
}

TEST_F(MainView, UnpluggingOneThenTheLastReceiver)
{
    StartReceivers({At(1, 1, 0), At(2, 2, 1)});
    Connect(2);
    View().Table()->selectRow(1);
    ASSERT_TRUE(View().ToolButton(1002)->isEnabled());
    // Port 1 is row 1 (bank 2). Its row loses its bank and the tool button for it turns off, while
    // the other receiver keeps the window connected.
    m_sim.Receiver(1).HangUp();
    ASSERT_TRUE(PumpUntil([&] { return Cell(1, 8) == "Comm Error  "; }));
    EXPECT_EQ(Cell(1, 1), " - ");
    EXPECT_FALSE(View().ToolButton(1002)->isEnabled());
    EXPECT_EQ(View().ConnectState(), kConnected);
    ASSERT_TRUE(PumpUntil([&] { return View().LinkCount() == 1; }));
    View().Table()->selectRow(0);
    EXPECT_TRUE(View().ToolButton(1002)->isEnabled());
    View().Table()->selectRow(1);
    EXPECT_FALSE(View().ToolButton(1002)->isEnabled());

    m_sim.Receiver(0).HangUp();
    ASSERT_TRUE(PumpUntil([&] { return View().ConnectState() == kDisconnected; }));
    // Losing the last receiver keeps its rows, unlike the user disconnect, which empties the
    // table.
    EXPECT_EQ(View().Table()->rowCount(), 2); // the table is not emptied
    EXPECT_EQ(Cell(0, 8), "Comm Error  ");
    EXPECT_EQ(View().ConnectionLabel()->text(), "Disconnected");
    EXPECT_EQ(View().ConnectButton()->text(), "Connect");
    ASSERT_TRUE(PumpUntil([&] { return View().LinkCount() == 0 && View().ConnectButton()->isEnabled(); }));
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(MainView, UserDisconnectEmptiesTheTableAndClosesEveryPort)
{
    StartReceivers({At(1, 1, 0), At(2, 2, 1)});
    Connect(2);
    View().ConnectButton()->click();
    EXPECT_EQ(View().ConnectState(), kDisconnected);
    EXPECT_EQ(View().Table()->rowCount(), 0);
    // The button stays disabled until every port is closed, then comes back.
    EXPECT_FALSE(View().ConnectButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return View().LinkCount() == 0 && View().ConnectButton()->isEnabled(); }));
    Connect(2); // the ports can be opened again
}

TEST_F(MainView, QuitAsksWhileConnectedAndNoKeepsEverythingRunning)
{
    StartReceivers({At(1, 1, 0)});
    // QueryQuit returns 1 without asking when disconnected.
    EXPECT_EQ(View().QueryQuit(), 1); // disconnected: no question
    Connect(1);
    m_answers = {MsgAnswer::No};
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(m_messages, QStringList{"Do you quit this program?"});
    EXPECT_EQ(View().ConnectState(), kConnected);
    const int polls = m_sim.Receiver(0).RequestCount("F0");
    // Growing F0 counts show polling goes on after No.
    ASSERT_TRUE(PumpUntil([&] { return m_sim.Receiver(0).RequestCount("F0") > polls; }));

    m_answers = {MsgAnswer::Yes};
    EXPECT_TRUE(m_frame->close());
    // After Yes, every link is closed.
    EXPECT_EQ(View().LinkCount(), 0u);
}

// A scan start or stop, once the receiver acknowledges it, switches the
// receiver's programme; a refused one only slows the pacing down again.
TEST_F(MainView, OneShotAcknowledgementsSwitchTheProgramme)
{
    sim::SimReceiverConfig refusing = At(2, 2, 1);
    refusing.faults.rejectCode = "S1";
    refusing.faults.rejectReason = "02";
    StartReceivers({At(1, 1, 0), refusing});
    Connect(2);
    CReceiverLink* link = CControllerProbe::LinkOf(View().Controller(), 0);
    // Once C1 is acknowledged, the row reads "Ch scan (PC)", F3 replaces F0 and the period
    // shortens.
    link->StartOneShot(MakeC1(1));
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 8) == "Ch scan (PC)" && m_sim.Receiver(0).RequestCount("F3") > 0; }));
    EXPECT_EQ(View().PollPeriod(), 1000000);
    EXPECT_EQ(link->WaitTimeoutMs.load(), kPollWaitMs);
    // C0 brings back the F0 poll and the 5000000 period.
    link->StartOneShot(MakeCommand(kC0));
    ASSERT_TRUE(PumpUntil([&] { return View().PollPeriod() == 5000000 && Cell(0, 8) == "     -      "; }));
    EXPECT_EQ(link->PollCommand().kind, kF0);

    CReceiverLink* other = CControllerProbe::LinkOf(View().Controller(), 1);
    // This simulator rejects S1 with reason 02, so only the wait returns to the poll value and the
    // programme stays F0.
    other->StartOneShot(MakeS1(606000, 636000, 25));
    ASSERT_TRUE(PumpUntil([&] { return m_sim.Receiver(1).RequestCount("S1") > 0 && other->WaitTimeoutMs.load() == kPollWaitMs; }));
    EXPECT_EQ(other->PollCommand().kind, kF0); // unchanged
    EXPECT_EQ(View().PollPeriod(), 5000000);
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(MainView, PowerResumeIsNotedAndClearedByTheNextConnect)
{
    StartReceivers({At(1, 1, 0)});
    View().OnPowerResumed();
    EXPECT_TRUE(View().ResumeNoted());
    // Noting a resume does not start a connect.
    EXPECT_EQ(View().ConnectState(), kDisconnected); // nothing reconnects by itself
    Connect(1);
    EXPECT_FALSE(View().ResumeNoted());
}

TEST_F(MainView, SixteenRowsShowAtTheDefaultSize)
{
    StartReceivers({});
    QApplication::processEvents();
    CListCtrlMain* table = View().Table();
    table->setRowCount(16);
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    // Rows stay within the font height plus 8 pixels, so sixteen fit in the viewport.
    EXPECT_LE(rowHeight, table->fontMetrics().height() + 8); // compact rows
    EXPECT_GE(table->viewport()->height(), 16 * rowHeight) << "window " << m_frame->width() << "x" << m_frame->height();
}

TEST_F(MainView, MoreThanSixteenReceiversServeTheFirstSixteenByNumber)
{
    std::vector<sim::SimReceiverConfig> cfgs;
    for (int i = 0; i < 17; ++i)
        cfgs.push_back(At(16 - i > 15 ? 15 : 16 - i, i % 16, i)); // the first port sorts last
    cfgs[0].bank = 15, cfgs[0].channel = 15;
    cfgs[1].bank = 15, cfgs[1].channel = 14;
    StartReceivers(cfgs);
    Connect(17);
    for (int n = 0; n < 16; ++n)
        EXPECT_TRUE(View().IsMonitored(n)) << n;
    EXPECT_EQ(CControllerProbe::LinkOf(View().Controller(), 15)->PortName(), m_sim.Receiver(1).PortPath());
    ASSERT_TRUE(PumpUntil([&] { return View().LinkCount() == 16; })); // the 17th port was closed
    // The unserved 17th receiver still has a row, numbered 17.
    EXPECT_EQ(Cell(16, 0), "17");
    // A request written before the port closed may reach the simulator late
    // on a loaded machine; after that, none comes.
    PumpFor(std::chrono::milliseconds(600));
    const int polls = m_sim.Receiver(0).RequestCount("F0");
    PumpFor(std::chrono::milliseconds(1100));
    EXPECT_EQ(m_sim.Receiver(0).RequestCount("F0"), polls);
}

// Names are the window's only on request: View > Names adds a last column,
// remembered; a name given from the table reaches the settings, the column
// and the live page's rows.
TEST_F(MainView, NamesColumnIsOptionalAndANameGivenIsKept)
{
    CTempDir dir;
    // Settings go to a temporary file, so the name and view choices are read back from it alone.
    CEnvGuard settings("ZRQ6930_SETTINGS", dir.File("settings.ini"));
    StartReceivers({At(0, 1, 0), At(0, 2, 1)});
    Connect(2);
    CListCtrlMain* table = View().Table();
    EXPECT_EQ(table->columnCount(), kColumnCount); // as the window is drawn, until asked
    QAction* names = nullptr;
    // The first action of the View menu toggles the Names column.
    for (QAction* menu : m_frame->menuBar()->actions())
        if (menu->text() == "&View")
            names = menu->menu()->actions().value(0);
    ASSERT_NE(names, nullptr);
    QStringList menus;
    for (QAction* menu : m_frame->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus.join(" "), "&File &Log &View &Settings &Help"); // one View menu, between Log and Help
    names->trigger();
    ASSERT_EQ(table->columnCount(), kColumnCount + 1);
    EXPECT_EQ(table->horizontalHeaderItem(kColumnCount)->text(), "Name");

    // Leading and trailing spaces are trimmed before the name is shown and saved.
    ASSERT_TRUE(View().NameReceiver(1, " Lead vocal "));
    EXPECT_EQ(Cell(1, kColumnCount), "Lead vocal");
    EXPECT_EQ(Cell(0, kColumnCount), "");
    EXPECT_NE(Slurp(dir.File("settings.ini")).find("=Lead vocal\n"), std::string::npos);
    EXPECT_NE(Slurp(dir.File("settings.ini")).find("view.names=1\n"), std::string::npos);

    // A scale chosen on one graph is every graph's, and remembered.
    emit View().Graphs().front()->levelScaleChosen(static_cast<int>(LevelScale::Wide));
    for (CStaticRfGraph* graph : View().Graphs())
        EXPECT_EQ(graph->Model().levelScale, LevelScale::Wide);

    // The next window finds them all again.
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(false);
    m_frame->show();
    EXPECT_EQ(View().Table()->columnCount(), kColumnCount + 1);
    Connect(2);
    EXPECT_EQ(Cell(1, kColumnCount), "Lead vocal");
    EXPECT_EQ(View().Graphs().back()->Model().levelScale, LevelScale::Wide);
}

} // namespace
} // namespace zr::test
