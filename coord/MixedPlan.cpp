#include "coord/MixedPlan.h"

#include <algorithm>
#include <climits>
#include <deque>

#include "coord/GridSet.h"
#include "coord/SearchBudget.h"
#include "coord/TvChannels.h"
#include "units/FrequencyText.h"

namespace zr {

namespace {

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

enum class Order { TwoTone, ThreeTone, Fifth };

// The guard a carrier of these rules keeps against a product of the order;
// -1 when its equipment ignores that order.
int GuardOf(const PlanRules& r, Order order)
{
    switch (order) {
    case Order::TwoTone: return r.twoTone ? r.imGuardKhz : -1;
    case Order::ThreeTone: return r.threeTone ? r.im3GuardKhz : -1;
    case Order::Fifth: return r.im5 ? Im5Guard(r) : -1;
    }
    return -1;
}

const char* OrderText(Order order)
{
    return ProductOrderText(order == Order::ThreeTone, order == Order::Fifth);
}

// A product of the set: the carriers it comes from (c = -1 for two of them).
struct MixedProduct {
    int64_t khz;
    int a, b, c;
    Order order;
    bool Uses(int i) const { return a == i || b == i || c == i; }
};

bool WithinWindow(int window, std::initializer_list<int> khz)
{
    return window <= 0 || std::max(khz) - std::min(khz) <= window;
}

// Every product the set's transmitters form within the window, of the
// orders some group guards against.
template <typename Visit>
void ForEachMixedProduct(const std::vector<GroupCarrier>& f, const MixedPlanRequest& r, Visit&& visit)
{
    bool two = false, three = false, five = false;
    for (const PlanGroup& g : r.groups)
        two |= g.rules.twoTone, three |= g.rules.threeTone, five |= g.rules.im5;
    const int n = static_cast<int>(f.size());
    const auto at = [&](int i) { return f[static_cast<std::size_t>(i)].khz; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j || !WithinWindow(r.imWindowKhz, {at(i), at(j)}))
                continue;
            if (two)
                visit(MixedProduct{2LL * at(i) - at(j), i, j, -1, Order::TwoTone});
            if (five)
                visit(MixedProduct{3LL * at(i) - 2LL * at(j), i, j, -1, Order::Fifth});
        }
    for (int i = 0; three && i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = 0; k < n; ++k)
                if (k != i && k != j && WithinWindow(r.imWindowKhz, {at(i), at(j), at(k)}))
                    visit(MixedProduct{static_cast<int64_t>(at(i)) + at(j) - at(k), i, j, k, Order::ThreeTone});
}

std::string FormulaOf(const MixedProduct& p, const std::vector<GroupCarrier>& f)
{
    const auto at = [&](int i) { return MhzText(f[static_cast<std::size_t>(i)].khz); };
    if (p.c >= 0)
        return at(p.a) + " + " + at(p.b) + " - " + at(p.c);
    return p.order == Order::Fifth ? "3 x " + at(p.a) + " - 2 x " + at(p.b) : "2 x " + at(p.a) + " - " + at(p.b);
}

std::string WhoseRule(const PlanGroup& g)
{
    return g.name + (g.profile.empty() ? "" : ", " + g.profile + ":" + g.tier);
}

int Spacing(const MixedPlanRequest& r, int g, int h)
{
    return std::max(r.groups[static_cast<std::size_t>(g)].rules.carrierSpacingKhz, r.groups[static_cast<std::size_t>(h)].rules.carrierSpacingKhz);
}

} // namespace

std::vector<GroupCarrier> MixedPlanResult::Chosen() const
{
    std::vector<GroupCarrier> out;
    for (std::size_t i = 0; i < plan.chosenKhz.size() && i < chosenGroups.size(); ++i)
        out.push_back({plan.chosenKhz[i], chosenGroups[i]});
    return out;
}

