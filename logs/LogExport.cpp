/*
 * Turns a log set into text. SummarizeLog reads only the header and the first and last record of
 * each part, and FormatLogSummary prints that summary. ExportLogCsv streams every record of every
 * part as CSV. Both open the whole set through OpenLogSet first, so a bad part stops them before
 * any output. PutCsvRow formats CSV rows straight from the raw record bytes into one large buffer,
 * which is written out each time it passes kTextBlock.
 */
#include "logs/LogExport.h"

#include <cstring>

#include <algorithm>
#include <cinttypes>
#include <memory>

#include "logs/LogFormat.h"
#include "logs/LogReader.h"
#include "logs/TimeText.h"
#include "platform/Clock.h"

namespace zr {

namespace {

// This also bounds how many rows land in the text block between two flush checks.
constexpr std::size_t kBatch = 4096; // 128 KB of records a read
constexpr std::size_t kTextBlock = 1 << 18; // stays in the cache between writes

const char* KindName(int kind)
{
    switch (kind) {
    case kLogNorm: return "Background Log (NORM)";
    case kLogWalk: return "Walk Test log (WALK)";
    case kLogSpec: return "Spectrum Scan log (SPEC)";
    default: return "unknown";
    }
}

} // namespace

// Whole milliseconds, with hours unbounded: a span of 3723004 ms gives "1:02:03.004". A bad time
// or a reversed pair gives "invalid".
std::string DurationText(int64_t first, int64_t last)
{
    if (!IsSaneFileTime(first) || !IsSaneFileTime(last) || last < first)
        return "invalid";
    const int64_t ms = (last - first) / kFileTimePerMs;
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d.%03d", ms / 3600000, static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

std::string IsoTime(int64_t fileTime)
{
    if (!IsSaneFileTime(fileTime))
        return "invalid";
    const LocalTime t = FileTimeToLocalTime(fileTime);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    return text;
}

int SummarizeLog(const std::string& path, LogSummary& out, std::string* badPart)
{
    std::vector<std::string> files;
    std::vector<std::unique_ptr<CLogReader>> readers;
    if (int r = OpenLogSet(path, -1, files, readers, badPart); r != kLogOpened)
        return r;
    out = LogSummary{};
    out.kind = readers.front()->Kind();
    // The header's byte 16 holds the receiver index in its low four bits, where BuildLogHeader
    // packs it; the shown number counts from 1.
    out.receiverNo = (readers.front()->Header()[16] & 0x0F) + 1;
    for (std::size_t f = 0; f < files.size(); ++f) {
        CLogReader& reader = *readers[f];
        LogPartSummary part;
        part.path = files[f];
        // Bytes after the last whole record: a file of 357 bytes leaves (357 - 32) % 32 = 5.
        part.trailingBytes = reader.FileSize() >= kLogHeaderSize ? (reader.FileSize() - kLogHeaderSize) % kLogRecordSize : 0;
        // Records are of one size: the count and the two ends say it all,
        // without reading a week of records through.
        LogRecord first, last;
        // part.records stays 0 unless both ends can be read, so a part that fails here adds
        // nothing to the totals.
        if (reader.ReadRecordAt(0, first) && reader.ReadRecordAt(reader.RecordCount() - 1, last)) {
            part.records = reader.RecordCount();
            part.first = first.time;
            part.last = last.time;
        }
        // The set's first time comes from the first part with records, and its last time from the
        // latest such part.
        if (part.records > 0) {
            if (out.records == 0)
                out.first = part.first;
            out.last = part.last;
        }
        out.records += part.records;
        out.parts.push_back(part);
    }
    return kLogOpened;
}

std::string FormatLogSummary(const LogSummary& s)
{
    std::string text;
    text += std::string("kind: ") + KindName(s.kind) + "\n";
    text += "receiver: " + std::to_string(s.receiverNo) + "\n";
    text += "records: " + std::to_string(s.records) + "\n";
    if (s.records > 0) {
        text += "first record: " + IsoTime(s.first) + "\n";
        text += "last record: " + IsoTime(s.last) + "\n";
        text += "duration: " + DurationText(s.first, s.last) + "\n";
    }
    if (s.kind == kLogSpec)
        text += "parts: " + std::to_string(s.parts.size()) + "\n";
    // Per-part lines are listed only for spectrum logs, but the partial-record warning is printed
    // for every kind.
    for (const auto& p : s.parts) {
        if (s.kind == kLogSpec) {
            text += "  " + p.path + ": " + std::to_string(p.records) + " records";
            if (p.records > 0)
                text += ", " + IsoTime(p.first) + " to " + IsoTime(p.last);
            text += "\n";
        }
        if (p.trailingBytes)
            text += "warning: " + p.path + " ends in a partial record (" + std::to_string(p.trailingBytes) + " bytes), not counted\n";
    }
    return text;
}

namespace {

const char* CsvHeader(int kind)
{
    switch (kind) {
    case kLogNorm: return "time,receiver,bank,channel,rf_a_dbuv,rf_b_dbuv,af_peak,sync_error,data_error,reception_status,frequency_low16_khz\n";
    case kLogWalk: return "time,receiver,rf_a_dbuv,rf_b_dbuv,af_peak,sync_error,data_error\n";
    default: return "time,receiver,frequency_khz,rf_level_dbuv\n";
    }
}

// One record's row, written at `p` (under 128 bytes); where it ends. Each
// field is read where it lies in the record, without a copy.
inline char* PutCsvRow(char* p, const uint8_t* record, int kind, unsigned receiverNo, CTimeText& time)
{
    // Built once on first use, so each row copies the status text without calling
    // ReceptionStatusName again.
    static const std::string statusNames[] = {ReceptionStatusName(0), ReceptionStatusName(1), ReceptionStatusName(2), ReceptionStatusName(3)};
    const auto row = [record](int k) { return RecordRowByte(record, k); };
    const int64_t fileTime = RecordTime(record);
    if (IsSaneFileTime(fileTime)) {
        p = time.Put(p, fileTime);
    } else {
        std::memcpy(p, "invalid", 7);
        p += 7;
    }
    *p++ = ',';
    p = PutDecimal(p, receiverNo);
    *p++ = ',';
    if (kind == kLogSpec) {
        // Bytes 0 and 1 form a little-endian count of 25 kHz steps: 0x40 and 0x1F give 0x1F40 =
        // 8000, printed as 200000 kHz. The level is the higher of the two antennas.
        p = PutDecimal(p, static_cast<unsigned>(row(0) | (row(1) << 8)) * 25u);
        *p++ = ',';
        p = PutDecimal(p, std::max(row(7), row(6)));
        *p++ = '\n';
        return p;
    }
    // Byte 10 is split into its high nibble for the bank and its low nibble for the channel, each
    // written as one hex digit.
    if (kind == kLogNorm) {
        *p++ = "0123456789ABCDEF"[row(10) >> 4];
        *p++ = ',';
        *p++ = "0123456789ABCDEF"[row(10) & 0x0F];
        *p++ = ',';
    }
    p = PutDecimal(p, row(7));
    *p++ = ',';
    p = PutDecimal(p, row(6));
    // The three flags of byte 2, in the order of the header's af_peak, sync_error and data_error
    // columns.
    for (uint8_t bit : {0x20, 0x40, 0x80}) {
        *p++ = ',';
        *p++ = (row(2) & bit) ? '1' : '0';
    }
    if (kind == kLogNorm) {
        *p++ = ',';
        const std::string& status = statusNames[ReceptionStatus(row(2), row(7), row(6))];
        std::memcpy(p, status.data(), status.size());
        p += status.size();
        *p++ = ',';
        // Bytes 14 and 15, little-endian, give the low 16 bits of the frequency, as the column
        // name says.
        p = PutDecimal(p, static_cast<unsigned>(row(14) | (row(15) << 8)));
    }
    *p++ = '\n';
    return p;
}

} // namespace

int ExportLogCsv(const std::string& path, std::FILE* out, std::string* badPart)
{
    // Every part is opened first: a bad one stops the export before any row.
    std::vector<std::string> files;
    std::vector<std::unique_ptr<CLogReader>> readers;
    if (int r = OpenLogSet(path, -1, files, readers, badPart); r != kLogOpened)
        return r;
    const int kind = readers.front()->Kind();
    std::fputs(CsvHeader(kind), out);
    // Rows go out in large blocks, written straight into the block: no
    // printf, no growing string.
    constexpr std::size_t kMaxRow = 128;
    // Flushing is checked only after a whole batch. The text may reach just under kTextBlock and
    // then take one more batch of at most kMaxRow bytes per row, and the buffer holds exactly that
    // much.
    const std::unique_ptr<char[]> block(new char[kTextBlock + kBatch * kMaxRow]); // written before it is read: no clearing
    char* const begin = block.get();
    char* p = begin;
    CTimeText time('-', 'T');
    // Writes what the block holds and rewinds it. Returns false once the stream has an error,
    // which stops the export with kExportWriteFailed.
    auto flush = [&] {
        if (p != begin)
            std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), out);
        p = begin;
        return !std::ferror(out);
    };
    for (const auto& reader : readers) {
        // Read per part, since each part's header carries its own receiver index.
        const unsigned receiverNo = (reader->Header()[16] & 0x0F) + 1u;
        std::size_t got;
        const uint8_t* raw = nullptr;
        while ((got = reader->ReadRawRecords(raw, kBatch)) > 0) {
            for (std::size_t i = 0; i < got; ++i)
                p = PutCsvRow(p, raw + i * kLogRecordSize, kind, receiverNo, time);
            if (static_cast<std::size_t>(p - begin) >= kTextBlock && !flush())
                return kExportWriteFailed; // a full disk or a closed pipe: stop, say so
        }
    }
    if (!flush())
        return kExportWriteFailed;
    // The last rows are written and the stream flushed before success is reported, so a failure at
    // the very end is still caught.
    return std::fflush(out) == 0 && !std::ferror(out) ? kLogOpened : kExportWriteFailed;
}

} // namespace zr
