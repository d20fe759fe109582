/*
 * Supplies equipment profiles and turns them into plan rules: a fixed built-in table, lookup by
 * NAME or NAME:TIER, conversion into PlanRules, and a line-by-line reader for a user's profile
 * file. FindProfile returns a pointer into the vector it is given, so that vector must outlive the
 * pointer. ReadProfileFile appends each profile as its line passes, so after a failure `out` still
 * holds the profiles read before the bad line.
 */
#include "coord/Profiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Utf8Path.h"

namespace zr {

// A function-local static is built once, on the first call, and the returned reference stays valid
// for the rest of the program.
const std::vector<EquipmentProfile>& BuiltInProfiles()
{
    // kHz: spacing, 2-transmitter 3rd order, 3-transmitter 3rd order, 5th order.
    static const std::vector<EquipmentProfile> profiles = {
        // This receiver family: its standard tier is the plan's long-standing rules.
        {"zrq6930", "robust", 400, 125, 75, 25},
        {"zrq6930", "standard", 350, 100, 50, 0},
        {"zrq6930", "dense", 250, 75, 25, 0},
        // Analog FM: wide deviation and a front end that lets products through.
        {"analog-fm", "robust", 400, 150, 100, 50},
        {"analog-fm", "standard", 300, 100, 75, 25},
        {"analog-fm", "dense", 250, 75, 50, 0},
        // Digital: narrow channels, error correction shrugs off weak products.
        {"digital", "robust", 350, 100, 50, 0},
        {"digital", "standard", 250, 75, 25, 0},
        {"digital", "dense", 150, 50, 0, 0},
        // In-ear monitors: wideband stereo FM and many transmitters in one rack.
        {"iem", "robust", 600, 250, 150, 100},
        {"iem", "standard", 500, 200, 100, 50},
        {"iem", "dense", 400, 150, 75, 0},
    };
    return profiles;
}

const EquipmentProfile* FindProfile(const std::vector<EquipmentProfile>& profiles, const std::string& nameAndTier)
{
    const std::size_t colon = nameAndTier.find(':');
    // With no colon, npos makes substr take the whole text as the name and the tier defaults to
    // "standard"; "iem:dense:x" looks for the tier "dense:x".
    const std::string name = nameAndTier.substr(0, colon), tier = colon == std::string::npos ? "standard" : nameAndTier.substr(colon + 1);
    // Only the first match is returned, so when a name and tier appear twice, the earlier entry in
    // `profiles` wins.
    for (const EquipmentProfile& p : profiles)
        if (p.name == name && p.tier == tier)
            return &p;
    return nullptr;
}

PlanRules RulesOf(const EquipmentProfile& profile, PlanRules base)
{
    base.carrierSpacingKhz = profile.spacingKhz;
    base.imGuardKhz = profile.im3TwoTxGuardKhz;
    base.im3GuardKhz = profile.im3ThreeTxGuardKhz;
    // Each order is checked only where its guard is above 0: digital:dense has 0 for 3-transmitter
    // and 5th order, so only 2-transmitter products are checked.
    base.twoTone = profile.im3TwoTxGuardKhz > 0;
    base.threeTone = profile.im3ThreeTxGuardKhz > 0;
    base.im5 = profile.im5GuardKhz > 0;
    base.im5GuardKhz = profile.im5GuardKhz;
    // Names the rules by their source, for example "iem:standard".
    base.owner = profile.name + ":" + profile.tier;
    return base;
}

bool ReadProfileFile(const std::string& path, std::vector<EquipmentProfile>& out, std::string& error)
{
    std::ifstream in(PathFromUtf8(path));
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    std::string line;
    // Every line is counted, blank and comment lines too, so an error names the line as it stands
    // in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        const auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        // Drops the carriage return of a CRLF line ending, which getline leaves on the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string head;
        // Extraction fails on blank or whitespace-only lines, so head[0] is only read when head is
        // non-empty; any first word starting with '#' marks a comment.
        if (!(words >> head) || head[0] == '#')
            continue;
        EquipmentProfile p;
        const std::size_t colon = head.find(':');
        // Rejects ":robust", "stage-iem:" and a head with no colon, but a second colon stays in
        // the tier.
        if (colon == std::string::npos || colon == 0 || colon + 1 == head.size())
            return fail("a profile line begins NAME:TIER (\"stage-iem:robust\")");
        p.name = head.substr(0, colon), p.tier = head.substr(colon + 1);
        struct Field {
            const char* key;
            int EquipmentProfile::*value;
            bool seen;
        };
        // Declared inside the line loop, so every line starts with all four seen flags false.
        Field fields[] = {{"spacing_khz", &EquipmentProfile::spacingKhz, false},
                          {"im3_2tx_guard_khz", &EquipmentProfile::im3TwoTxGuardKhz, false},
                          {"im3_3tx_guard_khz", &EquipmentProfile::im3ThreeTxGuardKhz, false},
                          {"im5_guard_khz", &EquipmentProfile::im5GuardKhz, false}};
        for (std::string word; words >> word;) {
            const std::size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            Field* f = std::find_if(std::begin(fields), std::end(fields), [&](const Field& x) { return key == x.key; });
            if (eq == std::string::npos || f == std::end(fields))
                return fail("unknown field \"" + key + "\" (spacing_khz, im3_2tx_guard_khz, im3_3tx_guard_khz, im5_guard_khz)");
            char* end = nullptr;
            const long v = std::strtol(word.c_str() + eq + 1, &end, 10);
            // An empty value ("spacing_khz=") would otherwise pass, because strtol stops at the
            // terminator; the 0 to 100000 bound keeps the cast to int exact.
            if (eq + 1 == word.size() || *end != 0 || v < 0 || v > 100000)
                return fail(key + " takes a whole number of kHz from 0 to 100000");
            if (f->seen)
                return fail(key + " is given twice");
            p.*(f->value) = static_cast<int>(v);
            f->seen = true;
        }
        for (const Field& f : fields)
            if (!f.seen)
                return fail(std::string(f.key) + " is missing");
        // Guards of 0 are allowed because they turn an order off, but a spacing of 0 is not.
        if (p.spacingKhz == 0)
            return fail("spacing_khz must be above 0");
        out.push_back(p);
    }
    // Returns true even for a file with no profile lines, leaving `out` as it was.
    return true;
}

} // namespace zr
