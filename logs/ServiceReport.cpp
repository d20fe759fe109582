/*
 * Builds one self-contained HTML service report, with inline SVG charts, from a list of logs,
 * scan-set folders and other tools' scan files. BuildServiceReport takes the inputs in order and
 * writes a section for each. Scan-set folders and spectrum logs go through occupancy
 * (SpectrumSection, SpectrumBody and optionally PlanSection). Foreign scan files go through
 * ScanSection. Background and walk logs go through BackgroundSection, which draws its picture from
 * readers opened up front. The first input that fails stops the report, returning its result code
 * and file. Recorded receiver events come last. WriteServiceReport checks the output path and
 * holds a name lock before writing the page.
 */
#include "logs/ServiceReport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "logs/LogConvert.h"
#include "logs/LogEvents.h"
#include "logs/LogExport.h"
#include "logs/LogNames.h"
#include "logs/LogReader.h"
#include "logs/RecordingEvents.h"
#include "logs/SpectrumOccupancy.h"
#include "logs/SpectrumSet.h"
#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"

namespace zr {

namespace {

// The plot width in SVG units; every chart starts at x 40, leaving room on the left for level
// labels.
constexpr int kChartWidth = 1000;
// The plot area runs from y 10 down to y kChartHeight - 20, so it is kChartHeight - 30 high.
constexpr int kChartHeight = 240;
constexpr int kLevelTop = 100; // dBuV at the top of a chart
constexpr int kAxisRoom = 40;  // below a chart: the ticks' labels and the axis's name

// Escapes the characters that matter in text and double-quoted attributes; single quotes pass
// through, so values go only inside double quotes.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Passes two doubles to any format; b defaults to 0 and is ignored by a one-conversion format.
// Output longer than 63 characters is cut.
std::string Format(const char* format, double a, double b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A record's local time as people read it: "2024-05-17 09:30:05".
std::string ReadableTime(int64_t fileTime)
{
    // A time outside the sane range prints as "-" rather than as a meaningless date.
    if (!IsSaneFileTime(fileTime))
        return "-";
    const LocalTime t = FileTimeToLocalTime(fileTime);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

// The time of day on a chart's axis: to the minute, or to the second for a short span.
std::string ClockText(int64_t fileTime, bool seconds)
{
    const LocalTime t = FileTimeToLocalTime(fileTime);
    char text[16];
    if (seconds)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    return text;
}

int LevelY(int level)
{
    // Maps 0..100 dBuV onto y 220 (bottom) to 10 (top) with integer arithmetic. Level 50 gives 220
    // - 50*210/100 = 115. Levels outside the range clamp to the edges.
    return kChartHeight - 20 - std::clamp(level, 0, kLevelTop) * (kChartHeight - 30) / kLevelTop;
}

// The frame of a level chart: the dBuV grid, its labels and its unit.
std::string ChartStart(const std::string& label)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kChartWidth + 50) + " " +
                      std::to_string(kChartHeight + kAxisRoom) + "\" role=\"img\" aria-label=\"" + Escape(label) + "\">\n";
    svg += "<text x=\"5\" y=\"10\" font-size=\"11\">dBuV</text>\n";
    svg += "<rect x=\"40\" y=\"10\" width=\"" + std::to_string(kChartWidth) + "\" height=\"" + std::to_string(kChartHeight - 30) +
           "\" fill=\"white\" stroke=\"#888\"/>\n";
    // Grid lines only at 20, 40, 60 and 80; 0 and 100 are the frame's own edges.
    for (int level = 20; level < kLevelTop; level += 20) {
        const std::string y = std::to_string(LevelY(level));
        svg += "<line x1=\"40\" x2=\"" + std::to_string(40 + kChartWidth) + "\" y1=\"" + y + "\" y2=\"" + y + "\" stroke=\"#ddd\"/>";
        svg += "<text x=\"5\" y=\"" + y + "\" font-size=\"11\">" + std::to_string(level) + "</text>\n";
    }
    return svg;
}

// Ticks under a chart, each at its share of the width (0 left, 1 right),
// and the axis's name under them.
std::string XAxis(const std::vector<std::pair<double, std::string>>& ticks, const std::string& name)
{
    const int y = kChartHeight - 20;
    std::string svg;
    for (const auto& [share, text] : ticks) {
        // A share of 0.5 lands at x 40 + 500 = 540, the middle of the plot.
        const std::string x = Format("%.1f", 40 + share * kChartWidth);
        svg += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + std::to_string(y) + "\" y2=\"" + std::to_string(y + 10) + "\" stroke=\"#888\"/>";
        svg += "<text x=\"" + x + "\" y=\"" + std::to_string(y + 22) + "\" font-size=\"11\" text-anchor=\"middle\">" + Escape(text) + "</text>\n";
    }
    svg += "<text x=\"" + std::to_string(40 + kChartWidth / 2) + "\" y=\"" + std::to_string(y + 37) + "\" font-size=\"11\" text-anchor=\"middle\">" +
           Escape(name) + "</text>\n";
    return svg;
}

// Five ticks over `count` points: the first, the quarters and the last.
std::vector<std::size_t> TickPoints(std::size_t count)
{
    std::vector<std::size_t> points;
    for (std::size_t q = 0; q <= 4 && count > 0; ++q) {
        // Positions are (count-1)*q/4, with repeats dropped. Count 3 gives 0,0,1,1,2, kept as
        // 0,1,2; count 1 gives a single tick at 0.
        const std::size_t p = (count - 1) * q / 4;
        if (points.empty() || points.back() != p)
            points.push_back(p);
    }
    return points;
}

double ShareOf(std::size_t point, std::size_t count)
{
    // A single point sits at the left edge.
    return count > 1 ? static_cast<double>(point) / static_cast<double>(count - 1) : 0.0;
}

std::string Polyline(const std::vector<int>& levels, const char* colour)
{
    if (levels.empty())
        return {};
    std::string points;
    // Levels spread evenly from x 40 to x 40 + kChartWidth; a lone level is drawn at x 40.
    const double dx = levels.size() > 1 ? static_cast<double>(kChartWidth) / static_cast<double>(levels.size() - 1) : 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        points += Format("%.1f,%.0f ", 40 + dx * static_cast<double>(i), LevelY(levels[i]));
    return "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1\" points=\"" + points + "\"/>\n";
}

std::string Legend(const std::vector<std::pair<const char*, const char*>>& entries)
{
    std::string html = "<p class=\"legend\">";
    for (const auto& [name, colour] : entries)
        html += "<span style=\"color:" + std::string(colour) + "\">&#9632;</span> " + name + " &nbsp; ";
    return html + "</p>\n";
}

// Levels over the whole recording, a column per slice of records: each
// antenna's lowest level in the slice, and a red mark where any record of
// the slice lost sync.
std::string WalkTypePicture(const std::vector<std::unique_ptr<CLogReader>>& readers, uint64_t records)
{
    // One column per record, up to kChartWidth columns; more records are folded into slices.
    const std::size_t columns = static_cast<std::size_t>(std::min<uint64_t>(records, kChartWidth));
    if (columns == 0)
        return "<p>No records.</p>\n";
    // Starting at 255 lets any byte lower it. A column that gets no record keeps 255, which LevelY
    // clamps to the top.
    std::vector<int> lowestA(columns, 255), lowestB(columns, 255);
    std::vector<bool> syncLost(columns, false);
    std::vector<int64_t> columnTime(columns, 0); // the first record's of each
    uint64_t index = 0;
    for (const auto& reader : readers) {
        const uint8_t* raw = nullptr;
        std::size_t got;
        // Reads each part's reader in turn, 4096 records at a time, until it is empty. This
        // consumes the readers: they cannot feed a second pass.
        while ((got = reader->ReadRawRecords(raw, 4096)) > 0)
            for (std::size_t k = 0; k < got; ++k, ++index) {
                const uint8_t* record = raw + k * kLogRecordSize;
                // Records are spread over columns in proportion. With 3000 records and 1000
                // columns, records 0-2 fall in column 0. Records beyond `records` go into the last
                // column.
                const auto c = static_cast<std::size_t>(std::min<uint64_t>(index * columns / records, columns - 1));
                // Time 0 means not yet set; each column keeps its first record's time.
                if (columnTime[c] == 0)
                    columnTime[c] = RecordTime(record);
                // Row byte 7 feeds the A line and byte 6 the B line, and bit 0x40 of byte 2 sets
                // the sync mark, as the legend names them.
                lowestA[c] = std::min<int>(lowestA[c], RecordRowByte(record, 7));
                lowestB[c] = std::min<int>(lowestB[c], RecordRowByte(record, 6));
                if (RecordRowByte(record, 2) & 0x40)
                    syncLost[c] = true;
            }
    }
    std::string svg = ChartStart("RF levels over the recording");
    svg += Polyline(lowestA, "#0000ff");
    svg += Polyline(lowestB, "#00a000");
    // Sync marks are column-wide bars, at least 1 unit wide, drawn just under the plot.
    const double dx = static_cast<double>(kChartWidth) / static_cast<double>(columns);
    for (std::size_t c = 0; c < columns; ++c)
        if (syncLost[c])
            svg += "<rect x=\"" + Format("%.1f", 40 + dx * static_cast<double>(c)) + "\" y=\"" + std::to_string(kChartHeight - 19) + "\" width=\"" +
                   Format("%.1f", std::max(1.0, dx)) + "\" height=\"6\" fill=\"#ff0000\"/>";
    // A recording shorter than ten minutes gets axis labels to the second.
    const bool shortSpan = IsSaneFileTime(columnTime.front()) && IsSaneFileTime(columnTime.back()) &&
                           columnTime.back() - columnTime.front() < 10 * 60 * kFileTimePerSecond;
    std::vector<std::pair<double, std::string>> ticks;
    // Ticks fall on the first, quarter and last columns; a column whose time is not sane gets no
    // label.
    for (std::size_t c : TickPoints(columns))
        if (IsSaneFileTime(columnTime[c]))
            ticks.emplace_back(ShareOf(c, columns), ClockText(columnTime[c], shortSpan));
    svg += XAxis(ticks, "Time of day");
    svg += "\n</svg>\n";
    return svg + Legend({{"RF level A (lowest per slice)", "#0000ff"}, {"RF level B", "#00a000"}, {"sync lost", "#ff0000"}});
}

std::string SummaryRow(const std::string& name, const std::string& value)
{
    return "<tr><th>" + Escape(name) + "</th><td>" + Escape(value) + "</td></tr>\n";
}

std::string BackgroundSection(const std::string& file, const ReportOptions& options, const LogSummary& summary,
                              const std::vector<std::unique_ptr<CLogReader>>& readers, std::string* badFile, int& result)
{
    std::vector<LogEvent> events;
    LogEventSummary states;
    LogEventOptions eventOptions;
    eventOptions.lowRf = options.lowRf;
    // Events are found only for a Background Log; FindLogEvents opens the file again by name. On
    // failure, result and badFile are set and empty HTML is returned, which the caller must check
    // before using it.
    if (summary.kind == kLogNorm && (result = FindLogEvents(file, eventOptions, events, states)) != kLogOpened) {
        if (badFile)
            *badFile = file;
        return {};
    }
    std::string html = "<table class=\"summary\">\n";
    html += SummaryRow("Records", std::to_string(summary.records));
    if (summary.records > 0) {
        html += SummaryRow("From", ReadableTime(summary.first));
        html += SummaryRow("To", ReadableTime(summary.last));
        html += SummaryRow("Duration", DurationText(summary.first, summary.last));
    }
    if (summary.kind == kLogNorm) {
        // The order of these names must match the order of states.stateTime.
        static const char* const names[4] = {"Received well", "Jamming", "No signal", "Data error"};
        for (int k = 0; k < 4; ++k)
            html += SummaryRow(names[k], SpanText(states.stateTime[static_cast<std::size_t>(k)]));
        html += SummaryRow("No answer", SpanText(states.gapTime));
    }
    html += "</table>\n";
    html += WalkTypePicture(readers, summary.records);
    if (summary.kind != kLogNorm)
        return html;
    html += "<h3>Events (" + std::to_string(events.size()) + ")</h3>\n";
    if (events.empty())
        return html + "<p>None: the receiver received well throughout.</p>\n";
    html += "<table class=\"events\"><tr><th>Start</th><th>End</th><th>Duration</th><th>Event</th><th>Worst RF [dBuV]</th></tr>\n";
    // At most maxEventRows rows; the rest are only counted below the table.
    for (std::size_t i = 0; i < events.size() && i < options.maxEventRows; ++i) {
        const LogEvent& e = events[i];
        html += "<tr><td>" + ReadableTime(e.start) + "</td><td>" + ReadableTime(e.end) + "</td><td>" + SpanText(e.end - e.start) + "</td><td>" + LogEventName(e.kind) +
                "</td><td>" + (e.kind == LogEventKind::Gap ? std::string("-") : std::to_string(e.worstRf)) + "</td></tr>\n";
    }
    html += "</table>\n";
    if (events.size() > options.maxEventRows)
        html += "<p>... and " + std::to_string(events.size() - options.maxEventRows) + " more (zrq6930 log events lists them all).</p>\n";
    return html;
}

// A plan of `planCount` carriers in the log's range, clear of what it saw
// busy: the busy share with the carriers and their products drawn, and the list.
std::string PlanSection(const SpectrumOccupancy& o, const ReportOptions& options)
{
    PlanRequest request;
    // The plan covers the log's own range at the tuning step. Frequencies busy in more than
    // busySharePercent of sweeps are avoided.
    request.startKhz = o.startKhz, request.stopKhz = o.stopKhz, request.stepKhz = kTuningStepKhz;
    request.count = options.planCount;
    request.seconds = options.planSeconds;
    request.rules = options.planRules;
    request.busyKhz = BusyFrequencies(o, options.busySharePercent);
    request.scannedKhz = ScannedRanges(o); // what no scan measured is not planned
    request.onlyScanned = true;
    const PlanResult result = SolvePlan(request);
    std::string html = "<h3>Frequency plan: " + std::to_string(options.planCount) + " carriers</h3>\n";
    if (!result.complete)
        return html + "<p>" + Escape(result.reason) + "</p>\n";
    std::string ended = PlanEndText(result, false);
    // Capitalises the end text so it can open a sentence.
    ended[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ended[0])));
    html += std::string("<p>") + (result.proven ? std::string("No set of that size keeps a wider margin.") : ended + ".") +
            " Carriers at least " + std::to_string(request.rules.carrierSpacingKhz) + " kHz apart, intermodulation guards " +
            std::to_string(request.rules.imGuardKhz) + " kHz (two-tone) and " + std::to_string(request.rules.im3GuardKhz) + " kHz (three-tone), " +
            std::to_string(request.rules.busyGuardKhz) + " kHz from any frequency busy in more than " + std::to_string(options.busySharePercent) +
            " % of the sweeps.</p>\n";
    // At least 1 kHz, so a range whose start equals its stop does not divide by zero.
    const double span = std::max(1, o.stopKhz - o.startKhz);
    // Linear kHz to x. For a 320000 kHz range, a frequency 160000 kHz above the start sits at x 40
    // + 500 = 540.
    const auto x = [&](int64_t khz) { return Format("%.1f", 40 + static_cast<double>(khz - o.startKhz) * kChartWidth / span); };
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kChartWidth + 50) + " 140\" role=\"img\" aria-label=\"Frequency plan\">\n"
                      "<rect x=\"40\" y=\"10\" width=\"" + std::to_string(kChartWidth) + "\" height=\"100\" fill=\"white\" stroke=\"#888\"/>\n";
    for (const FrequencyOccupancy& f : o.points)
        if (f.BusyShare() > 0)
            svg += "<rect x=\"" + x(f.khz) + "\" y=\"" + Format("%.1f", 110 - f.BusyShare() * 100) + "\" width=\"1\" height=\"" + Format("%.1f", f.BusyShare() * 100) +
                   "\" fill=\"#b0b0b0\"/>";
    std::vector<int> carriers = result.chosenKhz;
    // Intermodulation products outside the scanned range are not drawn.
    for (int64_t p : ProductFrequencies(carriers, request.rules))
        if (p >= o.startKhz && p <= o.stopKhz)
            svg += "<line x1=\"" + x(p) + "\" x2=\"" + x(p) + "\" y1=\"111\" y2=\"120\" stroke=\"#ff8000\"/>";
    for (int c : carriers)
        svg += "<line x1=\"" + x(c) + "\" x2=\"" + x(c) + "\" y1=\"10\" y2=\"110\" stroke=\"#0000ff\" stroke-width=\"2\"/>";
    html += svg + "\n</svg>\n" + Legend({{"chosen carrier", "#0000ff"}, {"intermodulation product", "#ff8000"}, {"share of sweeps busy", "#b0b0b0"}});
    html += "<table class=\"events\"><tr><th>Frequency [MHz]</th><th>Nearest product [kHz]</th><th>Nearest busy [kHz]</th></tr>\n";
    // INT32_MAX marks that no nearest product or busy frequency was found; it shows as "-".
    const auto margin = [](int khz) { return khz == INT32_MAX ? std::string("-") : std::to_string(khz); };
    for (const PlanRow& r : PlanRows({}, result.chosenKhz, request.busyKhz, request.rules))
        html += "<tr><td>" + MhzText(r.khz) + "</td><td>" + margin(r.margins.productKhz) + "</td><td>" + margin(r.margins.busyKhz) + "</td></tr>\n";
    return html + "</table>\n";
}

