// zrq6930 plan on a log the simulator's scan wrote: the plan keeps clear of
// the simulated carriers, its own check finds nothing, and a plan that
// cannot be had is refused with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "CliRun.h"
#include "sim/Simulator.h"

namespace zr::test {
namespace {

TEST(Plan, APlanFromASimulatedScanAvoidsItsCarriersAndPassesItsCheck)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start({sim::DefaultConfig(0)}));
    CTempDir dir;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + dir.Path();
    const std::string log = dir.File("site.slg");
    ASSERT_EQ(RunCli("scan spectrum --start 606 --stop 607 --sweeps 1 -o " + log, env).exitCode, 0);
    const CommandResult busy = RunCli("log occupancy " + log + " --csv");
    ASSERT_EQ(busy.exitCode, 0) << busy.err;

    const CommandResult plan = RunCli("plan --from " + log + " --max --seconds 2 --csv");
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    const auto lines = Lines(plan.out);
    ASSERT_GE(lines.size(), 3u) << plan.out;
    EXPECT_EQ(lines[0], "frequency_mhz,kept,product_margin_khz,busy_margin_khz");
    std::string freqs;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string f = lines[i].substr(0, lines[i].find(','));
        freqs += (freqs.empty() ? "" : ",") + f;
        const std::string busyMargin = lines[i].substr(lines[i].rfind(',') + 1);
        EXPECT_TRUE(busyMargin.empty() || std::stoi(busyMargin) >= 125) << lines[i]; // clear of what the scan saw
    }
    const CommandResult check = RunCli("plan --check --freqs " + freqs + " --from " + log);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "");

    // The service report's plan section: the same rules, the log's carriers avoided.
    const std::string report = dir.File("report.html");
    const CommandResult made = RunCli("log report " + log + " -o " + report + " --plan 3");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string html = Slurp(report);
    const std::size_t section = html.find("<h3>Frequency plan: 3 carriers</h3>");
    ASSERT_NE(section, std::string::npos);
    EXPECT_NE(html.find("aria-label=\"Frequency plan\"", section), std::string::npos);
    std::string reported;
    for (std::size_t at = html.find("<tr><td>", section); at != std::string::npos; at = html.find("<tr><td>", at + 1))
        reported += (reported.empty() ? "" : ",") + html.substr(at + 8, html.find('<', at + 8) - at - 8);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), ','), 2) << reported;
    const CommandResult reportedCheck = RunCli("plan --check --freqs " + reported + " --from " + log);
    EXPECT_EQ(reportedCheck.exitCode, 0) << reportedCheck.out;

    // The receiver's own carrier (606.250) is one the scan saw: kept, it is on
    // the air, not busy; checked, it is no conflict of itself.
    const CommandResult kept = RunCli("plan --from " + log + " --count 1 --keep 606.250");
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(Lines(kept.out).size(), 3u) << kept.out;
    const CommandResult own = RunCli("plan --check --freqs 606.250 --from " + log);
    EXPECT_EQ(own.exitCode, 0) << own.out;
    EXPECT_EQ(own.err, "1 frequency checked: 0 conflicts\n");
    const CommandResult tooMany = RunCli("plan --start 606 --stop 607 --count 5");
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_EQ(tooMany.err, "zrq6930 plan: 5 frequencies do not fit the range under these rules.\n");
}

// Another tool's scan is recognised by its content and planned around as a
// log is; what it did not cover is not planned.
TEST(Plan, AnotherToolsScanIsPlannedAroundAndItsEdgesKept)
{
    CTempDir dir;
    std::ofstream csv(dir.File("scan.txt"));
    csv << "MHz,dBm\n";
    for (int i = 0; i <= 80; ++i)
        csv << 606 + 0.025 * i << "," << (i == 40 ? -50 : -100) << "\n"; // a carrier at 607.000
    csv.close();
    const CommandResult r = RunCli("plan --from " + dir.File("scan.txt") + " --start 606 --stop 610 --max --csv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("scan.txt: two-column CSV, 81 frequencies 606.000 - 608.000 MHz, busy at 25 dBuV, 1 busy\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("80 frequencies of the range were never scanned and were left out"), std::string::npos) << r.err;
    for (const std::string& line : Lines(r.out)) {
        if (line[0] != '6')
            continue;
        const double mhz = std::stod(line);
        EXPECT_LE(mhz, 608.0) << line;
        EXPECT_TRUE(mhz <= 606.875 || mhz >= 607.125) << line;
    }
}

