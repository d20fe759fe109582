#pragma once
// Plans for several kinds of equipment at once (in-ear monitors beside
// microphones): each group has its own rules, count and range. Two carriers
// keep the wider of their spacings; a product hits a carrier when it lands
// within that carrier's own guard for the product's order; products form only
// among transmitters within the intermodulation window of each other, as a
// receiver's front end passes only so much.
#include <cstdint>
#include <string>
#include <vector>

#include "coord/FrequencyPlan.h"

namespace zr {

struct PlanGroup {
    std::string name;             // as the rows name it: "mics"
    std::string profile, tier;    // the equipment profile it came from
    PlanRules rules;              // its spacing and guards (the busy guard is the request's)
    int count = 0;                // carriers wanted besides its kept ones
    int startKhz = 0, stopKhz = 0; // where they may go (on the grid)
};

struct GroupCarrier {
    int khz = 0;
    int group = 0; // index into the groups
    bool operator==(const GroupCarrier&) const = default;
};

// Front ends pass about this much: products of transmitters farther apart are not formed.
constexpr int kDefaultImWindowKhz = 50000;

struct MixedPlanRequest {
    // Where no carrier may go (busy, unscanned, excluded, not a candidate),
    // the busy guard, the work budget and time limit, cancel and progress;
    // its range, count and spacing rules are the groups'.
    PlanRequest base;
    std::vector<PlanGroup> groups;
    std::vector<GroupCarrier> kept;
    int imWindowKhz = kDefaultImWindowKhz; // 0: every product forms
};

struct MixedPlanResult {
    PlanResult plan;                   // chosenKhz in the order of chosenGroups
    std::vector<int> chosenGroups;     // each chosen carrier's group
    std::vector<GroupCarrier> Chosen() const;
};
// Finds every group's count at the widest worst margin the work budget
// reaches, deterministic, and checks the result against the rules.
MixedPlanResult SolveMixedPlan(const MixedPlanRequest& request);

// Every conflict of the carriers, in words naming the transmitters, the
// order, where the product lands, the carrier it hits, by how much inside
// whose guard.
std::vector<PlanConflict> CheckMixedPlan(const std::vector<GroupCarrier>& carriers, const MixedPlanRequest& request);
// The same by the carrier they hit, in memory bounded per carrier: each
// carrier's count and its `keep` nearest in words, the nearest hit first.
std::vector<CarrierConflicts> CheckMixedPlanByCarrier(const std::vector<GroupCarrier>& carriers, const MixedPlanRequest& request, std::size_t keep);

// The carrier's smallest distances to a product that could hit it (formed
// within the window, of an order its group guards against) and to a busy frequency.
PlanMargins MixedMarginsOf(std::size_t index, const std::vector<GroupCarrier>& carriers, const MixedPlanRequest& request);

// Up to `count` spares of group `group` in its range, each of which could
// join all the carriers and leave the plan clean (spares not checked
// against each other); the widest margins first, spread, in frequency order.
std::vector<int> FindMixedBackups(const MixedPlanRequest& request, const std::vector<GroupCarrier>& carriers, int group, int count);

// A plan's rows: every carrier (kept and chosen) in frequency order with its
// group, profile and margins, then each group's `backups` spares.
std::vector<PlanRow> MixedPlanRows(const MixedPlanRequest& request, const MixedPlanResult& result, int backups);

// Reads "NAME:PROFILE[:TIER]:COUNT[:STARTMHZ-STOPMHZ]"; false with `why`.
// The profile is looked up by the caller; here only its shape is read.
struct GroupAsked {
    std::string name, profile; // profile "NAME" or "NAME:TIER"
    int count = 0;
    int startKhz = 0, stopKhz = 0; // 0: the plan's range
};
bool ParseGroupAsked(const std::string& text, GroupAsked& out, std::string& why);
// "606.125@mics,470.5": the frequencies, each with the group it names ("" none); false with `why`.
bool ParseTaggedMhzList(const std::string& text, std::vector<int>& khz, std::vector<std::string>& groups, std::string& why);
// Each frequency in the group it names, or else the first whose range holds
// it; false with `why` ("606.125: no group is named b").
bool AssignGroups(const std::vector<int>& khz, const std::vector<std::string>& named, const std::vector<PlanGroup>& groups, std::vector<GroupCarrier>& out,
                  std::string& why);

} // namespace zr