namespace {

// Every conflict of the set, one at a time: `visit(carrier hit, distance,
// text)` with the text made only when asked for. The carriers near a
// product are found in frequency order, so a thousand carriers cost their
// products, not their products times the carriers.
template <typename Visit>
void ForEachMixedConflict(const std::vector<GroupCarrier>& f, const MixedPlanRequest& r, Visit&& visit)
{
    const auto group = [&](const GroupCarrier& c) -> const PlanGroup& { return r.groups[static_cast<std::size_t>(c.group)]; };
    std::vector<std::size_t> order(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return f[a].khz < f[b].khz; });
    const auto near = [&](int64_t khz, int64_t reach, const auto& each) {
        auto it = std::lower_bound(order.begin(), order.end(), khz - reach, [&](std::size_t i, int64_t v) { return f[i].khz < v; });
        for (; it != order.end() && f[*it].khz <= khz + reach; ++it)
            each(*it);
    };
    int widestSpacing = 0, widestGuard = 0;
    for (const PlanGroup& g : r.groups)
        widestSpacing = std::max(widestSpacing, g.rules.carrierSpacingKhz),
        widestGuard = std::max({widestGuard, g.rules.imGuardKhz, g.rules.im3GuardKhz, Im5Guard(g.rules)});
    for (std::size_t i = 0; i < f.size(); ++i)
        near(f[i].khz, widestSpacing, [&](std::size_t j) {
            const int spacing = Spacing(r, f[i].group, f[j].group);
            const int64_t d = Abs(static_cast<int64_t>(f[i].khz) - f[j].khz);
            if (j > i && WithinGuard(d, spacing)) // each pair once, told on the carrier given later
                visit(j, d, [&] {
                    const PlanGroup& wider = group(f[i]).rules.carrierSpacingKhz >= group(f[j]).rules.carrierSpacingKhz ? group(f[i]) : group(f[j]);
                    return MhzText(f[i].khz) + " (" + group(f[i]).name + ") and " + MhzText(f[j].khz) + " MHz (" + group(f[j]).name + ") are " + std::to_string(d) +
                           " kHz apart, inside the spacing of " + std::to_string(spacing) + " kHz (" + WhoseRule(wider) + ")";
                });
        });
    ForEachMixedProduct(f, r, [&](const MixedProduct& p) {
        near(p.khz, widestGuard, [&](std::size_t m) {
            const int guard = GuardOf(group(f[m]).rules, p.order);
            const int64_t d = Abs(p.khz - f[m].khz);
            if (p.Uses(static_cast<int>(m)) || guard < 0 || !WithinGuard(d, guard))
                return;
            visit(m, d, [&] {
                return MhzText(f[m].khz) + " MHz (" + group(f[m]).name + "): " + FormulaOf(p, f) + " = " + MhzText(p.khz) + " (" + OrderText(p.order) + ") lands " +
                       std::to_string(d) + " kHz away, inside the guard of " + std::to_string(guard) + " kHz (" + WhoseRule(group(f[m])) + ")";
            });
        });
    });
    const int busyGuard = r.base.rules.busyGuardKhz;
    for (std::size_t c = 0; c < f.size(); ++c)
        for (int b : r.base.busyKhz)
            if (const int64_t d = Abs(static_cast<int64_t>(f[c].khz) - b); WithinGuard(d, busyGuard))
                visit(c, d, [&] {
                    return MhzText(f[c].khz) + " MHz (" + group(f[c]).name + ") is " + std::to_string(d) + " kHz from " + MhzText(b) + " MHz, which the logs saw busy (guard " +
                           std::to_string(busyGuard) + " kHz)";
                });
}

} // namespace

std::vector<PlanConflict> CheckMixedPlan(const std::vector<GroupCarrier>& f, const MixedPlanRequest& r)
{
    std::vector<PlanConflict> out;
    ForEachMixedConflict(f, r, [&](std::size_t carrier, int64_t distance, const auto& text) { out.push_back({f[carrier].khz, text(), distance}); });
    return out;
}

