/*
 * Plans carrier frequencies on a tuning grid under spacing, intermodulation and busy-frequency
 * rules, and checks given sets against the same rules. ForEachProduct generates third-order
 * two-tone and three-tone products, and optional fifth-order ones; CheckPlan, CheckPlanByCarrier
 * and MarginsOf measure carriers against them. SolvePlan marks every off-limits grid point in a
 * CGridSet, adds the kept carriers through CPlanSearch::ForbidFor, and then runs CPlanSearch's
 * depth-first search, bounded by CSearchBudget. It searches either for a fixed count that
 * maximises the worst margin, or for as many as fit, one more per round. The result is checked
 * again with CheckPlan, and FindBackups, PickSpares, PlanRows and PlanCsv add spares and format
 * rows.
 */
#include "coord/FrequencyPlan.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "coord/GridSet.h"
#include "coord/SearchBudget.h"
#include "units/FrequencyText.h"

namespace zr {

namespace {

// Both ends of each range are included.
bool InRanges(int khz, const std::vector<std::pair<int, int>>& ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return r.first <= khz && khz <= r.second; });
}

} // namespace

// A point is off limits when it is within the busy guard of any busy frequency, unscanned while
// only scanned points are allowed, inside an excluded range, or missing from a non-empty candidate
// list. An empty candidate list restricts nothing.
bool OffLimits(const PlanRequest& r, int khz)
{
    return std::any_of(r.busyKhz.begin(), r.busyKhz.end(), [&](int b) { return WithinGuard(static_cast<int64_t>(khz) - b, r.rules.busyGuardKhz); }) ||
           (r.onlyScanned && !InRanges(khz, r.scannedKhz)) || InRanges(khz, r.excludedKhz) ||
           (!r.candidatesKhz.empty() && std::find(r.candidatesKhz.begin(), r.candidatesKhz.end(), khz) == r.candidatesKhz.end());
}

namespace {

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// Every product of the set, with the indexes of the carriers it comes from
// (c = -1 for two-carrier products) and the guard it keeps.
struct Product {
    // Held in 64 bits because 2a - b, 3a - 2b and a + b - c are formed from int carriers and may
    // leave the int range or go negative.
    int64_t khz;
    int a, b, c;
    int guard;
    bool fifth;
};

// Every product of the set, one at a time: a thousand carriers make half a
// billion three-tone products, too many to hold.
template <typename Visit>
void ForEachProduct(const std::vector<int>& f, const PlanRules& rules, Visit&& visit)
{
    // Two-tone and fifth-order products run over ordered pairs, since 2fi - fj differs from 2fj -
    // fi. Three-tone products take i < j because fi + fj is symmetric, and k is any third carrier.
    // With three carriers and two-tone and three-tone on, that gives six two-tone and three
    // three-tone products.
    const int n = static_cast<int>(f.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            if (rules.twoTone)
                visit(Product{2LL * f[i] - f[j], i, j, -1, rules.imGuardKhz, false});
            if (rules.im5)
                visit(Product{3LL * f[i] - 2LL * f[j], i, j, -1, Im5Guard(rules), true});
        }
    for (int i = 0; rules.threeTone && i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = 0; k < n; ++k)
                if (k != i && k != j)
                    visit(Product{static_cast<int64_t>(f[i]) + f[j] - f[k], i, j, k, rules.im3GuardKhz, false});
}

// Collects every product into a vector for CheckPlan, MarginsOf and ProductFrequencies;
// CheckPlanByCarrier visits them through ForEachProduct instead, holding none.
std::vector<Product> ProductsOf(const std::vector<int>& f, const PlanRules& rules)
{
    std::vector<Product> out;
    ForEachProduct(f, rules, [&](const Product& p) { out.push_back(p); });
    return out;
}

// "... = 606.500 (third order, two transmitters) lands 0 kHz away, inside the guard of 100 kHz (zrq6930:standard)"
std::string HitText(const Product& p, int64_t distance, const PlanRules& rules)
{
    return MhzText(p.khz) + " (" + ProductOrderText(p.c >= 0, p.fifth) + ") lands " + std::to_string(distance) + " kHz away, inside the guard of " +
           std::to_string(p.guard) + " kHz (" + rules.owner + ")";
}

std::string TextOf(const Product& p, const std::vector<int>& f)
{
    const auto at = [&](int i) { return MhzText(f[static_cast<std::size_t>(i)]); };
    // Only three-tone products have c set.
    if (p.c >= 0)
        return at(p.a) + " + " + at(p.b) + " - " + at(p.c);
    return p.fifth ? "3 x " + at(p.a) + " - 2 x " + at(p.b) : "2 x " + at(p.a) + " - " + at(p.b);
}

// A product is not held against a carrier it is made from.
bool Uses(const Product& p, int index)
{
    return p.a == index || p.b == index || p.c == index;
}

} // namespace

