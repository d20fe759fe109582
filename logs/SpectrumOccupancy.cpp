/*
 * Counts, per point of a spectrum range, how many sweeps reached each of 256 levels, and from
 * those counts derives sweeps, busy sweeps, median, highest and the clean ranges. Consecutive
 * records with the same code form one visit whose highest level counts once, so FeedRecord closes
 * a visit only when the code changes, and EndLog or Finish must close the last one.
 * ComputeOccupancy opens a log or every log of a scan-set folder and counts them together over the
 * union of their ranges. ReadAnySpectrum falls back to importing a text scan when the path is no
 * spectrum log.
 */
#include "logs/SpectrumOccupancy.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>
#include <new>

#include "logs/LogReader.h"
#include "logs/SpectrumLog.h"
#include "logs/SpectrumSet.h"

namespace zr {

namespace {

constexpr std::size_t kLevels = 256;

// One frequency's sweeps as a histogram of levels: medians without storing sweeps.
int MedianOf(const uint32_t* counts, uint32_t total)
{
    if (total == 0)
        return 0;
    // Example: total 4 gives middle 1, so the second-lowest sweep's level; total 5 gives middle 2,
    // the true median.
    const uint32_t middle = (total - 1) / 2; // the lower middle
    uint32_t seen = 0;
    for (std::size_t level = 0; level < kLevels; ++level) {
        seen += counts[level];
        if (seen > middle)
            return static_cast<int>(level);
    }
    return 255;
}

} // namespace

COccupancyCounter::COccupancyCounter(int startKhz, int stopKhz, int stepKhz, int threshold, bool keepWaterfall)
    : m_range{0, startKhz, stopKhz, stepKhz}, m_points(m_range), m_threshold(threshold), m_keepWaterfall(keepWaterfall)
{
    const std::size_t n = m_range.Points();
    // One zeroed row of 256 counters per point, with at least one row so an empty range still
    // allocates; a failed allocation becomes bad_alloc.
    m_counts.reset(static_cast<uint32_t*>(std::calloc(std::max<std::size_t>(n, 1) * kLevels, sizeof(uint32_t))));
    if (!m_counts)
        throw std::bad_alloc();
    m_highest.assign(n, 0);
}

void COccupancyCounter::FeedRecord(const uint8_t* record)
{
    const long code = static_cast<long>(SpectrumRecordCode(record));
    const int level = SpectrumRecordLevel(record);
    // After EndLog or Finish the visit code is -1, which no 16-bit code equals, so the next record
    // always opens a new visit.
    if (code == m_visitCode) {
        m_visitLevel = std::max(m_visitLevel, level);
        return;
    }
    if (m_visitCode >= 0)
        EndVisit();
    m_visitCode = code;
    m_visitLevel = level;
}

void COccupancyCounter::EndVisit()
{
    const long point = m_points.PointOfCode(static_cast<unsigned>(m_visitCode));
    if (point < 0)
        return; // outside the header's range: skipped, as the viewer does
    const auto i = static_cast<std::size_t>(point);
    // The level is the higher of two record bytes, so 0..255, always inside the point's row.
    ++m_counts[i * kLevels + static_cast<std::size_t>(m_visitLevel)];
    m_highest[i] = std::max(m_highest[i], m_visitLevel);
    if (!m_keepWaterfall)
        return;
    const std::size_t points = m_highest.size();
    // A point at or before the last one written means the sweep started over. Example: points
    // 0..99 then 0 again opens a second row.
    if (m_waterfall.empty() || static_cast<long>(i) <= m_lastIndex) {
        // The sweep started over: a new row, while the picture stays within its bound.
        if (m_waterfall.size() + points > kMaxWaterfallBytes) {
            // Once the bound would be passed, the waterfall stops for good; rows already kept stay
            // and the counts go on.
            m_keepWaterfall = false;
            return;
        }
        m_waterfall.resize(m_waterfall.size() + points, 0);
    }
    // Points a sweep skipped keep 0 in its row.
    m_waterfall[m_waterfall.size() - points + i] = static_cast<uint8_t>(m_visitLevel);
    m_lastIndex = static_cast<long>(i);
}

void COccupancyCounter::EndLog()
{
    if (m_visitCode >= 0)
        EndVisit();
    // Clearing both keeps the next log's first record from merging with this log's last visit and
    // makes it start a fresh waterfall row.
    m_visitCode = -1;
    m_lastIndex = -1;
}

std::size_t SpectrumOccupancy::Unmeasured() const
{
    return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), [](const FrequencyOccupancy& p) { return p.sweeps == 0; }));
}

