/*
 * Converts a Background Log into tab-separated text with CRLF line ends. ConvertLogToText opens
 * the source and checks its header and size, and checks that the output is a different file. It
 * then locks the output name across processes and asks before overwriting. WriteText turns block 0
 * into header lines and each later block into a data line; the first record also supplies the
 * start condition and the legend. FinishOutput then commits or discards the temporary output. The
 * Append* helpers are exposed, so single lines can be formatted elsewhere in the same layout.
 */
#include "logs/LogConvert.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "logs/LogReader.h"
#include "logs/TimeText.h"
#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

constexpr char kEol[] = "\r\n";
constexpr char kDateSeparator = '/';
// Each fread takes whole records only: 65536 bytes rounded down to a multiple of the record size.
constexpr std::size_t kReadBlocks = 65536 / kLogRecordSize;

void AppendHexDigit(std::string& out, unsigned v)
{
    // Only the low four bits count, so callers shift a byte right by 4 for its high digit.
    out.push_back("0123456789ABCDEF"[v & 0x0F]);
}

} // namespace

void AppendHeaderLines(std::string& out, const uint8_t* header)
{
    out += "Background Log File";
    out += kEol;
    out += "Start Condition: ";
    out += kEol;
    out += "\tReceiver No.";
    char no[8];
    // The receiver number is the low nibble of header byte 16 plus one, in hex: 0x0F gives "10",
    // 0x03 gives "4".
    std::snprintf(no, sizeof no, "%X", (header[16] & 0x0F) + 1);
    out += no;
    out += kEol;
}

void AppendFirstRecordLines(std::string& out, const LogRecord& first)
{
    out += "\tBank: ";
    // row[10] is printed as two nibbles: 0x25 gives "Bank: 2 Channel: 5".
    AppendHexDigit(out, first.row[10] >> 4);
    out += " Channel: ";
    AppendHexDigit(out, first.row[10]);
    out += kEol;
    out += "Start Time: ";
    out += kEol;
    out += "\t";
    // This line uses its own time formatter; data lines use the one passed in.
    CTimeText(kDateSeparator, ' ').Append(out, first.time);
    out += kEol;
    // The two empty strings give two blank lines between the legend and the column titles.
    for (const char* line : {"Reception Status: ", "\t*: Jamming", "\t!: Data Error has occurred", "\t-: No signal", "\tspace: Received well",
                             "A unit of RF Level (RFA/RFB): [dBuV]", "", "",
                             "[Date Time]\t[Channel]\t[RFA]\t[RFB]\t[AF Peak]\t[Sync Error]\t[Data Error]\t[Reception Status]", ""}) {
        out += line;
        out += kEol;
    }
}

void AppendDataLine(std::string& out, const LogRecord& r, CTimeText& time)
{
    time.Append(out, r.time);
    out.push_back('\t');
    AppendHexDigit(out, r.row[10] >> 4);
    AppendHexDigit(out, r.row[10]);
    out.push_back('\t');
    // RFA comes from row[7] and RFB from row[6], in the order of the column titles.
    AppendDecimal(out, r.row[7]);
    out.push_back('\t');
    AppendDecimal(out, r.row[6]);
    // Bits 5, 6 and 7 of row[2] fill the AF Peak, Sync Error and Data Error columns, in that
    // order.
    for (uint8_t bit : {0x20, 0x40, 0x80}) {
        if (r.row[2] & bit)
            out.append("\tYes", 4);
        else
            out.append("\tNo", 3);
    }
    // Any other status adds nothing, so such a line ends right after the Data Error field.
    switch (ReceptionStatus(r.row)) {
    case 1: out.append("\t*", 2); break;
    case 2: out.append("\t-", 2); break;
    case 3: out.append("\t!", 2); break;
    default: break;
    }
    out.append(kEol, 2);
}

void AppendDataLine(std::string& out, const LogRecord& r)
{
    // Builds a new formatter for each call; WriteText reuses one for the whole file.
    CTimeText time(kDateSeparator, ' ');
    AppendDataLine(out, r, time);
}

std::string ConvertOutputPath(const std::string& source, const std::string& logFolder)
{
    // stem drops the folder and the last extension: source "logs/run.nlg" with folder "out" gives
    // "out/run.log".
    return Utf8FromPath(PathFromUtf8(logFolder) / PathFromUtf8(Utf8FromPath(PathFromUtf8(source).stem()) + ".log"));
}

std::string ConvertResultMessage(int result, const std::string& outputPath)
{
    switch (result) {
    case kConvertCompleted: return kMsgConversionCompleted;
    case kConvertCannotOpen: return kMsgCannotOpen;
    case kConvertInvalidType: return kMsgInvalidType;
    case kConvertCannotCreate: return "Cannot create the output file.\n" + outputPath;
    case kConvertWriteFailed: return "Cannot write the output file.\n" + outputPath;
    case kConvertBusy: return "This output file is being written by another conversion.\n" + outputPath;
    case kConvertSameFile: return "The output file is the log file itself.\n" + outputPath;
    case kConvertTooLong: return kMsgTooLong;
    // Any other code gives an empty message.
    default: return "";
    }
}

