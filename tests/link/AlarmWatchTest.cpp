// The alarm rules against a clock moved by hand: each edge of each rule.
#include <gtest/gtest.h>

#include "link/AlarmWatch.h"

namespace zr {
namespace {

// A step of a scenario: at `t` ms, what receiver 0 says; then what the watch
// must have said since the step before ("" nothing; "raised low-rf" ...).
struct Step {
    // Milliseconds from the watch's start. The watch adds the constructor's second argument to the
    // times it reports: with a start of 1000000, a step at 100 is reported as 1000100.
    int64_t t;
    const char* input; // "rf 10 12", "flags sync", "flags jam", "flags ok", "tune 1 2 606125", "silent", "answer", "tick", "ack low-rf", "ack all", "disarm", "arm"
    const char* expect;
};
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Sends the step to exactly one call on receiver 0, trying the input formats in the order written,
// then drains the watch's changes into text such as "raised low-rf; raised jamming". An input that
// matches no format calls nothing, but the changes are still collected. "ack all" must be tested
// before the "ack %31s" pattern, or "all" would be passed to AlarmKindNamed as a kind.
std::string Apply(CAlarmWatch& w, const Step& s)
{
    // The same three numbers serve every numeric format, and sscanf fills only as many as it
    // matched.
    int a = 0, b = 0, c = 0;
    // 32 bytes hold the 31 characters that %31s can store, plus the terminator.
    char word[32] = {};
    const std::string in = s.input;
    // The return value must be exactly 2, so "rf 10" with one level falls through to the later
    // checks.
    if (std::sscanf(s.input, "rf %d %d", &a, &b) == 2)
        w.Levels(0, s.t, a, b);
    else if (in == "flags sync")
        w.Flags(0, s.t, true, false);
    else if (in == "flags jam")
        w.Flags(0, s.t, true, true);
    else if (in == "flags ok")
        w.Flags(0, s.t, false, false);
    else if (std::sscanf(s.input, "tune %d %d %d", &a, &b, &c) == 3)
        w.Tuned(0, s.t, Tuning{a, b, c});
    else if (in == "silent")
        w.Silent(0, s.t);
    else if (in == "answer")
        w.Answered(0, s.t);
    else if (in == "tick")
        w.Tick(s.t);
    else if (in == "ack all")
        w.Acknowledge(0, std::nullopt);
    else if (std::sscanf(s.input, "ack %31s", word) == 1)
        w.Acknowledge(0, AlarmKindNamed(word));
    else if (in == "disarm" || in == "arm")
        w.Arm(0, in == "arm", s.t);
    std::string said;
    // TakeChanges empties the watch's list, so each step sees only what changed since the step
    // before.
    for (const AlarmChange& ch : w.TakeChanges())
        said += std::string(said.empty() ? "" : "; ") + AlarmStateName(ch.state) + " " + AlarmName(ch.alarm.kind);
    return said;
}

// The scenarios show a delay of 2000 ms under the default rules. Low RF first seen at 100 raises
// at 2100 and not at 2099. In the clearing scenario, the samples at 21 and 22 start nothing. The
// first sample with an antenna at 23 comes at 5100, so the alarm clears at 7100, even though the
// other antenna is at 10.
TEST(AlarmWatch, RulesEdgeByEdge)
{
    const std::vector<Scenario> scenarios = {
        {"low RF raises after the delay, not before", {{0, "rf 30 30", ""}, {100, "rf 10 12", ""}, {2099, "rf 10 12", ""}, {2100, "rf 10 12", "raised low-rf"}}},
        {"low RF: one antenna at the threshold is enough", {{0, "rf 10 20", ""}, {3000, "rf 19 20", ""}}},
        {"low RF raised by the time alone", {{0, "rf 10 10", ""}, {1999, "tick", ""}, {2000, "tick", "raised low-rf"}}},
        {"low RF clears only above threshold + hysteresis, for the delay",
         {{0, "rf 10 10", ""}, {2000, "tick", "raised low-rf"}, {2100, "rf 21 22", ""}, {5000, "rf 22 21", ""}, {5100, "rf 23 10", ""},
          {7099, "tick", ""}, {7100, "tick", "cleared low-rf"}}},
        {"a short dip is not raised", {{0, "rf 10 10", ""}, {1500, "rf 40 40", ""}, {4000, "tick", ""}}},
        {"errors in every reply for the delay", {{0, "flags sync", ""}, {1000, "flags ok", ""}, {1100, "flags sync", ""}, {3100, "flags sync", "raised errors"},
                                                  {3200, "flags ok", ""}, {5200, "tick", "cleared errors"}}},
        {"jamming raises errors and jamming", {{0, "flags jam", ""}, {2000, "flags jam", "raised errors; raised jamming"}}},
        {"lost counts from the last answer", {{0, "answer", ""}, {1500, "silent", ""}, {1999, "tick", ""}, {2000, "tick", "raised lost"}, {2500, "answer", "cleared lost"}}},
        {"a run broken by a silence is not raised across it",
         {{0, "flags sync", ""}, {500, "silent", ""}, {2500, "tick", "raised lost"}, {3000, "answer", "cleared lost"}, {3000, "flags ok", ""}, {6000, "tick", ""}}},
        {"changed against the first tuning, back at once",
         {{0, "tune 1 2 606125", ""}, {100, "tune 1 3 606250", ""}, {2100, "tune 1 3 606250", "raised changed"}, {2200, "tune 1 2 606125", "cleared changed"}}},
        {"latched: cleared but unacknowledged stays listed until acknowledged",
         {{0, "rf 5 5", ""}, {2000, "tick", "raised low-rf"}, {2100, "rf 50 50", ""}, {4100, "tick", "cleared low-rf"}, {5000, "ack low-rf", "acknowledged low-rf"}}},
        {"acknowledged while active: leaves at its clear", {{0, "rf 5 5", ""}, {2000, "tick", "raised low-rf"}, {2100, "ack all", "acknowledged low-rf"},
                                                           {2200, "rf 50 50", ""}, {4200, "tick", "cleared low-rf"}}},
        {"disarmed: clears and raises nothing", {{0, "rf 5 5", ""}, {2000, "tick", "raised low-rf"}, {2100, "disarm", "cleared low-rf"}, {2200, "rf 5 5", ""},
                                                {9000, "tick", ""}, {9100, "arm", ""}, {9200, "rf 5 5", ""}, {11200, "tick", "raised low-rf"}}},
    };
    for (const Scenario& sc : scenarios) {
        // A fresh watch for each scenario, started at 0, so no run or latched alarm carries from
        // one scenario into the next.
        CAlarmWatch w(AlertRules{}, 0);
        for (const Step& s : sc.steps)
            EXPECT_EQ(Apply(w, s), s.expect) << sc.name << " at " << s.t << " ms (" << s.input << ")";
    }
}

TEST(AlarmWatch, LatchedListAndExpectedTuning)
{
    CAlarmWatch w(AlertRules{}, 1000000);
    // Sets the reference tuning for receiver 2 before any report. The move to 607000 kHz at 100 is
    // then a change, which raises at 2100 and clears when the first tuning returns at 2200.
    w.Expect(2, Tuning{1, 2, 606125});
    w.Tuned(2, 0, Tuning{1, 2, 606125});
    w.Tuned(2, 100, Tuning{1, 2, 607000});
    w.Tick(2100);
    w.Tuned(2, 2200, Tuning{1, 2, 606125});
    // The alarm has cleared but has not been acknowledged, so it is still listed.
    ASSERT_EQ(w.ListedOf(2).size(), 1u);
    const Alarm a = w.ListedOf(2)[0];
    EXPECT_FALSE(a.active);
    // Since counts from the first differing tuning at 100, not from the raise at 2100.
    EXPECT_EQ(a.sinceMs, 1000100);
    EXPECT_EQ(a.untilMs, 1000000 + 2200);
    // The worst value is the differing frequency, 607000 kHz, written in MHz.
    EXPECT_EQ(AlarmWorstText(a), "607.000 MHz");
    // "no" is the receiver index plus one (2 becomes 3), and the frequency fields show the tuning
    // that raised the alarm.
    EXPECT_EQ(AlarmListJson(w.Listed()),
              "[{\"type\":\"alarm\",\"no\":3,\"alarm\":\"changed\",\"state\":\"cleared\",\"since_ms\":1000100,\"until_ms\":1002200,"
              "\"worst\":{\"value\":607.000,\"unit\":\"MHz\"},\"acknowledged\":false,\"bank\":1,\"channel\":2,\"frequency_khz\":607000}]");
    // The only listed alarm is acknowledged and leaves the list. A second call finds nothing to
    // acknowledge and returns false.
    EXPECT_TRUE(w.Acknowledge(-1, std::nullopt));
    EXPECT_TRUE(w.Listed().empty());
    EXPECT_FALSE(w.Acknowledge(-1, std::nullopt));
}

// The worst value here appears to be the better antenna of each sample, taken at its lowest while
// active. The first two samples give 15 and 11, so the worst is 11. The sample at 200, with an
// antenna at 30, clears the alarm after 0.2 s.
TEST(AlarmWatch, ZeroDelayRaisesOnTheFirstSampleAndWorstIsTheLowest)
{
    AlertRules rules;
    rules.delayMs = 0;
    CAlarmWatch w(rules, 0);
    w.Levels(5, 0, 15, 12);
    w.Levels(5, 100, 8, 11);
    w.Levels(5, 200, 30, 10);
    const auto changes = w.TakeChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].state, AlarmState::Raised);
    EXPECT_EQ(changes[1].state, AlarmState::Cleared);
    // The text names receiver index 5 as "Receiver 6".
    EXPECT_EQ(AlarmChangeText(changes[1]), "Receiver 6: low-rf cleared after 0.2 s, worst 11 dBuV");
}

} // namespace
} // namespace zr
