// zrq6930 record as an unattended PC runs it: killed at any moment, every log
// is a header and whole records, one per answer the receiver gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CliRun.h"
#include "link/PollProgramme.h"
#include "link/ReceiverLink.h"
#include "logs/LogReader.h"
#include "sim/Simulator.h"

extern char** environ;

namespace zr::test {
namespace {

namespace fs = std::filesystem;

// A running `zrq6930 record`, its output in files.
class CRecorderProcess {
public:
    // Starts the recorder at once, with stdout and stderr going to files in this object's own
    // temporary folder. `extra` is appended after "record", so a test can pass options such as
    // --rx.
    CRecorderProcess(const std::string& ports, const std::string& logDir, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{kCli, "record"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The argv entries point into the strings of `args`, which stay alive until posix_spawn
        // has copied them.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Only these three variables reach the child, so nothing from the test's own environment
        // changes how the recorder finds ports or where it logs.
        std::vector<std::string> env{"ZRQ6930_PORTS=" + ports, "ZRQ6930_LOG_DIR=" + logDir, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 are reopened in the child before the program starts, and the files
        // are truncated, so Out() and Err() hold only this run.
        posix_spawn_file_actions_addopen(&actions, 1, m_out.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_out.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    // A recorder still running when the test ends, for example after a failed ASSERT, is killed
    // and reaped. Wait() sets m_pid to -1, so a process that was already stopped is not signalled
    // again.
    ~CRecorderProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }
    // The exit code, -signal when killed.
    int Stop(int signal)
    {
        kill(m_pid, signal);
        return Wait();
    }
    // Blocks until the child ends and then gives its exit status. A child ended by a signal gives
    // minus that signal, so SIGKILL gives -9.
    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    std::string Out() const { return Slurp(m_out.File("out")); }
    std::string Err() const { return Slurp(m_out.File("err")); }

private:
    CTempDir m_out;
    pid_t m_pid = -1;
};

// The log of receiver number `no` (1-based) in `dir`: its path and whole records.
struct LogFile {
    std::string path;
    uint64_t size = 0;
    int records = -1;
};

// Takes the file whose name starts with "<no>_", so "1_" cannot match a file starting "11_". If
// several match, the last one listed wins. records stays -1 when there is no such file or the
// reader refuses it, and size is set only when a file was found.
LogFile LogOf(const std::string& dir, int no)
{
    LogFile f;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(std::to_string(no) + "_", 0) == 0)
            f.path = e.path().string();
    if (f.path.empty())
        return f;
    f.size = fs::file_size(f.path);
    CLogReader reader;
    if (reader.Open(f.path, kLogNorm) != kLogOpened)
        return f;
    f.records = 0;
    for (LogRecord r; reader.Next(r);)
        ++f.records;
    return f;
}

// Requests from the `from`th on that followed the one before sooner than a
// poll period allows: the same poll asked again after its reply wait.
int AskedAgain(const std::vector<std::chrono::steady_clock::time_point>& times, int from)
{
    // Starting at no less than 1 keeps times[k - 1] in range. Gaps are compared with the period
    // minus the reply wait: a poll whose reply timed out and was asked again follows its first
    // request sooner than that.
    int again = 0;
    for (std::size_t k = static_cast<std::size_t>(std::max(from, 1)); k < times.size(); ++k)
        again += times[k] - times[k - 1] < std::chrono::milliseconds(kToolPeriodMs - kPollWaitMs) ? 1 : 0;
    return again;
}

TEST(Record, KilledAtAnyMomentEveryLogHoldsWholeRecordsOfTheAnswersGiven)
{
    std::vector<sim::SimReceiverConfig> cfgs;
    for (int i = 0; i < 3; ++i)
        cfgs.push_back(sim::DefaultConfig(i));
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(cfgs));
    // The seed is drawn afresh each run and shown through SCOPED_TRACE, so a failing sequence of
    // kill moments can be replayed.
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 4; ++round) {
        CTempDir logs;
        // The simulators live across all four rounds and their request counts keep growing, so
        // each round counts only the requests made after this point.
        int before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = sims.Receiver(static_cast<std::size_t>(i)).RequestCount("F4");
        CRecorderProcess recorder(sims.PortList(), logs.Path());
        // Waiting for 1 to 12 records in receiver 3's log, and then 0 to 99 ms more, spreads the
        // kill over different points in the write cycle.
        const int atLeast = std::uniform_int_distribution<int>(1, 12)(rng);
        ASSERT_TRUE(WaitUntil([&] { return LogOf(logs.Path(), 3).records >= atLeast; })) << recorder.Err();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 99)(rng)));
        EXPECT_EQ(recorder.Stop(SIGKILL), -SIGKILL);
        // Receivers are numbered by bank and channel: DefaultConfig(i) is number i + 1.
        for (int i = 0; i < 3; ++i) {
            const LogFile log = LogOf(logs.Path(), i + 1);
            ASSERT_GE(log.records, 0) << log.path;
            EXPECT_EQ((log.size - 32) % 32, 0u) << log.path;
            const int answered = sims.Receiver(static_cast<std::size_t>(i)).RequestCount("F4") - before[i];
            // A poll asked again after its 30 ms (a loaded machine) is one record, not two.
            const int retries = AskedAgain(sims.Receiver(static_cast<std::size_t>(i)).RequestTimes("F4"), before[i]);
            // At most one record per answered poll, and at least that many less the poll in flight
            // at the kill and the repeated asks. For example, 10 answers with 1 repeat allows 8 to
            // 10 records.
            EXPECT_LE(log.records, answered) << log.path;
            EXPECT_GE(log.records, answered - 1 - retries) << log.path << ": the one in flight at the kill, and " << retries << " asked again";
        }
    }
}

