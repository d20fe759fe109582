/*
 * Decodes a spectrum log's header into a range, maps each record's 25 kHz code to a point of that
 * range through a table built once per range, and keeps the highest level per point.
 * PlaySpectrumLog opens the file, or hands a scan-set folder to PlayScanSet, and feeds every
 * record both to a COccupancyCounter and to a CSpectrumHighest. It reports the blocks read through
 * `progress` as it goes, then turns the counter's busy shares into whole percents and takes its
 * waterfall.
 */
#include "logs/SpectrumLog.h"
#include "logs/SpectrumSet.h"

#include <algorithm>

#include "logs/LogFormat.h"
#include "logs/LogReader.h"
#include "logs/SpectrumOccupancy.h"

namespace zr {

std::size_t SpectrumLogRange::Points() const
{
    // Example: 100000 to 100100 kHz at step 25 gives 100 / 25 + 1 = 5 points; a zero step or a
    // stop below the start gives 0.
    return stepKhz > 0 && stopKhz >= startKhz ? static_cast<std::size_t>((stopKhz - startKhz) / stepKhz + 1) : 0;
}

long SpectrumLogRange::PointOf(int khz) const
{
    if (stepKhz <= 0 || khz < startKhz || khz > stopKhz)
        return -1;
    // With a start off the step's grid the window's rule can reach one past
    // the last point at the stop frequency: that is no point.
    const long i = khz / stepKhz - startKhz / stepKhz;
    // Example: start 200, stop 500, step 125 gives 3 points, but 500 maps to 500 / 125 - 200 / 125
    // = 4 - 1 = 3, which this check turns into -1.
    return i >= 0 && static_cast<std::size_t>(i) < Points() ? i : -1;
}

bool DecodeSpectrumHeader(const uint8_t* h, SpectrumLogRange& out)
{
    out.receiverIndex = h[16] & 0x0F;
    // Bytes 18 and 19 are a little-endian 25 kHz code, as are 20 and 21 for the stop.
    out.startKhz = (h[18] | (h[19] << 8)) * 25;
    out.stopKhz = (h[20] | (h[21] << 8)) * 25;
    // Step code 0 is 25 kHz and 1 is 125 kHz; any other code leaves a zero step, which makes the
    // decode fail.
    out.stepKhz = h[17] == 0 ? 25 : h[17] == 1 ? 125 : 0;
    return out.stepKhz > 0 && out.startKhz <= out.stopKhz;
}

int SpectrumRecordKhz(const uint8_t* record)
{
    return static_cast<int>(SpectrumRecordCode(record)) * 25;
}

CSpectrumPointTable::CSpectrumPointTable(const SpectrumLogRange& range)
{
    // Header ranges are whole 25 kHz codes; a record holds any 16-bit code.
    if (range.stepKhz <= 0 || range.startKhz > range.stopKhz || range.stopKhz < 0)
        return;
    // Codes are clamped to 0..0xFFFF so the table covers only codes a record can hold, one entry
    // per 25 kHz code, each holding PointOf of its frequency (possibly -1).
    m_firstCode = static_cast<unsigned>(std::max(range.startKhz, 0) / 25);
    const auto lastCode = static_cast<unsigned>(std::min(range.stopKhz / 25, 0xFFFF));
    m_points.resize(lastCode - m_firstCode + 1);
    for (unsigned code = m_firstCode; code <= lastCode; ++code)
        m_points[code - m_firstCode] = static_cast<int32_t>(range.PointOf(static_cast<int>(code) * 25));
}

int SpectrumRecordLevel(const uint8_t* record)
{
    return std::max(RecordRowByte(record, 6), RecordRowByte(record, 7));
}

void CSpectrumHighest::FeedRecord(const uint8_t* record)
{
    const long i = m_points.PointOfCode(SpectrumRecordCode(record));
    if (i < 0)
        return;
    uint16_t& level = m_levels[static_cast<std::size_t>(i)];
    // Only a higher level replaces the stored one, so a point's value is its highest over every
    // record fed.
    level = std::max<uint16_t>(level, static_cast<uint16_t>(SpectrumRecordLevel(record)));
    m_measured[static_cast<std::size_t>(i)] = 1;
}

SpectrumPlayback PlaySpectrumLog(const std::string& path, int busyLevel, const std::function<void(uint64_t)>& progress)
{
    if (IsScanSetFolder(path))
        return PlayScanSet(path, busyLevel, progress);
    SpectrumPlayback out;
    CLogReader reader;
    out.result = reader.Open(path, kLogSpec);
    if (out.result != kLogOpened || !DecodeSpectrumHeader(reader.Header().data(), out.range)) {
        // A log that opened but whose header names no usable range is reported as kLogInvalidType;
        // other open failures pass through unchanged.
        out.result = out.result == kLogOpened ? kLogInvalidType : out.result;
        return out;
    }
    const SpectrumLogRange& r = out.range;
    CSpectrumHighest highest(r);
    COccupancyCounter occupancy(r.startKhz, r.stopKhz, r.stepKhz, busyLevel, true);
    // Starting at 1 counts the header among the blocks that progress hears.
    uint64_t blocks = 1; // the header
    const uint8_t* raw = nullptr;
    std::size_t got;
    while ((got = reader.ReadRawRecords(raw, 4096)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
            occupancy.FeedRecord(raw + i * kLogRecordSize);
            highest.FeedRecord(raw + i * kLogRecordSize);
        }
        blocks += got;
        if (progress)
            progress(blocks);
    }
    out.highest = highest.Levels();
    SpectrumOccupancy o;
    // Finish also closes the counter's last open visit, so the final frequency is counted.
    occupancy.Finish(o);
    for (const FrequencyOccupancy& p : o.points)
        out.busy.push_back(static_cast<uint8_t>(p.BusyShare() * 100.0 + 0.5));
    out.waterfall = occupancy.Waterfall();
    return out;
}

} // namespace zr
