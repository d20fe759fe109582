/*
 * Tests how a spectrum range is shared among receivers and how a folder of spectrum logs is read
 * as one occupancy picture that then feeds frequency planning. SplitSpectrumRange is checked
 * through ExpectWholeSplit, which asserts coverage, band limits, contiguity and one part per
 * receiver. The occupancy test writes three overlapping and gapped logs and traces them through
 * ComputeOccupancy, BusyFrequencies, ScannedRanges and SolvePlan.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../TestUtil.h"
#include "../walk/LogFiles.h"
#include "coord/FrequencyPlan.h"
#include "logs/LogReader.h"
#include "logs/SpectrumOccupancy.h"
#include "logs/SpectrumSet.h"

namespace zr::test {
namespace {

// Every part lies in its receiver's band, has two points or more, follows
// the one before without gap or overlap, and no receiver has two.
void ExpectWholeSplit(const std::vector<SpectrumPart>& parts, int start, int stop, int step, const std::vector<ReceiverTuning>& rx, const std::string& name)
{
    ASSERT_FALSE(parts.empty()) << name;
    EXPECT_EQ(parts.front().startKhz, start) << name;
    EXPECT_EQ(parts.back().stopKhz, stop) << name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SpectrumPart& p = parts[i];
        // Points are counted inclusively: stop minus start over step, plus one.
        EXPECT_GE((p.stopKhz - p.startKhz) / step + 1, 2) << name;
        const auto band = std::find_if(rx.begin(), rx.end(), [&](const ReceiverTuning& t) { return t.recNo == p.recNo; });
        ASSERT_NE(band, rx.end()) << name;
        EXPECT_GE(p.startKhz, band->lowKhz) << name;
        EXPECT_LE(p.stopKhz, band->highKhz) << name;
        if (i > 0) {
            // Each part must start exactly one step after the previous stop: no point is shared or
            // skipped.
            EXPECT_EQ(p.startKhz, parts[i - 1].stopKhz + step) << name;
        }
        EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [&](const SpectrumPart& q) { return q.recNo == p.recNo; }), 1) << name;
    }
}

TEST(ScanSet, TheRangeIsSharedInBalancedPartsAsTheBandsAllow)
{
    const ReceiverTuning g1a{0, 606000, 636000}, g1b{1, 606000, 636000}, g1c{2, 606000, 636000}, c4{3, 794000, 806000}, upper{4, 620000, 650000};
    std::vector<ReceiverTuning> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back({i, 606000, 636000});
    struct Case {
        const char* name;
        int start, stop, step;
        std::vector<ReceiverTuning> rx;
        std::size_t parts;
        int longest; // points of the longest part
    };
    // Longest values follow from balancing. 606-636 MHz at 25 kHz is 30000 / 25 + 1 = 1201 points,
    // and over 16 receivers that is 75 or 76 each. At 125 kHz it is 241 points, so three parts of
    // at most 81. 610-640 MHz is 1201 points, split 600 and 601.
    const Case cases[] = {
        {"sixteen alike share 1201 points", 606000, 636000, 25, sixteen, 16, 76},
        {"one band alone covers the range", 606000, 607000, 25, {c4, g1a}, 1, 41},
        {"a receiver covering nothing gets none", 606000, 610000, 25, {g1a, c4, g1b}, 2, 81},
        {"overlapping bands: the upper one takes the top", 610000, 640000, 25, {upper, g1a}, 2, 601},
        {"three points stay one part", 606000, 606050, 25, {g1a, g1b, g1c}, 1, 3},
        {"five points: three and two", 606000, 606100, 25, {g1a, g1b}, 2, 3},
        {"125 kHz steps", 606000, 636000, 125, {g1a, g1b, g1c}, 3, 81},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto parts = SplitSpectrumRange(c.start, c.stop, c.step, c.rx, why);
        EXPECT_TRUE(why.empty()) << c.name << ": " << why;
        ExpectWholeSplit(parts, c.start, c.stop, c.step, c.rx, c.name);
        EXPECT_EQ(parts.size(), c.parts) << c.name;
        int longest = 0;
        for (const SpectrumPart& p : parts)
            longest = std::max(longest, (p.stopKhz - p.startKhz) / c.step + 1);
        EXPECT_EQ(longest, c.longest) << c.name;
    }
    // The overlap case: the band that ends first takes the bottom, the other the rest.
    std::string why;
    const auto overlap = SplitSpectrumRange(610000, 640000, 25, {upper, g1a}, why);
    ASSERT_EQ(overlap.size(), 2u);
    EXPECT_EQ(overlap[0].recNo, 0);
    EXPECT_EQ(overlap[1].recNo, 4);
    // What no receiver tunes is named, and nothing is split.
    EXPECT_TRUE(SplitSpectrumRange(630000, 640000, 25, {g1a, g1b}, why).empty());
    // The gap starts one step above 636.000, the top of both bands.
    EXPECT_EQ(why, "no receiver given can tune 636.025 to 640.000 MHz");
    EXPECT_TRUE(SplitSpectrumRange(606000, 607000, 25, {c4}, why).empty());
    EXPECT_FALSE(why.empty());
}

// Two logs of a set, overlapping at 606.100 and with 606.150-606.175 never
// measured: read as one, the overlap keeps the higher level, the gap is
// unknown (not clean), and no plan puts a carrier there.
TEST(ScanSet, AFolderIsReadAsOneSpectrumWithItsGapsUnknown)
{
    CTempDir dir;
    // Header ranges are in 25 kHz units. Coverage comes from the rows actually written: the "high"
    // log names up to 606.250 but holds only 606.100 and 606.125, and the "outer" log has no row
    // at 606.200.
    const SpectrumLogSettings low{606000 / 25, 606100 / 25, 0}, high{606100 / 25, 606250 / 25, 0}, outer{606200 / 25, 606250 / 25, 0};
    std::vector<DataRow> lowRows, highRows;
    for (int khz = 606000; khz <= 606100; khz += 25)
        lowRows.push_back(SpectrumRow(khz, khz == 606100 ? 40 : 10));
    highRows.push_back(SpectrumRow(606100, 15));
    highRows.push_back(SpectrumRow(606125, 12));
    WriteLog(dir.File("1_20261213-050000_001.slg"), kLogSpec, lowRows, &low);
    WriteLog(dir.File("2_20261213-050000_001.slg"), kLogSpec, highRows, &high);
    WriteLog(dir.File("3_20261213-050000_001.slg"), kLogSpec, {SpectrumRow(606225, 11), SpectrumRow(606250, 11)}, &outer);
    SpectrumOccupancy o;
    ASSERT_EQ(ComputeOccupancy(dir.Path(), 25, o), kLogOpened);
    EXPECT_EQ(o.logs, 3);
    EXPECT_EQ(o.startKhz, 606000);
    EXPECT_EQ(o.stopKhz, 606250);
    // 606000 to 606250 at 25 kHz is 250 / 25 + 1 = 11 points; index 4 is 606.100.
    ASSERT_EQ(o.points.size(), 11u);
    EXPECT_EQ(o.points[4].highest, 40); // 606.100 from both logs
    EXPECT_EQ(o.points[4].sweeps, 2u);
    EXPECT_EQ(o.Unmeasured(), 3u);      // 606.150, 606.175, 606.200
    // No clean range may touch the unmeasured points 606.150 to 606.200.
    for (const CleanRange& c : o.clean)
        EXPECT_TRUE(c.stopKhz < 606150 || c.startKhz > 606200) << c.startKhz;

    PlanRequest request;
    // Zero guards and 25 kHz spacing keep the plan from being bounded by anything but occupancy
    // and coverage.
    request.startKhz = 606000, request.stopKhz = 606250, request.count = 0, request.seconds = 2;
    request.rules.carrierSpacingKhz = 25, request.rules.imGuardKhz = 0, request.rules.im3GuardKhz = 0;
    request.busyKhz = BusyFrequencies(o, 1);
    request.scannedKhz = ScannedRanges(o);
    // With onlyScanned set, the three unscanned points are excluded, so no chosen carrier falls in
    // the gap.
    request.onlyScanned = true;
    EXPECT_EQ(UnscannedPoints(606000, 606250, 25, request.scannedKhz), 3);
    for (int khz : SolvePlan(request).chosenKhz)
        EXPECT_TRUE(khz < 606150 || khz > 606200) << khz;

    CTempDir empty;
    // A folder with no logs is reported as an empty set.
    EXPECT_EQ(ComputeOccupancy(empty.Path(), 25, o), kLogEmptySet);
}

} // namespace
} // namespace zr::test
