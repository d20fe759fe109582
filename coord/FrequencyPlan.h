#pragma once
// Which frequencies to use: carriers on a tuning grid that keep their
// spacing, whose third-order (and, when asked, fifth-order) intermodulation
// products land near no carrier, and that keep clear of what the spectrum
// logs saw busy. An exact branch and bound over the grid with bit sets of
// forbidden points, deterministic, within a time budget; a checker verifies
// any set against the same rules.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "units/Levels.h"

namespace zr {

struct PlanRules {
    int carrierSpacingKhz = 350; // no two carriers closer than this
    int imGuardKhz = 100;        // two-tone 2f1 - f2
    int im3GuardKhz = 50;        // three-tone f1 + f2 - f3
    bool im5 = false;            // fifth order two-tone 3f1 - 2f2
    int im5GuardKhz = -1;        // its guard; -1: the two-tone guard
    int busyGuardKhz = 125;      // no carrier this near a busy frequency
    // An order an equipment profile turns off (its guard 0) forms no product.
    bool twoTone = true, threeTone = true;
    std::string owner = "zrq6930:standard"; // whose rules these are, as a conflict names them
};
inline int Im5Guard(const PlanRules& r)
{
    return r.im5GuardKhz >= 0 ? r.im5GuardKhz : r.imGuardKhz;
}

// "Near" under a guard: closer than the guard, and an exact hit always (so a
// guard of 0 forbids only an exact hit).
inline bool WithinGuard(int64_t distance, int guard)
{
    return distance == 0 || (distance < 0 ? -distance : distance) < guard;
}

// A product's order in words: "third order, two transmitters", ...
const char* ProductOrderText(bool threeTransmitters, bool fifth);

// A conflict of a set, in words: the carrier hit, the transmitters and the
// formula, the order, where it lands, how far inside whose guard
// ("606.500 MHz: 2 x 606.000 - 605.500 = 606.500 (third order, two
// transmitters) lands 0 kHz away, inside the guard of 100 kHz (zrq6930:standard)").
struct PlanConflict {
    int carrierKhz = 0;
    std::string text;
    int64_t distanceKhz = 0; // from the carrier to what hits it
};
// Every conflict of `carriers` (chosen and kept alike) under `rules`.
std::vector<PlanConflict> CheckPlan(const std::vector<int>& carriers, const std::vector<int>& busyKhz, const PlanRules& rules);

// The conflicts of a set by the carrier they hit, in memory bounded per
// carrier (a thousand carriers make half a billion products): how many each
// carrier has and the `keep` nearest in words, the carrier with the nearest
// hit first. Busy frequencies within one carrier's guard are one conflict,
// their range named.
struct CarrierConflicts {
    int carrierKhz = 0;
    uint64_t count = 0;
    std::vector<PlanConflict> nearest; // nearest first
};
std::vector<CarrierConflicts> CheckPlanByCarrier(const std::vector<int>& carriers, const std::vector<int>& busyKhz, const PlanRules& rules, std::size_t keep);
// One more conflict of a carrier: counted, and its words (made by `text()`)
// kept when it is among the `keep` nearest.
template <typename Text>
void KeepNearest(CarrierConflicts& c, int64_t distance, std::size_t keep, const Text& text)
{
    ++c.count;
    if (c.nearest.size() >= keep && (keep == 0 || distance >= c.nearest.back().distanceKhz))
        return;
    PlanConflict conflict{c.carrierKhz, text(), distance};
    auto at = c.nearest.begin();
    while (at != c.nearest.end() && at->distanceKhz <= distance)
        ++at;
    c.nearest.insert(at, std::move(conflict));
    if (c.nearest.size() > keep)
        c.nearest.pop_back();
}
// The carriers that have conflicts, the one with the nearest hit first.
std::vector<CarrierConflicts> SortedByNearest(std::vector<CarrierConflicts> found);

// What a check found, in words: "4 frequencies checked: 5 conflicts on 3 carriers".
std::string CheckSummaryText(std::size_t checked, const std::vector<CarrierConflicts>& found);
// The busy frequencies that are not the checked carriers' own signal: the
// carriers were on the air while the logs were made, so a run of busy points
// (neighbours on the 25 kHz grid) that holds a carrier's frequency is that
// carrier, not a conflict of it.
std::vector<int> BusyBesideCarriers(const std::vector<int>& busyKhz, const std::vector<int>& carriers);

// The smallest distance of a carrier to a product of the set or a busy
// frequency: the set's worst margin (kHz; INT32_MAX with nothing to measure).
struct PlanMargins {
    int productKhz = INT32_MAX, busyKhz = INT32_MAX;
};
PlanMargins MarginsOf(int carrierKhz, const std::vector<int>& carriers, const std::vector<int>& busyKhz, const PlanRules& rules);

// How far a search has come, for a progress display.
struct PlanProgress {
    double seconds = 0;    // since it began
    std::size_t found = 0; // carriers in the best set so far, besides the kept ones
    uint64_t nodes = 0;
};

// About 5 s of search over a whole band on a 2020 laptop.
constexpr uint64_t kDefaultPlanNodes = 1000000;

struct PlanRequest {
    int startKhz = 0, stopKhz = 0, stepKhz = kTuningStepKhz;
    std::vector<int> keepKhz; // carriers that stay; their products count
    std::vector<int> busyKhz; // frequencies the logs saw busy
    // With onlyScanned, no carrier goes outside the ranges the scans
    // measured (kHz, inclusive): unknown spectrum is never taken as clean.
    bool onlyScanned = false;
    std::vector<std::pair<int, int>> scannedKhz;
    // Where no carrier may go (kHz, inclusive): occupied TV channels, the
    // regulator's bands, the user's exclusions.
    std::vector<std::pair<int, int>> excludedKhz;
    // Where given, the only frequencies a carrier may take (the receivers' presets).
    std::vector<int> candidatesKhz;
    int count = 0;            // carriers wanted besides the kept ones; 0: as many as fit
    // The work budget: the search ends after this many nodes, so the same
    // request always gives the same answer (0: no bound). `seconds` is only
    // an outer limit, for a slow machine; a result it cut may differ.
    uint64_t maxNodes = kDefaultPlanNodes;
    double seconds = 10;      // the outer time limit
    PlanRules rules;
    const std::atomic<bool>* cancel = nullptr;          // set: end now with the best so far
    std::function<void(const PlanProgress&)> progress;  // about every 100 ms of search
};

struct PlanResult {
    std::vector<int> chosenKhz; // ascending, the kept ones not among them
    bool complete = false;      // the count was reached (for --max: at least one found)
    bool proven = false;        // the search ended: no larger set (--max) or no better margin exists
    bool cancelled = false;
    bool workLimited = false;   // the work budget ended the search (the same next time)
    bool timeLimited = false;   // the time limit ended it first (may differ next time)
    std::string reason;         // why nothing or fewer than asked
    uint64_t nodes = 0;
    double firstSeconds = 0;    // until the first set of the final size was found
};
PlanResult SolvePlan(const PlanRequest& request);
// Up to `count` spare frequencies for a plan of `carriers` (kept and chosen):
// each could join them (so replace any one of them) and leave the plan
// clean under the request's rules, busy frequencies, exclusions, scanned
// ranges and candidates; backups are not checked against each other. The
// widest margins first, then in frequency order.
std::vector<int> FindBackups(const PlanRequest& request, const std::vector<int>& carriers, int count);
// Of spare frequencies and their margins, the `count` of the widest margins,
// spread (none within `spacingKhz` of another) where there are enough; in frequency order.
struct Spare {
    int khz;
    int64_t margin;
};
std::vector<int> PickSpares(std::vector<Spare> spares, int count, int spacingKhz);
// A frequency the request keeps every carrier off: near what the logs saw
// busy, outside what they measured, excluded, or no candidate.
bool OffLimits(const PlanRequest& request, int khz);

// How a search ended, in the words every front end shows: "no more fit",
// "a wider margin may exist: the search's work limit was reached", ...
// (`max`: as many as fit was asked).
std::string PlanEndText(const PlanResult& result, bool max);


// The stretches of grid points of [start, stop] that none of `scanned`
// holds (kHz, inclusive), and how many points they hold.
std::vector<std::pair<int, int>> UnscannedRanges(int startKhz, int stopKhz, int stepKhz, const std::vector<std::pair<int, int>>& scanned);
int UnscannedPoints(int startKhz, int stopKhz, int stepKhz, const std::vector<std::pair<int, int>>& scanned);

// Every intermodulation product of the set under the rules (for drawing).
std::vector<int64_t> ProductFrequencies(const std::vector<int>& carriers, const PlanRules& rules);

// A plan's rows: every carrier, kept and chosen, in frequency order.
struct PlanRow {
    int khz = 0;
    bool kept = false;
    PlanMargins margins;
    int tvChannel = 0;  // the TV channel it lies in, where a table was given (0: none)
    bool backup = false; // a spare, not on the air
    std::string preset; // "bank,channel" where the candidates named one
    std::string group, profile; // with several kinds of equipment: its group and "profile:tier"
};
std::vector<PlanRow> PlanRows(const std::vector<int>& keptKhz, const std::vector<int>& chosenKhz, const std::vector<int>& busyKhz, const PlanRules& rules);
// The rows of a result, then `backups` spares (FindBackups), each with its
// margins as if it joined the carriers.
std::vector<PlanRow> PlanRowsWithBackups(const PlanRequest& request, const PlanResult& result, int backups);

// The rows as CSV, header included; the same text wherever a plan is saved.
// tv_channel and bank,channel columns follow where `tvColumn` / `presetColumns`;
// group and profile where a row names its group.
std::string PlanCsv(const std::vector<PlanRow>& rows, bool tvColumn = false, bool presetColumns = false, bool backupColumn = false);

} // namespace zr
