#include "coord/ScanImport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/Utf8Path.h"

namespace zr {

namespace {

constexpr int kGridKhz = 25;
constexpr double kMaxHz = 6e9;                       // beyond any wireless microphone
constexpr long kGridPoints = static_cast<long>(kMaxHz / 1000 / kGridKhz) + 1;
constexpr double kDbmToDbuv = 107;                   // across 50 ohms
// The noise floor's histogram: 0.1 dB steps from -300 to +300 dB.
constexpr double kHistogramLow = -300, kHistogramStep = 0.1;
constexpr std::size_t kHistogramBins = 6001;

enum class Format { Unknown, Sweep, TwoColumn, Analyzer };

enum class FreqUnit { Unknown, Hz, KHz, MHz };
enum class LevelUnit { Unknown, Dbm, Dbuv };

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

void Split(std::string_view line, char separator, std::vector<std::string_view>& out)
{
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(separator, start);
        out.push_back(Trim(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
        if (at == std::string_view::npos)
            return;
        start = at + 1;
    }
}

// Most levels look like -80.4: read at once, exactly as from_chars would
// (a mantissa below 2^53 over a power of ten up to 10^22 divides correctly
// rounded). False for any other shape, which the full reader takes.
bool PlainDecimal(std::string_view text, char point, double& out)
{
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const bool negative = i == 1 && text[0] == '-';
    uint64_t mantissa = 0;
    int digits = 0, decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            decimals += decimals >= 0;
        } else if (c == point && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15 || decimals == 0)
        return false;
    const double value = static_cast<double>(mantissa) / kPowers[decimals < 0 ? 0 : decimals];
    out = negative ? -value : value;
    return true;
}

// A whole field as a finite number; a decimal comma where the file uses them.
bool Number(std::string_view text, bool decimalComma, double& out)
{
    if (PlainDecimal(text, decimalComma ? ',' : '.', out))
        return true;
    char buffer[64];
    if (text.empty() || text.size() >= sizeof buffer)
        return false;
    std::copy(text.begin(), text.end(), buffer);
    if (decimalComma)
        std::replace(buffer, buffer + text.size(), ',', '.');
    const char* begin = buffer + (buffer[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, buffer + text.size(), out);
    return ec == std::errc() && end == buffer + text.size() && std::isfinite(out);
}

bool IsDate(std::string_view s)
{
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && std::isdigit(static_cast<unsigned char>(s[0]));
}

bool IsTime(std::string_view s)
{
    return s.size() >= 8 && s[2] == ':' && s[5] == ':';
}

FreqUnit FreqUnitOf(const std::string& lower)
{
    if (lower.find("mhz") != std::string::npos)
        return FreqUnit::MHz;
    if (lower.find("khz") != std::string::npos)
        return FreqUnit::KHz;
    if (lower.find("hz") != std::string::npos)
        return FreqUnit::Hz;
    return FreqUnit::Unknown;
}

LevelUnit LevelUnitOf(const std::string& lower)
{
    if (lower.find("dbuv") != std::string::npos || lower.find("db\xc2\xb5v") != std::string::npos || lower.find("db\xce\xbcv") != std::string::npos)
        return LevelUnit::Dbuv;
    if (lower.find("dbm") != std::string::npos)
        return LevelUnit::Dbm;
    return LevelUnit::Unknown;
}

double ToKhz(double value, FreqUnit unit)
{
    return unit == FreqUnit::MHz ? value * 1000 : unit == FreqUnit::KHz ? value : value / 1000;
}

// What the first lines say the file is, and how to read its rows.
struct Layout {
    Format format = Format::Unknown;
    std::string name;
    char separator = ',';
    bool decimalComma = false;
    std::size_t dataFrom = 0; // the first line (1-based) holding readings
    FreqUnit freq = FreqUnit::MHz;
    LevelUnit level = LevelUnit::Dbm;
    std::size_t freqColumn = 0, levelColumn = 1;
};

// Every reading of the file, in order, onto the grid: each row's levels per
// grid point (the highest of the bins a point overlaps), handed on a row at a time.
class CGridReadings {
public:
    using Row = std::vector<std::pair<long, double>>;
    explicit CGridReadings(std::function<void(const Row&)> sink) : m_sink(std::move(sink)) {}
    void Reading(long point, double level)
    {
        if (m_row.empty() || m_row.back().first != point)
            m_row.emplace_back(point, level);
        else
            m_row.back().second = std::max(m_row.back().second, level);
    }
    void Flush()
    {
        if (!m_row.empty())
            m_sink(m_row);
        m_row.clear();
    }

private:
    std::function<void(const Row&)> m_sink;
    Row m_row;
};

class CScanReader {
public:
    CScanReader(const std::string& path, std::string& error) : m_path(path), m_error(error) {}

    // A stretch of the file's bytes holding whole lines; the first part
    // begins the file (its header lines are skipped), the others begin after
    // it, where the line's number is not known.
    struct Part {
        std::uint64_t begin = 0, end = std::numeric_limits<std::uint64_t>::max();
        bool fromStart = true;
    };

    bool Recognise(Layout& layout);
    // One pass over the readings of `part`; false after saying why.
    bool Read(const Layout& layout, CGridReadings& grid, const Part& part);
    // A failure's line, counted from the start of its part (0: none), and why.
    std::size_t FailedLine() const { return m_failLine; }
    const std::string& FailedWhy() const { return m_failWhy; }

private:
    bool Fail(std::size_t line, const std::string& why)
    {
        m_failLine = line;
        m_failWhy = why;
        m_error = m_path + (line ? ":" + std::to_string(line) : std::string()) + ": " + why;
        return false;
    }
    bool SweepRow(const Layout& layout, std::size_t line, CGridReadings& grid);
    bool PointRow(const Layout& layout, std::size_t line, CGridReadings& grid);
    bool RecogniseAnalyzer(const std::vector<std::string>& lines, Layout& layout);

    std::string m_path;
    std::string& m_error;
    std::size_t m_failLine = 0;
    std::string m_failWhy;
    std::vector<std::string_view> m_fields;
};

bool CScanReader::Recognise(Layout& layout)
{
    std::ifstream in(PathFromUtf8(m_path), std::ios::binary);
    if (!in)
        return Fail(0, "cannot be opened");
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < 64 && std::getline(in, line))
        lines.push_back(line);
    std::size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty())
        ++first;
    if (first == lines.size())
        return Fail(0, "is empty");
    layout.separator = lines[first].find(';') != std::string::npos ? ';' : lines[first].find('\t') != std::string::npos ? '\t' : ',';
    layout.decimalComma = layout.separator != ',';
    Split(lines[first], layout.separator, m_fields);
    double value = 0;
    // rtl_power and hackrf_sweep: date, time, Hz low, Hz high, Hz step, samples, dB...
    if (m_fields.size() >= 7 && IsDate(m_fields[0]) && IsTime(m_fields[1])) {
        layout.format = Format::Sweep;
        layout.name = m_fields[1].find('.') != std::string_view::npos ? "hackrf_sweep CSV" : "rtl_power CSV";
        layout.dataFrom = first + 1;
        return true;
    }
    // Two columns: frequency,level, with or without a header naming the units
    // (a header followed by other than two numbers is an analyzer's preamble).
    if (m_fields.size() == 2) {
        const bool numeric = Number(m_fields[0], layout.decimalComma, value) && Number(m_fields[1], layout.decimalComma, value);
        std::size_t next = first + 1;
        while (next < lines.size() && Trim(lines[next]).empty())
            ++next;
        std::vector<std::string_view> after;
        if (next < lines.size())
            Split(lines[next], layout.separator, after);
        const bool pointsFollow = after.size() == 2 && Number(after[0], layout.decimalComma, value) && Number(after[1], layout.decimalComma, value);
        if (numeric || pointsFollow) {
            layout.format = Format::TwoColumn;
            layout.name = "two-column CSV";
            layout.dataFrom = first + 1;
            if (!numeric) {
                layout.freq = FreqUnitOf(Lower(m_fields[0]));
                layout.level = LevelUnitOf(Lower(m_fields[1]));
                if (layout.freq == FreqUnit::Unknown || layout.level == LevelUnit::Unknown)
                    return Fail(first + 1, "cannot tell the units from the header \"" + std::string(Trim(lines[first])) +
                                               "\": name them (MHz, kHz or Hz; dBm or dBuV)");
                layout.dataFrom = first + 2;
            }
            return true;
        }
    }
    if (RecogniseAnalyzer(std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end()), layout)) {
        layout.dataFrom += first;
        return true;
    }
    return m_error.empty() ? Fail(first + 1, "is no scan this tool reads (a Spectrum Scan log (.slg), rtl_power, hackrf_sweep, two-column frequency,level or RF analyzer CSV)") : false;
}

