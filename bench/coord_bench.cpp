// Coordination as a technician runs it, whole commands with their output in
// a file: a mixed plan (8 in-ear monitors in 470-520 MHz, 16 microphones in
// 600-614 MHz, 4 backups each) around an rtl_power scan of 470-700 MHz with
// 40 busy spots, beside the two groups planned one after the other as single
// plans, every carrier checked by the mixed checker; and a 500 MB rtl_power
// file read by plan beside wc -l of it, with the peak memory of a tenth of it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "coord/MixedPlan.h"
#include "coord/Profiles.h"

namespace {

// An rtl_power scan of 470-700 MHz in hops of 2.4 MHz and 25 kHz bins,
// `sweeps` times; every 40th of the busy spots' bins 35 dB over the floor.
void WriteRtlPower(const std::string& path, int sweeps)
{
    std::vector<int> busy;
    for (int i = 0; i < 40; ++i)
        busy.push_back(470000 + 25 * (i * 9173 % 9200)); // spread over the range
    std::ofstream out(path);
    char row[64];
    for (int sweep = 0; sweep < sweeps; ++sweep)
        for (int hop = 470000; hop < 700000; hop += 2400) {
            std::snprintf(row, sizeof row, "2026-12-13, 10:%02d:%02d, %d, %d, 25000.00, 100", sweep / 60 % 60, sweep % 60, hop * 1000, (hop + 2400) * 1000);
            out << row;
            for (int k = 0; k < 96; ++k) {
                const int khz = hop + 25 * k;
                const bool on = std::find(busy.begin(), busy.end(), khz) != busy.end();
                out << (on ? ", -45.2" : k % 3 ? ", -80.4" : ", -79.8");
            }
            out << "\n";
        }
}

// A command through the shell: its wall time (ms) and peak memory (MB); -1 when it fails.
struct Run {
    double ms = -1, peakMb = 0;
};
Run Measure(const std::string& command)
{
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return r;
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    return r;
}

// The plan's CSV rows as carriers of its groups; false when a row is not understood.
bool ReadPlan(const std::string& path, const zr::MixedPlanRequest& r, std::vector<zr::GroupCarrier>& carriers, std::vector<zr::GroupCarrier>& backups, int& nearestBusy)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // frequency_mhz,kept,product_margin_khz,busy_margin_khz,backup,group,profile
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        if (f.size() != 7)
            return false;
        const int khz = static_cast<int>(std::lround(std::stod(f[0]) * 1000));
        const int group = f[5] == r.groups[0].name ? 0 : f[5] == r.groups[1].name ? 1 : -1;
        if (group < 0)
            return false;
        (f[4] == "1" ? backups : carriers).push_back({khz, group});
        if (!f[3].empty())
            nearestBusy = std::min(nearestBusy, std::stoi(f[3]));
    }
    return !carriers.empty();
}

zr::PlanGroup GroupOf(const char* name, const char* profile, int count, int start, int stop)
{
    const zr::EquipmentProfile* p = zr::FindProfile(zr::BuiltInProfiles(), profile);
    return {name, p->name, p->tier, zr::RulesOf(*p), count, start, stop};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: coord_bench PATH/zrq6930\n");
        return 2;
    }
    const std::string zrq = argv[1];
    char dirTemplate[] = "/tmp/zrq6930-coord.XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string scan = dir + "/scan.csv";
    WriteRtlPower(scan, 3);

    const std::string from = zrq + " plan --from " + scan;
    const Run mixed = Measure(from + " --group iem:iem:robust:8:470-520 --group mics:zrq6930:standard:16:600-614 --backups 4 --csv > " + dir + "/mixed.csv 2>/dev/null");
    const Run iem = Measure(from + " --start 470 --stop 520 --profile iem:robust --count 8 --backups 4 --csv > " + dir + "/iem.csv 2>/dev/null");
    const Run mics = Measure(from + " --start 600 --stop 614 --profile zrq6930:standard --count 16 --backups 4 --csv > " + dir + "/mics.csv 2>/dev/null");
    zr::MixedPlanRequest r;
    r.groups = {GroupOf("iem", "iem:robust", 8, 470000, 520000), GroupOf("mics", "zrq6930:standard", 16, 600000, 614000)};
    std::vector<zr::GroupCarrier> carriers, backups;
    int nearestBusy = INT32_MAX;
    bool clean = mixed.ms >= 0 && ReadPlan(dir + "/mixed.csv", r, carriers, backups, nearestBusy) && carriers.size() == 24 && backups.size() >= 4 &&
                 zr::CheckMixedPlan(carriers, r).empty() && nearestBusy >= r.base.rules.busyGuardKhz;
    for (const zr::GroupCarrier& b : backups) {
        std::vector<zr::GroupCarrier> with = carriers;
        with.push_back(b);
        clean = clean && zr::CheckMixedPlan(with, r).empty();
    }
    const auto spares = [&](int g) { return std::count_if(backups.begin(), backups.end(), [&](const zr::GroupCarrier& b) { return b.group == g; }); };
    std::printf("mixed plan around an rtl_power scan of 470-700 MHz: 24 carriers, backups %ld in-ear, %ld microphones (of 4 each): %.0f ms, %s; the groups alone: %.0f + %.0f ms\n",
                static_cast<long>(spares(0)), static_cast<long>(spares(1)), mixed.ms, clean ? "every carrier and backup clean by the checker" : "NOT CLEAN", iem.ms, mics.ms);
    zr::bench::TableRow("plan: 8 in-ear monitors and 16 microphones with 4 backups each, around a 470-700 MHz scan", mixed.ms / 1000, "s",
                        "the two groups planned alone, one after the other", (iem.ms + mics.ms) / 1000, clean ? "within 5 s, every carrier clean" : "NOT CLEAN");

    // 500 MB of sweeps, and a tenth of it: the same peak memory (streamed).
    const std::string big = dir + "/big.csv", tenth = dir + "/tenth.csv";
    WriteRtlPower(big, 7100);
    WriteRtlPower(tenth, 710);
    const std::string read = " --check --freqs 606.125 > /dev/null 2>&1";
    const Run wc = Measure("wc -l " + big + " > /dev/null");
    const Run whole = Measure(zrq + " plan --from " + big + read);
    const Run part = Measure(zrq + " plan --from " + tenth + read);
    std::ifstream sized(big, std::ios::ate | std::ios::binary);
    const double mb = static_cast<double>(sized.tellg()) / 1e6;
    std::printf("reading a %.0f MB rtl_power scan: %.0f ms (wc -l: %.0f ms), peak %.1f MB (a tenth of it: %.1f MB)\n", mb, whole.ms, wc.ms, whole.peakMb, part.peakMb);
    zr::bench::TableRow("plan --from a 500 MB rtl_power scan", whole.ms, "ms", "wc -l of it", wc.ms, "at most 2x, memory as for a tenth");
    zr::bench::TableRow("plan --from a 500 MB rtl_power scan: peak memory", whole.peakMb, "MB", "a tenth of the file", part.peakMb, "about 1 (streamed)");
    std::remove(big.c_str());
    std::remove(tenth.c_str());
    std::system(("rm -rf " + dir).c_str());
    return clean ? 0 : 1;
}
