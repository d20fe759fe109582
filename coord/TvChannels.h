#pragma once
// TV channel tables and the spectrum a country keeps from wireless
// microphones: where carriers may not go. Europe (every EU member, GB, NO,
// CH: 8 MHz channels, 21 = 470-478 MHz), the Americas (US, CA, MX: 6 MHz,
// 14 = 470-476 MHz) and Japan (6 MHz, 13 = 470-476 MHz).
#include <string>
#include <utility>
#include <vector>

namespace zr {

struct TvExclusion {
    int startKhz = 0, stopKhz = 0;
    const char* why = "";
};

struct TvTable {
    const char* name = "";
    int firstChannel = 0, lastChannel = 0;
    int firstStartKhz = 0; // where the first channel begins
    int widthKhz = 0;
    std::vector<TvExclusion> exclusions; // the regulator's, on unless allowed
};

// The table of a two-letter country code (any case); null when unknown.
const TvTable* TvTableOf(const std::string& country);
// The channel holding `khz` (a channel's upper edge belongs to the next); 0 when none.
int TvChannelAt(const TvTable& table, int khz);
// A channel's edges (kHz).
std::pair<int, int> TvChannelRange(const TvTable& table, int channel);
// "21,24-26" as channels of the table; false with `error` (a channel it has not, a bad list).
bool ParseTvChannels(const TvTable& table, const std::string& text, std::vector<int>& out, std::string& error);
// Where carriers may not go for the table (kHz, inclusive): the occupied
// channels whole, and the regulator's bands less what `allowed` opens.
std::vector<std::pair<int, int>> TvExcluded(const TvTable& table, const std::vector<int>& occupied, const std::vector<std::pair<int, int>>& allowed);
// "606-614" or "606.5-614" (MHz) as kHz edges; false when it is no range.
bool ParseMhzRange(const std::string& text, std::pair<int, int>& out);

} // namespace zr
