/*
 * Holds frequencies as integer kHz and converts them to and from MHz text. Typed text is read one
 * of two ways. The window form uses a sscanf of two integers around a point and yields 0 when
 * unreadable. The command-line form uses strtod, then range, rounding and tuning-grid checks, and
 * yields -1 with a reason. ParseMhzList applies the command-line form to each comma-separated
 * item. MhzText and MhzBoxText format back to three decimals.
 */
#include "units/FrequencyText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "units/Levels.h"

namespace zr {

namespace {

constexpr double kHighestMhz = 10000; // far above any band: a typo, not a frequency

int ParseWindowMhz(const std::string& text)
{
    int mhz = 0, khz = 0;
    // The part after the point is read as whole kHz, so the boxes' three-digit form is expected:
    // "606.125" gives 606*1000+125 = 606125. Anything else that fails to yield two numbers gives
    // 0.
    return std::sscanf(text.c_str(), "%d.%d", &mhz, &khz) == 2 ? mhz * 1000 + khz : 0;
}

// Writes the reason only when a buffer was passed, and always returns -1, the command line's
// refusal value.
int Refuse(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return -1;
}

int ParseCommandLineMhz(const std::string& text, std::string* error)
{
    char* end = nullptr;
    const double mhz = std::strtod(text.c_str(), &end);
    // *end must be the terminator, so "606MHz" is refused. !(mhz > 0) also refuses NaN, zero and
    // negatives.
    if (text.empty() || *end != '\0' || !(mhz > 0) || mhz > kHighestMhz)
        return Refuse(error, "is not a frequency in MHz");
    const double khz = mhz * 1000;
    // "606.1" is read as roughly 606100.0000000001 kHz and rounds to 606100, which is on the grid
    // (606100 / 25 = 24244). "606.01" rounds to 606010, leaves 10 over and is refused.
    const long rounded = std::lround(khz);
    // Decimal MHz carries binary noise ("606.1"): a thousandth of a kHz is exact enough.
    if (std::fabs(khz - static_cast<double>(rounded)) > 1e-3 || rounded % kTuningStepKhz != 0)
        return Refuse(error, "is not on the " + std::to_string(kTuningStepKhz) + " kHz grid");
    // Fits in an int because kHighestMhz caps the value at 10,000,000 kHz.
    return static_cast<int>(rounded);
}

} // namespace

int ParseMhz(const std::string& text, MhzRule rule, std::string* error)
{
    // The window rule never writes `error`.
    return rule == MhzRule::Window ? ParseWindowMhz(text) : ParseCommandLineMhz(text, error);
}

bool ParseMhzList(const std::string& text, std::vector<int>& out, std::string* error)
{
    std::size_t start = 0;
    // The `<=` also parses the empty item after a trailing comma, so "", "606," and "606,,607" are
    // refused. "606,607" yields 606000 then 607000, and start ends at 8, past the size of 7.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        std::string why;
        const int khz = ParseMhz(item, MhzRule::CommandLine, &why);
        if (khz < 0) {
            if (error)
                *error = "\"" + item + "\" " + why;
            return false;
        }
        // Items accepted before a refused one stay appended to `out` when false is returned.
        out.push_back(khz);
        start = comma + 1;
    }
    return true;
}

std::string MhzText(int64_t khz)
{
    char text[32];
    // The remainder is made positive and `whole` keeps the sign: -1500 gives "-1.500". For -500,
    // `whole` is 0, so the explicit "-" gives "-0.500".
    const long long whole = khz / 1000, part = khz % 1000 < 0 ? -(khz % 1000) : khz % 1000;
    std::snprintf(text, sizeof text, "%s%lld.%03lld", khz < 0 && whole == 0 ? "-" : "", whole, part);
    return text;
}

std::string MhzBoxText(int khz)
{
    char text[24];
    // Zero and negative values share one fixed text rather than being formatted.
    if (khz <= 0)
        return "000.000";
    // Pads both parts to three digits: 6125 gives "006.125".
    std::snprintf(text, sizeof text, "%03d.%03d", khz / 1000, khz % 1000);
    return text;
}

} // namespace zr