namespace {

// The source must be a Background Log of a length one can be, and the
// output never the source, under any name or link. kConvertCompleted: go on.
int CheckSourceAndOutput(std::FILE* in, uint64_t sourceSize, const FileIdentity& sourceId, const std::string& output)
{
    uint8_t header[kLogHeaderSize];
    int reason = 0;
    // The header must pass the check for the normal log type; the reason it gives is not used
    // here.
    if (std::fread(header, 1, sizeof header, in) != sizeof header || !CheckLogHeader(kLogNorm, header, reason))
        return kConvertInvalidType;
    // Integer division ignores trailing bytes that do not form a whole record.
    if ((sourceSize - kLogHeaderSize) / kLogRecordSize > MaxLogRecords(kLogNorm))
        return kConvertTooLong;
    FileIdentity outputId;
    // File identities are compared rather than names, so a link to the source or another spelling
    // of its path is refused. An output that cannot be identified passes this check.
    if (IdentityOfPath(output, outputId) && outputId == sourceId)
        return kConvertSameFile;
    // An existing output that is not a regular file, such as a folder, is refused.
    if (output.empty() || !IsRegularFileOrAbsent(output))
        return kConvertCannotCreate;
    return kConvertCompleted;
}

// Every block of the source as text into `out`, in pieces of about a
// megabyte; false when a write failed. `written`: the bytes handed over.
bool WriteText(std::FILE* in, std::FILE* out, const ConvertHooks& hooks, uint64_t& written)
{
    std::string text;
    text.reserve(1 << 20);
    CTimeText time(kDateSeparator, ' ');
    bool writeOk = true;
    // written grows even when a write fails; writeOk then stops any further fwrite.
    auto flush = [&] {
        if (!text.empty() && writeOk && std::fwrite(text.data(), 1, text.size(), out) != text.size())
            writeOk = false;
        written += text.size();
        text.clear();
    };
    // Rewinds because the check has already read the header; block 0 is read again here and turned
    // into the header lines.
    std::fseek(in, 0, SEEK_SET);
    std::vector<uint8_t> buffer(kReadBlocks * kLogRecordSize);
    uint64_t blocks = 0;
    std::size_t got;
    // The division drops a partial trailing record. The loop ends at end of file or after a failed
    // write.
    while (writeOk && (got = std::fread(buffer.data(), 1, buffer.size(), in) / kLogRecordSize) > 0) {
        for (std::size_t i = 0; i < got; ++i, ++blocks) {
            const uint8_t* block = buffer.data() + i * kLogRecordSize;
            // blocks counts across reads, so only the first read holds block 0 and block 1.
            if (blocks == 0) {
                AppendHeaderLines(text, block);
                continue;
            }
            const LogRecord r = ParseLogRecord(block);
            if (blocks == 1)
                AppendFirstRecordLines(text, r);
            AppendDataLine(text, r, time);
        }
        // The hook hears the number of blocks handled so far, header included.
        if (hooks.blocks)
            hooks.blocks(blocks);
        // Flushes once the text is within 64 KiB of a megabyte, about the capacity reserved above.
        if (text.size() > (1 << 20) - (1 << 16))
            flush();
    }
    flush();
    return writeOk;
}

// A whole text replaces the output; an empty or failed one leaves it as it was.
int FinishOutput(CAtomicOutput& out, bool writeOk, uint64_t written)
{
    // Checked before writeOk: with nothing produced, the temporary file is discarded and the old
    // output stays.
    if (written == 0) {
        out.Discard();
        return kConvertEmptyRemoved;
    }
    if (!writeOk) {
        out.Discard();
        return kConvertWriteFailed;
    }
    // Commit puts the whole text in place of the output; if it fails, the result is a write
    // failure.
    return out.Commit() ? kConvertCompleted : kConvertWriteFailed;
}

} // namespace

int ConvertLogToText(const std::string& source, const std::string& output, const ConvertHooks& hooks)
{
    if (source.empty())
        return kConvertCannotOpen;
    FileIdentity sourceId;
    uint64_t sourceSize = 0;
    std::FILE* in = OpenRegularFileForRead(source, &sourceSize, &sourceId);
    if (!in)
        return kConvertCannotOpen;
    // Closes the source on every return path below.
    struct CloseIn {
        std::FILE* f;
        ~CloseIn() { std::fclose(f); }
    } closeIn{in};
    if (const int refused = CheckSourceAndOutput(in, sourceSize, sourceId, output); refused != kConvertCompleted)
        return refused;
    // One conversion per output, across processes.
    CNameLock lock;
    // An Acquire result of 1 means another conversion holds the name; any other non-zero result is
    // treated as a failure to create.
    if (const int locked = lock.Acquire(output); locked != 0)
        return locked == 1 ? kConvertBusy : kConvertCannotCreate;
    // Without a confirm hook, an existing output is never overwritten.
    if (PathExists(output) && (!hooks.confirmOverwrite || !hooks.confirmOverwrite()))
        return kConvertDeclined;
    // Written beside the output and renamed over it when whole: a failure
    // leaves the old output (or none), never a part of one.
    CAtomicOutput out;
    if (!out.Create(output))
        return kConvertCannotCreate;
    // running brackets only the writing; a refusal earlier never calls it.
    if (hooks.running)
        hooks.running(true);
    uint64_t written = 0;
    const bool writeOk = WriteText(in, out.File(), hooks, written);
    const int result = FinishOutput(out, writeOk, written);
    if (hooks.running)
        hooks.running(false);
    return result;
}

} // namespace zr
