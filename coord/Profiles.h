#pragma once
// Equipment profiles: the spacing and the intermodulation guards a kind of
// equipment needs, in three tiers (robust, standard, dense) that trade how
// many carriers fit against how much margin each keeps. Built in for this
// receiver family, generic analog FM and digital microphones and in-ear
// monitors; a user's own from a small text file.
#include <string>
#include <vector>

#include "coord/FrequencyPlan.h"

namespace zr {

struct EquipmentProfile {
    std::string name, tier;
    int spacingKhz = 0;
    int im3TwoTxGuardKhz = 0;   // 2f1 - f2; 0 turns the order off
    int im3ThreeTxGuardKhz = 0; // f1 + f2 - f3; 0 turns it off
    int im5GuardKhz = 0;        // 3f1 - 2f2; 0 turns it off
};

const std::vector<EquipmentProfile>& BuiltInProfiles();
// NAME or NAME:TIER (standard when no tier is named) among `profiles`;
// null when there is none such.
const EquipmentProfile* FindProfile(const std::vector<EquipmentProfile>& profiles, const std::string& nameAndTier);
// The profile's rules (the busy guard left as `base` has it).
PlanRules RulesOf(const EquipmentProfile& profile, PlanRules base = {});

// A user's profiles: one "NAME:TIER" line per tier with its fields,
//   # comment
//   stage-iem:robust spacing_khz=700 im3_2tx_guard_khz=300 im3_3tx_guard_khz=150 im5_guard_khz=100
// every field given once; false with `error` naming the line (an unknown
// field, a negative or missing value).
bool ReadProfileFile(const std::string& path, std::vector<EquipmentProfile>& out, std::string& error);

} // namespace zr
