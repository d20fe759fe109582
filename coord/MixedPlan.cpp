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
    switch (order) {
    case Order::TwoTone: return "third order, two transmitters";
    case Order::ThreeTone: return "third order, three transmitters";
    case Order::Fifth: return "fifth order";
    }
    return "";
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

std::vector<PlanConflict> CheckMixedPlan(const std::vector<GroupCarrier>& f, const MixedPlanRequest& r)
{
    std::vector<PlanConflict> out;
    const auto group = [&](const GroupCarrier& c) -> const PlanGroup& { return r.groups[static_cast<std::size_t>(c.group)]; };
    for (std::size_t i = 0; i < f.size(); ++i)
        for (std::size_t j = i + 1; j < f.size(); ++j) {
            const int spacing = Spacing(r, f[i].group, f[j].group);
            const int64_t d = Abs(static_cast<int64_t>(f[i].khz) - f[j].khz);
            if (WithinGuard(d, spacing))
                out.push_back({f[j].khz, MhzText(f[i].khz) + " (" + group(f[i]).name + ") and " + MhzText(f[j].khz) + " MHz (" + group(f[j]).name + ") are " +
                                             std::to_string(d) + " kHz apart (spacing " + std::to_string(spacing) + " kHz)", d});
        }
    ForEachMixedProduct(f, r, [&](const MixedProduct& p) {
        for (std::size_t m = 0; m < f.size(); ++m) {
            const int guard = GuardOf(group(f[m]).rules, p.order);
            const int64_t d = Abs(p.khz - f[m].khz);
            if (p.Uses(static_cast<int>(m)) || guard < 0 || !WithinGuard(d, guard))
                continue;
            out.push_back({f[m].khz, MhzText(f[m].khz) + " MHz (" + group(f[m]).name + "): " + FormulaOf(p, f) + " = " + MhzText(p.khz) + " (" + OrderText(p.order) +
                                         ") lands " + std::to_string(d) + " kHz away, inside the guard of " + std::to_string(guard) + " kHz (" + WhoseRule(group(f[m])) + ")",
                           d});
        }
    });
    const int busyGuard = r.base.rules.busyGuardKhz;
    for (const GroupCarrier& c : f)
        for (int b : r.base.busyKhz)
            if (const int64_t d = Abs(static_cast<int64_t>(c.khz) - b); WithinGuard(d, busyGuard))
                out.push_back({c.khz, MhzText(c.khz) + " MHz (" + group(c).name + ") is " + std::to_string(d) + " kHz from " + MhzText(b) +
                                          " MHz, which the logs saw busy (guard " + std::to_string(busyGuard) + " kHz)", d});
    return out;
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
class CMixedSearch {
    const MixedPlanRequest& m_r;

public:
    explicit CMixedSearch(const MixedPlanRequest& r) : m_r(r), m_budget(r.base)
    {
        const int step = r.base.stepKhz > 0 ? r.base.stepKhz : kTuningStepKhz;
        m_step = step;
        m_start = INT_MAX;
        int stop = INT_MIN;
        for (const PlanGroup& g : r.groups)
            m_start = std::min(m_start, g.startKhz), stop = std::max(stop, g.stopKhz);
        m_points = r.groups.empty() || stop < m_start ? 0 : (stop - m_start) / step + 1;
        // The most crowded group first: its carriers have the fewest places.
        for (std::size_t g = 0; g < r.groups.size(); ++g)
            m_order.push_back(static_cast<int>(g));
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return Crowding(a) > Crowding(b); });
        for (int g : m_order)
            m_slots.insert(m_slots.end(), static_cast<std::size_t>(r.groups[static_cast<std::size_t>(g)].count), g);
    }
    int Points() const { return m_points; }
    int Khz(int i) const { return m_start + i * m_step; }
    int Index(int khz) const { return (khz - m_start) / m_step; }

    // Every group's points off its range or off limits.
    std::vector<CGridSet> Initial() const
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

    // Where one more carrier of each group would break a rule with the set,
    // of which `x` is the newest (the relations without x were marked before).
    void ForbidFor(const GroupCarrier& x, const std::vector<GroupCarrier>& set, std::vector<CGridSet>& forbidden) const
    {
        for (std::size_t g = 0; g < forbidden.size(); ++g)
            ForbidForGroup(x, set, static_cast<int>(g), forbidden[g]);
    }

    // The worst margin of the set, of which the last is the newest, given
    // the worst of the set without it.
    int WorstWith(const std::vector<GroupCarrier>& set, int before) const
    {
        const std::size_t newest = set.size() - 1;
        int worst = std::min(before, static_cast<int>(std::min<int64_t>(MixedMarginsOf(newest, set, m_r).busyKhz, INT_MAX)));
        // Products with and without the newest: each carrier's nearest.
        ForEachMixedProduct(set, m_r, [&](const MixedProduct& p) {
            for (std::size_t m = 0; m < set.size(); ++m) {
                if (m != newest && !p.Uses(static_cast<int>(newest)))
                    continue; // measured before it came
                if (p.Uses(static_cast<int>(m)) || GuardOf(m_r.groups[static_cast<std::size_t>(set[m].group)].rules, p.order) < 0)
                    continue;
                worst = static_cast<int>(std::min<int64_t>(worst, Abs(p.khz - set[m].khz)));
            }
        });
        return worst;
    }

    void Run(std::vector<GroupCarrier> set, std::vector<CGridSet> forbidden, int worst)
    {
        m_levels.assign(1, std::move(forbidden));
        Search(set, 0, worst);
    }

    std::vector<GroupCarrier> m_best;
    int m_bestMargin = INT_MIN;
    CSearchBudget m_budget;

