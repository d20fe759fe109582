/*
 * End-to-end tests that run the zrq6930 program in its own process through a shell and check its
 * exit code, standard output and standard error. Most tests start a CSimulator with per-receiver
 * configs and faults, pass its ports through ZRQ6930_PORTS, and afterwards read the simulator's
 * request counts and log to see what the program asked. The log tests instead write logs in this
 * process, with CLogFileDoc under a manual clock or with the test helpers, and give the files to
 * the log commands. Temporary folders passed through ZRQ6930_LOG_DIR and ZRQ6930_SETTINGS hold
 * each test's files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "../TestUtil.h"
#include "CliRun.h"
#include "../walk/LogFiles.h"
#include "link/LinkEventQueue.h"
#include "link/ReceiverLink.h"
#include "logs/LogFileDoc.h"
#include "link/Commands.h"
#include "platform/Clock.h"
#include "link/UsbSerialFtdi.h"
#include "sim/Simulator.h"

namespace zr {
namespace {

using test::CommandResult;
using test::Lines;
using test::RunCli;
using test::RunShell;
using test::Slurp;

// Four simulated receivers: two that answer, one silent and one that reports a wrong model. The
// answering ones are numbered by bank and channel, not by port order. The two faulty ones still
// get a line each, as an error with no number.
TEST(Cli, IdentifyJsonNumbersByBankAndChannelAndRefusesMisbehavingReceivers)
{
    // Port order 2, 1: the receiver on the first port has the higher bank.
    std::vector<sim::SimReceiverConfig> cfgs(4, sim::DefaultConfig(0));
    // The comma operator sets three fields in one statement. Receiver 0 gets bank 2 and receiver 1
    // gets bank 1, so the second port must come out as number 1.
    cfgs[0].bank = 2, cfgs[0].channel = 5, cfgs[0].frequencyKhz = 606125;
    cfgs[1].bank = 1, cfgs[1].channel = 9, cfgs[1].band = "C4";
    cfgs[2].faults.silent = true;
    cfgs[3].faults.wrongModel = true;
    sim::CSimulator sim;
    ASSERT_TRUE(sim.Start(cfgs));
    auto r = RunCli("identify --json", "ZRQ6930_PORTS=" + sim.PortList());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const auto ports = sim.PortPaths();
    // The full line for number 1 pins down the key order and the quoting: text values are quoted,
    // frequency_khz is a bare number, and the firmware versions come from the simulator's
    // defaults.
    EXPECT_EQ(lines[0], "{\"no\": 1, \"port\": \"" + ports[1] +
                            "\", \"model\": \"ZR-Q6930\", \"band\": \"C4\", \"state\": \"0\", \"bank\": \"1\", \"channel\": \"9\", "
                            "\"frequency_khz\": " +
                            std::to_string(cfgs[1].frequencyKhz) + ", \"cpu\": \"v1.2.3.45\", \"dsp\": \"v2.0.1.7\", \"fpga\": \"v3.1.0.120\"}");
    EXPECT_NE(lines[1].find("\"no\": 2, \"port\": \"" + ports[0] + "\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"frequency_khz\": 606125,"), std::string::npos);
    // Refused receivers carry no "no" key, so a reader can tell them from numbered ones.
    EXPECT_EQ(lines[2], "{\"port\": \"" + ports[2] + "\", \"error\": \"not identified\"}");
    EXPECT_EQ(lines[3], "{\"port\": \"" + ports[3] + "\", \"error\": \"not identified\"}");
    // Each misbehaving receiver is asked for its model exactly three times before it is given up.
    EXPECT_EQ(sim.Receiver(2).RequestCount("M0"), 3);
    EXPECT_EQ(sim.Receiver(3).RequestCount("M0"), 3);
}

// The command fails with exit code 2 both for a port path that does not exist and for a port where
// nothing answers.
TEST(Cli, NoReceiverConnected)
{
    sim::CSimulator sim;
    sim::SimReceiverConfig silent = sim::DefaultConfig(0);
    silent.faults.silent = true;
    ASSERT_TRUE(sim.Start({silent}));
    // Both kinds of port go through the same checks: the same fixed message on standard error, and
    // the port named on standard output.
    for (const std::string& ports : {std::string("/dev/zrq-none"), sim.PortList()}) {
        auto r = RunCli("identify", "ZRQ6930_PORTS=" + ports);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "No receiver connected.\n");
        // Two spaces follow the port name, then the reason it was not used.
        EXPECT_NE(r.out.find(ports + "  "), std::string::npos) << r.out; // every port tried is named, with why
    }
    // A command that needs a receiver names the ports it tried, silent ones too.
    EXPECT_EQ(RunCli("fbs", "ZRQ6930_PORTS=" + sim.PortList()).err, "No receiver connected.\n" + sim.PortList() + ": no receiver answered\n");
    // list only enumerates ports and asks nothing, so even the silent port appears, with its
    // adapter type.
    auto list = RunCli("list", "ZRQ6930_PORTS=" + sim.PortList());
    EXPECT_EQ(list.out, sim.PortList() + "\tFTDI\tListed serial port\n");
}

// Help must go to standard output with exit code 0 and nothing on standard error, even with no
// receiver reachable.
TEST(Cli, EveryCommandAnswersHelpOnStandardOutput)
{
    for (const char* args : {"list --help", "identify -h", "monitor --help", "scan channel --help", "scan spectrum -h", "fbs --help", "id --help",
                             "record --help", "walk --help", "log --help", "log info --help", "log convert -h", "log events --help", "log occupancy -h", "log report --help"}) {
        const CommandResult r = RunCli(args, "ZRQ6930_PORTS=/dev/zrq6930-none");
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_EQ(r.out.rfind("usage: zrq6930 ", 0), 0u) << args;
        // The first word of the arguments is the command, e.g. "scan" for "scan channel --help"
        // and "log" for "log info --help". That word must appear indented in the usage text.
        const std::string command = std::string(args).substr(0, std::string(args).find(' '));
        EXPECT_NE(r.out.find("  " + command), std::string::npos) << args << ": " << r.out;
        EXPECT_EQ(r.err, "") << args;
    }
    EXPECT_EQ(RunCli("--version").out, "zrq6930 1.1.0\n");
    const CommandResult all = RunCli("--help");
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_NE(all.out.find("--json prints JSON Lines"), std::string::npos);
    // The simulator program has its own usage line.
    EXPECT_EQ(RunShell(ZR_BINARY_DIR "/zrq6930-sim --help").out.rfind("usage: zrq6930-sim", 0), 0u);
}

// A mistake in the arguments is refused before any receiver is asked, naming
// what is accepted; help lists every option a command takes.
TEST(Cli, ArgumentsAreCheckedAndTheAcceptedFormsNamed)
{
    // One argument line with its expected exit code and a fragment of the expected text. Exit code
    // 2 means refused, 0 means help was printed.
    struct Case {
        const char* args;
        int exitCode;
        const char* said; // on standard output or error
    };
    const Case cases[] = {
        {"plan --band ZZ --count 2", 2, "no band ZZ; the bands are C4 (794.000-806.000 MHz), C7"},
        {"plan --start 606.01 --stop 610 --count 2", 2, "--start 606.01 is not on the 25 kHz grid"},
        {"plan --start 606 --stop 610 --keep 607,abc --count 2", 2, "--keep: \"abc\" is not a frequency in MHz"},
        {"scan spectrum --start 606.010", 2, "--start 606.010 is not on the 25 kHz grid"},
        {"scan spectrum --stop 606,5", 2, "--stop 606,5 is not a frequency in MHz"},
        {"record --help", 0, "--publish mqtt://"},
        {"monitor --help", 0, "--site NAME"},
        {"log report --help", 0, "--plan N"},
        {"plan --help", 0, "--band CODE: C4 (794.000-806.000 MHz)"},
        {"plan --help", 0, "rules: [--profile NAME[:TIER]] [--profile-file FILE] [--carrier-spacing KHZ]"},
        {"walk --port '' --seconds 1", 2, "--port takes a port, as zrq6930 list prints it"},
        {"scan spectrum --rx 1 --port /dev/ttyUSB0", 2, "usage: zrq6930"}, // one receiver scans
        {"fbs --help", 0, "--port P: the receiver on port P"},
        {"log info /etc/passwd", 2, "This command reads a Background Log (.nlg), a Walk Test log (.wlg) or a Spectrum Scan log (.slg)."},
        {"plan --from /etc/passwd --count 2", 2, "/etc/passwd:1: is no scan this tool reads (a Spectrum Scan log (.slg), rtl_power"},
    };
    // No receiver path exists, so an error in any case must come from the argument checks, not
    // from a port.
    for (const Case& c : cases) {
        const CommandResult r = RunCli(c.args, "ZRQ6930_PORTS=/dev/zrq6930-none");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << ": " << r.err;
        // Out and err are searched together because the fragment may be on either stream.
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.args << ": " << r.out << r.err;
    }
    // The program is run with ZRQ6930_PORTS empty, so it enumerates the real machine. The
    // empty-list check runs only when this same enumeration finds no adapter; otherwise list would
    // have real ports to print.
    CUSBSerialFTDI::DeviceList plugged;
    CUSBSerialFTDI::EnumerateDevices(plugged, "/sys", "/dev", "");
    if (plugged.empty()) { // no adapter on this machine: list says so
        const CommandResult r = RunCli("list", "ZRQ6930_PORTS=");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("No adapter found"), std::string::npos) << r.err;
    }
}

// Two receivers, the second hanging up mid-run: the monitor keeps going, prints rows only when
// they change, and reports the lost one once.
TEST(Cli, MonitorPrintsChangedRowsAndCommErrorOnceWhenUnplugged)
{
    std::vector<sim::SimReceiverConfig> cfgs = {sim::DefaultConfig(0), sim::DefaultConfig(1)};
    // The count of requests before the hang-up is chosen so the second receiver is identified and
    // polled once, then drops.
    cfgs[1].faults.hangUpAfterRequests = 7; // five identification requests, then a poll, then gone
    sim::CSimulator sim;
    ASSERT_TRUE(sim.Start(cfgs));
    auto r = RunCli("monitor --seconds 2.5 --json", "ZRQ6930_PORTS=" + sim.PortList());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    // Three lines in all, exactly one of them the Comm Error row, so a dead receiver is not
    // reported again at each later poll.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    int commErrors = 0;
    for (const auto& l : lines)
        commErrors += l.find("\"status\": \"Comm Error\"") != std::string::npos;
    EXPECT_EQ(commErrors, 1);
    // Values without the table's padding; the frequency as a number in kHz.
    EXPECT_NE(r.out.find("\"no\": 1, \"port\": \"" + sim.PortPaths()[0] + "\", \"bank\": \"0\", \"channel\": \"1\", \"frequency_khz\": 606250"),
              std::string::npos)
        << r.out;
    // A healthy receiver's row ends with the EQ value and "-" as its status.
    EXPECT_NE(r.out.find("\"eq\": \"Off\", \"status\": \"-\"}"), std::string::npos) << r.out;
    // Paced at 500 ms: about five polls in 2.5 s, never a burst.
    const int polls = sim.Receiver(0).RequestCount("F0") - 1;
    // One F0 is taken off before checking the pace. At 500 ms, 2.5 s gives about five polls; the
    // range 3 to 6 allows for start-up and a loaded machine.
    EXPECT_GE(polls, 3);
    EXPECT_LE(polls, 6);
}

// The table starts in receiver order whichever answers first, each column
// where its heading is.
TEST(Cli, MonitorStartsInReceiverOrderWithAlignedColumns)
{
    // The 20 ms reply delay makes the receiver that should be first answer last. The rows must
    // still come out in number order.
    std::vector<sim::SimReceiverConfig> cfgs = {sim::DefaultConfig(2), sim::DefaultConfig(0), sim::DefaultConfig(1)};
    cfgs[1].faults.replyDelayMs = 20; // the first in number order answers last
    sim::CSimulator sim;
    ASSERT_TRUE(sim.Start(cfgs));
    const CommandResult r = RunCli("monitor --seconds 1.2", "ZRQ6930_PORTS=" + sim.PortList());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    // For each heading, the column where it starts in the heading line is the column where every
    // row's value starts. The value's first character is not a space and the character before it
    // is.
    for (const char* heading : {"Freq.[MHz]", "EQ", "Status"}) {
        const std::size_t column = lines[0].find(heading);
        for (std::size_t row = 1; row <= 3; ++row) {
            // Each of rows 1 to 3 begins with its own number and a space.
            EXPECT_EQ(lines[row].rfind(std::to_string(row) + " ", 0), 0u) << r.out;
            EXPECT_NE(lines[row][column], ' ') << heading << "\n" << r.out;
            EXPECT_EQ(lines[row][column - 1], ' ') << heading << "\n" << r.out;
        }
    }
}

// A name given once is kept in the settings for its adapter and shown by
// every command that lists receivers; "" takes it away.
TEST(Cli, ReceiverNamesAreKeptAndShownEverywhere)
{
    sim::CSimulator sim;
    ASSERT_TRUE(sim.Start({sim::DefaultConfig(0), sim::DefaultConfig(1)}));
    test::CTempDir dir;
    const std::string env = "ZRQ6930_PORTS=" + sim.PortList() + " ZRQ6930_SETTINGS=" + dir.File("settings.ini");
    const std::string port2 = sim.PortPaths()[1];
    // The name is stored in the settings file given through ZRQ6930_SETTINGS, which every later
    // run in this test shares.
    CommandResult r = RunCli("name --rx 2 'Lead vocal'", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Receiver 2 \"Lead vocal\" (" + port2 + ")\n");
    EXPECT_NE(test::Slurp(dir.File("settings.ini")).find("=Lead vocal\n"), std::string::npos);
    EXPECT_NE(RunCli("list", env).out.find(port2 + "\tFTDI\tListed serial port\tname \"Lead vocal\"\n"), std::string::npos);
    r = RunCli("identify --json", env);
    EXPECT_NE(r.out.find("\"port\": \"" + port2 + "\", \"name\": \"Lead vocal\", "), std::string::npos) << r.out;
    // Only the named receiver gets a "name" key in the JSON; the other has none at all.
    EXPECT_EQ(r.out.find("\"port\": \"" + sim.PortPaths()[0] + "\", \"name\""), std::string::npos) << r.out;
    r = RunCli("monitor --seconds 1", env);
    // In the monitor table the name is an extra last column, after Status.
    EXPECT_NE(r.out.find("Status         Name\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   Lead vocal\n"), std::string::npos) << r.out;
    EXPECT_NE(RunCli("fbs --rx 2", env).out.find("Receiver 2 \"Lead vocal\" (" + port2 + "), FBS "), std::string::npos);
    // A log is noted under its receiver's name, and the report reads it back.
    r = RunCli("record --rx 2 --hours 0.0003", env + " ZRQ6930_LOG_DIR=" + dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The log's path is taken from the first output line, between the first ": " and the end of
    // that line.
    const std::string log = r.out.substr(r.out.find(": ") + 2, r.out.find('\n') - r.out.find(": ") - 2);
    r = RunCli("log report " + log + " -o " + dir.File("report.html"), env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(test::Slurp(dir.File("report.html")).find("<h2>Receiver 2 \"Lead vocal\": Background Log "), std::string::npos);
    // Giving "" removes the name, so identify no longer shows it.
    EXPECT_EQ(RunCli("name --rx 2 ''", env).exitCode, 0);
    EXPECT_EQ(RunCli("identify", env).out.find("Lead vocal"), std::string::npos);
    // A name argument is required; leaving it out is refused with exit code 2.
    EXPECT_EQ(RunCli("name --rx 2", env).exitCode, 2); // a name, or "" to take it away
}

// With --rf the rows carry the levels the Background Log's poll brings, at
// most a line a second per receiver while only the levels move.
TEST(Cli, MonitorWithRfShowsTheLevelsAtAReadablePace)
{
    // One receiver, polled with --rf for 2.5 s.
    sim::CSimulator sim;
    ASSERT_TRUE(sim.Start({sim::DefaultConfig(0)}));
    const CommandResult r = RunCli("monitor --rf --json --seconds 2.5", "ZRQ6930_PORTS=" + sim.PortList());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 1u) << r.out;
    // The simulator's levels change at every poll, but output is held to about one line a second:
    // the first line plus at most one more per second, so four at most in 2.5 s.
    EXPECT_LE(lines.size(), 4u) << r.out; // the levels change at every poll of the simulator
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("\"channel\": \"1\", \"frequency_khz\": 606250"), std::string::npos) << line;
        EXPECT_NE(line.find("\"rf_a\": "), std::string::npos) << line;
    }
    // Ten or more F4 requests in 2.5 s show the level poll runs at the Background Log's rate, even
    // though the printing is held back.
    EXPECT_GE(sim.Receiver(0).RequestCount("F4"), 10); // polled as a Background Log polls, no log written
    EXPECT_EQ(RunCli("monitor --help").out.find("--rf") != std::string::npos, true);
}

// Send SIGINT to a running monitor: it must exit normally with code 0 and give up its ports.
TEST(Cli, MonitorEndsCleanlyOnCtrlC)
{
    sim::CSimulator sim;
    ASSERT_TRUE(sim.Start(2));
    test::CTempDir tmp;
    // The child sets the port list, sends standard output to a file and replaces itself with the
    // program. The _exit(127) runs only if execl returns, meaning the program could not be
    // started.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ZRQ6930_PORTS", sim.PortList().c_str(), 1);
        freopen(tmp.File("out").c_str(), "w", stdout);
        execl(ZR_BINARY_DIR "/zrq6930", "zrq6930", "monitor", static_cast<char*>(nullptr));
        _exit(127);
    }
    // SIGINT is sent only after three lines of output, so the monitor is past start-up and polling
    // when it is interrupted.
    ASSERT_TRUE(test::WaitUntil([&] { return Lines(Slurp(tmp.File("out"))).size() >= 3; }));
    kill(pid, SIGINT);
    int status = 0;
    // WNOHANG lets WaitUntil keep checking until the child has been reaped. waitpid returns the
    // child's pid once it has exited.
    ASSERT_TRUE(test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Its ports are closed: they open again at once.
    CLinkEventQueue q;
    // Opening the first port again in this process returns 0 only if the monitor let go of it.
    const auto reader = MakeLinkReader();
    CReceiverLink link(&q, *reader);
    EXPECT_EQ(link.Open(sim.PortPaths()[0]), 0);
}

// fbs and id read what FBS Detail and ID View show, once, with their rules.
TEST(Cli, FbsAndIdReadOnceWithTheWindowsRules)
{
    // Receiver 1's FBS is on and its ID fits the signed range. Receiver 2's FBS is off and its ID
    // does not fit.
    std::vector<sim::SimReceiverConfig> cfgs{sim::DefaultConfig(0), sim::DefaultConfig(1)};
    cfgs[1].fbs = 0; // the receiver's FBS is off: every filter reads as off
    cfgs[0].id = 0x0000BEEF;
    cfgs[1].id = 0x9ABCDEF0; // out of the signed range: no ID
    // changeEveryMs set to 0 keeps the values steady, so one read gives what the checks expect.
    for (auto& c : cfgs)
        c.changeEveryMs = 0;
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(cfgs));
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList();
    CommandResult r = RunCli("fbs --rx 1 --json", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A filter that is off shows " - " for frequency and gain, and the quote marks keep those
    // spaces in the JSON.
    EXPECT_NE(r.out.find("{\"filter\": 4, \"freq_khz\": \" - \", \"gain_db\": \" - \", \"on_off\": \"Off\"}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"filter\": 1, \"freq_khz\": \"0.125\", \"gain_db\": \"-3\", \"on_off\": \"On\"}"), std::string::npos) << r.out;
    r = RunCli("fbs --rx 2", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    // Nine lines: a heading naming the receiver and its FBS state, then the table.
    ASSERT_EQ(lines.size(), 9u) << r.out;
    EXPECT_EQ(lines[0], "Receiver 2 (" + sims.Receiver(1).PortPath() + "), FBS Off");
    EXPECT_EQ(lines[2], "1            -           -        Off"); // FBS off: every filter reads off
    r = RunCli("id", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The ID 0x0000BEEF is shown as two groups of four hex digits with " - " between them.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 11), "0000 - BEEF");
    // The ID outside the signed range shows only " - ".
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " - ");
    // Asking for a receiver number beyond those found is an error on standard error.
    EXPECT_EQ(RunCli("fbs --rx 3", env).err, "zrq6930 fbs: no receiver number 3\n");
}

TEST(Cli, ScanChannelStartsScansAndStopsTheReceiversOwnSweep)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0)})); // its own channel (1) reads high
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList();
    // The bank is given in lower case, accepted, and printed in upper case.
    CommandResult r = RunCli("scan channel --bank a --seconds 2 --json", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"bank\": \"A\""), std::string::npos) << r.out;
    const std::string channel1 = "{\"channel\": \"1\", \"level_dbuv\": ";
    const auto high = r.out.find(channel1);
    ASSERT_NE(high, std::string::npos) << r.out;
    // atoi reads the level right after the channel 1 key. The receiver's own channel must read at
    // least 50 dBuV.
    EXPECT_GE(std::atoi(r.out.c_str() + high + channel1.size()), 50) << r.out;
    const auto requests = sims.Receiver(0).RequestLog();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "C1A"), requests.end()); // the bank as one digit
    // Exactly one start (C1) and one stop (C0) are sent, whatever the scan length. The F3 reads in
    // between are polled repeatedly over the 2 s.
    EXPECT_EQ(sims.Receiver(0).RequestCount("C1"), 1);
    EXPECT_EQ(sims.Receiver(0).RequestCount("C0"), 1);
    EXPECT_GE(sims.Receiver(0).RequestCount("F3"), 10);
    // A bad bank letter, receiver 0, a negative length and an unknown scan kind are each refused
    // with exit code 2.
    for (const char* bad : {"channel --bank G", "channel --rx 0", "channel --seconds -1", "sideways"}) {
        r = RunCli(std::string("scan ") + bad, env);
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
}

TEST(Cli, ScanSpectrumLogsEveryPointAndPrintsTheHighestPerFrequency)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0)})); // band G1
    test::CTempDir logs;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path();
    // 606.000 to 606.500 MHz in 25 kHz steps is 21 points. The CSV has a header plus one row per
    // frequency, so 22 lines, with 606.500 last.
    CommandResult r = RunCli("scan spectrum --start 606.000 --stop 606.500 --sweeps 2 --csv", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 22u) << r.out;
    EXPECT_EQ(lines[0], "frequency_mhz,level_dbuv");
    EXPECT_EQ(lines[21].substr(0, 8), "606.500,");
    const auto requests = sims.Receiver(0).RequestLog();
    // The start request is built from the start, stop and step as given, in kHz: 606000, 606500
    // and 025.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "S1606000606500025"), requests.end());
    // The scan is stopped at the end: S0, asked again when its answer comes late
    // (a loaded machine), as every transaction is, at most three times.
    EXPECT_GE(sims.Receiver(0).RequestCount("S0"), 1);
    EXPECT_LE(sims.Receiver(0).RequestCount("S0"), 3);
    // The log holds every point of both sweeps, as the window keeps it.
    std::string slg;
    // The log folder holds only this scan's log, so the loop leaves slg as that one file.
    for (const auto& e : std::filesystem::directory_iterator(logs.Path()))
        slg = e.path().string();
    // Two sweeps of 21 points give 42 records. The size is a 32-byte part plus 32 bytes per
    // record, and log info must count the same 42.
    EXPECT_EQ(std::filesystem::file_size(slg), 32u + 42 * 32u);
    EXPECT_EQ(RunCli("log info " + slg).out.find("records: 42\n") != std::string::npos, true);

    // -o names the log; the log folder keeps nothing of it; an existing name is refused first.
    std::filesystem::remove(slg);
    test::CTempDir elsewhere;
    r = RunCli("scan spectrum --start 606.000 --stop 606.500 -o " + elsewhere.File("mine.slg"), env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Without --sweeps a single sweep is made: 21 records, all in the file named with -o.
    EXPECT_EQ(std::filesystem::file_size(elsewhere.File("mine.slg")), 32u + 21 * 32u);
    EXPECT_TRUE(std::filesystem::is_empty(logs.Path()));
    // The same -o target now exists, so the scan is refused with exit code 2.
    r = RunCli("scan spectrum -o " + elsewhere.File("mine.slg"), env);
    EXPECT_EQ(r.exitCode, 2);

    // A stop below the start is refused with the full message. The message ends with the
    // receiver's own range and the step that was asked for.
    r = RunCli("scan spectrum --start 606.100 --stop 606.000 --step 125", env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Frequency setting error:\nStop Frequency must be more than Start Frequency.\n"
                     "The value must be a multiple of Step Frequency.\n"
                     "Receiver 1 scans 606.000 to 636.000 MHz in steps of 125 kHz.\n");
    // A start below the receiver's range of 606 to 636 MHz is also refused, naming that range at
    // the default 25 kHz step.
    r = RunCli("scan spectrum --start 500 --stop 606", env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Receiver 1 scans 606.000 to 636.000 MHz in steps of 25 kHz.\n"), std::string::npos) << r.err;
}

// On a terminal a long scan shows where it is on standard error, and the
// line is gone before the results; into a file or pipe nothing of it goes.
TEST(Cli, ScanSpectrumShowsItsProgressOnATerminalOnly)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0)}));
    test::CTempDir logs;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path();
    const std::string scan = test::kCli + " scan spectrum --start 606.000 --stop 606.250 --step 125 --sweeps 2";
    // script(1) gives the command a terminal and keeps what it showed.
    const CommandResult onTerminal = RunShell(env + " script -qec '" + scan + "' " + logs.File("typescript") + " >/dev/null; cat " + logs.File("typescript"));
    EXPECT_NE(onTerminal.out.find("Sweep 1 of 2, "), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("Sweep 2 of 2, "), std::string::npos) << onTerminal.out;
    // A carriage return followed by spaces blanks the progress line before the results are
    // written.
    EXPECT_NE(onTerminal.out.find("\r        "), std::string::npos) << onTerminal.out; // blanked before what follows
    // Through the test's file redirections the program has no terminal, so no progress goes to
    // standard error.
    const CommandResult piped = RunCli("scan spectrum --start 606.000 --stop 606.250 --step 125 --sweeps 2", env);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err.find("Sweep"), std::string::npos) << piped.err;
}

TEST(Cli, LogConvertInfoAndExport)
{
    test::CTempDir dir;
    test::CEnvGuard env("ZRQ6930_LOG_DIR", dir.Path());
    // The manual clock fixes the log's start time, so the file name and every timestamp below are
    // known in advance.
    CManualClock clock(LocalTimeToFileTime({2024, 5, 17, 9, 30, 5, 0}));
    SetClock(&clock);
    CLogFileDoc doc;
    doc.CreateLog(kLogNorm, 6, 0, nullptr, nullptr);
    DataRow row{};
    row[7] = 62, row[6] = 40, row[2] = 0x40, row[10] = 0x1F;
    // Each record is stamped 100 ms after the previous one, at 09:30:05.100, .200 and .300.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(100 * kFileTimePerMs);
        doc.AppendRecord(row);
    }
    // The clock is reset before the file is used. CurrentPath is still the file the three records
    // went to.
    SetClock(nullptr);
    const std::string src = doc.CurrentPath();
    const std::string logEnv = "ZRQ6930_LOG_DIR=" + dir.Path();

    auto r = RunCli("log convert " + src, logEnv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The converted file's name carries the receiver number, the start date and time, and a part
    // number. CreateLog was given 6, and the file shows receiver 7.
    const std::string out = dir.File("7_20240517-093005_001.log");
    EXPECT_NE(Slurp(out).find("2024/05/17 09:30:05.300\t1F\t62\t40\tNo\tYes\tNo\t*\r\n"), std::string::npos);

    // The same conversion again hits the existing file and is refused with exit code 1; nothing is
    // overwritten.
    r = RunCli("log convert " + src, logEnv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zrq6930 log convert: " + out + " exists; --force overwrites it\n"); // the command line never asks
    r = RunCli("log convert " + src + " --force -o " + dir.File("x.log"), logEnv);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("x.log")));

    r = RunCli("log convert " + dir.File("missing.nlg"), logEnv);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir.File("missing.nlg") + ": Cannot open file. File unselected or being used by another program.\n");
    // The text file just written is not a Background Log, so convert refuses it by type.
    r = RunCli("log convert " + out, logEnv);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, out + ": Invalid file type. This command reads a Background Log (.nlg).\n");
    r = RunCli("log info " + dir.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir.Path() + ": is a directory, not a log file\n");

    r = RunCli("log info " + src);
    EXPECT_EQ(r.exitCode, 0);
    // The duration runs from the first record to the last, 0.100 to 0.300, so 0.200 s.
    EXPECT_EQ(r.out, "kind: Background Log (NORM)\nreceiver: 7\nrecords: 3\nfirst record: 2024-05-17T09:30:05.100\n"
                     "last record: 2024-05-17T09:30:05.300\nduration: 0:00:00.200\n");

    r = RunCli("log export " + src + " --csv");
    EXPECT_EQ(r.exitCode, 0);
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "time,receiver,bank,channel,rf_a_dbuv,rf_b_dbuv,af_peak,sync_error,data_error,reception_status,frequency_low16_khz");
    // The same row read back as CSV: bank 1 and channel F, RF 62 and 40, flagged as a sync error
    // and jamming.
    EXPECT_EQ(lines[1], "2024-05-17T09:30:05.100,7,1,F,62,40,0,1,0,jamming,0");
}

TEST(Cli, SpectrumLogInfoAndExportCoverEveryPart)
{
    test::CTempDir dir;
    test::CEnvGuard env("ZRQ6930_LOG_DIR", dir.Path());
    CManualClock clock(LocalTimeToFileTime({2024, 5, 17, 12, 0, 0, 0}));
    SetClock(&clock);
    CLogFileDoc doc;
    // Frequencies in the settings are given in 25 kHz units: 606 to 636 MHz.
    SpectrumLogSettings settings{606000 / 25, 636000 / 25, 0};
    doc.CreateLog(kLogSpec, 1, 0, nullptr, &settings);
    const std::string first = doc.CurrentPath();
    // One record an hour, from one hour after the start: 26 records over 25 hours. The log splits
    // them into two parts, the second created by the document itself.
    for (int h = 1; h <= 26; ++h) {
        clock.Set(doc.StartTime() + h * (kOneDay / 24));
        // Every record is decoded from the same F2 answer; the export shows it as 606025 kHz at 45
        // dBuV.
        DataRow row = DecodeF2(reinterpret_cast<const uint8_t*>("F245606025"));
        doc.AppendRecord(row);
    }
    SetClock(nullptr);
    g_dayBoundaryCount = 0;
    // log info is given the first part's path, yet it reports all 26 records and both parts.
    auto r = RunCli("log info " + first);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("kind: Spectrum Scan log (SPEC)\nreceiver: 2\nrecords: 26\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("parts: 2\n"), std::string::npos);
    EXPECT_NE(r.out.find("_001.slg: 25 records"), std::string::npos);
    EXPECT_NE(r.out.find("_002.slg: 1 records"), std::string::npos);
    // The first record is at 13:00 and the last one 25 hours later, so the duration passes 24
    // hours.
    EXPECT_NE(r.out.find("duration: 25:00:00.000"), std::string::npos);
    r = RunCli("log export --csv " + doc.CurrentPath());
    auto lines = Lines(r.out);
    // The export of the last part's path also has all 26 records plus the header.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "time,receiver,frequency_khz,rf_level_dbuv");
    EXPECT_EQ(lines[1], "2024-05-17T13:00:00.000,2,606025,45");
}

TEST(Cli, WalkWritesTheLogAsTheWindowDoesAndSumsItUp)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0), sim::DefaultConfig(1)}));
    test::CTempDir logs, elsewhere;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path();
    // Only receiver 2 is walked, for 1.5 s, and the log goes to the -o path.
    CommandResult r = RunCli("walk --rx 2 --seconds 1.5 -o " + elsewhere.File("stage.wlg"), env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    const std::size_t samples = std::stoul(lines[0].substr(std::string("Samples: ").size()));
    // At one sample every 100 ms, 1.5 s gives about 15. The bounds 8 and 16 allow for start-up and
    // a loaded machine.
    EXPECT_GE(samples, 8u); // every 100 ms
    EXPECT_LE(samples, 16u);
    EXPECT_EQ(lines[1].rfind("RF A: minimum ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Data errors: ", 0), 0u);
    // Every sample is a record of the log, under the chosen name; the log folder keeps nothing.
    EXPECT_EQ(std::filesystem::file_size(elsewhere.File("stage.wlg")), 32u + samples * 32u);
    EXPECT_TRUE(std::filesystem::is_empty(logs.Path()));
    // Each sample is one F1 request to the walked receiver. The other receiver gets none.
    EXPECT_EQ(sims.Receiver(1).RequestCount("F1"), static_cast<int>(samples));
    EXPECT_EQ(sims.Receiver(0).RequestCount("F1"), 0);
    EXPECT_NE(RunCli("log info " + elsewhere.File("stage.wlg")).out.find("kind: Walk Test log (WALK)"), std::string::npos);

    // Without --seconds the walk is refused with exit code 2.
    EXPECT_EQ(RunCli("walk", env).exitCode, 2); // --seconds is not optional
    // 9000 is outside the range 0 to 7200, and the message states that range.
    EXPECT_EQ(RunCli("walk --seconds 9000", env).err, "zrq6930 walk: --seconds takes a number from 0 to 7200\n");
}

TEST(Cli, LogEventsListsWhatWentWrongAndWhen)
{
    test::CTempDir dir;
    // Thirty rows, written 100 ms apart, so they span 09:30:05.000 to 09:30:07.900.
    std::vector<DataRow> rows(30, test::WalkRow(60, 58, false, false));
    rows[10] = rows[11] = test::WalkRow(30, 25, true, false); // 200 ms without sync, weak signal
    rows[20] = test::WalkRow(10, 12, false, false);            // 100 ms of low RF
    test::WriteLog(dir.File("night.nlg"), kLogNorm, rows);
    CommandResult r = RunCli("log events " + dir.File("night.nlg"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // Seven lines: a title, the record span, the time in each state, a gap, the table heading,
    // then one row per event.
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[1], "records: 30, 2024-05-17T09:30:05.000 to 2024-05-17T09:30:07.900 (0:00:02.900)");
    // The two sync-error rows count as no signal, 0.2 s. Everything else, the low-RF row included,
    // counts as received well, 2.7 s, for 2.9 s in all.
    EXPECT_EQ(lines[2], "received well 0:00:02.700, jamming 0:00:00.000, no signal 0:00:00.200, data error 0:00:00.000, no answer 0:00:00.000");
    EXPECT_EQ(lines[4].substr(0, 7), "start  ");
    // Rows 10 and 11 merge into one event lasting 200 ms, from 06.000 to 06.200. The last column
    // is the event's RF level.
    EXPECT_EQ(lines[5], "2024-05-17T09:30:06.000  2024-05-17T09:30:06.200   0:00:00.200  sync error  30");
    EXPECT_EQ(lines[6], "2024-05-17T09:30:07.000  2024-05-17T09:30:07.100   0:00:00.100  low RF      12");

    r = RunCli("log events --json --low-rf 5 " + dir.File("night.nlg"));
    const auto json = Lines(r.out);
    ASSERT_EQ(json.size(), 2u) << r.out; // the summary and the sync error; 10 and 12 dBuV are not below 5
    EXPECT_NE(json[0].find("\"records\": 30"), std::string::npos);
    EXPECT_NE(json[1].find("\"event\": \"sync error\", \"start\": \"2024-05-17T09:30:06.000\""), std::string::npos) << json[1];
    EXPECT_NE(json[1].find("\"duration_ms\": 200"), std::string::npos);

    // A low-RF threshold that is not a number is refused with exit code 2.
    EXPECT_EQ(RunCli("log events --low-rf x " + dir.File("night.nlg")).exitCode, 2);
    r = RunCli("log events " + dir.File("none.nlg"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir.File("none.nlg") + ": Cannot open file. File unselected or being used by another program.\n");
}

TEST(Cli, LogOccupancyAndTheCleanRanges)
{
    test::CTempDir dir;
    // 606.100 to 606.200 MHz at 25 kHz is five points, written for two sweeps.
    const SpectrumLogSettings settings{606100 / 25, 606200 / 25, 0};
    std::vector<DataRow> rows;
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int p = 0; p < 5; ++p)
            rows.push_back(test::SpectrumRow(606100 + 25 * p, p == 2 ? 50 : 15 + sweep));
    test::WriteLog(dir.File("stage.slg"), kLogSpec, rows, &settings);
    CommandResult r = RunCli("log occupancy " + dir.File("stage.slg") + " --csv");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "frequency_mhz,highest_dbuv,median_dbuv,busy_share,sweeps");
    // 606.150 is the third data row. Its highest and median level are both 50, it was busy in
    // every sweep, and it was seen in both.
    EXPECT_EQ(lines[3], "606.150,50,50,1.0000,2");
    r = RunCli("log occupancy --clean " + dir.File("stage.slg"));
    // The clean ranges are the two quiet points on each side of 606.150.
    EXPECT_EQ(r.out, "606.100 - 606.125 MHz  2 points\n606.175 - 606.200 MHz  2 points\n");
    r = RunCli("log occupancy --clean --threshold 10 " + dir.File("stage.slg"));
    // Every point reads 15 or more, so none stays below a threshold of 10.
    EXPECT_EQ(r.out, "No frequency stayed below 10 dBuV.\n");
    // --csv and --json together are refused with exit code 2.
    EXPECT_EQ(RunCli("log occupancy --csv --json " + dir.File("stage.slg")).exitCode, 2);

    // The report: the page under the chosen name, or nothing and the reader's message.
    r = RunCli("log report " + dir.File("stage.slg") + " -o " + dir.File("report.html"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(test::Slurp(dir.File("report.html")).find("<h2>Receiver 1: Spectrum Scan log stage.slg</h2>"), std::string::npos);
    // A log that cannot be read produces exit code 2 and leaves no report file behind.
    r = RunCli("log report " + dir.File("none.nlg") + " -o " + dir.File("second.html"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.File("second.html")));
}

} // namespace
} // namespace zr
