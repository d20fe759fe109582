/*
 * Plans and reads scan sets. SplitSpectrumRange turns each receiver's band into a reach of point
 * indexes on the range's grid and checks that every point can be reached. It then binary-searches
 * the smallest longest part for which the greedy Cover succeeds, and covers once more with
 * balancing. The folder helpers make a set's folder and list its logs, one name per log through
 * its first daily part. PlayScanSet opens every log, merges their ranges with UnionRange and feeds
 * each record to three counters at once: the set-wide highest levels, the set-wide occupancy and
 * the log's own waterfall, whose rows it then places onto the union grid.
 */
#include "logs/SpectrumSet.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>

#include "logs/LogFileDoc.h"
#include "logs/LogReader.h"
#include "logs/SpectrumOccupancy.h"
#include "platform/LogFolder.h"
#include "platform/Utf8Path.h"
#include "units/FrequencyText.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

// A receiver's reach on the range's grid: points a to b (inclusive).
struct Reach {
    // recNo is taken from the ReceiverTuning; a and b are point indexes counted from the range's
    // start and clamped to 0 and points - 1.
    int recNo;
    long a, b;
};

// Parts of at most `longest` points, greedily from the bottom: at each point
// the unused receiver whose reach ends first takes it (the one with the
// fewest chances later). With `balance`, a part takes only its fair share of
// what is left, so the receivers end up with near-equal parts. Empty when
// the range cannot be covered so.
std::vector<SpectrumPart> Cover(const std::vector<Reach>& reaches, long points, long longest, bool balance, int startKhz, int stepKhz)
{
    std::vector<SpectrumPart> parts;
    std::vector<bool> used(reaches.size(), false);
    // p is the first point not yet in a part, and each pass adds one part starting exactly there,
    // so parts are contiguous and in frequency order.
    for (long p = 0; p < points;) {
        // A candidate must reach both p and p + 1, because a part needs two points; on equal b the
        // earlier receiver keeps the choice, since only a strictly smaller b replaces it.
        std::size_t best = reaches.size();
        for (std::size_t i = 0; i < reaches.size(); ++i)
            if (!used[i] && reaches[i].a <= p && reaches[i].b >= p + 1 && (best == reaches.size() || reaches[i].b < reaches[best].b))
                best = i;
        // No unused receiver can start a part here, so this longest fails; SplitSpectrumRange
        // reads the empty result that way.
        if (best == reaches.size())
            return {};
        used[best] = true;
        // The part runs to the limit or to the receiver's top point, whichever comes first.
        long length = std::min(longest, reaches[best].b - p + 1);
        if (balance) {
            // left counts the unused receivers that can still reach past this part, plus this one,
            // and the part is cut to ceil(remaining / left), never below two. Example: 10 points,
            // three receivers over all of them, longest 4: the first part has 4, the next min(4,
            // ceil(6 / 2)) = 3, the last 3.
            const long left = static_cast<long>(std::count_if(reaches.begin(), reaches.end(), [&](const Reach& r) {
                                  return !used[&r - reaches.data()] && r.b >= p + length;
                              })) + 1;
            length = std::min(length, std::max(2L, (points - p + left - 1) / left));
        }
        // Never leave a single point behind: a scan needs two.
        if (points - (p + length) == 1) {
            if (length + 1 <= std::min(longest, reaches[best].b - p + 1))
                ++length;
            else if (length >= 3)
                --length;
        }
        // The bounds go back to kHz on the grid, point p being startKhz + p * stepKhz.
        parts.push_back({reaches[best].recNo, startKhz + static_cast<int>(p) * stepKhz, startKhz + static_cast<int>(p + length - 1) * stepKhz});
        p += length;
    }
    return parts;
}

} // namespace

