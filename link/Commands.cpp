/*
 * Turns stored receiver replies into numbers, 16-byte data rows and cell texts, and builds command
 * payloads. ReadField turns fixed-width character fields into numbers, and the F1, F2 and F4
 * decoders pack the fields they read into DataRow bytes that ReceptionStatus reads back: flags at
 * 2, RF B at 6, RF A at 7. The rest formats version, ID and FBS cells, trims a band code out of an
 * M0 reply, and checks a spectrum range against a band's limits.
 */
#include "link/Commands.h"

#include "link/ReplyFields.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zr {

int32_t ReadField(const uint8_t* chars, int width, int base, int32_t def)
{
    // Copying at most 15 characters keeps the buffer zero-terminated, so strtoll stops inside the
    // field.
    char buf[16] = {};
    int n = 0;
    for (; n < width && n < 15 && chars[n] != 0; ++n)
        buf[n] = static_cast<char>(chars[n]);
    // An empty field, or one whose first character is zero, gives `def`.
    if (n == 0)
        return def;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(buf, &end, base);
    // `end` must reach the last copied character, so width 3 over "12x" gives `def`. The range
    // check keeps the narrowing cast exact, and errno catches an overflow of long long itself.
    if (errno != 0 || end != buf + n || v < INT32_MIN || v > INT32_MAX)
        return def;
    return static_cast<int32_t>(v);
}

namespace {

// F1 and F4 share positions 0 to 6; they differ only in the error defaults.
uint8_t QualityFlags(const uint8_t* reply, const ReplyField& syncError, const ReplyField& dataError)
{
    uint8_t flags = 0;
    // Flag bits: 0x20 AF peak, 0x40 sync error, 0x80 data error. ReceptionStatus reads the last
    // two.
    if (ReadReplyField(reply, F1Field::AfPeak) != 0)
        flags |= 0x20;
    if (ReadReplyField(reply, syncError) != 0)
        flags |= 0x40;
    if (ReadReplyField(reply, dataError) != 0)
        flags |= 0x80;
    return flags;
}

void FillLevels(DataRow& row, const uint8_t* reply)
{
    // The casts keep only the low byte of each level.
    row[6] = static_cast<uint8_t>(ReadReplyField(reply, F1Field::RfB));
    row[7] = static_cast<uint8_t>(ReadReplyField(reply, F1Field::RfA));
}

} // namespace

DataRow DecodeF1(const uint8_t* reply)
{
    DataRow row{};
    row[2] = QualityFlags(reply, F1Field::SyncError, F1Field::DataError);
    FillLevels(row, reply);
    return row;
}

std::array<int, 4> WalkSampleOfF1(const uint8_t* reply)
{
    // Unlike DecodeF1, this reads the sample error fields and keeps whole ints.
    return {ReadReplyField(reply, F1Field::RfA), ReadReplyField(reply, F1Field::RfB), ReadReplyField(reply, F1Field::SyncErrorSample),
            ReadReplyField(reply, F1Field::DataErrorSample)};
}

DataRow DecodeF2(const uint8_t* reply)
{
    DataRow row{};
    const auto level = static_cast<uint8_t>(ReadReplyField(reply, F2Field::Level));
    // The frequency is stored as a count of 25-unit steps, low byte first: 606250 gives 24250 =
    // 0x5EBA, so row[0] = 0xBA and row[1] = 0x5E.
    const auto step = static_cast<uint16_t>(ReadReplyField(reply, F2Field::Frequency) / 25);
    row[0] = static_cast<uint8_t>(step & 0xFF);
    row[1] = static_cast<uint8_t>(step >> 8);
    // An F2 carries one level, so both RF slots get it.
    row[6] = level;
    row[7] = level;
    return row;
}