std::vector<CarrierConflicts> CheckMixedPlanByCarrier(const std::vector<GroupCarrier>& f, const MixedPlanRequest& r, std::size_t keep)
{
    std::vector<CarrierConflicts> out(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        out[i].carrierKhz = f[i].khz;
    ForEachMixedConflict(f, r, [&](std::size_t carrier, int64_t distance, const auto& text) { KeepNearest(out[carrier], distance, keep, text); });
    return SortedByNearest(std::move(out));
}

PlanMargins MixedMarginsOf(std::size_t index, const std::vector<GroupCarrier>& f, const MixedPlanRequest& r)
{
    PlanMargins m;
    const PlanRules& rules = r.groups[static_cast<std::size_t>(f[index].group)].rules;
    ForEachMixedProduct(f, r, [&](const MixedProduct& p) {
        if (!p.Uses(static_cast<int>(index)) && GuardOf(rules, p.order) >= 0)
            m.productKhz = static_cast<int>(std::min<int64_t>(m.productKhz, Abs(p.khz - f[index].khz)));
    });
    for (int b : r.base.busyKhz)
        m.busyKhz = static_cast<int>(std::min<int64_t>(m.busyKhz, Abs(static_cast<int64_t>(f[index].khz) - b)));
    return m;
}

namespace {

// Depth-first over the carriers still wanted, group by group (the most
// crowded first), each group's carriers in rising frequency; per group a bit
// set of the grid points where one more of its carriers would break a rule.
// It ends at the first plan found: a wider margin is sought by searching
// again under guards widened past the margin found.
class CMixedSearch {
    const MixedPlanRequest& m_r;

public:
    CMixedSearch(const MixedPlanRequest& r, CSearchBudget& budget) : m_r(r), m_budget(budget)
    {
        const int step = r.base.stepKhz > 0 ? r.base.stepKhz : kTuningStepKhz;
        m_step = step;
        m_start = INT_MAX;
        int stop = INT_MIN;
        for (const PlanGroup& g : r.groups)
            m_start = std::min(m_start, g.startKhz), stop = std::max(stop, g.stopKhz);
        m_points = r.groups.empty() || stop < m_start ? 0 : (stop - m_start) / step + 1;
        // The most crowded group first: its carriers have the fewest places.
        std::vector<int> order;
        for (std::size_t g = 0; g < r.groups.size(); ++g)
            order.push_back(static_cast<int>(g));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Crowding(a) > Crowding(b); });
        for (int g : order)
            m_slots.insert(m_slots.end(), static_cast<std::size_t>(r.groups[static_cast<std::size_t>(g)].count), g);
        // Which groups' bit sets the carrier at each depth updates: only its
        // own group's, while that group wants more; a group's set is made
        // afresh when its first carrier is placed.
        m_wantedAfter.assign(m_slots.size() + 1, std::vector<bool>(r.groups.size(), false));
        for (std::size_t d = 0; d + 1 < m_slots.size(); ++d)
            if (m_slots[d + 1] == m_slots[d])
                m_wantedAfter[d][static_cast<std::size_t>(m_slots[d])] = true;
        m_initial = OffRangeOrLimits();
    }
    int Points() const { return m_points; }
    int Khz(int i) const { return m_start + i * m_step; }
    int Index(int khz) const { return (khz - m_start) / m_step; }

    // Every group's points off its range or off limits.
    const std::vector<CGridSet>& Initial() const { return m_initial; }

private:
    std::vector<CGridSet> OffRangeOrLimits() const
    {
        std::vector<CGridSet> out;
        for (const PlanGroup& g : m_r.groups) {
            CGridSet set(m_points);
            for (int i = 0; i < m_points; ++i)
                if (Khz(i) < g.startKhz || Khz(i) > g.stopKhz || OffLimits(m_r.base, Khz(i)))
                    set.Set(i);
            out.push_back(std::move(set));
        }
        return out;
    }

public:
    // Where one more carrier of each group would break a rule with the set,
    // of which `x` is the newest (the relations without x were marked before).
    void ForbidFor(const GroupCarrier& x, const std::vector<GroupCarrier>& set, std::vector<CGridSet>& forbidden, const std::vector<bool>* only = nullptr) const
    {
        for (std::size_t g = 0; g < forbidden.size(); ++g)
            if (!only || (*only)[g])
                ForbidForGroup(x, set, static_cast<int>(g), forbidden[g]);
    }

    // The first plan completing `set`; empty when none (or the budget ended).
    std::vector<GroupCarrier> Run(std::vector<GroupCarrier> set, std::vector<CGridSet> forbidden)
    {
        m_levels.assign(1, std::move(forbidden));
        m_found.clear();
        Search(set, 0);
        return m_found;
    }

    CSearchBudget& m_budget;

private:
    double Crowding(int g) const
    {
        const PlanGroup& p = m_r.groups[static_cast<std::size_t>(g)];
        return static_cast<double>(p.count) * std::max(p.rules.carrierSpacingKhz, 1) / std::max(1, p.stopKhz - p.startKhz + m_step);
    }

    static int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
    static int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

    // Points y (within [lo, hi]) where |scale * y - target| is within `guard`.
    void Near(CGridSet& f, int64_t scale, int64_t target, int guard, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) const
    {
        if (guard < 0)
            return;
        // guard 0: an exact hit only; else closer than the guard.
        const int64_t reach = guard > 0 ? guard - 1 : 0;
        lo = std::max({lo, CeilDiv(target - reach, scale), static_cast<int64_t>(m_start)});
        hi = std::min({hi, FloorDiv(target + reach, scale), static_cast<int64_t>(m_start) + static_cast<int64_t>(m_points - 1) * m_step});
        if (lo > hi)
            return;
        const int64_t first = CeilDiv(lo - m_start, m_step), last = FloorDiv(hi - m_start, m_step);
        for (int64_t i = first; i <= last; ++i)
            f.Set(static_cast<int>(i));
    }

    // One target hits several possible victims, each with its guard and the
    // transmitters y must stay within the window of; those whose window holds
    // the whole group range are marked at once, under the widest of their guards.
    struct Victim {
        int guard;
        bool formed;      // the other transmitters are within the window of each other
        int64_t lo, hi;   // where y is within the window of them
    };
    void Mark(CGridSet& f, const PlanGroup& group, int64_t scale, int64_t target, std::initializer_list<Victim> victims) const
    {
        int widest = -1;
        for (const Victim& v : victims) {
            if (v.guard < 0 || !v.formed)
                continue;
            if (v.lo <= group.startKhz && v.hi >= group.stopKhz)
                widest = std::max(widest, v.guard);
            else
                Near(f, scale, target, v.guard, v.lo, v.hi);
        }
        Near(f, scale, target, widest, group.startKhz, group.stopKhz);
    }

    void ForbidForGroup(const GroupCarrier& x, const std::vector<GroupCarrier>& set, int g, CGridSet& f) const
    {
        const int64_t w = m_r.imWindowKhz > 0 ? m_r.imWindowKhz : INT32_MAX;
        const PlanGroup& group = m_r.groups[static_cast<std::size_t>(g)];
        const PlanRules& own = group.rules;
        const auto guard = [&](const GroupCarrier& c, Order order) { return GuardOf(m_r.groups[static_cast<std::size_t>(c.group)].rules, order); };
        // y as a transmitter beside p (and q): where it is within the window of them.
        const auto beside = [&](int guard, int64_t p, int64_t q) { return Victim{guard, Abs(p - q) <= w, std::max(p, q) - w, std::min(p, q) + w}; };
        const auto hit = [&](int guard, bool formed) { return Victim{guard, formed, INT64_MIN, INT64_MAX}; };
        Near(f, 1, x.khz, std::max(Spacing(m_r, g, x.group), 1));
        const int64_t X = x.khz;
        const int g2 = GuardOf(own, Order::TwoTone), g3 = GuardOf(own, Order::ThreeTone), g5 = GuardOf(own, Order::Fifth);
        const int x2 = guard(x, Order::TwoTone), x3 = guard(x, Order::ThreeTone), x5 = guard(x, Order::Fifth);
        const std::size_t n = set.size() - 1; // the newest, x, is last
        for (std::size_t ia = 0; ia < n; ++ia) {
            const GroupCarrier& a = set[ia];
            const int64_t A = a.khz;
            const bool xa = Abs(X - A) <= w;
            // Two transmitters: y hit by 2x - a or 2a - x; y with x hitting a
            // (2y - x, 2x - y), or with a hitting x (2y - a, 2a - y).
            const int a2 = guard(a, Order::TwoTone), a5 = guard(a, Order::Fifth);
            Mark(f, group, 1, 2 * X - A, {hit(g2, xa), beside(a2, X, X)});
            Mark(f, group, 1, 2 * A - X, {hit(g2, xa), beside(x2, A, A)});
            Mark(f, group, 2, X + A, {beside(a2, X, X), beside(x2, A, A)});
            // Fifth order likewise: 3x - 2a, 3a - 2x; 3y - 2x, 3y - 2a; 3x - 2y, 3a - 2y.
            Mark(f, group, 1, 3 * X - 2 * A, {hit(g5, xa)});
            Mark(f, group, 1, 3 * A - 2 * X, {hit(g5, xa)});
            Mark(f, group, 3, 2 * X + A, {beside(a5, X, X)});
            Mark(f, group, 3, 2 * A + X, {beside(x5, A, A)});
            Mark(f, group, 2, 3 * X - A, {beside(a5, X, X)});
            Mark(f, group, 2, 3 * A - X, {beside(x5, A, A)});
            // Three transmitters: four carriers x, y, a, b whose pairs have
            // equal sums, y = a + b - x, x + a - b or x + b - a; any of the
            // four is hit by the product of the other three.
            const int a3 = guard(a, Order::ThreeTone);
            for (std::size_t ib = ia + 1; ib < n; ++ib) {
                const GroupCarrier& b = set[ib];
                const int64_t B = b.khz;
                const int b3 = guard(b, Order::ThreeTone);
                const bool xab = WithinWindow(m_r.imWindowKhz, {x.khz, a.khz, b.khz});
                for (const int64_t target : {A + B - X, X + A - B, X + B - A})
                    Mark(f, group, 1, target, {hit(g3, xab), beside(x3, A, B), beside(a3, X, B), beside(b3, X, A)});
            }
        }
    }

    // Places slot `depth` on; true when the search must end (a plan found, or the budget spent).
    bool Search(std::vector<GroupCarrier>& set, std::size_t depth)
    {
        if (depth == m_slots.size()) {
            m_found = set;
            return true;
        }
        const int g = m_slots[depth];
        const bool sameAsBefore = depth > 0 && m_slots[depth - 1] == g;
        const int from = sameAsBefore ? Index(set.back().khz) + 1 : 0;
        if (depth > 0 && !sameAsBefore)
            Afresh(set, g, m_levels[depth][static_cast<std::size_t>(g)]);
        const std::vector<CGridSet>& forbidden = m_levels[depth];
        if (!EnoughRoom(forbidden, depth, from))
            return false;
        if (m_levels.size() <= depth + 1)
            m_levels.resize(depth + 2, forbidden);
        const PlanGroup& group = m_r.groups[static_cast<std::size_t>(g)];
        for (int i = forbidden[static_cast<std::size_t>(g)].NextFree(from); i < m_points && Khz(i) <= group.stopKhz;
             i = forbidden[static_cast<std::size_t>(g)].NextFree(i + 1)) {
            if (m_budget.Spent(depth))
                return true;
            std::vector<CGridSet>& next = m_levels[depth + 1];
            next = forbidden;
            set.push_back({Khz(i), g});
            ForbidFor(set.back(), set, next, &m_wantedAfter[depth]);
            const bool end = Search(set, depth + 1);
            set.pop_back();
            if (end)
                return true;
        }
        return false;
    }

    // Group g's points where a carrier would break a rule with the set.
    void Afresh(const std::vector<GroupCarrier>& set, int g, CGridSet& f) const
    {
        f = m_initial[static_cast<std::size_t>(g)];
        std::vector<GroupCarrier> part;
        for (const GroupCarrier& c : set) {
            part.push_back(c);
            ForbidForGroup(c, part, g, f);
        }
    }

    // The group being placed has as many free points left as it wants.
    bool EnoughRoom(const std::vector<CGridSet>& forbidden, std::size_t depth, int from) const
    {
        const int g = m_slots[depth];
        const int want = static_cast<int>(std::count(m_slots.begin() + static_cast<long>(depth), m_slots.end(), g));
        return forbidden[static_cast<std::size_t>(g)].FreeFrom(from) >= want;
    }

    int m_start = 0, m_step = kTuningStepKhz, m_points = 0;
    std::vector<int> m_slots;
    std::vector<std::vector<bool>> m_wantedAfter;
    std::vector<CGridSet> m_initial; // each group's points off its range or off limits
    std::vector<GroupCarrier> m_found;
    std::deque<std::vector<CGridSet>> m_levels; // per depth, reused: the search allocates little as it goes
};

} // namespace