std::vector<SpectrumPart> SplitSpectrumRange(int startKhz, int stopKhz, int stepKhz, const std::vector<ReceiverTuning>& receivers, std::string& why)
{
    why.clear();
    // A zero step would divide by zero below, and a stop not above the start leaves no part of two
    // points.
    if (stepKhz <= 0 || stopKhz <= startKhz) {
        why = "the range must run from a start to a higher stop";
        return {};
    }
    // A stop between grid points is cut down to the last grid point below it.
    const long points = (stopKhz - startKhz) / stepKhz + 1;
    std::vector<Reach> reaches;
    for (const ReceiverTuning& r : receivers) {
        // a rounds the band's low edge up to a grid point and b rounds the high edge down, so no
        // part leaves the band. Example: start 100000, step 25 and a band of 100010 to 100090 give
        // points 1 to 3.
        const long a = std::max(0L, (static_cast<long>(r.lowKhz) - startKhz + stepKhz - 1) / stepKhz);
        const long b = std::min(points - 1, r.highKhz < startKhz ? -1L : (static_cast<long>(r.highKhz) - startKhz) / stepKhz);
        // A receiver that reaches fewer than two grid points cannot scan any part, so it is left
        // out.
        if (b - a + 1 >= 2)
            reaches.push_back({r.recNo, a, b});
    }
    // A frequency no receiver reaches cannot be scanned by any split.
    for (long p = 0; p < points; ++p) {
        // q extends the gap to the last unreachable point of its run, so the message names the
        // whole run, or one frequency when q stays at p.
        if (std::none_of(reaches.begin(), reaches.end(), [&](const Reach& r) { return r.a <= p && p <= r.b; })) {
            long q = p;
            while (q + 1 < points && std::none_of(reaches.begin(), reaches.end(), [&](const Reach& r) { return r.a <= q + 1 && q + 1 <= r.b; }))
                ++q;
            why = "no receiver given can tune " + MhzText(startKhz + static_cast<int>(p) * stepKhz) +
                  (q > p ? " to " + MhzText(startKhz + static_cast<int>(q) * stepKhz) : std::string()) + " MHz";
            return {};
        }
    }
    // The shortest longest part that still covers the range.
    long low = std::max<long>(2, (points + static_cast<long>(reaches.size()) - 1) / std::max<long>(1, static_cast<long>(reaches.size())));
    // low comes from allowing at most one part per receiver, ceil(points / receivers) and never
    // under two. high, one part over all the points, must succeed itself, or no limit can.
    long high = points;
    if (Cover(reaches, points, high, false, startKhz, stepKhz).empty()) {
        why = "the receivers given cannot share the range in parts of two points or more";
        return {};
    }
    // The binary search finds the least longest at which the unbalanced cover still succeeds,
    // relying on every larger limit succeeding too; it ends with high at that value.
    while (low < high) {
        const long mid = (low + high) / 2;
        if (Cover(reaches, points, mid, false, startKhz, stepKhz).empty())
            low = mid + 1;
        else
            high = mid;
    }
    // Balancing cuts parts shorter and can fail where the plain cover at the same limit succeeds;
    // in that case the plain parts are returned.
    std::vector<SpectrumPart> parts = Cover(reaches, points, high, true, startKhz, stepKhz);
    return parts.empty() ? Cover(reaches, points, high, false, startKhz, stepKhz) : parts;
}

bool CreateScanSetFolder(const std::string& given, std::string& folder, std::string& why)
{
    std::error_code ec;
    // A given name is used as it is only when it is an existing empty directory. Anything else
    // already there is refused, a dangling link included, since symlink_status does not follow
    // links; otherwise the folder is made.
    if (!given.empty()) {
        folder = given;
        const fs::path path = PathFromUtf8(given);
        if (fs::is_directory(path, ec) && fs::is_empty(path, ec) && !ec)
            return true;
        if (fs::exists(fs::symlink_status(path, ec))) {
            why = given + " is there already and is not an empty folder";
            return false;
        }
        // create_directory returns false with no error when the name is already taken, hence the
        // second wording.
        if (!fs::create_directory(path, ec)) {
            why = "cannot make the folder " + given + ": " + (ec ? ec.message() : std::string("it is there already"));
            return false;
        }
        return true;
    }
    std::string base;
    if (!GetLogFolder(base)) {
        why = kFailedSystemFolder;
        return false;
    }
    // With no name given, the folder is the log folder's path plus a time-stamped name; names that
    // clash get -2 up to -99.
    const std::string name = base + "scan-set_" + LogNameTime(CurrentClock().Now());
    for (int attempt = 1; attempt < 100; ++attempt) {
        folder = attempt == 1 ? name : name + "-" + std::to_string(attempt);
        // False with no error means the name is taken, so the next suffix is tried; a real error
        // stops the attempts.
        if (fs::create_directory(PathFromUtf8(folder), ec))
            return true;
        if (ec)
            break;
    }
    why = "cannot make a folder in " + base + (ec ? ": " + ec.message() : std::string());
    return false;
}