DataRow DecodeF4(const uint8_t* reply)
{
    DataRow row{};
    row[2] = QualityFlags(reply, F4Field::SyncError, F4Field::DataError);
    FillLevels(row, reply);
    const int32_t bank = ReadReplyField(reply, F4Field::Bank);
    const int32_t channel = ReadReplyField(reply, F4Field::Channel);
    // Bank in the high nibble, channel in the low one: bank 1 channel 2 gives 0x12. Values over 15
    // lose their upper bits.
    row[10] = static_cast<uint8_t>(((bank & 0x0F) << 4) | (channel & 0x0F));
    // Only the two low bits of Extra are kept, moved to bits 2 and 3.
    row[11] = static_cast<uint8_t>((ReadReplyField(reply, F4Field::Extra) & 0x03) << 2);
    const auto freq = static_cast<uint32_t>(ReadReplyField(reply, F4Field::Frequency));
    // Only the low 16 bits of the frequency are kept, low byte first.
    row[14] = static_cast<uint8_t>(freq & 0xFF);
    row[15] = static_cast<uint8_t>((freq >> 8) & 0xFF);
    return row;
}

int32_t ReceiverModeFromState(uint8_t stateChar)
{
    switch (stateChar) {
    case '0': return kModeIdle;
    case '7': return kModeSpectrumScan;
    case '6': return kModeChannelScanPc;
    case '5': return kModeChannelScanRx;
    case '2': return kModeWalkTest;
    case '1': case '3': case '4': case '8': case '9': return kModeUnavailable;
    // A state character not listed reads as idle, like '0'.
    default: return kModeIdle;
    }
}

CommandDesc MakeCommand(int kind)
{
    CommandDesc d;
    d.kind = kind;
    return d;
}

namespace {

// A one-character payload: the first character of the value formatted "%X".
CommandDesc WithHexCharacter(int kind, unsigned value)
{
    CommandDesc d = MakeCommand(kind);
    char text[16];
    // Only the first hex digit is kept: 10 gives 'A', but 0x1F gives '1'.
    std::snprintf(text, sizeof text, "%X", value);
    d.payload[0] = static_cast<uint8_t>(text[0]);
    return d;
}

} // namespace

CommandDesc MakeC1(uint16_t bank)
{
    return WithHexCharacter(kC1, bank);
}

CommandDesc MakeS1(int32_t startKhz, int32_t stopKhz, int32_t stepKhz)
{
    CommandDesc d = MakeCommand(kS1);
    char text[48];
    // For example 606000, 636000, 125 gives "606000636000125". Wider numbers widen the text, and
    // the copy stops at kPayloadArea.
    std::snprintf(text, sizeof text, "%06d%06d%03d", startKhz, stopKhz, stepKhz);
    std::memcpy(d.payload.data(), text, std::min(std::strlen(text), kPayloadArea));
    return d;
}

CommandDesc MakeF5(int filter)
{
    return WithHexCharacter(kF5, static_cast<unsigned>(filter));
}

std::string VersionCellText(const uint8_t* reply, bool detail)
{
    const int32_t major = ReadReplyField(reply, VersionField::Major);
    const int32_t minor = ReadReplyField(reply, VersionField::Minor);
    const int32_t revision = ReadReplyField(reply, VersionField::Revision);
    const int32_t build = ReadReplyField(reply, VersionField::Build);
    // A major of 0 shows as no version.
    if (major == 0)
        return "---";
    char text[64];
    if (detail)
        std::snprintf(text, sizeof text, "v%d.%d.%d.%d", major, minor, revision, build);
    else
        std::snprintf(text, sizeof text, "v%d.%d.%d", major, minor, revision);
    return text;
}

std::string IdCellText(const uint8_t* reply)
{
    const int32_t id = ReadReplyField(reply, F6Field::Id);
    if (id == 0)
        return " - ";
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(id));
    // The eight hex digits are split in halves: 0x1234ABCD gives "1234 - ABCD".
    return std::string(text, 4) + " - " + std::string(text + 4);
}

