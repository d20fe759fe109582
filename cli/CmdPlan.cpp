// plan: which frequencies to use here, free of intermodulation and of what
// the spectrum logs saw busy; --check lists the conflicts of frequencies in use.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "cli/PollLoop.h"
#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "coord/FrequencyPlan.h"
#include "coord/MixedPlan.h"
#include "platform/Utf8Path.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"
#include "logs/LogReader.h"
#include "logs/SpectrumOccupancy.h"
#include "logs/SpectrumSet.h"
#include "coord/Profiles.h"
#include "coord/ScanImport.h"
#include "coord/TvChannels.h"

namespace zr::cli {

namespace {


// The connected receivers' frequencies (their F0 replies).
bool ReceiverFrequencies(std::vector<int>& out)
{
    // The session reference is taken before opening, and it lists the receivers once they are
    // identified. Their tuned frequencies in kHz are appended in receiver-number order. If opening
    // fails, nothing is appended and false is returned.
    CCliReceivers receivers;
    const CReceiverSession& session = receivers.Session();
    if (!receivers.OpenAndIdentify())
        return false;
    for (const SessionReceiver* r : InNumberOrder(session))
        out.push_back(receivers.Controller().FrequencyKhz(r->recNo));
    receivers.CloseAll();
    return true;
}

// What the command line asked for.
struct PlanOptions {
    PlanRequest request;
    std::vector<std::string> logs;
    std::vector<int> freqs;
    // A count of -1 means --count was not given; CmdPlan then requires --max. busyShare is the
    // limit handed to BusyFrequencies.
    int threshold = kBusyLevelDbuv, busyShare = 1, count = -1;
    double aboveFloor = 10; // uncalibrated scans: busy this far over their floor
    int backups = 0;
    // Equipment profiles: the built-in ones and the user's; the rules given
    // as options override the chosen profile's.
    std::string profile;
    std::vector<EquipmentProfile> profiles = BuiltInProfiles();
    // Pointers to the PlanRules fields that options set, in the order given. RulesWithOptions
    // copies these fields over a profile's values.
    std::vector<int PlanRules::*> given;
    bool im5Given = false, listProfiles = false;
    // This stays null unless --tv named a country with a table. AddTvExclusions uses it to decide
    // whether the TV options can apply.
    const TvTable* tv = nullptr;
    std::string tvOccupied;
    std::vector<std::pair<int, int>> tvAllowed;
    std::map<int, std::string> presets; // --candidates rows' "bank,channel" by kHz
    std::size_t limit = 100; // --check: lines shown
    bool check = false, csv = false, json = false, max = false, haveFreqs = false, allowUnscanned = false;
    std::string band;
    // These stay -1 until --start or --stop parses to a positive kHz. Both must be set for the
    // range to count.
    int start = -1, stop = -1;
    // Several kinds of equipment: --group, --keep MHZ@GROUP, --im-window.
    std::vector<GroupAsked> groups;
    std::vector<std::string> keepGroups, freqGroups; // per kept or checked frequency, its group's name ("" none named)
    // This window is used when --im-window is absent; imWindowGiven records that it was given, for
    // GroupClash.
    int imWindowKhz = kDefaultImWindowKhz;
    bool imWindowGiven = false;
};

// --candidates FILE: one MHz per line, or "bank,channel,MHz" rows (the
// receivers' presets); blank lines and "#" comments are skipped.
bool ReadCandidates(const std::string& path, PlanOptions& o, std::string& why)
{
    // The path is converted from UTF-8 before opening.
    std::ifstream in(PathFromUtf8(path));
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    std::string line;
    // The counter advances on skipped lines too, so error messages point at the file's own line
    // numbers.
    for (int number = 1; std::getline(in, line); ++number) {
        // A trailing CR from CRLF line endings is dropped before the fields are parsed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line that is blank, or whose first non-blank character is '#', is skipped.
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::vector<std::string> fields;
        // The line is split on commas and each field is trimmed of spaces and tabs: " 1 , 5 ,
        // 606.25" gives "1", "5" and "606.25". A line without a comma is one field.
        for (std::size_t start = 0;;) {
            const std::size_t comma = line.find(',', start);
            std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            field.erase(0, field.find_first_not_of(" \t"));
            // For an all-blank field, the first erase has already emptied it. find_last_not_of
            // then returns npos, and npos + 1 wraps to 0, so this erase removes nothing.
            field.erase(field.find_last_not_of(" \t") + 1);
            fields.push_back(field);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        std::string bad;
        // Only 1 or 3 fields are accepted, and the MHz is always the last. With 2 or 4 or more
        // fields, khz is -1 and bad stays empty, which selects the generic message.
        const int khz = fields.size() == 1 || fields.size() == 3 ? ParseMhz(fields.back(), MhzRule::CommandLine, &bad) : -1;
        if (khz < 0) {
            why = path + ":" + std::to_string(number) + ": " + (bad.empty() ? "takes MHz, or bank,channel,MHz" : "\"" + fields.back() + "\" " + bad);
            return false;
        }
        o.request.candidatesKhz.push_back(khz);
        // Presets are keyed by kHz. A frequency listed twice keeps the later row's bank and
        // channel, while candidatesKhz holds it twice.
        if (fields.size() == 3)
            o.presets[khz] = fields[0] + "," + fields[1];
    }
    // A file holding only comments and blank lines fails with its own message.
    if (o.request.candidatesKhz.empty())
        why = path + " holds no frequency";
    return !o.request.candidatesKhz.empty();
}

// The TV channels given as occupied and the regulator's bands (less what
// --tv-allow opens) into the exclusions; false after saying why.
bool AddTvExclusions(PlanOptions& o)
{
    // Without --tv, the TV options have no table to use. The function returns false after printing
    // if either was given, and true otherwise.
    if (!o.tv) {
        if (!o.tvOccupied.empty() || !o.tvAllowed.empty())
            std::fprintf(stderr, "zrq6930 plan: --tv-occupied and --tv-allow need --tv COUNTRY\n");
        return o.tvOccupied.empty() && o.tvAllowed.empty();
    }
    std::vector<int> channels;
    std::string why;
    // When --tv-occupied is absent, channels stays empty, and TvExcluded is called with no
    // occupied channels.
    if (!o.tvOccupied.empty() && !ParseTvChannels(*o.tv, o.tvOccupied, channels, why)) {
        std::fprintf(stderr, "zrq6930 plan: --tv-occupied: %s\n", why.c_str());
        return false;
    }
    const auto excluded = TvExcluded(*o.tv, channels, o.tvAllowed);
    // The ranges are appended, so ranges added earlier by --exclude stay in the list.
    o.request.excludedKhz.insert(o.request.excludedKhz.end(), excluded.begin(), excluded.end());
    return true;
}

// A profile's rules, with the rule options given on the command line over them.
PlanRules RulesWithOptions(const EquipmentProfile& p, const PlanOptions& o)
{
    // The profile's rules come first. Every field an option set then overwrites them, and giving
    // --im-guard or --im3-guard also switches on the matching order.
    const PlanRules& given = o.request.rules;
    PlanRules rules = RulesOf(p, given);
    for (int PlanRules::*field : o.given) {
        rules.*field = given.*field;
        if (field == &PlanRules::imGuardKhz)
            rules.twoTone = true;
        if (field == &PlanRules::im3GuardKhz)
            rules.threeTone = true;
    }
    if (o.im5Given)
        rules.im5 = true;
    // This marks the owner text as changed: an owner "X" becomes "X as the options change it".
    if (!o.given.empty() || o.im5Given)
        rules.owner += " as the options change it";
    return rules;
}

// This prints the reason itself when the name is unknown, so callers need only check for null.
const EquipmentProfile* FindProfileOrSay(const PlanOptions& o, const std::string& name)
{
    const EquipmentProfile* p = FindProfile(o.profiles, name);
    if (!p)
        std::fprintf(stderr, "zrq6930 plan: no profile %s (zrq6930 plan --profiles lists them)\n", name.c_str());
    return p;
}

// --profile NAME[:TIER]: its rules, then the rule options given over them.
bool ApplyProfile(PlanOptions& o)
{
    // With no --profile, request.rules stays as the options set them.
    if (o.profile.empty())
        return true;
    const EquipmentProfile* p = FindProfileOrSay(o, o.profile);
    if (p)
        o.request.rules = RulesWithOptions(*p, o);
    return p != nullptr;
}

// --profiles: every profile and tier, as a table or JSON lines.
int ListProfiles(const PlanOptions& o)
{
    if (!o.json)
        std::printf("%-24s %-9s %8s %10s %10s %10s\n", "profile", "tier", "spacing", "im3 2-tx", "im3 3-tx", "im5");
    for (const EquipmentProfile& p : o.profiles) {
        if (o.json)
            std::printf("{\"profile\": %s, \"tier\": %s, \"spacing_khz\": %d, \"im3_2tx_guard_khz\": %d, \"im3_3tx_guard_khz\": %d, \"im5_guard_khz\": %d}\n",
                        JsonString(p.name).c_str(), JsonString(p.tier).c_str(), p.spacingKhz, p.im3TwoTxGuardKhz, p.im3ThreeTxGuardKhz, p.im5GuardKhz);
        else
            std::printf("%-24s %-9s %8d %10d %10d %10d\n", p.name.c_str(), p.tier.c_str(), p.spacingKhz, p.im3TwoTxGuardKhz, p.im3ThreeTxGuardKhz,
                        p.im5GuardKhz);
    }
    if (!o.json)
        std::printf("(kHz; a guard of 0 turns that order off)\n");
    return kExitOk;
}

// In a band a receiver tunes, or in the range the plan was given.
bool InSomeBand(int khz, const PlanOptions& o)
{
    // The bands are tried in order: the receivers' fixed bands, then --band (only a known name),
    // then any group's range, then --start/--stop when both are set.
    for (const BandRange& b : kBands)
        if (khz >= b.lowestKhz && khz <= b.highestKhz)
            return true;
    // An unknown band name is passed over here; ChooseRange reports it later.
    if (!o.band.empty() && IsKnownBand(o.band))
        return khz >= BandLimits(o.band).first && khz <= BandLimits(o.band).second;
    if (std::any_of(o.groups.begin(), o.groups.end(), [&](const GroupAsked& g) { return khz >= g.startKhz && khz <= g.stopKhz; }))
        return true;
    return o.start > 0 && o.stop > 0 && khz >= o.start && khz <= o.stop;
}

// What --group does not go with; null when nothing.
const char* GroupClash(const PlanOptions& o)
{
    // This tests whether any MHZ@GROUP tag in the list names a group.
    const auto named = [](const std::vector<std::string>& groups) { return std::any_of(groups.begin(), groups.end(), [](const std::string& g) { return !g.empty(); }); };
    // Without --group, a group tag or --im-window has nothing to apply to, so it is refused.
    if (o.groups.empty())
        return named(o.keepGroups) || named(o.freqGroups) ? "MHZ@GROUP names a --group" : o.imWindowGiven ? "--im-window applies to a plan of --group's" : nullptr;
    // A group carries its own count, so a global --count or --max would conflict with it.
    if (o.count > 0 || o.max)
        return "with --group, each group brings its own count: --count and --max go without it";
    if (!o.profile.empty())
        return "with --group, each group names its own profile: --profile goes without it";
    return nullptr;
}

// -1 when the arguments are whole; else the exit code, the reason printed.
// The options that shape the rules and where carriers may go; false when
// `a` is none of them. `ok` false (with `why` where there is one) for a bad value.
bool ParseRuleOption(const std::vector<std::string>& args, std::size_t& i, PlanOptions& o, bool& ok, std::string& why)
{
    // Returns true for every option it recognizes, even one with a bad value; the value's validity
    // goes back through `ok`.
    const std::string& a = args[i];
    // An option that needs a value is recognized only when a word follows it. A trailing
    // "--im-guard" therefore returns false and ends as a usage error in the caller.
    const bool value = i + 1 < args.size();
    PlanRules& rules = o.request.rules;
    // Each guard option records its field in `given`, whether or not the number parsed.
    // --im5-guard also turns on im5 and im5Given. --exclude and --tv-allow add a range to the list
    // before parsing into it.
    if (a == "--carrier-spacing" && value)
        ok = ParseWholeNumber(args[++i], 100000, rules.carrierSpacingKhz), o.given.push_back(&PlanRules::carrierSpacingKhz);
    else if (a == "--im-guard" && value)
        ok = ParseWholeNumber(args[++i], 100000, rules.imGuardKhz), o.given.push_back(&PlanRules::imGuardKhz);
    else if (a == "--im3-guard" && value)
        ok = ParseWholeNumber(args[++i], 100000, rules.im3GuardKhz), o.given.push_back(&PlanRules::im3GuardKhz);
    else if (a == "--im5-guard" && value)
        ok = ParseWholeNumber(args[++i], 100000, rules.im5GuardKhz), o.given.push_back(&PlanRules::im5GuardKhz), rules.im5 = o.im5Given = true;
    else if (a == "--im5")
        rules.im5 = o.im5Given = true;
    else if (a == "--profile" && value)
        o.profile = args[++i];
    else if (a == "--profile-file" && value)
        ok = ReadProfileFile(args[++i], o.profiles, why);
    else if (a == "--profiles")
        o.listProfiles = true;
    else if (a == "--busy-guard" && value)
        ok = ParseWholeNumber(args[++i], 100000, rules.busyGuardKhz);
    else if (a == "--busy-share" && value)
        ok = ParseWholeNumber(args[++i], 100, o.busyShare);
    else if (a == "--exclude" && value)
        ok = ParseMhzRange(args[++i], o.request.excludedKhz.emplace_back()), why = ok ? "" : "takes a range in MHz (606.5-614)";
    else if (a == "--tv" && value) {
        // The country lookup is stored directly in o.tv, and a null result marks an unknown
        // country.
        ok = (o.tv = TvTableOf(args[++i])) != nullptr;
        why = ok ? "" : "takes a country code with a TV table: an EU member, GB, NO, CH (Europe), US, CA, MX, or JP";
    } else if (a == "--tv-occupied" && value)
        o.tvOccupied = args[++i];
    else if (a == "--tv-allow" && value)
        ok = ParseMhzRange(args[++i], o.tvAllowed.emplace_back()), why = ok ? "" : "takes a range in MHz (617-652)";
    else if (a == "--backups" && value)
        ok = ParseWholeNumber(args[++i], 100, o.backups);
    else if (a == "--candidates" && value)
        ok = ReadCandidates(args[++i], o, why);
    else if (a == "--above-floor" && value)
        ok = ParseAmount(args[++i], 100, o.aboveFloor);
    else if (a == "--threshold" && value)
        ok = ParseWholeNumber(args[++i], 255, o.threshold);
    else if (a == "--nodes" && value) {
        double nodes = 0;
        // At least 1000 nodes and at most 1e12 are accepted. The amount is truncated to a whole
        // count on the next line.
        ok = ParseAmount(args[++i], 1e12, nodes) && nodes >= 1000;
        o.request.maxNodes = static_cast<uint64_t>(nodes);
    } else if (a == "--seconds" && value)
        ok = ParseAmount(args[++i], 3600, o.request.seconds);
    else
        return false;
    return true;
}

// What the options say together: frequencies in a band, the TV tables and
// the profile applied, no contradiction. -1, or the exit code.
int CheckPlanOptions(PlanOptions& o)
{
    // A frequency in no band is a slip ("606,25" is two frequencies, 606 and 25 MHz).
    for (const auto& [option, list] : {std::pair<const char*, const std::vector<int>*>{"--freqs", &o.freqs}, {"--keep", &o.request.keepKhz}})
        for (int khz : *list)
            if (!InSomeBand(khz, o)) {
                std::fprintf(stderr, "zrq6930 plan: %s: %s MHz lies in no receiver band (%s) nor in the range planned; frequencies take a decimal point (606.25)\n",
                             option, MhzText(khz).c_str(), BandList().c_str());
                return kExitUsage;
            }
    // Both checks print their own reasons. Applying the profile only after the whole parse means
    // "--im-guard 50 --profile X" and "--profile X --im-guard 50" give the same rules.
    if (!AddTvExclusions(o) || !ApplyProfile(o))
        return kExitUsage;
    if (o.count > 0 && o.max) {
        std::fprintf(stderr, "zrq6930 plan: give --count or --max, not both\n");
        return kExitUsage;
    }
    if (const char* clash = GroupClash(o)) {
        std::fprintf(stderr, "zrq6930 plan: %s\n", clash);
        return kExitUsage;
    }
    // -1 tells the caller to go on. --csv with --json goes through the general usage error.
    return o.csv && o.json ? UsageError("plan") : -1;
}

// Parses the plan options in one pass, then checks them together. The result is -1 to go on, or
// the exit code after printing why.
int ParsePlanOptions(const std::vector<std::string>& args, PlanOptions& o)
{
    o.request.seconds = 60; // an outer limit: the work budget ends a search first
    std::string why; // a frequency's reason for refusal
    for (std::size_t i = 0; i < args.size(); ++i) {
        // This has to be computed before any branch advances i past an option's value.
        const bool value = i + 1 < args.size();
        const std::string& a = args[i];
        bool ok = true;
        if (ParseRuleOption(args, i, o, ok, why)) {
            // a rule's value: checked below with the others
        } else if (a == "--band" && value)
            o.band = args[++i];
        else if (a == "--start" && value)
            ok = (o.start = ParseMhz(args[++i], MhzRule::CommandLine, &why)) > 0;
        else if (a == "--stop" && value)
            ok = (o.stop = ParseMhz(args[++i], MhzRule::CommandLine, &why)) > 0;
        else if (a == "--from" && value)
            o.logs.push_back(args[++i]);
        else if (a == "--count" && value)
            ok = ParseWholeNumber(args[++i], 1000, o.count) && o.count > 0;
        else if (a == "--max")
            o.max = true;
        else if (a == "--allow-unscanned")
            o.allowUnscanned = true;
        else if (a == "--keep" && value)
            ok = ParseTaggedMhzList(args[++i], o.request.keepKhz, o.keepGroups, why);
        else if (a == "--group" && value)
            ok = ParseGroupAsked(args[++i], o.groups.emplace_back(), why);
        else if (a == "--im-window" && value) {
            // --im-window is given in MHz and stored in kHz, rounded: 0.5 becomes 500 and 0.0125
            // becomes 13.
            double mhz = 0;
            ok = ParseAmount(args[++i], 1000, mhz) && mhz >= 0;
            o.imWindowKhz = static_cast<int>(std::lround(mhz * 1000)), o.imWindowGiven = true;
        }
        else if (a == "--freqs" && value)
            ok = ParseTaggedMhzList(args[++i], o.freqs, o.freqGroups, why), o.haveFreqs = true;
        else if (a == "--check")
            o.check = true;
        else if (a == "--limit" && value) {
            int limit = 0;
            // --limit must be at least 1, since it caps the lines --check shows.
            ok = ParseWholeNumber(args[++i], 1000000, limit) && limit > 0;
            o.limit = static_cast<std::size_t>(limit);
        }
        else if (a == "--csv")
            o.csv = true;
        else if (a == "--json")
            o.json = true;
        else
            return UsageError("plan");
        // When the parser gave a reason, the list options print "--keep: why"; the others print
        // the option and its value, as in "--start 99x why".
        if (!ok && !why.empty()) {
            const bool list = a == "--keep" || a == "--freqs";
            std::fprintf(stderr, "zrq6930 plan: %s%s %s\n", a.c_str(), list ? ":" : (" " + args[i]).c_str(), why.c_str());
            return kExitUsage;
        }
        // A plain number that fails its range check leaves no reason, so the message is generic.
        if (!ok) {
            std::fprintf(stderr, "zrq6930 plan: %s takes a number in range\n", a.c_str());
            return kExitUsage;
        }
    }
    return CheckPlanOptions(o);
}

// How another tool's scan was read, on standard error.
void NoteImportedScan(const PlanOptions& o, const std::string& file, const ImportedScan& scan, const SpectrumOccupancy& occupancy)
{
    // A calibrated scan uses the dBuV threshold. An uncalibrated scan counts as busy when a level
    // is aboveFloor dB over its own noise floor.
    char level[96];
    if (scan.calibrated)
        std::snprintf(level, sizeof level, "busy at %d dBuV", o.threshold);
    else
        std::snprintf(level, sizeof level, "uncalibrated: busy %.0f dB over its noise floor (%.1f dB)", o.aboveFloor, scan.floorDb);
    std::fprintf(stderr, "%s: %s, %zu frequencies %s - %s MHz, %s, %zu busy\n", file.c_str(), scan.format.c_str(), scan.points.size(),
                 MhzText(scan.points.front().khz).c_str(), MhzText(scan.points.back().khz).c_str(), level, BusyFrequencies(occupancy, o.busyShare).size());
}

// What the logs and scans saw busy (frequencies whose busy share is above
// the limit) into the request; `first` gets the first one's range. -1, or
// the exit code.
int AddBusyFromLogs(PlanOptions& o, SpectrumOccupancy& first)
{
    // Each log is read with the same threshold and above-floor settings. Its busy frequencies and
    // scanned ranges are appended to the request, so several logs add up.
    for (const std::string& log : o.logs) {
        SpectrumOccupancy occupancy;
        std::string badPart, importError;
        ImportOptions options;
        options.thresholdDbuv = o.threshold;
        options.aboveFloorDb = o.aboveFloor;
        ImportedScan imported;
        const int result = ReadAnySpectrum(log, options, occupancy, &badPart, importError, &imported);
        // An import error is reported before the open result is checked, and it exits with
        // kExitUsage.
        if (!importError.empty()) {
            std::fprintf(stderr, "zrq6930 plan: %s\n", importError.c_str());
            return kExitUsage;
        }
        if (result != kLogOpened)
            return ReportLogOpenFailure(result, log, badPart, kReadsSpectrumLog);
        if (!imported.points.empty())
            NoteImportedScan(o, log, imported, occupancy);
        // The first log with any points is kept, and ChooseRange can take its range.
        if (first.points.empty())
            first = occupancy;
        const std::vector<int> busy = BusyFrequencies(occupancy, o.busyShare);
        o.request.busyKhz.insert(o.request.busyKhz.end(), busy.begin(), busy.end());
        const auto scanned = ScannedRanges(occupancy);
        o.request.scannedKhz.insert(o.request.scannedKhz.end(), scanned.begin(), scanned.end());
    }
    // Unknown spectrum is left out unless asked for.
    o.request.onlyScanned = !o.logs.empty() && !o.allowUnscanned;
    return -1;
}

// Forward declarations: CheckFrequencies needs these two before they are defined.
bool MixedRequestOf(const PlanOptions& o, MixedPlanRequest& r);
bool InGroups(const std::vector<int>& khz, const std::vector<std::string>& named, const char* option, const std::vector<PlanGroup>& groups,
              std::vector<GroupCarrier>& out);

// --check: the conflicts of the given (or the receivers') frequencies, by the
// carrier they hit, nearest first, at most --limit lines.
int CheckFrequencies(PlanOptions& o)
{
    // Without --freqs, the connected receivers' frequencies are checked. Failing to reach them
    // exits as a usage error.
    if (!o.haveFreqs && !ReceiverFrequencies(o.freqs))
        return kExitUsage;
    std::vector<int> all = o.freqs;
    all.insert(all.end(), o.request.keepKhz.begin(), o.request.keepKhz.end());
    std::vector<CarrierConflicts> groups;
    if (o.groups.empty()) {
        groups = CheckPlanByCarrier(all, BusyBesideCarriers(o.request.busyKhz, all), o.request.rules, o.limit);
    } else {
        // Several kinds of equipment: each frequency judged by its group's rules.
        MixedPlanRequest r;
        std::vector<GroupCarrier> set;
        // The given frequencies are assigned to their groups. The kept carriers, already grouped
        // by MixedRequestOf, are added after them.
        if (!MixedRequestOf(o, r) || !InGroups(o.freqs, o.freqGroups, "--freqs", r.groups, set))
            return kExitUsage;
        set.insert(set.end(), r.kept.begin(), r.kept.end());
        r.base.busyKhz = BusyBesideCarriers(r.base.busyKhz, all);
        groups = CheckMixedPlanByCarrier(set, r, o.limit);
    }
    // total sums every carrier's conflict count, while shown counts only the printed lines. The
    // exit is failure when any conflict exists.
    uint64_t total = 0, shown = 0;
    for (const CarrierConflicts& g : groups) {
        total += g.count;
        for (const PlanConflict& c : g.nearest) {
            // This break leaves only the inner loop. Later carriers still add their counts to
            // total but print nothing: with a limit of 5 and carriers holding 3 and 4 nearest
            // conflicts, 3 and then 2 lines are shown.
            if (shown == o.limit)
                break;
            ++shown;
            if (o.json)
                std::printf("{\"carrier_khz\": %d, \"distance_khz\": %lld, \"conflicts_on_carrier\": %llu, \"text\": %s}\n", c.carrierKhz,
                            static_cast<long long>(c.distanceKhz), static_cast<unsigned long long>(g.count), JsonString(c.text).c_str());
            else
                std::printf("%s\n", c.text.c_str());
        }
    }
    std::fprintf(stderr, "%s", CheckSummaryText(all.size(), groups).c_str());
    if (shown < total)
        std::fprintf(stderr, "; the nearest %llu shown (--limit N shows more)", static_cast<unsigned long long>(shown));
    std::fprintf(stderr, "\n");
    return total == 0 ? kExitOk : kExitFailure;
}

// The range to plan in: the band, --start/--stop, or the first log's. False
// (the reason printed) when none was given or the band is unknown.
bool ChooseRange(PlanOptions& o, const SpectrumOccupancy& first)
{
    // The range comes from the first of these that applies: the band, then --start/--stop, then
    // the first log's range, then the groups' ranges.
    if (!o.band.empty()) {
        if (!IsKnownBand(o.band)) {
            std::fprintf(stderr, "zrq6930 plan: no band %s; the bands are %s\n", o.band.c_str(), BandList().c_str());
            return false;
        }
        const auto [lowest, highest] = BandLimits(o.band);
        o.request.startKhz = lowest, o.request.stopKhz = highest;
    } else if (o.start > 0 && o.stop > 0) {
        // Both ends are needed; giving only one falls through to the later choices.
        o.request.startKhz = o.start, o.request.stopKhz = o.stop;
    } else if (!first.points.empty()) {
        o.request.startKhz = first.startKhz, o.request.stopKhz = first.stopKhz;
    } else if (!o.groups.empty() && std::all_of(o.groups.begin(), o.groups.end(), [](const GroupAsked& g) { return g.stopKhz > 0; })) {
        // Each group brings its own range.
        o.request.startKhz = std::min_element(o.groups.begin(), o.groups.end(), [](const auto& a, const auto& b) { return a.startKhz < b.startKhz; })->startKhz;
        // The span runs from the lowest group start to the highest group stop: groups over 470-520
        // and 600-650 MHz give 470-650.
        o.request.stopKhz = std::max_element(o.groups.begin(), o.groups.end(), [](const auto& a, const auto& b) { return a.stopKhz < b.stopKhz; })->stopKhz;
    } else {
        std::fprintf(stderr, "zrq6930 plan: give --band, --start and --stop, or a spectrum log with --from\n");
        return false;
    }
    return true;
}

// How much of the range no scan measured, when scans were given.
void NoteUnscanned(const PlanOptions& o)
{
    // The note applies only when scans limited the plan to scanned spectrum.
    if (!o.request.onlyScanned)
        return;
    if (const int unknown = UnscannedPoints(o.request.startKhz, o.request.stopKhz, o.request.stepKhz, o.request.scannedKhz); unknown > 0)
        std::fprintf(stderr, "%d frequencies of the range were never scanned and were left out (--allow-unscanned plans there too)\n", unknown);
}

// Fewer spares than asked: the plan leaves no more clean frequencies.
void NoteFewerBackups(const PlanOptions& o, std::size_t found, const std::string& group)
{
    // found is compared as an unsigned count; o.backups was parsed as 0 to 100.
    if (found < static_cast<std::size_t>(o.backups))
        std::fprintf(stderr, "%sonly %zu of %d backups fit: no other frequency of the range joins the plan cleanly\n", group.c_str(), found, o.backups);
}

// A single kind of equipment's rows: the carriers, then the backups, each
// with its margins as if it joined them.
std::vector<PlanRow> RowsOf(const PlanOptions& o, const PlanResult& result)
{
    // The backups are flagged in the rows, so their count comes from the flag.
    std::vector<PlanRow> rows = PlanRowsWithBackups(o.request, result, o.backups);
    NoteFewerBackups(o, static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const PlanRow& r) { return r.backup; })), "");
    // The label is written as "name:tier"; JsonRowExtras splits it again at the first colon.
    if (const EquipmentProfile* p = o.profile.empty() ? nullptr : FindProfile(o.profiles, o.profile))
        for (PlanRow& r : rows)
            r.profile = p->name + ":" + p->tier;
    return rows;
}

