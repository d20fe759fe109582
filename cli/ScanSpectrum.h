#pragma once
// What the spectrum scans of the command line share: their options, the
// progress line, the merged CSV; the one-receiver scan lives in CmdScan.cpp,
// the scan with every receiver at once in ScanSet.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/PollLoop.h"
#include "cli/Progress.h"
#include "logs/SpectrumLog.h"
#include "units/Levels.h"

namespace zr::cli {

// After a connection error the stop request could not be sent.
constexpr char kMayStillBeScanning[] = "The receiver was not told to stop and may still be scanning: switch it off and on, or start and stop a scan again.";

struct SpectrumOptions {
    ReceiverChoice wanted;
    int32_t startKhz = 0, stopKhz = 0; // 0: the receivers' band edge
    int step = kTuningStepKhz;
    double sweeps = 1, seconds = -1;
    bool csv = false;
    bool all = false; // every idle (or the given) receiver, one part each
    bool yes = false; // no question before the receivers stop their audio
    std::string output; // -o: a file, or with --all a folder
};

// -1 when the arguments are whole; else the exit code, the reason printed.
int ParseSpectrumOptions(const std::vector<std::string>& args, SpectrumOptions& o);

// Where a scan is, on a terminal: the sweep (of how many), the share done,
// the time left; by the sweeps given, else by the seconds given.
class CSweepProgress {
public:
    CSweepProgress(double sweeps, double seconds) : m_sweeps(sweeps), m_seconds(seconds) {}
    // `completed` whole sweeps and `inSweep` (0 to 1) of the next.
    void Show(int completed, double inSweep);
    void Clear() { m_line.Clear(); }

private:
    double m_sweeps, m_seconds;
    CTerminalProgress m_line;
};

// The highest level per frequency in frequency order, measured points only.
void PrintHighestCsv(const SpectrumLogRange& range, const CSpectrumHighest& highest);

// scan spectrum --all.
int ScanSpectrumSet(const SpectrumOptions& o);

} // namespace zr::cli