// key,value lines, then a header with a frequency and a level column.
bool CScanReader::RecogniseAnalyzer(const std::vector<std::string>& lines, Layout& layout)
{
    FreqUnit preambleFreq = FreqUnit::Unknown;
    LevelUnit preambleLevel = LevelUnit::Unknown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Split(lines[i], layout.separator, m_fields);
        std::size_t freqColumn = m_fields.size(), levelColumn = m_fields.size();
        for (std::size_t c = 0; c < m_fields.size(); ++c) {
            const std::string name = Lower(m_fields[c]);
            if (freqColumn == m_fields.size() && name.find("freq") != std::string::npos)
                freqColumn = c;
            else if (levelColumn == m_fields.size() &&
                     (name.find("ampl") != std::string::npos || name.find("level") != std::string::npos || name.find("power") != std::string::npos ||
                      name.find("trace") != std::string::npos || LevelUnitOf(name) != LevelUnit::Unknown))
                levelColumn = c;
        }
        if (freqColumn < m_fields.size() && levelColumn < m_fields.size() && m_fields.size() >= 2 && i + 1 < lines.size()) {
            std::vector<std::string_view> next;
            Split(lines[i + 1], layout.separator, next);
            double value = 0;
            if (next.size() <= std::max(freqColumn, levelColumn) || !Number(next[freqColumn], layout.decimalComma, value))
                continue; // a preamble line that only looks like a header
            layout.format = Format::Analyzer;
            layout.name = "RF analyzer CSV";
            layout.freqColumn = freqColumn, layout.levelColumn = levelColumn;
            layout.freq = FreqUnitOf(Lower(m_fields[freqColumn]));
            layout.level = LevelUnitOf(Lower(m_fields[levelColumn]));
            if (layout.freq == FreqUnit::Unknown)
                layout.freq = preambleFreq;
            if (layout.level == LevelUnit::Unknown)
                layout.level = preambleLevel;
            if (layout.freq == FreqUnit::Unknown || layout.level == LevelUnit::Unknown) {
                Fail(i + 1, "cannot tell the units of the columns \"" + std::string(m_fields[freqColumn]) + "\" and \"" + std::string(m_fields[levelColumn]) +
                                "\" (name them: MHz, kHz or Hz; dBm or dBuV)");
                return false;
            }
            layout.dataFrom = i + 2;
            return true;
        }
        // A preamble line: its value may name a unit.
        if (m_fields.size() >= 2) {
            const std::string value = Lower(m_fields[1]);
            if (preambleFreq == FreqUnit::Unknown && Lower(m_fields[0]).find("freq") != std::string::npos)
                preambleFreq = FreqUnitOf(value);
            if (preambleLevel == LevelUnit::Unknown)
                preambleLevel = LevelUnitOf(value);
        }
    }
    return false;
}