// Each key is added only when its option is in use, so every JSON line in a run carries the same
// set of keys.
std::string JsonRowExtras(const PlanOptions& o, const PlanRow& r)
{
    std::string extra;
    if (o.backups > 0)
        extra += r.backup ? ", \"backup\": true" : ", \"backup\": false";
    if (o.tv)
        extra += ", \"tv_channel\": " + (r.tvChannel ? std::to_string(r.tvChannel) : std::string("null"));
    // A preset string is always "bank,channel" (from ReadCandidates), so it splits at the first
    // comma: "A,12" gives bank "A" and channel "12".
    if (!o.presets.empty())
        extra += r.preset.empty() ? ", \"bank\": null, \"channel\": null"
                                  : ", \"bank\": " + JsonString(r.preset.substr(0, r.preset.find(','))) + ", \"channel\": " +
                                        JsonString(r.preset.substr(r.preset.find(',') + 1));
    if (!r.profile.empty()) {
        const std::size_t colon = r.profile.find(':');
        extra += ", \"group\": " + (r.group.empty() ? std::string("null") : JsonString(r.group)) + ", \"profile\": " + JsonString(r.profile.substr(0, colon)) +
                 ", \"tier\": " + JsonString(r.profile.substr(colon + 1));
    }
    return extra;
}