void COccupancyCounter::Finish(SpectrumOccupancy& out)
{
    if (m_visitCode >= 0)
        EndVisit();
    m_visitCode = -1;
    const std::size_t n = m_highest.size();
    out.threshold = m_threshold;
    out.points.assign(n, FrequencyOccupancy{});
    out.clean.clear();
    for (std::size_t i = 0; i < n; ++i) {
        FrequencyOccupancy& p = out.points[i];
        p.khz = m_range.KhzOfPoint(i);
        p.highest = m_highest[i];
        const uint32_t* counts = &m_counts[i * kLevels];
        for (std::size_t level = 0; level < kLevels; ++level) {
            p.sweeps += counts[level];
            if (static_cast<int>(level) >= m_threshold)
                p.busy += counts[level];
        }
        p.median = MedianOf(counts, p.sweeps); // 0 for a point never swept
    }
    // Clean: swept at least once and never at the threshold.
    for (std::size_t i = 0; i < n;) {
        // Clean ranges are runs of consecutive points each swept at least once and whose highest
        // level stayed below the threshold.
        if (out.points[i].sweeps == 0 || out.points[i].highest >= m_threshold) {
            ++i;
            continue;
        }
        CleanRange range{out.points[i].khz, out.points[i].khz, 0};
        for (; i < n && out.points[i].sweeps > 0 && out.points[i].highest < m_threshold; ++i) {
            range.stopKhz = out.points[i].khz;
            ++range.points;
        }
        out.clean.push_back(range);
    }
    // Longest ranges first; the stable sort keeps ties in frequency order.
    std::stable_sort(out.clean.begin(), out.clean.end(), [](const CleanRange& a, const CleanRange& b) { return a.points > b.points; });
}

int ComputeOccupancy(const std::string& path, int threshold, SpectrumOccupancy& out, std::string* badPart)
{
    const std::vector<std::string> logs = IsScanSetFolder(path) ? ScanSetLogs(path) : std::vector<std::string>{path};
    if (logs.empty())
        return kLogEmptySet;
    // Every reader of every log stays open until counting, so any log that fails to open stops the
    // call before anything is counted.
    std::vector<std::vector<std::unique_ptr<CLogReader>>> opened(logs.size());
    std::vector<SpectrumLogRange> ranges(logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        std::vector<std::string> files;
        if (const int r = OpenLogSet(logs[i], kLogSpec, files, opened[i], badPart); r != kLogOpened) {
            // When the reader named no failing part, the failing log of the set is named instead.
            if (badPart && badPart->empty() && logs[i] != path)
                *badPart = logs[i];
            return r;
        }
        if (!DecodeSpectrumHeader(opened[i].front()->Header().data(), ranges[i]))
            return kLogInvalidType; // the reader refuses these already
    }
    const SpectrumLogRange range = UnionRange(ranges);
    out = SpectrumOccupancy{};
    out.startKhz = range.startKhz, out.stopKhz = range.stopKhz, out.stepKhz = range.stepKhz;
    out.logs = static_cast<int>(logs.size());
    COccupancyCounter counter(out.startKhz, out.stopKhz, out.stepKhz, threshold);
    for (const auto& readers : opened) {
        for (const auto& reader : readers) {
            const uint8_t* raw = nullptr;
            std::size_t got;
            while ((got = reader->ReadRawRecords(raw, 4096)) > 0)
                for (std::size_t k = 0; k < got; ++k)
                    counter.FeedRecord(raw + k * kLogRecordSize);
        }
        // Closing each log's visit here keeps a visit from spanning two logs.
        counter.EndLog();
    }
    counter.Finish(out);
    return kLogOpened;
}