bool CScanReader::SweepRow(const Layout& layout, std::size_t line, CGridReadings& grid)
{
    double low = 0, high = 0, step = 0, samples = 0;
    if (m_fields.size() < 7)
        return Fail(line, std::to_string(m_fields.size()) + " values where a date, a time, four numbers and the levels were expected");
    if (!Number(m_fields[2], layout.decimalComma, low) || !Number(m_fields[3], layout.decimalComma, high) || !Number(m_fields[4], layout.decimalComma, step) ||
        !Number(m_fields[5], layout.decimalComma, samples))
        return Fail(line, "the low, high and step frequencies and the sample count must be numbers");
    if (!(high > low) || step <= 0 || low < 0 || high > kMaxHz)
        return Fail(line, "the frequencies are out of order or out of range (low " + std::string(m_fields[2]) + ", high " + std::string(m_fields[3]) + ")");
    const std::size_t bins = m_fields.size() - 6;
    const double expected = (high - low) / step;
    if (std::fabs(static_cast<double>(bins) - expected) > 1.01)
        return Fail(line, std::to_string(bins) + " levels where " + std::to_string(static_cast<long>(std::lround(expected))) + " were expected");
    for (std::size_t b = 0; b < bins; ++b) {
        double level = 0;
        if (!Number(m_fields[6 + b], layout.decimalComma, level))
            return Fail(line, "level " + std::to_string(b + 1) + " (\"" + std::string(m_fields[6 + b]) + "\") is not a number");
        // The bin overlaps every grid point whose 25 kHz share it touches.
        const double from = (low + static_cast<double>(b) * step) / 1000, to = from + step / 1000;
        const long first = static_cast<long>(std::floor((from - kGridKhz / 2.0) / kGridKhz)) + 1;
        const long last = static_cast<long>(std::ceil((to + kGridKhz / 2.0) / kGridKhz)) - 1;
        for (long g = std::max(0L, first); g <= last && g < kGridPoints; ++g)
            grid.Reading(g, level);
    }
    grid.Flush();
    return true;
}