FbsCells FbsCellTexts(const uint8_t* reply)
{
    const int32_t onOff = ReadReplyField(reply, F5Field::OnOff);
    float hz = 0.0f;
    int32_t gain = 1;
    if (onOff == 1) {
        const auto bits = static_cast<uint32_t>(ReadReplyField(reply, F5Field::FrequencyBits));
        // The field's bits are taken as a float, in Hz.
        std::memcpy(&hz, &bits, sizeof hz);
        gain = ReadReplyField(reply, F5Field::Gain);
        (void)ReadReplyField(reply, F5Field::Second); // read, never shown
    }
    FbsCells cells;
    char text[32];
    // Only 20 Hz to 20 kHz shows, in kHz: 1500 Hz gives "1.500".
    if (hz >= 20.0f && hz <= 20000.0f) {
        std::snprintf(text, sizeof text, "%.03f", static_cast<double>(hz / 1000.0f));
        cells.frequency = text;
    } else {
        cells.frequency = " - ";
    }
    // Integer division: -125 shows "-12". The default gain of 1 for a filter not on shows " - ".
    cells.gain = gain >= -150 && gain <= 0 ? std::to_string(gain / 10) : " - ";
    // A cleared on/off byte is how a filter is turned off when the receiver's
    // FBS is off: it reads as off, not as unreadable.
    const bool cleared = reply[kFbsOnOffByte] == 0;
    cells.onOff = onOff == 1 ? "On" : onOff == 0 || cleared ? "Off" : " - ";
    return cells;
}

int NextChangedFbsFilter(FbsRecords stored, int32_t fbsSetting, FbsRecords& shown)
{
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (fbsSetting == 0)
            stored[i][kFbsOnOffByte] = 0; // the receiver's FBS is off: so is every filter
        // Returning at the first difference updates one row per call; later differences wait for
        // the next call.
        if (stored[i] != shown[i]) {
            shown[i] = stored[i];
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string BandCodeFromModel(const uint8_t* reply)
{
    // Read as a C string: a zero byte ends the text.
    const std::string text = ReplyFieldText(reply, M0Field::Text);
    auto inModel = [](char c) { return std::strchr(kModelCode, c) != nullptr; };
    std::size_t b = 0, e = text.size();
    // The model code's characters are stripped first, then blanks: "ZR-Q6930 G1" gives "G1".
    while (b < e && inModel(text[b]))
        ++b;
    while (e > b && inModel(text[e - 1]))
        --e;
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return text.substr(b, e - b);
}

std::string SpectrumRangeErrors(int32_t start, int32_t stop, int32_t step, int32_t lowest, int32_t highest)
{
    auto mhz = [](int32_t khz) {
        char text[32];
        // 606000 kHz gives "606.000".
        std::snprintf(text, sizeof text, "%03.03f", khz / 1000.0);
        return std::string(text);
    };
    std::string lines;
    if (start < lowest || stop < lowest)
        lines += "The value must be " + mhz(lowest) + "MHz and over.\n";
    if (start > highest || stop > highest)
        lines += "The value must be " + mhz(highest) + "MHz and under.\n";
    if (start >= stop)
        lines += "Stop Frequency must be more than Start Frequency.\n";
    // A zero step skips both multiple checks, so there is no division by zero. When start and stop
    // both fail, the same line appears twice.
    if (step != 0 && start % step != 0)
        lines += "The value must be a multiple of Step Frequency.\n";
    if (step != 0 && stop % step != 0)
        lines += "The value must be a multiple of Step Frequency.\n";
    return lines.empty() ? std::string() : "Frequency setting error:\n" + lines;
}

std::pair<int32_t, int32_t> BandLimits(const std::string& bandCode)
{
    for (const BandRange& band : kBands)
        if (bandCode == band.code)
            return {band.lowestKhz, band.highestKhz};
    // A code not in kBands gets 990 to 999 MHz.
    return {990000, 999000};
}

bool IsKnownBand(const std::string& bandCode)
{
    for (const BandRange& band : kBands)
        if (bandCode == band.code)
            return true;
    return false;
}

int ReceptionStatus(uint8_t flags, uint8_t rfA, uint8_t rfB)
{
    const bool sync = flags & 0x40;
    const bool data = flags & 0x80;
    // With no sync error, a data error alone gives 3, and neither gives 0.
    if (!sync)
        return data ? 3 : 0;
    // With a sync error, a level of 48 or more on either antenna counts as jamming (1); rfA 50
    // with rfB 10 gives 1, and both below 48 give no signal (2).
    return (rfA >= 48 || rfB >= 48) ? 1 : 2;
}

} // namespace zr