// The rows as a table, CSV or JSON lines, their TV channels and presets named.
void PrintRows(const PlanOptions& o, std::vector<PlanRow> rows)
{
    // The rows are taken by value, because the TV channel and the preset are filled in here before
    // printing. A TV channel of 0 is printed as "-" or null.
    const bool tv = o.tv != nullptr, presets = !o.presets.empty(), groups = !o.groups.empty();
    for (PlanRow& r : rows) {
        r.tvChannel = tv ? TvChannelAt(*o.tv, r.khz) : 0;
        if (const auto it = o.presets.find(r.khz); it != o.presets.end())
            r.preset = it->second;
    }
    if (o.csv) {
        std::fputs(PlanCsv(rows, tv, presets, o.backups > 0).c_str(), stdout);
        return;
    }
    // A margin of INT32_MAX is printed as the placeholder given: "-" in the table and null in
    // JSON.
    const auto margin = [](int khz, const char* none) { return khz == INT32_MAX ? std::string(none) : std::to_string(khz); };
    const auto dash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    // The busy column is padded to 19 only when more columns follow; otherwise its width is 0, so
    // no trailing spaces are printed.
    if (!o.json)
        std::printf("%-14s %-5s %-22s %-*s%s%s%s\n", "Freq.[MHz]", "Kept", "Nearest product [kHz]", tv || presets || groups ? 19 : 0, "Nearest busy [kHz]",
                    tv ? "  TV ch." : "", presets ? "  Bank,Ch." : "", groups ? "  Group" : "");
    for (const PlanRow& r : rows) {
        // The backups follow the carriers, so the heading is printed once, at the first backup
        // row: the one that starts the list or follows a non-backup.
        if (r.backup && !o.json && (&r == &rows.front() || !(&r - 1)->backup))
            std::printf("Backups (each could stand in for any one carrier%s):\n", groups ? " of its group" : "");
        if (o.json)
            std::printf("{\"frequency_khz\": %d, \"kept\": %s, \"product_margin_khz\": %s, \"busy_margin_khz\": %s%s}\n", r.khz, r.kept ? "true" : "false",
                        margin(r.margins.productKhz, "null").c_str(), margin(r.margins.busyKhz, "null").c_str(), JsonRowExtras(o, r).c_str());
        else
            std::printf("%-14s %-5s %-22s %-*s%s%s%s\n", MhzText(r.khz).c_str(), r.kept ? "yes" : "", margin(r.margins.productKhz, "-").c_str(),
                        tv || presets || groups ? 19 : 0, margin(r.margins.busyKhz, "-").c_str(),
                        tv ? ("  " + (r.tvChannel ? std::to_string(r.tvChannel) : std::string("-"))).c_str() : "",
                        presets ? ("  " + dash(r.preset)).c_str() : "", groups ? ("  " + r.group).c_str() : "");
    }
}