bool CScanReader::PointRow(const Layout& layout, std::size_t line, CGridReadings& grid)
{
    double freq = 0, level = 0;
    if (m_fields.size() <= std::max(layout.freqColumn, layout.levelColumn))
        return Fail(line, std::to_string(m_fields.size()) + " values where " + std::to_string(std::max(layout.freqColumn, layout.levelColumn) + 1) +
                              " were expected");
    if (!Number(m_fields[layout.freqColumn], layout.decimalComma, freq) || !Number(m_fields[layout.levelColumn], layout.decimalComma, level))
        return Fail(line, "\"" + std::string(m_fields[layout.freqColumn]) + "\", \"" + std::string(m_fields[layout.levelColumn]) + "\" are not a frequency and a level");
    const double khz = ToKhz(freq, layout.freq);
    if (khz < 0 || khz > kMaxHz / 1000)
        return Fail(line, "the frequency " + std::string(m_fields[layout.freqColumn]) + " is out of range");
    grid.Reading(std::lround(khz / kGridKhz), layout.level == LevelUnit::Dbm ? level + kDbmToDbuv : level);
    grid.Flush();
    return true;
}

bool CScanReader::Read(const Layout& layout, CGridReadings& grid, const Part& part)
{
    std::ifstream in(PathFromUtf8(m_path), std::ios::binary);
    if (!in)
        return Fail(0, "cannot be opened");
    in.seekg(static_cast<std::streamoff>(part.begin));
    std::uint64_t left = part.end - part.begin;
    // A megabyte at a time, the lines cut out where they lie: a scan can be
    // gigabytes, and a line at a time through the stream is most of the work.
    std::vector<char> block(1 << 20);
    std::size_t kept = 0, number = 0;
    const auto line = [&](std::string_view text) {
        ++number;
        if ((part.fromStart && number < layout.dataFrom) || Trim(text).empty())
            return true;
        Split(text, layout.separator, m_fields);
        return layout.format == Format::Sweep ? SweepRow(layout, number, grid) : PointRow(layout, number, grid);
    };
    for (;;) {
        if (kept == block.size())
            block.resize(block.size() * 2); // a line longer than the block
        in.read(block.data() + kept, static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() - kept, left)));
        left -= static_cast<std::uint64_t>(in.gcount());
        const std::size_t filled = kept + static_cast<std::size_t>(in.gcount());
        if (filled == kept)
            break;
        std::size_t start = 0;
        for (const char* end; (end = static_cast<const char*>(std::memchr(block.data() + start, '\n', filled - start)));) {
            const std::size_t at = static_cast<std::size_t>(end - block.data());
            if (!line(std::string_view(block.data() + start, at - start)))
                return false;
            start = at + 1;
        }
        kept = filled - start;
        std::memmove(block.data(), block.data() + start, kept);
    }
    if (in.bad())
        return Fail(0, "could not be read to its end");
    return kept == 0 || line(std::string_view(block.data(), kept)); // the last line without its newline
}