namespace {

// The set's worst margin: its carriers' nearest product they guard against,
// or busy frequency.
int WorstMarginOf(const std::vector<GroupCarrier>& set, const MixedPlanRequest& r)
{
    int worst = INT32_MAX;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const PlanMargins m = MixedMarginsOf(i, set, r);
        worst = std::min({worst, m.productKhz, m.busyKhz});
    }
    return worst;
}

// The rules under which only sets of a worst margin above `margin` are clean.
MixedPlanRequest WidenedPast(const MixedPlanRequest& r, int margin)
{
    MixedPlanRequest out = r;
    const int guard = margin + 1;
    for (PlanGroup& g : out.groups) {
        g.rules.imGuardKhz = std::max(g.rules.imGuardKhz, guard);
        g.rules.im3GuardKhz = std::max(g.rules.im3GuardKhz, guard);
        g.rules.im5GuardKhz = std::max(Im5Guard(g.rules), guard);
    }
    out.base.rules.busyGuardKhz = std::max(out.base.rules.busyGuardKhz, guard);
    return out;
}

} // namespace

MixedPlanResult SolveMixedPlan(const MixedPlanRequest& request)
{
    MixedPlanResult out;
    CSearchBudget budget(request.base);
    if (CMixedSearch(request, budget).Points() <= 0) {
        out.plan.reason = "The range holds no grid point.";
        return out;
    }
    if (const auto conflicts = CheckMixedPlan(request.kept, request); !conflicts.empty()) {
        out.plan.reason = "The kept frequencies break the rules themselves: " + conflicts.front().text + ".";
        return out;
    }
    // A plan under the rules, then again and again under guards widened past
    // the worst margin of the last, until none is found (the last is the
    // widest) or the budget ends.
    std::vector<GroupCarrier> best;
    bool exhausted = false;
    for (MixedPlanRequest rules = request;;) {
        if (!CheckMixedPlan(rules.kept, rules).empty()) {
            exhausted = true; // the kept carriers alone hold the margin down
            break;
        }
        CMixedSearch search(rules, budget);
        std::vector<CGridSet> forbidden = search.Initial();
        std::vector<GroupCarrier> set;
        for (const GroupCarrier& k : rules.kept) {
            set.push_back(k);
            search.ForbidFor(k, set, forbidden);
        }
        const std::vector<GroupCarrier> found = search.Run(set, std::move(forbidden));
        if (found.empty()) {
            exhausted = !budget.Ended();
            break;
        }
        if (best.empty())
            budget.FirstFound();
        best = found;
        const int margin = WorstMarginOf(best, request);
        if (margin == INT32_MAX)
            break; // nothing to measure: no wider margin exists
        rules = WidenedPast(request, margin);
    }
    out.plan.complete = !best.empty();
    out.plan.proven = exhausted || (!best.empty() && !budget.Ended());
    budget.Tell(out.plan);
    for (std::size_t i = request.kept.size(); i < best.size(); ++i) {
        out.plan.chosenKhz.push_back(best[i].khz);
        out.chosenGroups.push_back(best[i].group);
    }
    if (!out.plan.complete) {
        out.plan.reason = out.plan.cancelled ? "The search was cancelled."
                          : budget.Ended()   ? "No plan of every group's count was found within the search's limits."
                                             : "The groups' counts do not fit their ranges under these rules.";
        return out;
    }
    // Every result is checked against the rules it was found under.
    if (const auto conflicts = CheckMixedPlan(best, request); !conflicts.empty()) {
        out.plan.chosenKhz.clear();
        out.chosenGroups.clear();
        out.plan.complete = false;
        out.plan.reason = "Internal error: the plan found breaks a rule: " + conflicts.front().text;
    }
    return out;
}