// The summary goes to standard error, with the kept count only when carriers were kept, followed
// by the unscanned note.
void PrintPlanEnd(const PlanOptions& o, const PlanResult& result, const std::string& chosen)
{
    std::fprintf(stderr, "%s%s; %s (%llu nodes searched)\n", chosen.c_str(),
                 o.request.keepKhz.empty() ? "" : (" besides " + std::to_string(o.request.keepKhz.size()) + " kept").c_str(),
                 PlanEndText(result, o.max).c_str(), static_cast<unsigned long long>(result.nodes));
    NoteUnscanned(o);
}

// Each frequency in its group (AssignGroups); false after saying why.
bool InGroups(const std::vector<int>& khz, const std::vector<std::string>& named, const char* option, const std::vector<PlanGroup>& groups,
              std::vector<GroupCarrier>& out)
{
    // AssignGroups reports its reason in `why`, and the result returned is `why` still being
    // empty.
    std::string why;
    if (!AssignGroups(khz, named, groups, out, why))
        std::fprintf(stderr, "zrq6930 plan: %s %s\n", option, why.c_str());
    return why.empty();
}

// The groups' request: each group's profile and range (the plan's where it
// names none, its edges rounded inward onto the grid; for a check, any
// frequency), the kept carriers in their groups. False after saying why.
bool MixedRequestOf(const PlanOptions& o, MixedPlanRequest& r)
{
    // The base is a copy of the whole request, including its busy, excluded and scanned lists.
    r.base = o.request;
    r.imWindowKhz = o.imWindowKhz;
    for (const GroupAsked& asked : o.groups) {
        const EquipmentProfile* p = FindProfileOrSay(o, asked.profile);
        if (!p)
            return false;
        // Group names must be unique, because rows and backup counts are matched to groups by
        // name.
        if (std::any_of(r.groups.begin(), r.groups.end(), [&](const PlanGroup& g) { return g.name == asked.name; })) {
            std::fprintf(stderr, "zrq6930 plan: two groups are named %s\n", asked.name.c_str());
            return false;
        }
        constexpr int kAnyKhz = 6000000;
        // A group's own range is used when it has a stop. Otherwise --check allows any frequency
        // from 0 to kAnyKhz, and a plan uses the plan's range.
        const int start = asked.stopKhz ? asked.startKhz : o.check ? 0 : o.request.startKhz, stop = asked.stopKhz ? asked.stopKhz : o.check ? kAnyKhz : o.request.stopKhz;
        const int step = kTuningStepKhz;
        // The edges are rounded inward onto the tuning grid, start up and stop down. If the step
        // were 25, a start of 606010 would become 606025 and a stop of 606010 would become 606000.
        PlanGroup g{asked.name, p->name, p->tier, RulesWithOptions(*p, o), asked.count, (start + step - 1) / step * step, stop / step * step};
        // The range is refused when no range was found (stop 0) or when rounding made start pass
        // stop.
        if (g.stopKhz <= 0 || g.startKhz > g.stopKhz) {
            std::fprintf(stderr, "zrq6930 plan: group %s has no range (give it one, or the plan --band, --start and --stop, or --from)\n", asked.name.c_str());
            return false;
        }
        r.groups.push_back(g);
    }
    // The kept carriers are assigned to their groups last, once all groups exist.
    return InGroups(o.request.keepKhz, o.keepGroups, "--keep", r.groups, r.kept);
}

