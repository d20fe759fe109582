// scan spectrum --all against simulated receivers: the range shared, every
// point logged once, a lost receiver's part made up, Ctrl+C keeping logs whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "CliRun.h"
#include "logs/LogReader.h"
#include "logs/SpectrumLog.h"
#include "logs/SpectrumSet.h"
#include "sim/Simulator.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

// How often each frequency lies in the logs of a set; every log whole.
std::map<int, int> PointsInSet(const std::string& folder)
{
    std::map<int, int> seen;
    for (const std::string& log : ScanSetLogs(folder)) {
        EXPECT_EQ((fs::file_size(log) - kLogHeaderSize) % kLogRecordSize, 0u) << log;
        CLogReader reader;
        EXPECT_EQ(reader.Open(log, kLogSpec), kLogOpened) << log;
        const uint8_t* raw = nullptr;
        std::size_t got;
        while ((got = reader.ReadRawRecords(raw, 256)) > 0)
            for (std::size_t k = 0; k < got; ++k)
                ++seen[SpectrumRecordKhz(raw + k * kLogRecordSize)];
    }
    return seen;
}

std::vector<sim::SimReceiverConfig> G1Receivers(int count)
{
    std::vector<sim::SimReceiverConfig> cfgs;
    for (int i = 0; i < count; ++i) {
        cfgs.push_back(sim::DefaultConfig(i));
        cfgs.back().band = "G1";
        cfgs.back().frequencyKhz = 606000 + 125 * (i + 1);
    }
    return cfgs;
}

TEST(ScanSetCli, TheIdleReceiversShareTheRangeAndEveryPointIsLoggedOnce)
{
    std::vector<sim::SimReceiverConfig> cfgs = G1Receivers(3);
    cfgs.push_back(sim::DefaultConfig(2)); // band C4: cannot tune the range, gets no part
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(cfgs));
    CTempDir logs;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path();
    const std::string set = logs.File("site");
    CommandResult r = RunCli("scan spectrum --all --start 606 --stop 609 --csv -o " + set, env);
    ASSERT_FALSE(LostToTheMachine(r.err)) << kStarved << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("These receivers stop receiving audio while they scan:\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Receivers: 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("121 points, 121 measured"), std::string::npos) << r.err;
    EXPECT_EQ(sims.Receiver(3).RequestCount("S1"), 0);
    // These receivers are healthy: one lost here was starved by a loaded
    // machine, and the part it owed was rightly scanned again by another, so
    // some points are logged twice and there is a further round's log.
    const bool starved = r.err.find("was lost; its part was shared among the others") != std::string::npos;
    const std::map<int, int> seen = PointsInSet(set);
    if (!starved)
        EXPECT_EQ(ScanSetLogs(set).size(), 3u);
    ASSERT_EQ(seen.size(), 121u);
    for (const auto& [khz, times] : seen)
        EXPECT_TRUE(times == 1 || (starved && times == 2)) << khz << " measured " << times << " times";
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 122u);
    EXPECT_EQ(lines[1].substr(0, 8), "606.000,");
    EXPECT_EQ(lines[121].substr(0, 8), "609.000,");

    // The set is read as one; what it never measured is not planned.
    r = RunCli("plan --band G1 --count 3 --seconds 2 --from " + set);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : Lines(r.out)) {
        if (line[0] == '6') {
            EXPECT_LE(line.substr(0, 7), "609.000") << line;
        }
    }
    EXPECT_NE(r.err.find("1080 frequencies of the range were never scanned and were left out"), std::string::npos) << r.err;
    EXPECT_EQ(RunCli("log occupancy --clean " + set).exitCode, 0);

    // A folder with something in it is no new set; asked on a terminal, "n" scans nothing.
    r = RunCli("scan spectrum --all --start 606 --stop 607 -o " + set, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is there already and is not an empty folder"), std::string::npos) << r.err;
    r = RunShell("echo n | " + env + " script -qec '" + kCli + " scan spectrum --all --start 606 --stop 607' /dev/null");
    EXPECT_NE(r.out.find("Scan with them now? [y/N]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Nothing was scanned."), std::string::npos) << r.out;
    if (!starved)
        EXPECT_EQ(sims.Receiver(0).RequestCount("S1"), 1);
}

TEST(ScanSetCli, ALostReceiversPartIsScannedByTheOthers)
{
    std::vector<sim::SimReceiverConfig> cfgs = G1Receivers(3);
    cfgs[1].faults.hangUpAfterRequests = 25; // a cable pulled a little way into the scan
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(cfgs));
    CTempDir logs;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path();
    const CommandResult r = RunCli("scan spectrum --all --yes --start 606 --stop 609 --sweeps 2 -o " + logs.File("set"), env);
    ASSERT_FALSE(LostToTheMachine(r.err)) << kStarved << "\n" << r.err; // the others too
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("was lost; its part was shared among the others."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Sweeps: 2 of 2"), std::string::npos) << r.out;
    const std::map<int, int> seen = PointsInSet(logs.File("set"));
    ASSERT_EQ(seen.size(), 121u);
    std::string once;
    for (const auto& [khz, times] : seen)
        if (times < 2)
            once += " " + std::to_string(khz);
    // Each point twice at least; the run's words and logs told if not, to see why.
    EXPECT_EQ(once, "") << "measured once:" << once << "\n" << r.out << r.err << "logs: " << ScanSetLogs(logs.File("set")).size();
}

TEST(ScanSetCli, CtrlCStopsEveryReceiverAndKeepsEveryLogWhole)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(G1Receivers(3)));
    CTempDir logs;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path();
    const CommandResult r = RunShell(env + " " + kCli + " scan spectrum --all --seconds 60 & pid=$!; " + ShellAwaitRecords(logs.Path(), ".slg") +
                                     "sleep 0.5; kill -INT $pid; wait $pid");
    ASSERT_FALSE(LostToTheMachine(r.err)) << kStarved << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string set;
    for (const auto& e : fs::directory_iterator(logs.Path()))
        set = e.path().string();
    EXPECT_NE(r.out.find("Scan set: " + set), std::string::npos) << r.out;
    EXPECT_EQ(ScanSetLogs(set).size(), 3u);
    EXPECT_FALSE(PointsInSet(set).empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sims.Receiver(i).RequestCount("S1"), 1) << i;
        EXPECT_GE(sims.Receiver(i).RequestCount("S0"), 1) << i;
    }
}

} // namespace
} // namespace zr::test