// Bytes [0, at) hold how many line ends (to number a later part's lines).
std::size_t LinesBefore(const std::string& path, std::uint64_t at)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::vector<char> block(1 << 20);
    std::size_t lines = 0;
    while (at > 0) {
        in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), at)));
        if (in.gcount() <= 0)
            break;
        lines += static_cast<std::size_t>(std::count(block.data(), block.data() + in.gcount(), '\n'));
        at -= static_cast<std::uint64_t>(in.gcount());
    }
    return lines;
}

// Where the parts of a file begin, and its end: each part of at least
// `bytesPerPart`, one per core, the first holding the header lines, every
// other beginning a line.
std::vector<std::uint64_t> PartBounds(const std::string& path, const Layout& layout, std::uint64_t bytesPerPart)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t parts = std::clamp<std::uint64_t>(size / std::max<std::uint64_t>(bytesPerPart, 1), 1, cores);
    std::vector<std::uint64_t> bounds{0};
    // The header's end: the start of the first data line.
    in.seekg(0);
    std::uint64_t headerEnd = 0;
    std::string skipped;
    for (std::size_t line = 1; line < layout.dataFrom && std::getline(in, skipped); ++line)
        headerEnd += skipped.size() + 1;
    for (std::uint64_t i = 1; i < parts; ++i) {
        std::uint64_t at = std::max(headerEnd, size * i / parts);
        if (at <= bounds.back() || at >= size)
            continue;
        // On to the start of the next line.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at - 1));
        for (char c = 0; in.get(c) && c != '\n';)
            ++at;
        if (at < size && at > bounds.back())
            bounds.push_back(at);
    }
    bounds.push_back(std::numeric_limits<std::uint64_t>::max());
    return bounds;
}

// Every reading of the file into `total`, its parts (PartBounds) read at
// once, each into an accumulator of its own (a copy of `total` as it comes)
// merged in order: the sums, highest levels and first bad line are those of
// one reading from the start. An Accumulator has Add(const CGridReadings::Row&)
// and Merge(const Accumulator&).
template <class Accumulator>
bool ReadAll(const std::string& path, const Layout& layout, const std::vector<std::uint64_t>& bounds, Accumulator& total, std::string& error)
{
    struct PartRead {
        // On its own: side by side, the counters every reading bumps would share cache lines across threads.
        std::unique_ptr<Accumulator> counts;
        bool ok = false;
        std::string error, why;
        std::size_t failedLine = 0; // counted from the part's start
    };
    std::vector<PartRead> parts(bounds.size() - 1);
    const auto readPart = [&](std::size_t i) {
        PartRead& part = parts[i];
        CScanReader reader(path, part.error);
        CGridReadings grid([counts = part.counts.get()](const CGridReadings::Row& row) { counts->Add(row); });
        part.ok = reader.Read(layout, grid, {bounds[i], bounds[i + 1], i == 0});
        part.failedLine = reader.FailedLine();
        part.why = reader.FailedWhy();
    };
    for (PartRead& part : parts)
        part.counts = std::make_unique<Accumulator>(total);
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < parts.size(); ++i)
        threads.emplace_back(readPart, i);
    readPart(0);
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].ok)
            continue;
        error = parts[i].error;
        // A later part counted its lines from its own start.
        if (i > 0 && parts[i].failedLine > 0)
            error = path + ":" + std::to_string(LinesBefore(path, bounds[i]) + parts[i].failedLine) + ": " + parts[i].why;
        return false;
    }
    for (const PartRead& part : parts)
        total.Merge(*part.counts);
    return true;
}

// The first pass over an uncalibrated scan: how its readings spread, for its noise floor.
struct LevelSpread {
    std::vector<uint64_t> histogram = std::vector<uint64_t>(kHistogramBins, 0);
    uint64_t total = 0;

    void Add(const CGridReadings::Row& row)
    {
        for (const auto& [point, level] : row) {
            const double bin = std::clamp((level - kHistogramLow) / kHistogramStep, 0.0, static_cast<double>(kHistogramBins - 1));
            ++histogram[static_cast<std::size_t>(bin)];
        }
        total += row.size();
    }
    void Merge(const LevelSpread& part)
    {
        for (std::size_t b = 0; b < kHistogramBins; ++b)
            histogram[b] += part.histogram[b];
        total += part.total;
    }
};