// The groups' rows, and a word where a group has fewer backups than asked.
std::vector<PlanRow> MixedRowsOf(const PlanOptions& o, const MixedPlanRequest& r, const MixedPlanResult& result)
{
    // Backups are counted group by group, and each shortfall is named after its group.
    std::vector<PlanRow> rows = MixedPlanRows(r, result, o.backups);
    for (const PlanGroup& g : r.groups)
        NoteFewerBackups(o, static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const PlanRow& row) { return row.backup && row.group == g.name; })),
                         g.name + ": ");
    return rows;
}

// --group: several kinds of equipment in one plan.
int PlanGroups(PlanOptions& o)
{
    MixedPlanRequest r;
    if (!MixedRequestOf(o, r))
        return kExitUsage;
    // The busy readings are filtered against the kept carriers only, since the chosen ones are not
    // known yet.
    r.base.busyKhz = BusyBesideCarriers(r.base.busyKhz, o.request.keepKhz); // a kept carrier's own signal is no conflict
    const MixedPlanResult result = SolveMixedPlan(r);
    // An incomplete plan prints the solver's reason and the unscanned note, then exits with
    // failure.
    if (!result.plan.complete) {
        std::fprintf(stderr, "zrq6930 plan: %s\n", result.plan.reason.c_str());
        NoteUnscanned(o);
        return kExitFailure;
    }
    PrintRows(o, MixedRowsOf(o, r, result));
    // chosenGroups holds a group index for each chosen frequency, which gives text such as "6
    // frequencies chosen (A 4, B 2)".
    std::string chosen = std::to_string(result.plan.chosenKhz.size()) + " frequencies chosen (";
    for (std::size_t g = 0; g < r.groups.size(); ++g)
        chosen += (g ? ", " : "") + r.groups[g].name + " " + std::to_string(std::count(result.chosenGroups.begin(), result.chosenGroups.end(), static_cast<int>(g)));
    PrintPlanEnd(o, result.plan, chosen + ")");
    return kExitOk;
}

} // namespace