const char* ProductOrderText(bool threeTransmitters, bool fifth)
{
    return fifth ? "fifth order" : threeTransmitters ? "third order, three transmitters" : "third order, two transmitters";
}

// Reports three kinds of conflict in this order: carrier pairs closer than the spacing, products
// landing within their guard of a carrier they do not come from, and carriers within the busy
// guard of a busy frequency. A pair conflict is reported on the later carrier; for example,
// 600.000 and 600.050 MHz under a 100 kHz spacing give "50 kHz apart". Every product is compared
// with every carrier.
std::vector<PlanConflict> CheckPlan(const std::vector<int>& carriers, const std::vector<int>& busyKhz, const PlanRules& rules)
{
    std::vector<PlanConflict> out;
    const int n = static_cast<int>(carriers.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (WithinGuard(static_cast<int64_t>(carriers[i]) - carriers[j], rules.carrierSpacingKhz))
                out.push_back({carriers[j], MhzText(carriers[i]) + " and " + MhzText(carriers[j]) + " MHz are " + std::to_string(Abs(carriers[i] - carriers[j])) +
                                                " kHz apart (spacing " + std::to_string(rules.carrierSpacingKhz) + " kHz, " + rules.owner + ")"});
    for (const Product& p : ProductsOf(carriers, rules))
        for (int m = 0; m < n; ++m)
            if (!Uses(p, m) && WithinGuard(p.khz - carriers[m], p.guard))
                out.push_back({carriers[m], MhzText(carriers[m]) + " MHz: " + TextOf(p, carriers) + " = " + HitText(p, Abs(p.khz - carriers[m]), rules)});
    for (int c : carriers)
        for (int b : busyKhz)
            if (WithinGuard(static_cast<int64_t>(c) - b, rules.busyGuardKhz))
                out.push_back({c, MhzText(c) + " MHz is " + std::to_string(Abs(static_cast<int64_t>(c) - b)) + " kHz from " + MhzText(b) +
                                      " MHz, which the logs saw busy (guard " + std::to_string(rules.busyGuardKhz) + " kHz)"});
    return out;
}

// Makes the same three checks as CheckPlan, but gathers them per carrier through KeepNearest with
// the limit `keep`. The text is passed as a callable rather than a built string. Carriers are
// visited through a frequency-sorted index with binary search, so each product looks only at
// carriers within its reach.
std::vector<CarrierConflicts> CheckPlanByCarrier(const std::vector<int>& carriers, const std::vector<int>& busyKhz, const PlanRules& rules, std::size_t keep)
{
    const int n = static_cast<int>(carriers.size());
    std::vector<CarrierConflicts> out(carriers.size());
    for (int m = 0; m < n; ++m)
        out[static_cast<std::size_t>(m)].carrierKhz = carriers[static_cast<std::size_t>(m)];
    const auto add = [&](int m, int64_t distance, const auto& text) { KeepNearest(out[static_cast<std::size_t>(m)], distance, keep, text); };
    // The carriers in frequency order, for finding who lies near a frequency.
    std::vector<int> order(carriers.size());
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return carriers[static_cast<std::size_t>(a)] < carriers[static_cast<std::size_t>(b)]; });
    const auto near = [&](int64_t khz, int guard, const auto& visit) {
        // The window is inclusive, so the reach is one less than the guard. A product at 606500
        // kHz with a 100 kHz guard visits carriers from 606401 to 606599 kHz, and a guard of 0 or
        // less looks only at the exact frequency.
        const int64_t reach = guard > 0 ? guard - 1 : 0;
        auto it = std::lower_bound(order.begin(), order.end(), khz - reach, [&](int i, int64_t f) { return carriers[static_cast<std::size_t>(i)] < f; });
        for (; it != order.end() && carriers[static_cast<std::size_t>(*it)] <= khz + reach; ++it)
            visit(*it);
    };
    const auto& f = carriers;
    for (int i = 0; i < n; ++i)
        near(f[static_cast<std::size_t>(i)], rules.carrierSpacingKhz, [&](int j) {
            // Each pair once, told on the carrier given later.
            if (j <= i)
                return;
            add(j, Abs(f[static_cast<std::size_t>(i)] - f[static_cast<std::size_t>(j)]), [&] {
                return MhzText(f[static_cast<std::size_t>(i)]) + " and " + MhzText(f[static_cast<std::size_t>(j)]) + " MHz are " +
                       std::to_string(Abs(f[static_cast<std::size_t>(i)] - f[static_cast<std::size_t>(j)])) + " kHz apart (spacing " +
                       std::to_string(rules.carrierSpacingKhz) + " kHz, " + rules.owner + ")";
            });
        });
    ForEachProduct(f, rules, [&](const Product& p) {
        near(p.khz, p.guard, [&](int m) {
            if (Uses(p, m))
                return;
            const int64_t d = Abs(p.khz - f[static_cast<std::size_t>(m)]);
            add(m, d, [&] {
                return MhzText(f[static_cast<std::size_t>(m)]) + " MHz: " + TextOf(p, f) + " = " + HitText(p, d, rules);
            });
        });
    });
    // Sorting makes the busy points within one carrier's reach a contiguous run. The distance is
    // the nearest of them, and the text names the run's ends. For example, carrier 600000 kHz with
    // busy points 599950 and 600025 kHz under a 100 kHz guard gives 25 kHz, from 599.950-600.025
    // MHz.
    std::vector<int> busy = busyKhz;
    std::sort(busy.begin(), busy.end());
    for (int m = 0; m < n; ++m) {
        const int c = f[static_cast<std::size_t>(m)];
        const int64_t reach = rules.busyGuardKhz > 0 ? rules.busyGuardKhz - 1 : 0;
        const auto first = std::lower_bound(busy.begin(), busy.end(), c - reach), last = std::upper_bound(busy.begin(), busy.end(), c + reach);
        if (first == last)
            continue;
        int64_t d = INT64_MAX;
        for (auto it = first; it != last; ++it)
            d = std::min<int64_t>(d, Abs(static_cast<int64_t>(c) - *it));
        add(m, d, [&] {
            const std::string where = *first == *(last - 1) ? MhzText(*first) : MhzText(*first) + "-" + MhzText(*(last - 1));
            return MhzText(c) + " MHz is " + std::to_string(d) + " kHz from " + where + " MHz, which the logs saw busy (guard " +
                   std::to_string(rules.busyGuardKhz) + " kHz)";
        });
    }
    return SortedByNearest(std::move(out));
}