double SweepShare(int startKhz, int stopKhz, int stepKhz, int khz)
{
    // The share is (index of khz + 1) / points. Example: 100000 to 100100 at step 25 has 5 points,
    // and 100050 is index 2, giving 0.6. A khz between grid points counts as the point below it.
    const double points = static_cast<double>((stopKhz - startKhz) / stepKhz + 1);
    return khz >= stopKhz ? 0.0 : static_cast<double>((khz - startKhz) / stepKhz + 1) / points;
}

bool IsScanSetFolder(const std::string& path)
{
    std::error_code ec;
    // Any directory counts; whether it holds logs is left to ScanSetLogs.
    return !path.empty() && fs::is_directory(PathFromUtf8(path), ec);
}

std::vector<std::string> ScanSetLogs(const std::string& folder)
{
    std::set<std::string> firsts;
    std::error_code ec;
    // Only the folder's own entries are read, not its subfolders; an error ends the listing with
    // what was found so far.
    for (fs::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Entries whose type cannot be read are skipped, and the extension must be exactly ".slg".
        if (!it->is_regular_file(typeError) || it->path().extension() != ".slg")
            continue;
        const std::string name = Utf8FromPath(it->path());
        // Every daily part of a log maps to the same first part, and the set drops the repeats and
        // sorts the names as strings.
        const std::vector<std::string> parts = LogSetParts(name);
        firsts.insert(parts.empty() ? name : parts.front());
    }
    return {firsts.begin(), firsts.end()};
}

std::string ScanSetLogAt(const std::string& folder, int khz)
{
    for (const std::string& log : ScanSetLogs(folder)) {
        CLogReader reader;
        SpectrumLogRange range;
        // The first log by name whose header range holds khz wins; a log that does not open or
        // decode is passed over.
        if (reader.Open(log, kLogSpec) == kLogOpened && DecodeSpectrumHeader(reader.Header().data(), range) && range.PointOf(khz) >= 0)
            return log;
    }
    return {};
}

SpectrumLogRange UnionRange(const std::vector<SpectrumLogRange>& ranges)
{
    SpectrumLogRange out;
    if (ranges.empty())
        return out;
    // Copying the first range keeps its step and its other fields; only start and stop are
    // widened.
    out = ranges.front();
    for (const SpectrumLogRange& r : ranges) {
        out.startKhz = std::min(out.startKhz, r.startKhz);
        out.stopKhz = std::max(out.stopKhz, r.stopKhz);
    }
    // One grid means every range has the first range's step and starts a whole number of steps
    // from the union's start.
    const bool oneGrid = std::all_of(ranges.begin(), ranges.end(), [&](const SpectrumLogRange& r) {
        return r.stepKhz == out.stepKhz && (r.startKhz - out.startKhz) % out.stepKhz == 0;
    });
    // Whatever the step, the stop is then rounded up onto the grid, so the union still holds the
    // highest stop. Example: start 100000, stop 100060, step 25 gives (60 + 24) / 25 * 25 = 75, a
    // stop of 100075.
    if (!oneGrid)
        out.stepKhz = 25;
    // The stop on the grid from the start.
    out.stopKhz = out.startKhz + (out.stopKhz - out.startKhz + out.stepKhz - 1) / out.stepKhz * out.stepKhz;
    return out;
}