// The steps run in order: parse, list profiles, read logs, check, choose range, then plan by
// groups or as a single kind. Each step can end the command with its exit code.
int CmdPlan(const std::vector<std::string>& args)
{
    PlanOptions o;
    if (const int exit = ParsePlanOptions(args, o); exit >= 0)
        return exit;
    // The listing comes after the whole parse, so profiles added by --profile-file appear in it.
    if (o.listProfiles)
        return ListProfiles(o);
    SpectrumOccupancy first;
    if (const int exit = AddBusyFromLogs(o, first); exit >= 0)
        return exit;
    // --check runs before a range is chosen, because it needs no range.
    if (o.check)
        return CheckFrequencies(o);
    if (!ChooseRange(o, first))
        return kExitUsage;
    if (!o.groups.empty())
        return PlanGroups(o);
    // A plan of a single kind needs --count or --max.
    if (o.count < 0 && !o.max)
        return UsageError("plan");
    // --max is passed to the solver as a count of 0.
    o.request.count = o.max ? 0 : o.count;
    o.request.busyKhz = BusyBesideCarriers(o.request.busyKhz, o.request.keepKhz); // a kept carrier's own signal is no conflict
    // The step is set only on this path; for groups, MixedRequestOf puts each group's edges on the
    // same grid.
    o.request.stepKhz = kTuningStepKhz;
    const PlanResult result = SolvePlan(o.request);
    if (!result.complete) {
        std::fprintf(stderr, "zrq6930 plan: %s\n", result.reason.c_str());
        NoteUnscanned(o);
        return kExitFailure;
    }
    PrintRows(o, RowsOf(o, result));
    PrintPlanEnd(o, result, std::to_string(result.chosenKhz.size()) + " frequencies chosen");
    return kExitOk;
}

} // namespace zr::cli