// A spectrum: its range and sweeps, the levels and busy share drawn, its
// clean ranges and the plan asked for. `scan` is another tool's scan when
// the spectrum is one: uncalibrated levels are busy over its noise floor and
// not drawn on the dBuV scale.
std::string SpectrumBody(const SpectrumOccupancy& o, const ReportOptions& options, const ImportedScan* scan)
{
    // Levels are relative only for another tool's uncalibrated scan; then only the busy share is
    // drawn, with no level lines.
    const bool relative = scan && !scan->calibrated;
    const std::string range = MhzText(o.startKhz) + " - " + MhzText(o.stopKhz) + " MHz in " + std::to_string(o.stepKhz) + " kHz steps";
    std::string html = "<table class=\"summary\">\n" + SummaryRow("Range", range);
    uint32_t sweeps = 0;
    // The sweep count shown is the most any single point received.
    for (const auto& p : o.points)
        sweeps = std::max(sweeps, p.sweeps);
    html += SummaryRow("Sweeps", std::to_string(sweeps));
    if (o.logs > 1)
        html += SummaryRow("Logs", std::to_string(o.logs));
    if (const std::size_t unknown = o.Unmeasured(); unknown > 0)
        html += SummaryRow("Not measured", std::to_string(unknown) + " of " + std::to_string(o.points.size()) + " points (unknown, never counted clean)");
    // Relative scans state the threshold as dB over their noise floor. Otherwise it is the scan's
    // busy level rounded, or o.threshold for the program's own logs.
    html += SummaryRow("Busy at", relative ? Format("%.0f dB over the scan's noise floor (%.1f dB; its levels are relative, uncalibrated)", scan->busyAtDb - scan->floorDb,
                                                    scan->floorDb)
                                           : std::to_string(scan ? static_cast<int>(std::lround(scan->busyAtDb)) : o.threshold) + " dBuV and above");
    html += "</table>\n";
    std::vector<int> highest, median;
    for (const auto& p : o.points) {
        highest.push_back(p.highest);
        median.push_back(p.median);
    }
    std::string svg = ChartStart("Spectrum: highest and median level, busy share");
    const double dx = o.points.size() > 1 ? static_cast<double>(kChartWidth) / static_cast<double>(o.points.size() - 1) : 0;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        const double share = o.points[i].BusyShare();
        // Share times plot height gives the bar's height; share 0.25 gives 52.5 units. The bar is
        // centred on its point and at least 1 unit wide.
        if (share > 0) // the busy share as a grey bar from the bottom, full height for always busy
            svg += "<rect x=\"" + Format("%.1f", 40 + dx * static_cast<double>(i) - std::max(0.5, dx / 2)) + "\" y=\"" +
                   Format("%.1f", kChartHeight - 20 - share * (kChartHeight - 30)) + "\" width=\"" + Format("%.1f", std::max(1.0, dx)) + "\" height=\"" +
                   Format("%.1f", share * (kChartHeight - 30)) + "\" fill=\"#d0d0d0\"/>";
    }
    std::vector<std::pair<double, std::string>> ticks;
    // The same frequency ticks serve both the relative and the calibrated chart.
    for (std::size_t i : TickPoints(o.points.size()))
        ticks.emplace_back(ShareOf(i, o.points.size()), MhzText(o.points[i].khz));
    if (relative) {
        svg += XAxis(ticks, "Frequency [MHz]") + "</svg>\n";
        html += svg + Legend({{"share of readings busy (full height: always)", "#b0b0b0"}});
        html += "<h3>Clean ranges (never busy)</h3>\n";
    } else {
        svg += Polyline(highest, "#0000ff") + Polyline(median, "#ff8000") + XAxis(ticks, "Frequency [MHz]") + "</svg>\n";
        html += svg + Legend({{"highest level", "#0000ff"}, {"median of the sweeps", "#ff8000"}, {"share of sweeps busy (full height: always)", "#b0b0b0"}});
        // The heading states the same dBuV threshold as the summary's Busy at row.
        html += "<h3>Clean ranges (never at " + std::to_string(scan ? static_cast<int>(std::lround(scan->busyAtDb)) : o.threshold) + " dBuV)</h3>\n";
    }
    if (o.clean.empty()) {
        html += "<p>None.</p>\n";
    } else {
        html += "<table class=\"events\"><tr><th>From [MHz]</th><th>To [MHz]</th><th>Points</th></tr>\n";
        for (const CleanRange& c : o.clean) {
            html += "<tr><td>" + MhzText(c.startKhz) + "</td><td>" + MhzText(c.stopKhz) + "</td><td>" + std::to_string(c.points) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    // A plan is added only when planCount is above zero.
    return options.planCount > 0 ? html + PlanSection(o, options) : html;
}

std::string SpectrumSection(const std::string& file, const ReportOptions& options, std::string* badFile, int& result)
{
    SpectrumOccupancy o;
    // ComputeOccupancy names the failing file itself through badFile.
    if ((result = ComputeOccupancy(file, options.threshold, o, badFile)) != kLogOpened)
        return {};
    return SpectrumBody(o, options, nullptr);
}

// Another tool's scan (a text file that is no log): read as plan reads it.
std::string ScanSection(const std::string& file, const ReportOptions& options, std::string* badFile, std::string* importError, int& result)
{
    ImportOptions io;
    io.thresholdDbuv = options.threshold;
    SpectrumOccupancy o;
    ImportedScan scan;
    std::string error;
    // A scan that reads but has no points is also a failure; its kLogOpened is turned into
    // kLogInvalidType so the caller stops.
    if ((result = ReadAnySpectrum(file, io, o, badFile, error, &scan)) != kLogOpened || scan.points.empty()) {
        if (importError)
            *importError = error;
        if (badFile)
            *badFile = file;
        result = result == kLogOpened ? kLogInvalidType : result;
        return {};
    }
    return "<h2>Scan " + Escape(Utf8FromPath(PathFromUtf8(file).filename())) + " (" + Escape(scan.format) + ")</h2>\n" + SpectrumBody(o, options, &scan);
}

// Where, for whom, by whom and when, then how many logs follow.
std::string ReportHeader(const ReportOptions& options, std::size_t logs)
{
    // With no date given, today's local date is printed.
    std::string date = options.date;
    if (date.empty()) {
        const LocalTime today = CurrentClock().Now();
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year, today.month, today.day);
        date = text;
    }
    std::string html = "<table class=\"summary\">\n";
    // Empty fields are left out. Logs is always shown and counts the inputs as given, including
    // folders and scan files.
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"Site", options.site}, {"Customer", options.customer},
                                      {"Technician", options.technician}, {"Date", date}})
        if (!value.empty())
            html += SummaryRow(name, value);
    html += SummaryRow("Logs", std::to_string(logs));
    return html + "</table>\n";
}

} // namespace

