#pragma once
// Scans from other tools, read onto the 25 kHz tuning grid: rtl_power and
// hackrf_sweep CSV, two-column frequency,level CSV and RF analyzers' CSV
// exports, recognised by their content. Each grid point keeps its highest
// level, how many readings reached it and how many of them were busy, so an
// imported scan is planned around just as a spectrum log is. Files are read
// as streams: memory follows the span of frequencies (and the cores that
// read), never the file's size.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zr {

struct ImportOptions {
    int thresholdDbuv = 25;     // calibrated scans: busy at or above this
    double aboveFloorDb = 10;   // uncalibrated ones: busy this far over their noise floor
    // A large scan is read in line-aligned parts, one thread each (as many as
    // the processor has cores), of at least this many bytes; the result is
    // the same as from one.
    std::uint64_t bytesPerPart = 16u << 20;
};

struct ImportedPoint {
    int khz = 0;
    double highest = 0;   // dBuV, or relative dB when uncalibrated
    uint32_t readings = 0;
    uint32_t busy = 0;
};

struct ImportedScan {
    std::string format;      // "rtl_power CSV", "hackrf_sweep CSV", "two-column CSV", "RF analyzer CSV"
    bool calibrated = false; // levels in dBuV (dBm converted); else relative dB
    double floorDb = 0;      // uncalibrated: the 10th percentile of every reading
    double busyAtDb = 0;     // the level counted busy, in the scan's own unit
    std::vector<ImportedPoint> points; // measured grid points, in frequency order
};

// True when `path` begins as text does (no control character but line
// ends): worth reading as a scan when it is no log.
bool LooksLikeText(const std::string& path);
// A text file whose first lines are one of the scan formats read here
// (its rows are not read: they may still be bad).
bool IsScanFile(const std::string& path);

// Reads `path`; false with `error` naming the file and, where it is one
// line's fault, the line ("scan.csv:12: 5 levels where 8 were expected").
bool ImportScan(const std::string& path, const ImportOptions& options, ImportedScan& out, std::string& error);

// The grid points busy in more than `busySharePercent` % of their readings,
// or in every one of them.
std::vector<int> ImportedBusy(const ImportedScan& scan, int busySharePercent);
// The stretches the scan measured (kHz, inclusive), neighbouring grid points joined.
std::vector<std::pair<int, int>> ImportedRanges(const ImportedScan& scan);

} // namespace zr
