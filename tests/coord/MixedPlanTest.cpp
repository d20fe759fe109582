// Plans for several kinds of equipment at once, checked by a checker written
// here apart from the solver: every plan clean, the proven ones the best a
// brute force finds, backups clean, the window keeping far products out.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "coord/MixedPlan.h"
#include "coord/Profiles.h"

namespace zr {
namespace {

struct Tx {
    int khz;
    const PlanRules* rules;
};

bool Near(long long d, int guard)
{
    return d == 0 || std::llabs(d) < guard;
}

// Conflicts by the rules' words: spacing (the wider of two), and every
// product of transmitters within `window` of each other hitting a carrier
// within that carrier's own guard for its order; and the smallest distance
// of any carrier to a product it guards against.
struct Verdict {
    int conflicts = 0;
    long long worst = LLONG_MAX;
};
Verdict Judge(const std::vector<Tx>& f, int window)
{
    Verdict v;
    const int n = static_cast<int>(f.size());
    const auto within = [&](std::initializer_list<int> ids) {
        int lo = INT_MAX, hi = INT_MIN;
        for (int i : ids)
            lo = std::min(lo, f[i].khz), hi = std::max(hi, f[i].khz);
        return window == 0 || hi - lo <= window;
    };
    const auto hit = [&](long long product, int victim, bool on, int guard) {
        if (!on)
            return;
        v.worst = std::min(v.worst, std::llabs(product - f[victim].khz));
        v.conflicts += Near(product - f[victim].khz, guard);
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            v.conflicts += Near(f[i].khz - f[j].khz, std::max(f[i].rules->carrierSpacingKhz, f[j].rules->carrierSpacingKhz));
    for (int m = 0; m < n; ++m) {
        const PlanRules& r = *f[m].rules;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (i == j || i == m || j == m || !within({i, j}))
                    continue;
                hit(2LL * f[i].khz - f[j].khz, m, r.twoTone, r.imGuardKhz);
                hit(3LL * f[i].khz - 2LL * f[j].khz, m, r.im5, r.im5GuardKhz >= 0 ? r.im5GuardKhz : r.imGuardKhz);
                for (int k = 0; k < n; ++k)
                    if (i < j && k != i && k != j && k != m && within({i, j, k}))
                        hit(static_cast<long long>(f[i].khz) + f[j].khz - f[k].khz, m, r.threeTone, r.im3GuardKhz);
            }
    }
    return v;
}

std::vector<Tx> TxOf(const std::vector<GroupCarrier>& carriers, const MixedPlanRequest& r)
{
    std::vector<Tx> out;
    for (const GroupCarrier& c : carriers)
        out.push_back({c.khz, &r.groups[static_cast<std::size_t>(c.group)].rules});
    return out;
}

PlanGroup Group(const char* name, const char* profile, int count, int startKhz, int stopKhz)
{
    const EquipmentProfile* p = FindProfile(BuiltInProfiles(), profile);
    PlanGroup g{name, p->name, p->tier, RulesOf(*p), count, startKhz, stopKhz};
    return g;
}

// Groups apart and groups sharing a band (so products cross between kinds
// of equipment): every plan clean by the checker here, each group its count
// in its range, and its backups clean.
TEST(MixedPlan, PlansAreCleanAndBackupsStandIn)
{
    struct Case {
        const char* what;
        std::vector<PlanGroup> groups;
        int window;
    } cases[] = {
        {"apart", {Group("iem", "iem:robust", 4, 470000, 480000), Group("mics", "zrq6930:standard", 6, 606000, 612000)}, kDefaultImWindowKhz},
        {"sharing", {Group("iem", "iem:standard", 3, 606000, 614000), Group("mics", "digital:dense", 6, 606000, 614000)}, kDefaultImWindowKhz},
        {"no window", {Group("a", "analog-fm:robust", 3, 600000, 606000), Group("b", "zrq6930:robust", 3, 640000, 646000)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixedPlanRequest r;
        r.groups = c.groups;
        r.imWindowKhz = c.window;
        r.base.maxNodes = 200000;
        r.base.busyKhz = {608000};
        const MixedPlanResult result = SolveMixedPlan(r);
        ASSERT_TRUE(result.plan.complete) << result.plan.reason;
        const std::vector<GroupCarrier> plan = result.Chosen();
        EXPECT_EQ(Judge(TxOf(plan, r), c.window).conflicts, 0);
        for (std::size_t g = 0; g < r.groups.size(); ++g) {
            const auto in = std::count_if(plan.begin(), plan.end(), [&](const GroupCarrier& x) {
                return x.group == static_cast<int>(g) && x.khz >= r.groups[g].startKhz && x.khz <= r.groups[g].stopKhz;
            });
            EXPECT_EQ(in, r.groups[g].count) << r.groups[g].name;
            for (int spare : FindMixedBackups(r, plan, static_cast<int>(g), 2)) {
                std::vector<GroupCarrier> with = plan;
                with.push_back({spare, static_cast<int>(g)});
                EXPECT_EQ(Judge(TxOf(with, r), c.window).conflicts, 0) << spare;
                EXPECT_TRUE(spare >= r.groups[g].startKhz && spare <= r.groups[g].stopKhz) << spare;
            }
        }
        for (const GroupCarrier& x : plan)
            EXPECT_GE(std::abs(x.khz - 608000), r.base.rules.busyGuardKhz) << x.khz;
    }
}

// On small grids the search runs to its end: it finds a plan exactly when
// one exists, and its worst margin is the best any plan has.
TEST(MixedPlan, ProvenPlansAreTheBruteForcesBest)
{
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        MixedPlanRequest r;
        PlanGroup a = Group("a", round % 2 ? "iem:dense" : "analog-fm:robust", 2 + round % 2, 606000, 606000 + 25 * 14);
        PlanGroup b = Group("b", round % 3 ? "digital:standard" : "zrq6930:robust", 2, 606000 + 25 * (round % 5), 606000 + 25 * (round % 5 + 14));
        for (PlanGroup* g : {&a, &b}) {
            g->rules.carrierSpacingKhz = 25 * static_cast<int>(1 + random() % 3);
            g->rules.imGuardKhz = 25 * static_cast<int>(random() % 3);
            g->rules.im3GuardKhz = 25 * static_cast<int>(random() % 2);
        }
        r.groups = {a, b};
        r.imWindowKhz = round % 4 == 0 ? 200 : kDefaultImWindowKhz;
        r.base.maxNodes = 0;
        const MixedPlanResult result = SolveMixedPlan(r);
        ASSERT_TRUE(result.plan.proven || !result.plan.complete);
        // Every choice of a's points and b's points.
        long long best = LLONG_MIN;
        std::vector<int> pick;
        const auto points = [](const PlanGroup& g) {
            std::vector<int> p;
            for (int k = g.startKhz; k <= g.stopKhz; k += 25)
                p.push_back(k);
            return p;
        };
        const std::vector<int> pa = points(a), pb = points(b);
        std::vector<bool> ma(pa.size()), mb(pb.size());
        std::fill(ma.end() - a.count, ma.end(), true);
        do {
            std::fill(mb.begin(), mb.end(), false);
            std::fill(mb.end() - b.count, mb.end(), true);
            do {
                std::vector<Tx> f;
                for (std::size_t i = 0; i < pa.size(); ++i)
                    if (ma[i])
                        f.push_back({pa[i], &r.groups[0].rules});
                for (std::size_t i = 0; i < pb.size(); ++i)
                    if (mb[i])
                        f.push_back({pb[i], &r.groups[1].rules});
                const Verdict v = Judge(f, r.imWindowKhz);
                if (v.conflicts == 0)
                    best = std::max(best, v.worst == LLONG_MAX ? INT32_MAX : v.worst);
            } while (std::next_permutation(mb.begin(), mb.end()));
        } while (std::next_permutation(ma.begin(), ma.end()));
        EXPECT_EQ(result.plan.complete, best != LLONG_MIN);
        if (result.plan.complete) {
            const Verdict v = Judge(TxOf(result.Chosen(), r), r.imWindowKhz);
            EXPECT_EQ(v.conflicts, 0);
            EXPECT_EQ(v.worst == LLONG_MAX ? INT32_MAX : v.worst, best);
        }
    }
}

// The library's checker counts what the one here counts, on random sets,
// and names who is hit, by what, inside whose guard.
TEST(MixedPlan, TheCheckerAgreesAndExplains)
{
    MixedPlanRequest r;
    r.groups = {Group("iem", "iem:robust", 0, 600000, 640000), Group("mics", "digital:dense", 0, 600000, 640000)};
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        r.imWindowKhz = round % 2 ? 5000 : 0;
        std::vector<GroupCarrier> set;
        for (int i = 0; i < 6; ++i)
            set.push_back({600000 + 25 * static_cast<int>(random() % 400), static_cast<int>(random() % 2)});
        const int expected = Judge(TxOf(set, r), r.imWindowKhz).conflicts;
        EXPECT_EQ(static_cast<int>(CheckMixedPlan(set, r).size()), expected) << round;
        uint64_t byCarrier = 0; // the bounded check counts the same, keeping 2 lines a carrier
        for (const CarrierConflicts& c : CheckMixedPlanByCarrier(set, r, 2)) {
            byCarrier += c.count;
            EXPECT_LE(c.nearest.size(), 2u);
        }
        EXPECT_EQ(byCarrier, static_cast<uint64_t>(expected)) << round;
    }
    const auto text = CheckMixedPlan({{606000, 0}, {607000, 0}, {608000, 1}}, r);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.front().text.find("608.000 MHz (mics): 2 x 607.000 - 606.000 = 608.000 (third order, two transmitters) lands 0 kHz away"), std::string::npos)
        << text.front().text;
    EXPECT_NE(text.front().text.find("(mics, digital:dense)"), std::string::npos);
}

TEST(MixedPlan, GroupsAsked)
{
    struct Case {
        const char* text;
        bool ok;
        const char* profile = "";
        int count = 0, start = 0, stop = 0;
    } cases[] = {
        {"mics:zrq6930:standard:16:606-614", true, "zrq6930:standard", 16, 606000, 614000},
        {"iem:iem:8", true, "iem", 8, 0, 0},
        {"iem:iem:robust:8:470-520", true, "iem:robust", 8, 470000, 520000},
        {"iem:iem:robust", false}, {"iem:iem:0", false}, {"iem::8", false}, {"iem:iem:8:520-470", false}, {"iem:iem:robust:8:1:2", false}, {"a,b:iem:8", false},
    };
    for (const Case& c : cases) {
        GroupAsked asked;
        std::string why;
        EXPECT_EQ(ParseGroupAsked(c.text, asked, why), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(asked.profile, c.profile);
        EXPECT_EQ(asked.count, c.count);
        EXPECT_EQ(asked.startKhz, c.start);
        EXPECT_EQ(asked.stopKhz, c.stop);
    }
}

} // namespace
} // namespace zr
