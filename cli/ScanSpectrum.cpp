// What the command line's spectrum scans share: options, progress, CSV.
#include "cli/ScanSpectrum.h"

#include <algorithm>
#include <cstdio>

#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "units/FrequencyText.h"

namespace zr::cli {

// Walks the arguments once, each option taking the next argument as its value; an option without a
// value, or an unknown one, is a usage error. Returns -1 to go on, else the exit code.
int ParseSpectrumOptions(const std::vector<std::string>& args, SpectrumOptions& o)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool value = i + 1 < args.size();
        if (IsReceiverOption(args[i]) && value) {
            if (!ParseReceiverOption("scan spectrum", args[i], args[i + 1], o.wanted))
                return UsageError("scan");
            ++i;
        } else if ((args[i] == "--start" || args[i] == "--stop") && value) {
            std::string why;
            const int khz = ParseMhz(args[i + 1], MhzRule::CommandLine, &why);
            if (khz < 0) {
                std::fprintf(stderr, "zrq6930 scan spectrum: %s %s %s\n", args[i].c_str(), args[i + 1].c_str(), why.c_str());
                return kExitUsage;
            }
            (args[i] == "--start" ? o.startKhz : o.stopKhz) = khz;
            ++i;
        } else if (args[i] == "--step" && value) {
            const std::string s = args[++i];
            // Only 25 and 125 kHz steps are accepted, compared as text before conversion.
            if (s != "25" && s != "125")
                return UsageError("scan");
            o.step = std::stoi(s);
        } else if (args[i] == "--sweeps" && value) {
            // --sweeps and --seconds exclude each other: whichever comes last wins and clears the
            // other.
            if (!ParseAmount(args[++i], 1e6, o.sweeps) || o.sweeps < 1)
                return UsageError("scan");
            o.seconds = -1;
        } else if (args[i] == "--seconds" && value) {
            if (!ParseAmount(args[++i], 7 * 24 * 3600, o.seconds))
                return UsageError("scan");
            o.sweeps = 0;
        } else if (args[i] == "-o" && value) {
            o.output = args[++i];
            if (o.output.empty()) {
                std::fprintf(stderr, "zrq6930 scan spectrum: -o needs a name\n");
                return kExitUsage;
            }
        } else if (args[i] == "--csv") {
            o.csv = true;
        } else if (args[i] == "--all") {
            o.all = true;
        } else if (args[i] == "--yes") {
            o.yes = true;
        } else {
            return UsageError("scan");
        }
    }
    // One receiver scans unless --all shares the range among several.
    if (!o.all && (o.wanted.Count() > 1 || o.yes))
        return UsageError("scan");
    return -1;
}

// With a count, the share is the sweeps done plus the part of the current one, over the total: 5
// sweeps, 2 done and halfway through the third give 0.5 and "Sweep 3 of 5". The label is capped at
// the total once all are done. With a time limit the share is the time spent; with neither,
// nothing is shown.
void CSweepProgress::Show(int completed, double inSweep)
{
    if (m_sweeps >= 1)
        m_line.Show((completed + inSweep) / m_sweeps, "Sweep " + std::to_string(std::min<int>(completed + 1, static_cast<int>(m_sweeps))) + " of " +
                                                          std::to_string(static_cast<int>(m_sweeps)));
    else if (m_seconds > 0)
        m_line.Show(m_line.ElapsedSeconds() / m_seconds, "Sweep " + std::to_string(completed + 1));
}

// Only measured points become rows, one per step in frequency order.
void PrintHighestCsv(const SpectrumLogRange& range, const CSpectrumHighest& highest)
{
    std::printf("frequency_mhz,level_dbuv\n");
    for (std::size_t i = 0; i < range.Points(); ++i)
        if (highest.Measured(i))
            std::printf("%s,%d\n", MhzText(range.KhzOfPoint(i)).c_str(), highest.Levels()[i]);
}

} // namespace zr::cli