// Where carriers may not go: occupied TV channels, the regulator's bands
// (less what a licence allows), the user's exclusions; candidates limit the
// choice to the receivers' presets, and every row names its TV channel.
TEST(Plan, TvChannelsExclusionsAndCandidatesBoundTheChoice)
{
    CommandResult r = RunCli("plan --start 596 --stop 640 --max --nodes 50000 --csv --tv US --tv-occupied 32-35 --tv-allow 617-630 --exclude 602-605");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "frequency_mhz,kept,product_margin_khz,busy_margin_khz,tv_channel");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int khz = static_cast<int>(std::lround(std::stod(lines[i]) * 1000));
        EXPECT_FALSE(khz < 602000) << lines[i];                     // 32-35 occupied: 578-602
        EXPECT_FALSE(khz >= 602000 && khz <= 605000) << lines[i];   // excluded
        EXPECT_FALSE(khz >= 608000 && khz < 614000) << lines[i];    // channel 37
        EXPECT_FALSE(khz >= 630001 && khz < 652000) << lines[i];    // the service band beyond the licence
        EXPECT_EQ(lines[i].substr(lines[i].rfind(',') + 1), std::to_string(14 + (khz - 470000) / 6000)) << lines[i];
    }
    CTempDir dir;
    std::ofstream(dir.File("presets.txt")) << "# bank,channel,MHz\nA,1,606.125\nA,2,606.500\nB,3,607.000\n608.000\n";
    r = RunCli("plan --band G1 --max --json --candidates " + dir.File("presets.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("{\"frequency_khz\": 606125, \"kept\": false, \"product_margin_khz\": 125, \"busy_margin_khz\": null, \"bank\": \"A\", \"channel\": \"1\"}"),
              std::string::npos) << r.out;
    for (const std::string& line : Lines(r.out))
        EXPECT_NE(line.find("\"frequency_khz\": 60"), std::string::npos) << line;
    for (const auto& [args, err] : {std::pair{"--tv XX", "--tv XX takes a country code"}, {"--tv DE --tv-occupied 20", "\"20\" is not a channel"},
                                    {"--tv-occupied 38", "need --tv COUNTRY"}, {"--exclude 614-606", "--exclude 614-606 takes a range in MHz"}}) {
        r = RunCli(std::string("plan --band G1 --max ") + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(err), std::string::npos) << args << ": " << r.err;
    }
}

