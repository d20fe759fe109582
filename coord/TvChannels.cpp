/*
 * Maps a country code to one of three fixed channel tables, converts between channel numbers and
 * kHz edges, parses typed channel lists and MHz ranges, and turns a table, its occupied channels
 * and any licensed openings into inclusive kHz ranges where carriers may not go. Channel
 * arithmetic is linear: a channel's lower edge is the first channel's start plus one width for
 * each channel after the first. The tables are namespace-scope constants, so the pointers
 * TvTableOf returns stay valid for the whole program.
 */
#include "coord/TvChannels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zr {

namespace {

const TvTable kEurope{"Europe", 21, 69, 470000, 8000, {{694000, 790000, "the 700 MHz mobile band"}, {790000, 862000, "the 800 MHz mobile band"}}};
const TvTable kAmericas{"the Americas", 14, 51, 470000, 6000,
                        {{608000, 614000, "channel 37 (radio astronomy)"}, {617000, 652000, "the 600 MHz service band"}, {663000, 698000, "the 600 MHz service band"}}};
const TvTable kJapan{"Japan", 13, 62, 470000, 6000, {{710000, 770000, "the 700 MHz mobile and ITS band"}}};

constexpr const char* kEuropean[] = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE", "IT", "LV",
                                     "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE", "GB", "UK", "NO", "CH"};

} // namespace

const TvTable* TvTableOf(const std::string& country)
{
    std::string code = country;
    // Case is folded first, so "gb" and "Gb" find Europe just as "GB" does.
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::find_if(std::begin(kEuropean), std::end(kEuropean), [&](const char* c) { return code == c; }) != std::end(kEuropean))
        return &kEurope;
    if (code == "US" || code == "CA" || code == "MX")
        return &kAmericas;
    if (code == "JP")
        return &kJapan;
    return nullptr;
}

std::pair<int, int> TvChannelRange(const TvTable& table, int channel)
{
    // Example: Europe's channel 24 starts at 470000 + 3 × 8000 = 494000 and ends at 502000; the
    // channel is not checked against the table's range.
    const int start = table.firstStartKhz + (channel - table.firstChannel) * table.widthKhz;
    return {start, start + table.widthKhz};
}

int TvChannelAt(const TvTable& table, int khz)
{
    // Without this, a frequency just below the first channel would divide to zero (C++ truncates
    // toward zero) and report the first channel.
    if (khz < table.firstStartKhz)
        return 0;
    // Example: 478000 kHz in Europe gives 21 + 8000 / 8000 = 22, so channel 21's upper edge
    // belongs to 22; 862000 gives 70, past 69, hence 0.
    const int channel = table.firstChannel + (khz - table.firstStartKhz) / table.widthKhz;
    return channel <= table.lastChannel ? channel : 0;
}

bool ParseTvChannels(const TvTable& table, const std::string& text, std::vector<int>& out, std::string& error)
{
    std::size_t start = 0;
    // The <= lets the item after the last comma be read; an empty text or a trailing comma ("21,")
    // reaches the error below as an empty item.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        char* end = nullptr;
        const long first = std::strtol(item.c_str(), &end, 10);
        long last = first;
        // An item must start with a digit (no sign or space). Without a dash it must be one number
        // to its end; with one, the first number must end exactly at the dash.
        bool ok = !item.empty() && std::isdigit(static_cast<unsigned char>(item[0])) && (dash == std::string::npos ? *end == 0 : end == item.c_str() + dash);
        if (ok && dash != std::string::npos) {
            last = std::strtol(item.c_str() + dash + 1, &end, 10);
            // "24-" fails here because nothing follows the dash, and so does "26-24" because the
            // range runs backwards.
            ok = *end == 0 && dash + 1 < item.size() && last >= first;
        }
        if (!ok || first < table.firstChannel || last > table.lastChannel) {
            error = "\"" + item + "\" is not a channel or range of channels " + std::to_string(table.firstChannel) + " to " +
                    std::to_string(table.lastChannel) + " (" + table.name + ")";
            return false;
        }
        // Channels are appended in the order written, repeats included; out is not cleared, so
        // whatever it held before stays.
        for (long c = first; c <= last; ++c)
            out.push_back(static_cast<int>(c));
        start = comma + 1;
    }
    return true;
}

bool ParseMhzRange(const std::string& text, std::pair<int, int>& out)
{
    // The search starts at index 1 so a leading minus sign is not taken for the separator; such a
    // low value then fails the low > 0 test.
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
        return false;
    char* end = nullptr;
    const double low = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + dash)
        return false;
    const double high = std::strtod(text.c_str() + dash + 1, &end);
    if (*end != 0 || !(low > 0) || !(high > low) || high > 6000)
        return false;
    // Example: "606.5-614" gives {606500, 614000}.
    out = {static_cast<int>(std::lround(low * 1000)), static_cast<int>(std::lround(high * 1000))};
    return true;
}

std::vector<std::pair<int, int>> TvExcluded(const TvTable& table, const std::vector<int>& occupied, const std::vector<std::pair<int, int>>& allowed)
{
    std::vector<std::pair<int, int>> out;
    for (int c : occupied) {
        const auto [start, stop] = TvChannelRange(table, c);
        out.emplace_back(start, stop - 1); // the upper edge is the next channel's
    }
    for (const TvExclusion& e : table.exclusions) {
        // What a licence allows is cut out of the regulator's band.
        std::vector<std::pair<int, int>> parts{{e.startKhz, e.stopKhz - 1}};
        // Each allowed range cuts every remaining piece in turn, and one that only touches a piece
        // still trims it. Example: the band 617000 to 651999 with 620000 to 630000 allowed leaves
        // 617000 to 619999 and 630001 to 651999.
        for (const auto& [allowStart, allowStop] : allowed) {
            std::vector<std::pair<int, int>> left;
            for (const auto& [a, b] : parts) {
                if (allowStop < a || allowStart > b) {
                    left.emplace_back(a, b);
                    continue;
                }
                if (allowStart > a)
                    left.emplace_back(a, allowStart - 1);
                if (allowStop < b)
                    left.emplace_back(allowStop + 1, b);
            }
            parts = left;
        }
        // The result is neither sorted nor merged: the occupied channels come first, in their
        // given order, then each band's remaining pieces.
        out.insert(out.end(), parts.begin(), parts.end());
    }
    return out;
}

} // namespace zr