SpectrumPlayback PlayScanSet(const std::string& folder, int busyLevel, const std::function<void(uint64_t)>& progress)
{
    SpectrumPlayback out;
    const std::vector<std::string> logs = ScanSetLogs(folder);
    // An empty folder is reported before any log opens.
    if (logs.empty()) {
        out.result = kLogEmptySet;
        return out;
    }
    // Every log's daily parts are opened and its header decoded before any record is read, so the
    // union range and the row width are known first; the first log that fails returns its result.
    std::vector<std::vector<std::unique_ptr<CLogReader>>> opened(logs.size());
    std::vector<SpectrumLogRange> ranges(logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        std::vector<std::string> files;
        if ((out.result = OpenLogSet(logs[i], kLogSpec, files, opened[i], nullptr)) != kLogOpened)
            return out;
        if (!DecodeSpectrumHeader(opened[i].front()->Header().data(), ranges[i])) {
            out.result = kLogInvalidType;
            return out;
        }
    }
    out.range = UnionRange(ranges);
    const SpectrumLogRange& u = out.range;
    // highest and all span the union range over every log, while each log's own counter keeps its
    // waterfall on that log's grid.
    CSpectrumHighest highest(u);
    COccupancyCounter all(u.startKhz, u.stopKhz, u.stepKhz, busyLevel);
    std::vector<uint8_t>& rows = out.waterfall;
    const std::size_t width = u.Points();
    uint64_t blocks = 0;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        COccupancyCounter own(ranges[i].startKhz, ranges[i].stopKhz, ranges[i].stepKhz, busyLevel, true);
        for (const auto& reader : opened[i]) {
            const uint8_t* raw = nullptr;
            std::size_t got;
            // Records come in blocks of up to 4096 from each daily part in turn, and progress gets
            // the running record count for the whole set.
            while ((got = reader->ReadRawRecords(raw, 4096)) > 0) {
                for (std::size_t k = 0; k < got; ++k) {
                    all.FeedRecord(raw + k * kLogRecordSize);
                    own.FeedRecord(raw + k * kLogRecordSize);
                    highest.FeedRecord(raw + k * kLogRecordSize);
                }
                if (progress)
                    progress(blocks += got);
            }
        }
        // The set-wide counter is told that the log ended, so a visit still open at its last
        // record does not run on into the next log's first record.
        all.EndLog();
        SpectrumOccupancy ownOccupancy;
        // Finish ends the log's open visit before its waterfall is read.
        own.Finish(ownOccupancy);
        // The log's sweeps into the set's rows, each at its frequencies.
        const std::vector<uint8_t>& sweeps = own.Waterfall();
        const std::size_t ownWidth = own.Points();
        // The log's row r goes into the set's row r. The set's rows grow one row at a time and
        // stop growing past kMaxWaterfallBytes, so later sweeps of a long log are dropped.
        for (std::size_t row = 0; ownWidth > 0 && (row + 1) * ownWidth <= sweeps.size(); ++row) {
            if ((row + 1) * width > rows.size()) {
                if ((row + 1) * width > COccupancyCounter::kMaxWaterfallBytes)
                    break;
                rows.resize((row + 1) * width, 0);
            }
            for (std::size_t j = 0; j < ownWidth; ++j) {
                // Each point of the log is placed by its frequency on the union grid. A point off
                // that grid (PointOf below 0) is dropped, and where logs overlap the higher level
                // stays.
                const long at = u.PointOf(ranges[i].KhzOfPoint(j));
                if (at >= 0)
                    rows[row * width + static_cast<std::size_t>(at)] = std::max(rows[row * width + static_cast<std::size_t>(at)], sweeps[row * ownWidth + j]);
            }
        }
    }
    out.highest = highest.Levels();
    SpectrumOccupancy o;
    all.Finish(o);
    for (const FrequencyOccupancy& p : o.points)
        out.busy.push_back(static_cast<uint8_t>(p.BusyShare() * 100.0 + 0.5));
    return out;
}

} // namespace zr