std::vector<int> FindMixedBackups(const MixedPlanRequest& request, const std::vector<GroupCarrier>& carriers, int group, int count)
{
    // The points still free for the group once every carrier is placed are
    // exactly where one more could join them cleanly.
    CSearchBudget budget(request.base);
    CMixedSearch search(request, budget);
    if (search.Points() <= 0 || count <= 0)
        return {};
    std::vector<CGridSet> forbidden = search.Initial();
    std::vector<GroupCarrier> set;
    for (const GroupCarrier& c : carriers) {
        set.push_back(c);
        search.ForbidFor(c, set, forbidden);
    }
    const CGridSet& free = forbidden[static_cast<std::size_t>(group)];
    std::vector<Spare> spares;
    for (int i = free.NextFree(0); i < search.Points(); i = free.NextFree(i + 1)) {
        std::vector<GroupCarrier> with = set;
        with.push_back({search.Khz(i), group});
        int64_t margin = INT64_MAX;
        for (std::size_t c = 0; c < with.size(); ++c) {
            const PlanMargins m = MixedMarginsOf(c, with, request);
            margin = std::min<int64_t>({margin, m.productKhz, c + 1 == with.size() ? m.busyKhz : INT64_MAX});
        }
        spares.push_back({search.Khz(i), margin});
    }
    return PickSpares(std::move(spares), count, request.groups[static_cast<std::size_t>(group)].rules.carrierSpacingKhz);
}