// Each grid point's highest level, readings and busy ones.
struct PointCounts {
    struct Counts {
        double highest = -1e300;
        uint32_t readings = 0, busy = 0;
    };
    double busyAtDb = 0;
    std::vector<Counts> grid; // sized when the first reading comes
    long lowest = kGridPoints, highest = -1;

    void Add(const CGridReadings::Row& row)
    {
        if (grid.empty())
            grid.resize(static_cast<std::size_t>(kGridPoints));
        for (const auto& [g, level] : row) {
            Counts& c = grid[static_cast<std::size_t>(g)];
            c.highest = std::max(c.highest, level);
            ++c.readings;
            c.busy += level >= busyAtDb ? 1 : 0;
            lowest = std::min(lowest, g), highest = std::max(highest, g);
        }
    }
    void Merge(const PointCounts& part)
    {
        if (part.grid.empty())
            return;
        if (grid.empty())
            grid.resize(static_cast<std::size_t>(kGridPoints));
        for (long g = part.lowest; g <= part.highest; ++g) {
            const Counts& from = part.grid[static_cast<std::size_t>(g)];
            Counts& to = grid[static_cast<std::size_t>(g)];
            to.highest = std::max(to.highest, from.highest);
            to.readings += from.readings;
            to.busy += from.busy;
        }
        lowest = std::min(lowest, part.lowest), highest = std::max(highest, part.highest);
    }
};

} // namespace

bool LooksLikeText(const std::string& path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    char head[64];
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    return got > 0 && std::none_of(head, head + got, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t'; });
}

bool IsScanFile(const std::string& path)
{
    std::string error;
    CScanReader reader(path, error);
    Layout layout;
    return LooksLikeText(path) && reader.Recognise(layout);
}

bool ImportScan(const std::string& path, const ImportOptions& options, ImportedScan& out, std::string& error)
{
    error.clear();
    out = ImportedScan{};
    CScanReader reader(path, error);
    Layout layout;
    if (!reader.Recognise(layout))
        return false;
    out.format = layout.name;
    out.calibrated = layout.format != Format::Sweep;
    const std::vector<std::uint64_t> bounds = PartBounds(path, layout, options.bytesPerPart); // the same for both passes
    // Uncalibrated levels are judged against the scan's own noise floor: the
    // 10th percentile of its readings (in a city TV fills most of a band, so
    // the median would sit on the TV level). A first pass finds it.
    if (out.calibrated) {
        out.busyAtDb = options.thresholdDbuv;
    } else {
        LevelSpread spread;
        if (!ReadAll(path, layout, bounds, spread, error))
            return false;
        uint64_t seen = 0;
        for (std::size_t b = 0; b < kHistogramBins; ++b)
            if ((seen += spread.histogram[b]) * 10 >= spread.total && spread.total > 0) {
                out.floorDb = kHistogramLow + static_cast<double>(b) * kHistogramStep;
                break;
            }
        out.busyAtDb = out.floorDb + options.aboveFloorDb;
    }
    PointCounts counts;
    counts.busyAtDb = out.busyAtDb;
    if (!ReadAll(path, layout, bounds, counts, error))
        return false;
    for (long g = counts.lowest; g <= counts.highest; ++g) {
        const PointCounts::Counts& c = counts.grid[static_cast<std::size_t>(g)];
        if (c.readings > 0)
            out.points.push_back({static_cast<int>(g * kGridKhz), c.highest, c.readings, c.busy});
    }
    if (out.points.empty()) {
        error = path + ": holds no reading";
        return false;
    }
    return true;
}

std::vector<int> ImportedBusy(const ImportedScan& scan, int busySharePercent)
{
    std::vector<int> out;
    for (const ImportedPoint& p : scan.points)
        if (p.busy * 100.0 > busySharePercent * static_cast<double>(p.readings) || (p.readings > 0 && p.busy == p.readings))
            out.push_back(p.khz);
    return out;
}

std::vector<std::pair<int, int>> ImportedRanges(const ImportedScan& scan)
{
    std::vector<std::pair<int, int>> out;
    for (const ImportedPoint& p : scan.points) {
        if (!out.empty() && p.khz - out.back().second <= kGridKhz)
            out.back().second = p.khz;
        else
            out.emplace_back(p.khz, p.khz);
    }
    return out;
}

} // namespace zr