// --check groups what it finds by carrier, nearest first, as many lines as
// asked; slips in the arguments are refused, not planned around.
TEST(Plan, TheCheckGroupsItsConflictsAndSlipsAreRefused)
{
    struct Case {
        const char* args;
        int exit;
        std::size_t lines;
        const char* err;
    };
    const Case cases[] = {
        {"plan --check --freqs 606,606.1,606.2,606.6", 1, 5, "4 frequencies checked: 5 conflicts on 3 carriers\n"},
        {"plan --check --freqs 606,606.1,606.2,606.6 --limit 2", 1, 2, "4 frequencies checked: 5 conflicts on 3 carriers; the nearest 2 shown (--limit N shows more)\n"},
        {"plan --check --freqs 606.5,607.5", 0, 0, "2 frequencies checked: 0 conflicts\n"},
        {"plan --check --freqs 606,25", 2, 0, "zrq6930 plan: --freqs: 25.000 MHz lies in no receiver band"},
        {"plan --band G1 --count 4 --max", 2, 0, "zrq6930 plan: give --count or --max, not both\n"},
        {"plan --band G1 --max --profile nope", 2, 0, "zrq6930 plan: no profile nope (zrq6930 plan --profiles lists them)\n"},
        {"plan --profiles --json", 0, 12, ""},
        {"plan --start 470 --stop 480 --group a:iem:2 --count 3", 2, 0, "zrq6930 plan: with --group, each group brings its own count"},
        {"plan --group a:iem:2:470-480 --keep 606.125", 2, 0, "zrq6930 plan: --keep 606.125: lies in no group's range; name its group"},
        {"plan --check --group iem:iem:robust:1 --group mics:digital:dense:1 --freqs 606@iem,607@iem,608@mics,606.6@mics", 1, 5,
         "4 frequencies checked: 5 conflicts on 4 carriers\n"},
        {"plan --check --freqs 606@iem", 2, 0, "zrq6930 plan: MHZ@GROUP names a --group\n"},
    };
    for (const Case& c : cases) {
        const CommandResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args << "\n" << r.err;
        EXPECT_EQ(Lines(r.out).size(), c.lines) << c.args << "\n" << r.out;
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << c.args;
    }
    // The nearest hit leads: 606.200 is hit exactly by 2 x 606.100 - 606.000.
    const CommandResult json = RunCli("plan --check --freqs 606,606.1,606.2,606.6 --json --limit 1");
    EXPECT_EQ(json.out, "{\"carrier_khz\": 606200, \"distance_khz\": 0, \"conflicts_on_carrier\": 3, \"text\": "
                        "\"606.200 MHz: 2 x 606.100 - 606.000 = 606.200 (third order, two transmitters) lands 0 kHz away, inside the guard of 100 kHz (zrq6930:standard)\"}\n");
}

// In-ear monitors and microphones in one plan: every row names its group,
// each group its count (and its kept carrier) in its range, and each group
// alone passes the check under its own profile.
TEST(Plan, MixedGroupsEachKeepTheirOwnRules)
{
    const CommandResult r = RunCli("plan --group iem:iem:robust:3:470-480 --group mics:zrq6930:standard:4:606-610 --keep 606.125@mics --backups 1 --csv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 11u) << r.out;
    EXPECT_EQ(lines[0], "frequency_mhz,kept,product_margin_khz,busy_margin_khz,backup,group,profile");
    std::map<std::string, std::string> carriers; // group: its frequencies, backups apart
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::vector<std::string> field;
        for (std::size_t at = 0; at <= line.size(); at = line.find(',', at) == std::string::npos ? line.size() + 1 : line.find(',', at) + 1)
            field.push_back(line.substr(at, line.find(',', at) - at));
        ASSERT_EQ(field.size(), 7u) << line;
        const double mhz = std::stod(field[0]);
        const bool iem = field[5] == "iem" && field[6] == "iem:robust", mics = field[5] == "mics" && field[6] == "zrq6930:standard";
        ASSERT_TRUE(iem || mics) << line;
        EXPECT_TRUE(iem ? mhz >= 470 && mhz <= 480 : mhz >= 606 && mhz <= 610) << line;
        if (field[4] == "0")
            carriers[field[5]] += (carriers[field[5]].empty() ? "" : ",") + field[0];
    }
    EXPECT_NE(r.out.find("606.125,1,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("7 frequencies chosen (iem 3, mics 4) besides 1 kept"), std::string::npos) << r.err;
    for (const auto& [group, profile] : {std::pair{"iem", "iem:robust"}, {"mics", "zrq6930:standard"}}) {
        const CommandResult check = RunCli("plan --check --start 470 --stop 610 --profile " + std::string(profile) + " --freqs " + carriers[group]);
        EXPECT_EQ(check.exitCode, 0) << group << ": " << carriers[group] << "\n" << check.out;
    }
}

} // namespace
} // namespace zr::test