private:
    double Crowding(int g) const
    {
        const PlanGroup& p = m_r.groups[static_cast<std::size_t>(g)];
        return static_cast<double>(p.count) * std::max(p.rules.carrierSpacingKhz, 1) / std::max(1, p.stopKhz - p.startKhz + m_step);
    }

    // y of group g near `target / scale` under `guard`, for y within [lo, hi].
    void Near(CGridSet& f, int64_t scale, int64_t target, int guard, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) const
    {
        if (guard < 0)
            return;
        lo = std::max(lo, (target - guard) / scale - m_step);
        hi = std::min(hi, (target + guard) / scale + m_step);
        if (hi < m_start || lo > hi)
            return;
        const int first = static_cast<int>(std::max<int64_t>(0, (lo - m_start + m_step - 1) / m_step));
        const int last = static_cast<int>(std::min<int64_t>(m_points - 1, (hi - m_start) / m_step));
        for (int i = first; i <= last; ++i)
            if (WithinGuard(scale * Khz(i) - target, guard))
                f.Set(i);
    }

    void ForbidForGroup(const GroupCarrier& x, const std::vector<GroupCarrier>& set, int g, CGridSet& f) const
    {
        const int64_t w = m_r.imWindowKhz > 0 ? m_r.imWindowKhz : INT32_MAX;
        const PlanRules& own = m_r.groups[static_cast<std::size_t>(g)].rules;
        const auto rulesOf = [&](const GroupCarrier& c) -> const PlanRules& { return m_r.groups[static_cast<std::size_t>(c.group)].rules; };
        Near(f, 1, x.khz, std::max(Spacing(m_r, g, x.group), 1));
        const int64_t X = x.khz;
        for (const GroupCarrier& a : set) {
            if (&a == &set.back())
                continue;
            const int64_t A = a.khz;
            const bool xa = Abs(X - A) <= w;
            // Two transmitters: y hit by 2x - a or 2a - x; y with x hitting a or with a hitting x.
            const int g2 = GuardOf(own, Order::TwoTone), a2 = GuardOf(rulesOf(a), Order::TwoTone), x2 = GuardOf(rulesOf(x), Order::TwoTone);
            if (xa)
                Near(f, 1, 2 * X - A, g2), Near(f, 1, 2 * A - X, g2);
            Near(f, 2, X + A, a2, X - w, X + w); // 2y - x hits a
            Near(f, 2, X + A, x2, A - w, A + w); // 2y - a hits x
            Near(f, 1, 2 * X - A, a2, X - w, X + w); // 2x - y hits a
            Near(f, 1, 2 * A - X, x2, A - w, A + w); // 2a - y hits x
            const int g5 = GuardOf(own, Order::Fifth), a5 = GuardOf(rulesOf(a), Order::Fifth), x5 = GuardOf(rulesOf(x), Order::Fifth);
            if (xa)
                Near(f, 1, 3 * X - 2 * A, g5), Near(f, 1, 3 * A - 2 * X, g5);
            Near(f, 3, 2 * X + A, a5, X - w, X + w); // 3y - 2x hits a
            Near(f, 3, 2 * A + X, x5, A - w, A + w); // 3y - 2a hits x
            Near(f, 2, 3 * X - A, a5, X - w, X + w); // 3x - 2y hits a
            Near(f, 2, 3 * A - X, x5, A - w, A + w); // 3a - 2y hits x
            const int g3 = GuardOf(own, Order::ThreeTone), a3 = GuardOf(rulesOf(a), Order::ThreeTone), x3 = GuardOf(rulesOf(x), Order::ThreeTone);
            for (const GroupCarrier& b : set) {
                if (&b == &set.back() || &b == &a)
                    continue;
                // Four carriers whose pairs have equal sums: any of them is hit
                // by the product of the other three. y pairs with x (y = a + b - x)
                // or with b (y = x + a - b); the pair (b, a) comes round too.
                const int64_t B = b.khz, b3 = GuardOf(rulesOf(b), Order::ThreeTone);
                const auto withY = [&](int64_t target, int64_t guard, int64_t p, int64_t q) { // y a transmitter beside p and q
                    if (Abs(p - q) <= w)
                        Near(f, 1, target, static_cast<int>(guard), std::max(p, q) - w, std::min(p, q) + w);
                };
                const bool xab = WithinWindow(m_r.imWindowKhz, {x.khz, a.khz, b.khz});
                withY(A + B - X, x3, A, B);
                withY(A + B - X, a3, X, B);
                if (xab)
                    Near(f, 1, A + B - X, g3), Near(f, 1, X + A - B, g3);
                withY(X + A - B, x3, A, B);
                withY(X + A - B, a3, X, B);
                withY(X + A - B, b3, X, A);
            }
        }
    }

    // Places slot `depth` on; true when the search must end.
    bool Search(std::vector<GroupCarrier>& set, std::size_t depth, int worst)
    {
        if (depth == m_slots.size()) {
            if (m_best.empty() || worst > m_bestMargin) {
                if (m_best.empty())
                    m_budget.FirstFound();
                m_best = set;
                m_bestMargin = worst;
            }
            return false;
        }
        if (!m_best.empty() && worst <= m_bestMargin)
            return false; // a margin only shrinks as carriers are added
        const int g = m_slots[depth];
        const bool sameAsBefore = depth > 0 && m_slots[depth - 1] == g;
        const int from = sameAsBefore ? Index(set.back().khz) + 1 : 0;
        const std::vector<CGridSet>& forbidden = m_levels[depth];
        if (!EnoughRoom(forbidden, depth, from))
            return false;
        if (m_levels.size() <= depth + 1)
            m_levels.resize(depth + 2, forbidden);
        const PlanGroup& group = m_r.groups[static_cast<std::size_t>(g)];
        for (int i = forbidden[static_cast<std::size_t>(g)].NextFree(from); i < m_points && Khz(i) <= group.stopKhz;
             i = forbidden[static_cast<std::size_t>(g)].NextFree(i + 1)) {
            if (m_budget.Spent(m_best.empty() ? 0 : m_slots.size()))
                return true;
            std::vector<CGridSet>& next = m_levels[depth + 1];
            next = forbidden;
            set.push_back({Khz(i), g});
            ForbidFor(set.back(), set, next);
            const bool end = Search(set, depth + 1, WorstWith(set, worst));
            set.pop_back();
            if (end)
                return true;
        }
        return false;
    }

    // Each group still wanting carriers has as many free points left.
    bool EnoughRoom(const std::vector<CGridSet>& forbidden, std::size_t depth, int from) const
    {
        for (std::size_t g = 0; g < forbidden.size(); ++g) {
            const int want = static_cast<int>(std::count(m_slots.begin() + static_cast<long>(depth), m_slots.end(), static_cast<int>(g)));
            if (want > 0 && forbidden[g].FreeFrom(static_cast<int>(g) == m_slots[depth] ? from : 0) < want)
                return false;
        }
        return true;
    }

    int m_start = 0, m_step = kTuningStepKhz, m_points = 0;
    std::vector<int> m_order, m_slots;
    std::deque<std::vector<CGridSet>> m_levels; // per depth, reused: the search allocates little as it goes
};

} // namespace