std::vector<int> BusyFrequencies(const SpectrumOccupancy& occupancy, int busySharePercent)
{
    std::vector<int> out;
    for (const FrequencyOccupancy& f : occupancy.points)
        if (f.BusyShare() * 100 > busySharePercent || (f.sweeps > 0 && f.busy == f.sweeps)) // busy in every sweep is busy at any share
            out.push_back(f.khz);
    return out;
}

std::vector<std::pair<int, int>> ScannedRanges(const SpectrumOccupancy& occupancy)
{
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < occupancy.points.size(); ++i) {
        if (occupancy.points[i].sweeps == 0)
            continue;
        const int khz = occupancy.points[i].khz;
        // A point extends the last range only when the point before it was swept; an unswept gap
        // starts a new pair.
        if (!out.empty() && i > 0 && occupancy.points[i - 1].sweeps > 0)
            out.back().second = khz;
        else
            out.emplace_back(khz, khz);
    }
    return out;
}

SpectrumOccupancy OccupancyOfScan(const ImportedScan& scan)
{
    SpectrumOccupancy out;
    if (scan.points.empty())
        return out;
    constexpr int kGridKhz = 25;
    out.startKhz = scan.points.front().khz, out.stopKhz = scan.points.back().khz, out.stepKhz = kGridKhz;
    // One point per 25 kHz from the first point to the last: 100000..100100 kHz gives 5 points.
    out.points.resize(static_cast<std::size_t>((out.stopKhz - out.startKhz) / kGridKhz + 1));
    for (std::size_t i = 0; i < out.points.size(); ++i)
        out.points[i].khz = out.startKhz + static_cast<int>(i) * kGridKhz;
    for (const ImportedPoint& p : scan.points) {
        FrequencyOccupancy& f = out.points[static_cast<std::size_t>((p.khz - out.startKhz) / kGridKhz)];
        // An imported point has a single level, used for both highest and median.
        f.highest = f.median = static_cast<int>(std::lround(p.highest));
        f.sweeps = p.readings, f.busy = p.busy;
    }
    // Clean: read at least once and never busy by the scan's own measure.
    for (std::size_t i = 0; i < out.points.size();) {
        // Clean here rests on the scan's own busy counts, not on a threshold.
        if (out.points[i].sweeps == 0 || out.points[i].busy > 0) {
            ++i;
            continue;
        }
        CleanRange range{out.points[i].khz, out.points[i].khz, 0};
        for (; i < out.points.size() && out.points[i].sweeps > 0 && out.points[i].busy == 0; ++i) {
            range.stopKhz = out.points[i].khz;
            ++range.points;
        }
        out.clean.push_back(range);
    }
    std::stable_sort(out.clean.begin(), out.clean.end(), [](const CleanRange& a, const CleanRange& b) { return a.points > b.points; });
    return out;
}

int ReadAnySpectrum(const std::string& path, const ImportOptions& options, SpectrumOccupancy& out, std::string* badPart, std::string& importError,
                    ImportedScan* imported)
{
    importError.clear();
    std::string bad;
    const int result = ComputeOccupancy(path, options.thresholdDbuv, out, &bad);
    if (badPart)
        *badPart = bad;
    // The text import is tried only when the path itself, not a part of a set, was refused as no
    // spectrum log, and it is a text file rather than a scan-set folder.
    if (result != kLogInvalidType || !(bad.empty() || bad == path) || IsScanSetFolder(path) || !LooksLikeText(path))
        return result;
    ImportedScan scan;
    // ImportScan leaves in importError why the text is no scan either.
    if (!ImportScan(path, options, scan, importError))
        return kLogInvalidType;
    out = OccupancyOfScan(scan);
    if (imported)
        *imported = std::move(scan);
    return kLogOpened;
}

} // namespace zr
