#pragma once
// A scan set: several receivers scanning parts of one range at once, their
// spectrum logs kept together in one folder. How the range is cut into parts
// for them, which logs a folder holds, and their highest levels merged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logs/SpectrumLog.h"

namespace zr {

// What a receiver can tune (its band's edges, kHz).
struct ReceiverTuning {
    int recNo = 0;
    int lowKhz = 0, highKhz = 0;
};

// One receiver's share of the range: contiguous, on the range's step grid.
struct SpectrumPart {
    int recNo = 0;
    int startKhz = 0, stopKhz = 0;
    bool operator==(const SpectrumPart&) const = default;
};

// [start, stop] cut into contiguous parts in frequency order, one per
// receiver at most, each of two points or more (a scan runs from a start to
// a higher stop), balanced by point count: the longest part, which sets the
// sweep time, is as short as the receivers' bands allow. A receiver that
// cannot tune a part gets none. Empty, with `why`, when the receivers
// cannot cover the range (a frequency none of them tunes is named).
std::vector<SpectrumPart> SplitSpectrumRange(int startKhz, int stopKhz, int stepKhz, const std::vector<ReceiverTuning>& receivers, std::string& why);

// The folder a new scan set goes into: `given` when it does not exist yet
// (it is made) or is an empty folder, else a new "scan-set_TIME" folder in
// the log folder. False with `why` when it cannot be had.
bool CreateScanSetFolder(const std::string& given, std::string& folder, std::string& why);

// The share of a sweep of [start, stop] done once `khz` was read (0 at the
// stop, where the next sweep begins).
double SweepShare(int startKhz, int stopKhz, int stepKhz, int khz);

// True when `path` names a folder: a scan set, read as one.
bool IsScanSetFolder(const std::string& path);
// The spectrum logs of a set folder (the first part of each), by name.
std::vector<std::string> ScanSetLogs(const std::string& folder);
// The set's log whose range holds `khz` ("" when none does).
std::string ScanSetLogAt(const std::string& folder, int khz);
// The range that holds every one of `ranges`: the lowest start, the
// highest stop, their common step where all share one and lie on its
// grid, else the finest (25 kHz).
SpectrumLogRange UnionRange(const std::vector<SpectrumLogRange>& ranges);

// A scan set decoded for the spectrum viewer as one log over the range that
// holds them all: the highest level and busy share per point over every log,
// and the waterfall's row k the k-th sweep of every log side by side. A
// point no log measured stays 0 with no sweep. kLogEmptySet when the folder
// holds no spectrum log.
SpectrumPlayback PlayScanSet(const std::string& folder, int busyLevel, const std::function<void(uint64_t)>& progress);

} // namespace zr