std::vector<CarrierConflicts> SortedByNearest(std::vector<CarrierConflicts> out)
{
    // Carriers with no conflicts are removed. An entry with conflicts but no kept text sorts as
    // the farthest.
    out.erase(std::remove_if(out.begin(), out.end(), [](const CarrierConflicts& c) { return c.count == 0; }), out.end());
    std::stable_sort(out.begin(), out.end(), [](const CarrierConflicts& a, const CarrierConflicts& b) {
        const int64_t da = a.nearest.empty() ? INT64_MAX : a.nearest.front().distanceKhz, db = b.nearest.empty() ? INT64_MAX : b.nearest.front().distanceKhz;
        // Nearest first; equal distances put the carrier with more conflicts first, and the stable
        // sort keeps the carrier order otherwise.
        return da != db ? da < db : a.count > b.count;
    });
    return out;
}

std::string CheckSummaryText(std::size_t checked, const std::vector<CarrierConflicts>& found)
{
    const auto count = [](uint64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    uint64_t total = 0;
    for (const CarrierConflicts& c : found)
        total += c.count;
    // For example, "3 frequencies checked: 1 conflict on 1 carrier"; with nothing found, the "on
    // ..." part is left off.
    std::string text = count(checked, "frequency", "frequencies") + " checked: " + count(total, "conflict", "conflicts");
    return found.empty() ? text : text + " on " + count(found.size(), "carrier", "carriers");
}

// Deduplicates the busy points and cuts them into runs whose neighbours are at most one tuning
// step apart. Any run holding a given carrier is that carrier's own signal and is dropped whole;
// every other run is returned. With step s, busy points c - s, c and c + s around carrier c form
// one run and all three go.
std::vector<int> BusyBesideCarriers(const std::vector<int>& busyKhz, const std::vector<int>& carriers)
{
    std::vector<int> busy = busyKhz, out;
    std::sort(busy.begin(), busy.end());
    busy.erase(std::unique(busy.begin(), busy.end()), busy.end());
    for (std::size_t first = 0; first < busy.size();) {
        std::size_t last = first;
        while (last + 1 < busy.size() && busy[last + 1] - busy[last] <= kTuningStepKhz)
            ++last;
        const bool own = std::any_of(carriers.begin(), carriers.end(), [&](int c) { return c >= busy[first] && c <= busy[last]; });
        if (!own)
            out.insert(out.end(), busy.begin() + static_cast<long>(first), busy.begin() + static_cast<long>(last) + 1);
        first = last + 1;
    }
    return out;
}

// Returns the distance to the nearest product not made from this carrier and the distance to the
// nearest busy frequency. With neither present, the fields keep their initial values; PlanCsv
// prints INT32_MAX as an empty cell. A carrier not in the set gets index -1.
PlanMargins MarginsOf(int carrierKhz, const std::vector<int>& carriers, const std::vector<int>& busyKhz, const PlanRules& rules)
{
    PlanMargins m;
    const auto self = std::find(carriers.begin(), carriers.end(), carrierKhz);
    const int index = self == carriers.end() ? -1 : static_cast<int>(self - carriers.begin());
    for (const Product& p : ProductsOf(carriers, rules))
        if (!Uses(p, index))
            m.productKhz = static_cast<int>(std::min<int64_t>(m.productKhz, Abs(p.khz - carrierKhz)));
    for (int b : busyKhz)
        m.busyKhz = static_cast<int>(std::min<int64_t>(m.busyKhz, Abs(static_cast<int64_t>(carrierKhz) - b)));
    return m;
}

namespace {

// The shortest Golomb rulers of 1 to 28 marks (grid steps). Every compatible
// set is a Golomb ruler on the grid: a repeated difference a - b = c - d puts
// the product a + d - b (or 2a - b, when two carriers are shared) exactly on
// a carrier, which every guard forbids.
constexpr int kShortestRuler[] = {0,   0,   1,   3,   6,   11,  17,  25,  34,  44,  55,  72,  85,  106, 127,
                                  151, 177, 199, 216, 246, 283, 333, 356, 372, 425, 480, 492, 553, 585};

class CPlanSearch {
public:
    // Counts grid points inclusively: 470000 to 470100 kHz in 25 kHz steps gives 5 points.
    // m_minGap is the carrier spacing in whole grid steps, rounded up and at least 1. A 100 kHz
    // spacing on a 25 kHz step gives 4, and 110 kHz gives 5.
    explicit CPlanSearch(const PlanRequest& r)
        : m_r(r), m_points(r.stepKhz > 0 && r.stopKhz >= r.startKhz ? (r.stopKhz - r.startKhz) / r.stepKhz + 1 : 0), m_budget(r),
          m_minGap(r.stepKhz > 0 ? std::max(1, (r.rules.carrierSpacingKhz + r.stepKhz - 1) / r.stepKhz) : 1)
    {
    }

    // The fewest grid steps `marks` carriers span: a Golomb ruler's length,
    // and the carrier spacing between neighbours. Only rulers shorter than the
    // set being sought are taken from the table, as a proof must not assume
    // the length it proves.
    int MinSpan(int marks, int total) const
    {
        // Neighbours need m_minGap steps each: 4 marks with a gap of 4 span at least 12 steps.
        // Beyond the table, marks*(marks-1)/2 is the sum 1 + 2 + ... + (marks-1) of distinct
        // neighbour differences.
        int span = (marks - 1) * m_minGap;
        // Golomb rulers are what both third orders allow; with either off they bound nothing.
        if (marks < total && m_r.rules.twoTone && m_r.rules.threeTone)
            span = std::max(span, marks < static_cast<int>(std::size(kShortestRuler)) ? kShortestRuler[marks] : marks * (marks - 1) / 2);
        return span;
    }
    int Points() const { return m_points; }
    // Grid index to kHz; index 0 is the range's start.
    int Khz(int i) const { return m_r.startKhz + i * m_r.stepKhz; }

    // Points where a carrier y would meet a rule given the carriers `set`,
    // of which `x` is the newest (the relations not involving x were marked before).
    void ForbidFor(int x, const std::vector<int>& set, CGridSet& f) const
    {
        const PlanRules& rules = m_r.rules;
        // Marks every grid point y with |scale*y - target| within the guard. The window comes from
        // dividing the target's range by the scale and widening it by a step on each side to cover
        // integer division. Each point inside it is then rechecked exactly. With scale 2, target
        // 1200000 and guard 100, the points within about 50 kHz of 600000 are marked.
        const auto near = [&](int64_t scale, int64_t target, int guard) { // |scale * y - target| near under guard
            const int64_t lo = (target - guard) / scale - m_r.stepKhz, hi = (target + guard) / scale + m_r.stepKhz;
            const int first = static_cast<int>(std::max<int64_t>(0, (lo - m_r.startKhz) / m_r.stepKhz));
            const int last = static_cast<int>(std::min<int64_t>(m_points - 1, (hi - m_r.startKhz) / m_r.stepKhz + 1));
            for (int i = first; i <= last; ++i)
                if (WithinGuard(scale * Khz(i) - target, guard))
                    f.Set(i);
        };
        // The spacing is raised to at least 1 so this guard is never zero.
        near(1, x, std::max(rules.carrierSpacingKhz, 1));
        for (int a : set) {
            if (a == x)
                continue;
            if (rules.twoTone) {
                near(1, 2LL * x - a, rules.imGuardKhz); // y hit by 2x - a
                near(1, 2LL * a - x, rules.imGuardKhz); // y hit by 2a - x
                near(2, static_cast<int64_t>(x) + a, rules.imGuardKhz); // 2y - x hits a, 2y - a hits x
            }
            if (rules.im5) {
                const int guard = Im5Guard(rules);
                near(1, 3LL * x - 2LL * a, guard);
                near(1, 3LL * a - 2LL * x, guard);
                near(3, 2LL * x + a, guard); // 3y - 2x hits a
                near(3, 2LL * a + x, guard); // 3y - 2a hits x
                near(2, 3LL * x - a, guard); // 3x - 2y hits a
                near(2, 3LL * a - x, guard); // 3a - 2y hits x
            }
            // Three-tone relations need two other carriers besides x, so the inner loop runs only
            // with that order enabled.
            for (int b : set) {
                if (!rules.threeTone)
                    break;
                if (b == x || b == a)
                    continue;
                near(1, static_cast<int64_t>(x) + a - b, rules.im3GuardKhz); // y near x + a - b (every role of y reduces to it)
                // Requiring a < b forms each unordered pair's a + b - x once.
                if (a < b)
                    near(1, static_cast<int64_t>(a) + b - x, rules.im3GuardKhz);
            }
        }
    }

    // The smallest product or busy margin over every carrier of the set; a larger value is a
    // better plan.
    int WorstMargin(const std::vector<int>& set) const
    {
        int worst = INT_MAX;
        for (int c : set) {
            const PlanMargins m = MarginsOf(c, set, m_r.busyKhz, m_r.rules);
            worst = std::min({worst, m.productKhz, m.busyKhz});
        }
        return worst;
    }

    // Set before each Search. MinSpan takes table rulers only for fewer marks than this total.
    int m_total = 0; // carriers the completed set holds, kept ones included

    // Sets of `want` more carriers above point `from`. With `optimise`, every
    // set is visited (within the budget) and the one of the largest worst
    // margin kept; otherwise the first found ends the search.
    bool Search(std::vector<int>& set, const CGridSet& forbidden, int from, int want, bool optimise)
    {
        // A complete set is compared by its worst margin. The first one found tells the budget,
        // and m_foundSoFar counts the new carriers, without the kept ones, for Spent. Returning
        // !optimise ends a plain search at its first set.
        if (want == 0) {
            const int margin = WorstMargin(set);
            if (m_best.empty() || margin > m_bestMargin) {
                if (m_best.empty())
                    m_budget.FirstFound();
                m_foundSoFar = std::max(m_foundSoFar, set.size() - m_r.keepKhz.size());
                m_best = set;
                m_bestMargin = margin;
            }
            return !optimise;
        }
        // Fewer free points are left than carriers are wanted.
        if (forbidden.FreeFrom(from) < want)
            return false;
        // The current margin bounds every completion of this set. If it is already no better than
        // the best, this branch is abandoned.
        if (optimise && !m_best.empty() && WorstMargin(set) <= m_bestMargin)
            return false; // a margin only shrinks as carriers are added
        // One bit set a depth, reused: the search allocates nothing as it goes.
        const std::size_t depth = set.size();
        if (m_levels.size() <= depth)
            m_levels.resize(depth + 1, CGridSet(m_points));
        // The carriers still wanted span at least a ruler's length: the first of them starts early enough.
        const int lastStart = m_points - MinSpan(want, m_total);
        bool done = false;
        // Level depth holds the differences of the carriers chosen so far; level depth + 1 is
        // filled for the child below.
        if (m_differences.size() <= depth + 1)
            m_differences.resize(depth + 2, CGridSet(m_points));
        const CGridSet& used = m_differences[depth];
        for (int i = forbidden.NextFree(from); i < m_points && i < lastStart && !done; i = forbidden.NextFree(i + 1)) {
            // Returning true unwinds every level; m_best keeps the best set found so far.
            if (m_budget.Spent(m_foundSoFar))
                return true;
            // The gaps between the carriers still wanted are differences not
            // yet used, all distinct: they span at least the smallest of those.
            CGridSet& usedNext = m_differences[depth + 1];
            // The child's differences are the parent's plus the gap from each chosen grid index to
            // i. Kept carriers are not in m_chosen and add none.
            usedNext = used;
            for (int j : m_chosen)
                usedNext.Set(i - j);
            // Prunes when the smallest unused gaps for the remaining carriers overrun the grid.
            // For example, with i = 90, 100 points and two more wanted, gaps 4 and 6 reach 100,
            // past the last index 99.
            if (want > 1 && i + SpanOfUnused(usedNext, want - 1, m_points - 1 - i) > m_points - 1)
                continue;
            CGridSet& next = m_levels[depth];
            // The child's forbidden points are the parent's plus those the new carrier rules out.
            // The parent's set is left untouched for the next candidate.
            next = forbidden;
            set.push_back(Khz(i));
            m_chosen.push_back(i);
            ForbidFor(Khz(i), set, next);
            done = Search(set, next, i + 1, want - 1, optimise);
            // Undone after each try, so set and m_chosen always describe the current path.
            set.pop_back();
            m_chosen.pop_back();
        }
        return done;
    }

    const PlanRequest& m_r;
    int m_points;
    CSearchBudget m_budget;
    std::size_t m_foundSoFar = 0;
    int m_minGap;
    std::deque<CGridSet> m_levels; // grows at its end only: the levels below stay where they are
    std::deque<CGridSet> m_differences; // per depth, the differences (grid steps) the chosen carriers use
    std::vector<int> m_chosen;          // grid indexes of the chosen carriers, in order

    // The sum of the `count` smallest differences not in `used` that keep the
    // carrier spacing; past `limit` it stops counting.
    int SpanOfUnused(const CGridSet& used, int count, int limit) const
    {
        // Counting starts at m_minGap, since closer gaps break the spacing. A difference reaching
        // m_points cannot fit, so limit + 1 is returned to force the prune.
        int sum = 0;
        for (int d = used.NextFree(m_minGap); count > 0 && sum <= limit; d = used.NextFree(d + 1), --count) {
            if (d >= m_points)
                return limit + 1;
            sum += d;
        }
        return sum;
    }
    std::vector<int> m_best;
    int m_bestMargin = INT_MIN;
};

} // namespace

// Tries each grid point that is neither a carrier nor off limits as an extra carrier. A point is
// accepted only if the whole set including it shows no conflict. Its margin is the smallest
// product margin of any carrier in that set and its own busy margin. The other carriers' busy
// margins are not taken, since the spare does not change them.
std::vector<int> FindBackups(const PlanRequest& request, const std::vector<int>& carriers, int count)
{
    std::vector<Spare> spares;
    for (int khz = request.startKhz; count > 0 && request.stepKhz > 0 && khz <= request.stopKhz; khz += request.stepKhz) {
        if (std::find(carriers.begin(), carriers.end(), khz) != carriers.end() || OffLimits(request, khz))
            continue;
        std::vector<int> with = carriers;
        with.push_back(khz);
        if (!CheckPlanByCarrier(with, request.busyKhz, request.rules, 0).empty())
            continue;
        // Its own margin, and the margins its products leave the carriers.
        int64_t margin = INT64_MAX;
        for (int c : with) {
            const PlanMargins m = MarginsOf(c, with, request.busyKhz, request.rules);
            margin = std::min<int64_t>({margin, m.productKhz, c == khz ? m.busyKhz : INT64_MAX});
        }
        spares.push_back({khz, margin});
    }
    return PickSpares(spares, count, request.rules.carrierSpacingKhz);
}

std::vector<int> PickSpares(std::vector<Spare> spares, int count, int spacingKhz)
{
    // Largest margin first. The stable sort keeps ascending frequency among equal margins, since
    // the spares arrive in grid order.
    std::stable_sort(spares.begin(), spares.end(), [](const Spare& a, const Spare& b) { return a.margin > b.margin; });
    // Spread where the band allows: a spare next to another helps little when
    // that part of the band is hit.
    std::vector<int> out;
    // The first pass takes only spares at least the spacing away from those already picked, and
    // the second fills any remaining count with the rest. With count 2, spacing 100 kHz and spares
    // 600000, 600025 and 610000 kHz in margin order, the first pass takes 600000 and 610000.
    for (const bool spread : {true, false})
        for (std::size_t i = 0; i < spares.size() && static_cast<int>(out.size()) < count; ++i)
            if (std::find(out.begin(), out.end(), spares[i].khz) == out.end() &&
                (!spread || std::none_of(out.begin(), out.end(), [&](int b) { return WithinGuard(static_cast<int64_t>(b) - spares[i].khz, spacingKhz); })))
                out.push_back(spares[i].khz);
    std::sort(out.begin(), out.end());
    return out;
}

std::string PlanEndText(const PlanResult& result, bool max)
{
    // A proven result outranks a cancelled one, which outranks the time limit and then the work
    // limit.
    if (result.proven)
        return max ? "no more fit" : "no set of that size has a wider margin";
    if (result.cancelled)
        return "cancelled: the best found so far";
    const std::string may = max ? "more may fit: " : "a wider margin may exist: ";
    if (result.timeLimited)
        return may + "the time limit cut the search (another run may end elsewhere)";
    return may + "the search's work limit was reached";
}

// Merges consecutive unscanned grid points into ranges. With 25 kHz steps and 470000, 470025 and
// 470100 kHz unscanned, the ranges are 470000-470025 and 470100-470100.
std::vector<std::pair<int, int>> UnscannedRanges(int startKhz, int stopKhz, int stepKhz, const std::vector<std::pair<int, int>>& scanned)
{
    std::vector<std::pair<int, int>> out;
    for (int khz = startKhz; stepKhz > 0 && khz <= stopKhz; khz += stepKhz) {
        if (InRanges(khz, scanned))
            continue;
        if (!out.empty() && out.back().second == khz - stepKhz)
            out.back().second = khz;
        else
            out.emplace_back(khz, khz);
    }
    return out;
}

int UnscannedPoints(int startKhz, int stopKhz, int stepKhz, const std::vector<std::pair<int, int>>& scanned)
{
    int count = 0;
    for (const auto& [first, last] : UnscannedRanges(startKhz, stopKhz, stepKhz, scanned))
        count += (last - first) / stepKhz + 1;
    return count;
}

PlanResult SolvePlan(const PlanRequest& request)
{
    PlanResult out;
    CPlanSearch search(request);
    if (search.Points() <= 0) {
        out.reason = "The range holds no grid point.";
        return out;
    }
    std::vector<int> kept = request.keepKhz;
    std::sort(kept.begin(), kept.end());
    // A conflict among the kept frequencies cannot be solved by adding carriers, so no search is
    // run.
    if (const auto conflicts = CheckPlan(kept, request.busyKhz, request.rules); !conflicts.empty()) {
        out.reason = "The kept frequencies break the rules themselves: " + conflicts.front().text + ".";
        return out;
    }
    CGridSet forbidden(search.Points());
    for (int i = 0; i < search.Points(); ++i)
        if (OffLimits(request, search.Khz(i)))
            forbidden.Set(i);
    std::vector<int> set;
    // The kept carriers are added one at a time, so each ForbidFor call sees the newest against
    // those before it and no relation among them is missed. Kept frequencies need not lie on the
    // grid, since ForbidFor works in kHz.
    for (int k : kept) {
        set.push_back(k);
        search.ForbidFor(k, set, forbidden);
    }
    // The result lists only the carriers the search added.
    const auto chosenOf = [&](const std::vector<int>& all) {
        std::vector<int> chosen;
        for (int f : all)
            if (std::find(kept.begin(), kept.end(), f) == kept.end())
                chosen.push_back(f);
        return chosen;
    };
    if (request.count > 0) {
        search.m_total = static_cast<int>(kept.size()) + request.count;
        search.Search(set, forbidden, 0, request.count, true);
        out.complete = !search.m_best.empty();
        // The result is proven when the budget never ended, since the optimising search then
        // visited every set. An empty result is then a proof that the count does not fit, which
        // the reason distinguishes from running out of budget.
        out.proven = !search.m_budget.Ended();
        out.chosenKhz = chosenOf(search.m_best);
        if (!out.complete)
            out.reason = search.m_budget.Ended() ? "No " + std::to_string(request.count) + " frequencies were found within the search's limits."
                                           : std::to_string(request.count) + " frequencies do not fit the range under these rules.";
    } else {
        // As many as fit: one more each round, until a round finds none or the time is up.
        std::vector<int> best;
        bool exhausted = false;
        // Each round searches afresh in first-found mode for one more carrier than the last. The
        // first round that finds nothing ends the loop, and counts as proof only if the budget had
        // not ended. The previous round's set is the answer.
        for (int want = 1; want <= search.Points() && !search.m_budget.Ended(); ++want) {
            search.m_best.clear();
            search.m_total = static_cast<int>(kept.size()) + want;
            search.Search(set, forbidden, 0, want, false);
            if (search.m_best.empty()) {
                exhausted = !search.m_budget.Ended();
                break;
            }
            best = search.m_best;
        }
        out.chosenKhz = chosenOf(best);
        out.complete = !out.chosenKhz.empty();
        out.proven = exhausted;
        if (!out.complete)
            out.reason = "No frequency fits the range under these rules.";
    }
    search.m_budget.Tell(out);
    // Checked after Tell, so a cancellation that found nothing gets its own reason.
    if (out.cancelled && !out.complete)
        out.reason = "The search was cancelled.";
    // Every result is checked against the rules it was found under.
    std::vector<int> all = kept;
    all.insert(all.end(), out.chosenKhz.begin(), out.chosenKhz.end());
    // A conflict here empties the result and marks it incomplete, so a set breaking the rules is
    // never returned.
    if (const auto conflicts = CheckPlan(all, request.busyKhz, request.rules); !conflicts.empty()) {
        out.chosenKhz.clear();
        out.complete = false;
        out.reason = "Internal error: the plan found breaks a rule: " + conflicts.front().text;
    }
    return out;
}

std::vector<int64_t> ProductFrequencies(const std::vector<int>& carriers, const PlanRules& rules)
{
    std::vector<int64_t> out;
    for (const Product& p : ProductsOf(carriers, rules))
        out.push_back(p.khz);
    // Sorted and deduplicated, so products several carrier pairs share appear once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<PlanRow> PlanRows(const std::vector<int>& keptKhz, const std::vector<int>& chosenKhz, const std::vector<int>& busyKhz, const PlanRules& rules)
{
    std::vector<int> all = keptKhz;
    all.insert(all.end(), chosenKhz.begin(), chosenKhz.end());
    // Rows come in frequency order, each with margins measured against the whole set, kept and
    // chosen together.
    std::sort(all.begin(), all.end());
    std::vector<PlanRow> rows;
    for (int f : all) {
        PlanRow row;
        row.khz = f;
        row.kept = std::find(keptKhz.begin(), keptKhz.end(), f) != keptKhz.end();
        row.margins = MarginsOf(f, all, busyKhz, rules);
        rows.push_back(row);
    }
    return rows;
}

std::vector<PlanRow> PlanRowsWithBackups(const PlanRequest& request, const PlanResult& result, int backups)
{
    std::vector<PlanRow> rows = PlanRows(request.keepKhz, result.chosenKhz, request.busyKhz, request.rules);
    std::vector<int> carriers = request.keepKhz;
    carriers.insert(carriers.end(), result.chosenKhz.begin(), result.chosenKhz.end());
    // Backups are appended after the sorted carriers, each one's margins measured against the
    // carriers plus that spare alone.
    for (int khz : backups > 0 ? FindBackups(request, carriers, backups) : std::vector<int>{}) {
        std::vector<int> with = carriers;
        with.push_back(khz);
        PlanRow row;
        row.khz = khz;
        row.backup = true;
        row.margins = MarginsOf(khz, with, request.busyKhz, request.rules);
        rows.push_back(row);
    }
    return rows;
}

std::string PlanCsv(const std::vector<PlanRow>& rows, bool tvColumn, bool presetColumns, bool backupColumn)
{
    std::string out = std::string("frequency_mhz,kept,product_margin_khz,busy_margin_khz") + (tvColumn ? ",tv_channel" : "") + (presetColumns ? ",bank,channel" : "") +
                      (backupColumn ? ",backup" : "");
    // Group and profile columns appear only when at least one row names a group.
    const bool groups = std::any_of(rows.begin(), rows.end(), [](const PlanRow& r) { return !r.group.empty(); });
    out += groups ? ",group,profile\n" : "\n";
    // An unset margin (INT32_MAX) becomes an empty cell.
    const auto margin = [](int khz) { return khz == INT32_MAX ? std::string() : std::to_string(khz); };
    for (const PlanRow& r : rows) {
        out += MhzText(r.khz) + (r.kept ? ",1," : ",0,") + margin(r.margins.productKhz) + "," + margin(r.margins.busyKhz);
        if (tvColumn)
            out += "," + (r.tvChannel ? std::to_string(r.tvChannel) : std::string());
        if (presetColumns)
            out += "," + (r.preset.empty() ? std::string(",") : r.preset);
        if (backupColumn)
            out += r.backup ? ",1" : ",0";
        if (groups)
            out += "," + r.group + "," + r.profile;
        out += "\n";
    }
    return out;
}

} // namespace zr
