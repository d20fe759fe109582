#pragma once
// Command payloads, reply field reading and the reply decoders.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "link/Frame.h"

namespace zr {

constexpr char kModelCode[] = "ZR-Q6930";

// Reads up to `width` characters (stopping at a zero byte) as a signed 32-bit
// number in `base`; an empty field, a stray character or an overflow gives `def`.
int32_t ReadField(const uint8_t* chars, int width, int base, int32_t def);

using DataRow = std::array<uint8_t, 16>;

// Each decoder takes the stored reply (code at 0 and 1, payload from 2).
DataRow DecodeF1(const uint8_t* reply);
// One live walk sample of an F1 reply: RF A, RF B, sync error, data error.
std::array<int, 4> WalkSampleOfF1(const uint8_t* reply);
DataRow DecodeF2(const uint8_t* reply);
DataRow DecodeF4(const uint8_t* reply);
// Reception status from a decoded row's flags byte (2) and levels (7: RF A,
// 6: RF B): 0 received well, 1 jamming (a sync error on a strong carrier),
// 2 no signal, 3 data error.
int ReceptionStatus(uint8_t flags, uint8_t rfA, uint8_t rfB);

enum ReceiverMode : int32_t {
    kModeIdle = 0,
    kModeSpectrumScan = 1,
    kModeChannelScanPc = 2,
    kModeChannelScanRx = 3,
    kModeWalkTest = 4,
    kModeUnavailable = 6,
};
int32_t ReceiverModeFromState(uint8_t stateChar);

CommandDesc MakeCommand(int kind);
CommandDesc MakeC1(uint16_t bank);
CommandDesc MakeS1(int32_t startKhz, int32_t stopKhz, int32_t stepKhz);

// A spectrum scan's range, as a tool window asks for it.
struct SpectrumRangeKhz {
    int32_t start = 0;
    int32_t stop = 0;
    int32_t step = 0;
};
CommandDesc MakeF5(int filter);

// Version cell of a V0/V1/V2 reply: "---", "v%d.%d.%d" or, in detail mode, "v%d.%d.%d.%d".
std::string VersionCellText(const uint8_t* reply, bool detail);
// ID cell of an F6 reply: "1234 - ABCD" or " - ".
std::string IdCellText(const uint8_t* reply);
// The FBS Detail cells of one filter's F5 reply: frequency in kHz, gain in dB,
// on/off. A filter that is off shows " - ", " - ", "Off".
struct FbsCells {
    std::string frequency, gain, onOff;
};
FbsCells FbsCellTexts(const uint8_t* f5Reply);
// The filter row to show next: the seven stored filter replies (their on/off
// character cleared when the receiver's FBS setting is 0) against the ones
// last shown. At the first that differs, the cache takes it and its index is
// returned; -1 when nothing changed. One row per poll at most.
int NextChangedFbsFilter(FbsRecords stored, int32_t fbsSetting, FbsRecords& shown);
// The on/off character of a stored F5 reply.
constexpr std::size_t kFbsOnOffByte = 22;

// Band code of an M0 reply: its 16 payload characters trimmed of the model
// code's characters from both ends, then of blanks.
std::string BandCodeFromModel(const uint8_t* reply);
// The spectrum scan's range rules: "" when start, stop and step are valid
// for the band, else "Frequency setting error:\n" and one line per rule broken.
std::string SpectrumRangeErrors(int32_t start, int32_t stop, int32_t step, int32_t lowest, int32_t highest);

// The bands the receivers come in, with their limits in kHz.
struct BandRange {
    const char* code;
    int32_t lowestKhz, highestKhz;
};
inline constexpr BandRange kBands[] = {{"C4", 794000, 806000}, {"C7", 798000, 832000}, {"G1", 606000, 636000}, {"H1", 576000, 606000}};
// Spectrum band limits in kHz for a band code; a code not in kBands gets
// 990-999 MHz, as the receiver's rule has it (a person's typo is refused
// before this, with IsKnownBand).
std::pair<int32_t, int32_t> BandLimits(const std::string& bandCode);
bool IsKnownBand(const std::string& bandCode);

} // namespace zr