std::vector<PlanRow> MixedPlanRows(const MixedPlanRequest& r, const MixedPlanResult& result, int backups)
{
    std::vector<GroupCarrier> carriers = r.kept;
    for (const GroupCarrier& c : result.Chosen())
        carriers.push_back(c);
    std::sort(carriers.begin(), carriers.end(), [](const GroupCarrier& a, const GroupCarrier& b) { return a.khz < b.khz; });
    const auto rowOf = [&](const std::vector<GroupCarrier>& set, std::size_t i) {
        const PlanGroup& g = r.groups[static_cast<std::size_t>(set[i].group)];
        PlanRow row;
        row.khz = set[i].khz;
        row.kept = std::find(r.kept.begin(), r.kept.end(), set[i]) != r.kept.end();
        row.margins = MixedMarginsOf(i, set, r);
        row.group = g.name;
        row.profile = g.profile + ":" + g.tier;
        return row;
    };
    std::vector<PlanRow> rows;
    for (std::size_t i = 0; i < carriers.size(); ++i)
        rows.push_back(rowOf(carriers, i));
    for (std::size_t g = 0; g < r.groups.size(); ++g)
        for (int khz : FindMixedBackups(r, carriers, static_cast<int>(g), backups)) {
            std::vector<GroupCarrier> with = carriers;
            with.push_back({khz, static_cast<int>(g)});
            rows.push_back(rowOf(with, with.size() - 1));
            rows.back().backup = true;
        }
    return rows;
}

