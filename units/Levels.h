#pragma once
// The levels and defaults the tool judges reception by, named once: the
// window, the command line, the report and the live page (through what the
// publisher sends) all read them from here.

namespace zr {

// dBuV: a spectrum sweep at or above it found the frequency busy.
inline constexpr int kBusyLevelDbuv = 25;
// dBuV: both antennas below it is low RF.
inline constexpr int kLowRfDbuv = 20;
// kHz: the receivers' tuning grid, and the finer of a spectrum scan's steps.
inline constexpr int kTuningStepKhz = 25;

} // namespace zr