TEST(Record, StopsCleanlyOnSignalsAndTellsOfALostLogAndReceiverOnce)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0), sim::DefaultConfig(1), sim::DefaultConfig(2)}));
    CTempDir logs;
    // Only receivers 1 and 2 are asked for, so receiver 3 must get no log.
    CRecorderProcess recorder(sims.PortList(), logs.Path(), {"--rx", "1", "--rx", "2"});
    ASSERT_TRUE(WaitUntil([&] { return LogOf(logs.Path(), 1).records >= 3 && LogOf(logs.Path(), 2).records >= 3; })) << recorder.Err();
    EXPECT_TRUE(LogOf(logs.Path(), 3).path.empty()); // not asked for
    EXPECT_NE(recorder.Out().find("Receiver 1 (" + sims.Receiver(0).PortPath() + "): " + LogOf(logs.Path(), 1).path + "\n"), std::string::npos)
        << recorder.Out();

    // The log is deleted under the running recorder, which must report the failed write and still
    // go on polling receiver 2.
    fs::remove(LogOf(logs.Path(), 1).path); // deleted while recording
    const int kept = LogOf(logs.Path(), 2).records;
    ASSERT_TRUE(WaitUntil([&] { return LogOf(logs.Path(), 2).records >= kept + 5; }));
    // Index 1 is receiver 2, so its Comm Error is reported alongside the lost log of receiver 1.
    sims.Receiver(1).HangUp();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Err().find("Comm Error") != std::string::npos; }));
    EXPECT_EQ(recorder.Stop(SIGTERM), 1); // records were lost: no success
    const std::string err = recorder.Err();
    const std::string told = "Cannot write the Background Log of receiver 1: ";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    // The first and last positions are the same only when the message appears exactly once.
    EXPECT_EQ(err.find(told), err.rfind(told)) << err;
    // Summed up at the end, so the missing records are not read as silence.
    EXPECT_NE(err.find("Receiver 1: "), std::string::npos) << err;
    EXPECT_NE(err.find(" answered polls were not written ("), std::string::npos) << err;
    // Receiver 2 lost answers only by hanging up and not by failed writes, so it gets no summary
    // line.
    EXPECT_EQ(err.find("Receiver 2: "), std::string::npos) << err;
    EXPECT_NE(err.find("Receiver 2 (" + sims.Receiver(1).PortPath() + "): Comm Error"), std::string::npos) << err;
    EXPECT_NE(err.find("Background Log recording was stopped.\n"), std::string::npos) << err;
}

TEST(Record, RefusesWhatItCannotDo)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0)}));
    CTempDir logs;
    struct Case {
        std::string args;
        int exitCode;
        std::string err;
    };
    // Option errors exit with 2 and a single line. 0.0003 hours is about 1.08 s, a run short
    // enough to end on its own with 0.
    const Case cases[] = {
        {"--hours 169", 2, "zrq6930 record: --hours takes a number from 0 to 168 (7 days)\n"},
        {"--rx 0", 2, "zrq6930 record: --rx takes a receiver number from 1 to 16\n"},
        {"--rx 2", 2, "zrq6930 record: no receiver number 2\n"},
        {"--hours 0.0003", 0, "Background Log recording was stopped.\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = RunCli("record " + c.args, "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << r.err;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // Why each port gave nothing follows.
    EXPECT_EQ(RunCli("record", "ZRQ6930_PORTS=/dev/zrq6930-none").err, "No receiver connected.\n/dev/zrq6930-none: cannot open: No such file or directory\n");
    sim::SimReceiverConfig scanning = sim::DefaultConfig(1);
    scanning.state = '5'; // running a channel scan of its own
    sim::CSimulator busy;
    ASSERT_TRUE(busy.Start({scanning}));
    const CommandResult r = RunCli("record", "ZRQ6930_PORTS=" + busy.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path());
    // A receiver that reports state '5' makes record exit with 1 and the scanning message.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "This function is not available during scanning or walk testing.\n");
}

} // namespace
} // namespace zr::test