bool ParseGroupAsked(const std::string& text, GroupAsked& out, std::string& why)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    why = "takes NAME:PROFILE[:TIER]:COUNT[:STARTMHZ-STOPMHZ] (mics:zrq6930:standard:16:606-614)";
    if (parts.size() < 3 || parts.size() > 5 || parts[0].empty() || parts[1].empty())
        return false;
    // A name the rows and their CSV show as it stands.
    if (parts[0].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") != std::string::npos) {
        why = "names its group in letters, digits, -, _ and . (\"" + parts[0] + "\")";
        return false;
    }
    const auto isCount = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 5; };
    // The third part is a tier unless it is the count.
    const bool tier = !isCount(parts[2]);
    const std::size_t countAt = tier ? 3 : 2;
    if (countAt >= parts.size() || !isCount(parts[countAt]) || parts.size() > countAt + 2)
        return false;
    out.name = parts[0];
    out.profile = tier ? parts[1] + ":" + parts[2] : parts[1];
    out.count = std::stoi(parts[countAt]);
    if (out.count <= 0) {
        why = "wants a count of at least 1";
        return false;
    }
    if (countAt + 1 < parts.size()) {
        std::pair<int, int> range;
        if (!ParseMhzRange(parts[countAt + 1], range)) {
            why = "\"" + parts[countAt + 1] + "\" is no range in MHz (606-614)";
            return false;
        }
        out.startKhz = range.first, out.stopKhz = range.second;
    }
    why.clear();
    return true;
}

bool ParseTaggedMhzList(const std::string& text, std::vector<int>& khz, std::vector<std::string>& groups, std::string& why)
{
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t at = item.find('@');
        if (!ParseMhzList(item.substr(0, at), khz, &why))
            return false;
        groups.push_back(at == std::string::npos ? std::string() : item.substr(at + 1));
        start = comma + 1;
    }
    return true;
}

bool AssignGroups(const std::vector<int>& khz, const std::vector<std::string>& named, const std::vector<PlanGroup>& groups, std::vector<GroupCarrier>& out,
                  std::string& why)
{
    why.clear();
    for (std::size_t i = 0; i < khz.size(); ++i) {
        const std::string name = i < named.size() ? named[i] : std::string();
        const auto it = std::find_if(groups.begin(), groups.end(), [&](const PlanGroup& g) {
            return name.empty() ? g.startKhz <= khz[i] && khz[i] <= g.stopKhz : g.name == name;
        });
        if (it == groups.end()) {
            why = MhzText(khz[i]) + ": " + (name.empty() ? "lies in no group's range; name its group (MHZ@GROUP)" : "no group is named " + name);
            return false;
        }
        out.push_back({khz[i], static_cast<int>(it - groups.begin())});
    }
    return true;
}

} // namespace zr