// What the recordings' event logs beside the Background Logs say in their
// span: alarms raised, cleared and acknowledged, receivers lost and back.
std::string RecordedEventsSection(const std::vector<std::string>& files, const ReportOptions& options)
{
    // A folder's span runs from the earliest first record to the latest last record of its
    // Background Logs.
    std::map<std::string, std::pair<int64_t, int64_t>> spans; // folder -> first, last record
    for (const std::string& file : files) {
        LogSummary summary;
        // Only Background Logs with records count; scan-set folders, unreadable inputs and other
        // kinds are skipped without error.
        if (IsScanSetFolder(file) || SummarizeLog(file, summary, nullptr) != kLogOpened || summary.kind != kLogNorm || summary.records == 0)
            continue;
        const std::string folder = Utf8FromPath(PathFromUtf8(file).parent_path());
        // A file given without a folder is searched beside it, in the current directory.
        auto [it, fresh] = spans.try_emplace(folder.empty() ? "." : folder, summary.first, summary.last);
        if (!fresh)
            it->second = {std::min(it->second.first, summary.first), std::max(it->second.second, summary.last)};
    }
    std::vector<RecordedEvent> events;
    for (const auto& [folder, span] : spans) {
        // A few seconds either side: an alarm is raised after its delay, a loss told after the tries.
        const std::vector<RecordedEvent> found = RecordedEventsBetween(folder, IsoTime(span.first - 60 * kFileTimePerSecond), IsoTime(span.second + 60 * kFileTimePerSecond));
        // Events are appended folder by folder in the map's order, not merged by time across
        // folders.
        events.insert(events.end(), found.begin(), found.end());
    }
    if (events.empty())
        return {};
    std::string html = "<h2>Alarms and receiver events</h2>\n<table class=\"alarms\"><tr><th>Time</th><th>What</th></tr>\n";
    for (std::size_t i = 0; i < events.size() && i < options.maxEventRows; ++i)
        html += "<tr><td>" + Escape(events[i].time.substr(0, 19).replace(10, 1, " ")) + "</td><td>" + Escape(events[i].text) + "</td></tr>\n";
    html += "</table>\n";
    if (events.size() > options.maxEventRows)
        html += "<p>... and " + std::to_string(events.size() - options.maxEventRows) + " more (in the record_*.txt files beside the logs).</p>\n";
    return html;
}

