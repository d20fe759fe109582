// The frequency plan: the checker on hand-made sets, the solver against the
// known optimal Golomb rulers and a brute force, kept carriers, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "coord/FrequencyPlan.h"
#include "coord/Profiles.h"
#include "../TestUtil.h"
#include <fstream>

namespace zr {
namespace {

PlanRules NoGuards()
{
    PlanRules r;
    r.carrierSpacingKhz = r.imGuardKhz = r.im3GuardKhz = r.busyGuardKhz = 0;
    return r;
}

TEST(FrequencyPlan, TheCheckerFindsEachRulesConflicts)
{
    PlanRules defaults;
    PlanRules im5 = defaults;
    im5.im5 = true;
    struct Case {
        std::vector<int> carriers;
        std::vector<int> busy;
        PlanRules rules;
        const char* conflict; // a piece of the first conflict's text; "" for none
    };
    const Case cases[] = {
        {{606000, 606300}, {}, defaults, "606.000 and 606.300 MHz are 300 kHz apart"},
        {{606000, 606500, 607000}, {}, NoGuards(), "2 x 606.500 - 606.000 = 607.000 (third order, two transmitters) lands 0 kHz away"},
        {{606000, 606500, 607050}, {}, defaults, "= 607.000 (third order, two transmitters) lands 50 kHz away, inside the guard of 100 kHz (zrq6930:standard)"},
        {{606000, 606400, 607000, 607400}, {}, NoGuards(), "606.000 + 607.400 - 606.400 = 607.000"},
        {{606000, 607000, 609000}, {}, im5, "3 x 607.000 - 2 x 606.000 = 609.000"},
        {{606000}, {606100}, defaults, "100 kHz from 606.100 MHz, which the logs saw busy"},
        // A Golomb ruler (0 1 4 9 11) is compatible with every guard at 0.
        {{606000, 606025, 606100, 606225, 606275}, {}, NoGuards(), ""},
        {{606000, 606400, 607300}, {}, defaults, ""},
    };
    for (const Case& c : cases) {
        const auto conflicts = CheckPlan(c.carriers, c.busy, c.rules);
        if (*c.conflict == 0) {
            EXPECT_TRUE(conflicts.empty()) << conflicts.front().text;
            continue;
        }
        ASSERT_FALSE(conflicts.empty()) << c.conflict;
        EXPECT_NE(conflicts.front().text.find(c.conflict), std::string::npos) << conflicts.front().text;
    }
}

// With every guard 0 a compatible set is a Golomb ruler: the optimal ones of
// 4 to 8 marks fit their known lengths and no more marks do.
TEST(FrequencyPlan, GolombRulersAreFoundAndProvenMaximal)
{
    const std::pair<int, int> optimal[] = {{4, 6}, {5, 11}, {6, 17}, {7, 25}, {8, 34}};
    for (const auto& [marks, length] : optimal) {
        PlanRequest r;
        r.startKhz = 600000, r.stepKhz = 25, r.stopKhz = 600000 + length * 25;
        r.rules = NoGuards();
        r.seconds = 30;
        const PlanResult p = SolvePlan(r);
        EXPECT_EQ(static_cast<int>(p.chosenKhz.size()), marks) << length;
        EXPECT_TRUE(p.proven) << length;
        r.count = marks + 1;
        const PlanResult more = SolvePlan(r);
        EXPECT_FALSE(more.complete) << length;
        EXPECT_TRUE(more.proven) << length;
        EXPECT_NE(more.reason.find("do not fit"), std::string::npos) << more.reason;
    }
}

// The grouped check finds what the plain checker lists, conflict for
// conflict, carrier by carrier, on random sets with busy frequencies.
TEST(FrequencyPlan, TheGroupedCheckCountsWhatThePlainCheckerLists)
{
    std::mt19937 random(7);
    PlanRules rules;
    rules.im5 = true;
    for (int round = 0; round < 200; ++round) {
        std::vector<int> carriers, busy;
        for (int i = 0; i < 10; ++i)
            carriers.push_back(606000 + 25 * static_cast<int>(random() % 120));
        for (int i = 0; i < 5; ++i)
            busy.push_back(606000 + 25 * static_cast<int>(random() % 120));
        std::map<int, uint64_t> plain, grouped;
        for (const PlanConflict& c : CheckPlan(carriers, {}, rules))
            ++plain[c.carrierKhz];
        for (const CarrierConflicts& c : CheckPlanByCarrier(carriers, {}, rules, 3)) {
            grouped[c.carrierKhz] += c.count;
            EXPECT_LE(c.nearest.size(), 3u);
            EXPECT_TRUE(std::is_sorted(c.nearest.begin(), c.nearest.end(), [](const auto& a, const auto& b) { return a.distanceKhz < b.distanceKhz; }));
        }
        EXPECT_EQ(grouped, plain) << round;
        // Busy frequencies: one conflict per carrier they reach, whatever their number.
        std::set<int> reached;
        for (int c : carriers)
            for (int b : busy)
                if (WithinGuard(static_cast<int64_t>(c) - b, rules.busyGuardKhz))
                    reached.insert(c);
        uint64_t withBusy = 0, without = 0;
        for (const CarrierConflicts& c : CheckPlanByCarrier(carriers, busy, rules, 1))
            withBusy += c.count;
        for (const CarrierConflicts& c : CheckPlanByCarrier(carriers, {}, rules, 1))
            without += c.count;
        std::set<int> distinct(carriers.begin(), carriers.end());
        uint64_t expectedBusy = 0;
        for (int c : carriers)
            expectedBusy += reached.count(c);
        EXPECT_EQ(withBusy - without, expectedBusy) << round;
    }
}

// Every backup joins the plan cleanly by the plain checker, keeps off busy
// and excluded frequencies, and they spread where the band allows.
TEST(FrequencyPlan, BackupsCouldStandInForAnyCarrier)
{
    PlanRequest r;
    r.startKhz = 606000, r.stopKhz = 616000, r.count = 5, r.maxNodes = 200000;
    r.busyKhz = {610000, 610025};
    r.excludedKhz = {{612000, 613000}};
    const PlanResult plan = SolvePlan(r);
    ASSERT_TRUE(plan.complete);
    const std::vector<int> backups = FindBackups(r, plan.chosenKhz, 4);
    ASSERT_EQ(backups.size(), 4u);
    for (int b : backups) {
        std::vector<int> with = plan.chosenKhz;
        with.push_back(b);
        EXPECT_TRUE(CheckPlan(with, r.busyKhz, r.rules).empty()) << b;
        EXPECT_TRUE(b < 612000 || b > 613000) << b;
        EXPECT_EQ(std::count(plan.chosenKhz.begin(), plan.chosenKhz.end(), b), 0) << b;
    }
    for (std::size_t i = 1; i < backups.size(); ++i)
        EXPECT_GE(backups[i] - backups[i - 1], r.rules.carrierSpacingKhz);
}

TEST(FrequencyPlan, ProfilesTheirTiersAndAUsersOwn)
{
    const EquipmentProfile* standard = FindProfile(BuiltInProfiles(), "zrq6930");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->tier, "standard");
    const PlanRules rules = RulesOf(*standard), defaults;
    EXPECT_EQ(rules.carrierSpacingKhz, defaults.carrierSpacingKhz); // the long-standing rules
    EXPECT_EQ(rules.imGuardKhz, defaults.imGuardKhz);
    EXPECT_EQ(rules.im3GuardKhz, defaults.im3GuardKhz);
    EXPECT_FALSE(rules.im5);
    const PlanRules dense = RulesOf(*FindProfile(BuiltInProfiles(), "digital:dense"));
    EXPECT_FALSE(dense.threeTone);
    EXPECT_EQ(FindProfile(BuiltInProfiles(), "iem:loose"), nullptr);

