#pragma once
// Frequencies as text, in one place: kHz inside, MHz with three decimals
// outside, and the two ways a typed frequency is read.
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

enum class MhzRule {
    // The window's boxes: two whole numbers around a point ("606.125"); what
    // is not that reads 0, so "606" is no frequency there.
    Window,
    // The command line: decimal MHz ("606", "606.5", "606.125") on the
    // tuning grid; an off-grid value is refused with the step named.
    CommandLine,
};

// kHz for `text` by `rule`. Window: 0 when unreadable. CommandLine: -1 when
// refused, with the reason in `error` (to follow the value: "is not ...").
int ParseMhz(const std::string& text, MhzRule rule, std::string* error = nullptr);
// Comma-separated values by the command line's rule, appended to `out`.
bool ParseMhzList(const std::string& text, std::vector<int>& out, std::string* error = nullptr);

// "606.125": MHz with three decimals (negative values keep their sign).
std::string MhzText(int64_t khz);
// "006.125" as the window's boxes show it: three digits before the point,
// "000.000" for no frequency.
std::string MhzBoxText(int khz);

} // namespace zr