int BuildServiceReport(const std::vector<std::string>& files, const ReportOptions& options, std::string& html, std::string* badFile, std::string* importError)
{
    // On paper, each h2 section starts a new page except the first.
    html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>ZR-Q6930 service report</title>\n<style>\n"
           "body { font-family: sans-serif; margin: 2em; color: #222; }\n"
           "h2 { border-bottom: 1px solid #888; margin-top: 2em; }\n"
           "table { border-collapse: collapse; margin: 0.5em 0; }\n"
           "th, td { border: 1px solid #ccc; padding: 2px 8px; text-align: left; font-size: 0.9em; }\n"
           "svg { width: 100%; max-width: 1050px; height: auto; }\n"
           ".legend { font-size: 0.85em; }\n"
           "@media print { h2 { page-break-before: always; } h2:first-of-type { page-break-before: avoid; } }\n"
           "</style>\n</head>\n<body>\n<h1>ZR-Q6930 service report</h1>\n" +
           ReportHeader(options, files.size());
    for (const std::string& file : files) {
        // A scan-set folder is tested first, since it is a folder and no single log.
        if (IsScanSetFolder(file)) {
            const std::filesystem::path folder = PathFromUtf8(file).lexically_normal();
            // A path ending in a separator has an empty filename, so the parent's name is used. An
            // empty name falls back to the path as given.
            const std::string name = Utf8FromPath((folder.has_filename() ? folder : folder.parent_path()).filename());
            html += "<h2>Scan set " + Escape(name.empty() ? file : name) + "</h2>\n";
            int result = kLogOpened;
            html += SpectrumSection(file, options, badFile, result);
            if (result != kLogOpened)
                return result;
            continue;
        }
        LogSummary summary;
        // Only a file that is no log, yet is recognised as a scan, goes to ScanSection. Any other
        // failure ends the report with its code.
        if (const int r = SummarizeLog(file, summary, badFile); r == kLogInvalidType && IsScanFile(file)) {
            int result = kLogOpened;
            html += ScanSection(file, options, badFile, importError, result);
            if (result != kLogOpened)
                return result;
            continue;
        } else if (r != kLogOpened) {
            return r;
        }
        std::vector<std::string> parts;
        std::vector<std::unique_ptr<CLogReader>> readers;
        // Every part of the log is opened before anything is written for it. A bad part stops the
        // report and is named in badFile.
        if (const int r = OpenLogSet(file, summary.kind, parts, readers, badFile); r != kLogOpened)
            return r;
        // The clamp keeps an unexpected kind inside the three names.
        static const char* const kinds[3] = {"Background Log", "Walk Test log", "Spectrum Scan log"};
        // The receiver name comes from the journal beside the log; without one the heading shows
        // the number alone.
        const std::string name = LogReceiverName(file);
        html += "<h2>Receiver " + std::to_string(summary.receiverNo) + (name.empty() ? "" : " \"" + Escape(name) + "\"") + ": " + kinds[std::clamp(summary.kind, 0, 2)] + " " +
                Escape(Utf8FromPath(PathFromUtf8(file).filename())) + "</h2>\n";
        int result = kLogOpened;
        // A spectrum log is read again by ComputeOccupancy, so its readers go unused; other kinds
        // draw from them.
        html += summary.kind == kLogSpec ? SpectrumSection(file, options, badFile, result) : BackgroundSection(file, options, summary, readers, badFile, result);
        if (result != kLogOpened)
            return result;
    }
    // Events come only after every input has succeeded.
    html += RecordedEventsSection(files, options);
    html += "</body>\n</html>\n";
    return kLogOpened;
}

ReportWriteResult WriteServiceReport(const std::vector<std::string>& files, const ReportOptions& options, const std::string& output)
{
    ReportWriteResult result;
    // An output that is any input under another name or link is refused before anything is read.
    if (OutputIsAnInput(output, files)) {
        result.refused = kConvertSameFile;
        return result;
    }
    // The output must be a regular file or not exist yet; a folder or device is refused.
    if (!IsRegularFileOrAbsent(output)) {
        result.refused = kConvertCannotCreate;
        return result;
    }
    CNameLock lock;
    if (const int locked = lock.Acquire(output); locked != 0) {
        // A lock result of 1 means the output is busy; any other failure means it cannot be
        // created.
        result.refused = locked == 1 ? kConvertBusy : kConvertCannotCreate;
        return result;
    }
    std::string html;
    // The whole report is built in memory first, so a failing input leaves the output untouched.
    result.logResult = BuildServiceReport(files, options, html, &result.badFile, &result.importError);
    if (result.logResult != kLogOpened)
        return result;
    if (!WriteWholeFile(output, html))
        result.writeError = errno ? errno : EIO;
    return result;
}

} // namespace zr