MixedPlanResult SolveMixedPlan(const MixedPlanRequest& request)
{
    MixedPlanResult out;
    CMixedSearch search(request);
    if (search.Points() <= 0) {
        out.plan.reason = "The range holds no grid point.";
        return out;
    }
    if (const auto conflicts = CheckMixedPlan(request.kept, request); !conflicts.empty()) {
        out.plan.reason = "The kept frequencies break the rules themselves: " + conflicts.front().text + ".";
        return out;
    }
    std::vector<CGridSet> forbidden = search.Initial();
    std::vector<GroupCarrier> set;
    int worst = INT_MAX;
    for (const GroupCarrier& k : request.kept) {
        set.push_back(k);
        search.ForbidFor(k, set, forbidden);
        worst = search.WorstWith(set, worst);
    }
    search.Run(set, std::move(forbidden), worst);
    out.plan.complete = !search.m_best.empty();
    out.plan.proven = !search.m_budget.Ended();
    search.m_budget.Tell(out.plan);
    for (std::size_t i = request.kept.size(); i < search.m_best.size(); ++i) {
        out.plan.chosenKhz.push_back(search.m_best[i].khz);
        out.chosenGroups.push_back(search.m_best[i].group);
    }
    if (!out.plan.complete) {
        out.plan.reason = out.plan.cancelled ? "The search was cancelled."
                          : search.m_budget.Ended() ? "No plan of every group's count was found within the search's limits."
                                                    : "The groups' counts do not fit their ranges under these rules.";
        return out;
    }
    // Every result is checked against the rules it was found under.
    if (const auto conflicts = CheckMixedPlan(search.m_best, request); !conflicts.empty()) {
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
    CMixedSearch search(request);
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

bool ParseGroupSpec(const std::string& text, GroupSpec& out, std::string& why)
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

} // namespace zr