    test::CTempDir dir;
    const std::pair<const char*, const char*> files[] = {
        {"# mine\nstage:robust spacing_khz=700 im3_2tx_guard_khz=300 im3_3tx_guard_khz=150 im5_guard_khz=0\n", ""},
        {"stage:robust spacing_khz=700 im3_2tx_guard_khz=300 im3_3tx_guard_khz=150 im5_guard_khz=0 colour=red\n", ":1: unknown field \"colour\""},
        {"\nstage:robust spacing_khz=700 im3_2tx_guard_khz=-5 im3_3tx_guard_khz=150 im5_guard_khz=0\n", ":2: im3_2tx_guard_khz takes a whole number"},
        {"stage spacing_khz=700\n", ":1: a profile line begins NAME:TIER"},
        {"stage:robust spacing_khz=700 im3_2tx_guard_khz=300\n", ":1: im3_3tx_guard_khz is missing"},
    };
    for (const auto& [text, expected] : files) {
        std::ofstream(dir.File("p.txt")) << text;
        std::vector<EquipmentProfile> mine;
        std::string error;
        EXPECT_EQ(ReadProfileFile(dir.File("p.txt"), mine, error), *expected == 0) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        if (*expected == 0) {
            ASSERT_EQ(mine.size(), 1u);
            EXPECT_EQ(FindProfile(mine, "stage:robust")->spacingKhz, 700);
            EXPECT_EQ(FindProfile(mine, "stage:robust")->im3TwoTxGuardKhz, 300);
        }
    }
}

// A search cut by its work budget gives the same set every time and says
// so; one cut by the time limit says that instead.
TEST(FrequencyPlan, TheWorkBudgetGivesTheSameAnswerEveryRun)
{
    PlanRequest r;
    r.startKhz = 606000, r.stopKhz = 636000, r.count = 10, r.seconds = 600;
    r.maxNodes = 60000; // small enough for a sanitizer on a loaded machine, large enough to be cut
    const PlanResult first = SolvePlan(r), second = SolvePlan(r);
    ASSERT_TRUE(first.complete);
    EXPECT_FALSE(first.proven);
    EXPECT_TRUE(first.workLimited);
    EXPECT_FALSE(first.timeLimited);
    EXPECT_EQ(first.nodes, 60000u);
    EXPECT_EQ(first.chosenKhz, second.chosenKhz);
    EXPECT_EQ(PlanEndText(first, false), "a wider margin may exist: the search's work limit was reached");
    r.maxNodes = 0, r.seconds = 0.01;
    const PlanResult timed = SolvePlan(r);
    EXPECT_TRUE(timed.timeLimited);
    EXPECT_EQ(PlanEndText(timed, false), "a wider margin may exist: the time limit cut the search (another run may end elsewhere)");
}

// On small grids the solver's largest set is the brute force's, under rules
// with guards, a busy frequency and a kept carrier.
TEST(FrequencyPlan, TheLargestSetIsTheBruteForcesOnSmallGrids)
{
    PlanRules base;
    base.carrierSpacingKhz = 50, base.imGuardKhz = 25, base.im3GuardKhz = 25, base.busyGuardKhz = 50;
    // Plain, fifth order under the two-tone guard and under its own, and each
    // third order turned off as a profile does.
    std::vector<PlanRules> variants(5, base);
    variants[1].im5 = true;
    variants[2].im5 = true, variants[2].im5GuardKhz = 50;
    variants[3].threeTone = false;
    variants[4].twoTone = false;
    for (std::size_t im5 = 0; im5 < variants.size(); ++im5) {
        const PlanRules& rules = variants[im5];
        PlanRequest r;
        r.startKhz = 600000, r.stepKhz = 25, r.stopKhz = 600000 + 13 * 25; // 14 points
        r.busyKhz = {600200};
        r.keepKhz = {600300};
        r.rules = rules;
        const PlanResult p = SolvePlan(r);
        ASSERT_TRUE(p.proven);
        std::size_t best = 0;
        for (unsigned mask = 0; mask < (1u << 14); ++mask) {
            std::vector<int> set = r.keepKhz;
            for (int i = 0; i < 14; ++i)
                if (mask & (1u << i))
                    set.push_back(600000 + i * 25);
            if (std::count(set.begin(), set.end(), 600300) > 1)
                continue;
            if (static_cast<std::size_t>(__builtin_popcount(mask)) > best && CheckPlan(set, r.busyKhz, rules).empty())
                best = static_cast<std::size_t>(__builtin_popcount(mask));
        }
        EXPECT_EQ(p.chosenKhz.size(), best) << im5;
        std::vector<int> all = r.keepKhz;
        all.insert(all.end(), p.chosenKhz.begin(), p.chosenKhz.end());
        EXPECT_TRUE(CheckPlan(all, r.busyKhz, rules).empty());
        EXPECT_EQ(std::count(p.chosenKhz.begin(), p.chosenKhz.end(), 600300), 0); // the kept one is not chosen again
    }
}

TEST(FrequencyPlan, RefusalsSayWhy)
{
    PlanRequest r;
    r.startKhz = 606000, r.stopKhz = 607000, r.stepKhz = 25;
    r.count = 5; // 350 kHz apart in 1 MHz: at most 3
    PlanResult p = SolvePlan(r);
    EXPECT_FALSE(p.complete);
    EXPECT_EQ(p.reason, "5 frequencies do not fit the range under these rules.");
    r.count = 2;
    r.keepKhz = {606500, 606600};
    p = SolvePlan(r);
    EXPECT_FALSE(p.complete);
    EXPECT_NE(p.reason.find("The kept frequencies break the rules themselves: 606.500 and 606.600 MHz are 100 kHz apart"), std::string::npos) << p.reason;
    r.keepKhz = {};
    r.stopKhz = 605000;
    EXPECT_EQ(SolvePlan(r).reason, "The range holds no grid point.");
}

} // namespace
} // namespace zr
