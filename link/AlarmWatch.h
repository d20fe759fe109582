#pragma once
// The alarms a watched receiver raises: no answer, low RF, errors, jamming,
// and a tuning someone changed. Each condition must hold for the delay before
// it is raised, and be gone for the delay (or at once, where that is the
// rule) before it clears. Every alarm is latched: one that cleared before
// anyone acknowledged it stays listed until acknowledged. No clock of its
// own: the caller hands in the time (steady milliseconds), so the window,
// the command line and the tests drive the same rules.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/PollPacer.h"
#include "link/ReceiverReply.h"
#include "units/Levels.h"

namespace zr {

enum class AlarmKind { Lost, LowRf, Errors, Jamming, Changed };
constexpr int kAlarmKinds = 5;
// "lost", "low-rf", "errors", "jamming", "changed": the name in every output.
const char* AlarmName(AlarmKind kind);
std::optional<AlarmKind> AlarmKindNamed(const std::string& name);
// The unit of an alarm's worst value: "s", "dBuV", "MHz".
const char* AlarmUnit(AlarmKind kind);

struct AlertRules {
    int64_t delayMs = 2000;       // a condition holds this long before it is raised
    int lowRfDbuv = kLowRfDbuv;   // both antennas below it is low RF
    int hysteresisDb = 3;         // low RF clears at the threshold plus this
};

// Where a receiver is tuned: bank, channel, frequency (kHz).
struct Tuning {
    int bank = -1, channel = -1, frequencyKhz = 0;
    bool operator==(const Tuning&) const = default;
    bool Known() const { return frequencyKhz > 0; }
    // Where `expected` leaves bank or channel open (-1), any will do.
    bool Keeps(const Tuning& expected) const
    {
        return frequencyKhz == expected.frequencyKhz && (expected.bank < 0 || bank == expected.bank) && (expected.channel < 0 || channel == expected.channel);
    }
};

struct Alarm {
    int recNo = -1;
    AlarmKind kind = AlarmKind::Lost;
    bool active = false;
    bool acknowledged = false;
    int raised = 0;           // times raised since last acknowledged
    int64_t sinceMs = 0;      // wall-clock ms of the (latest) raise
    int64_t untilMs = 0;      // wall-clock ms of the clear; 0 while active
    double worst = 0;         // in AlarmUnit(kind)
    Tuning tuning;            // where the receiver was tuned at the raise
};

enum class AlarmState { Raised, Cleared, Acknowledged };
const char* AlarmStateName(AlarmState state); // "raised", "cleared", "acknowledged"

struct AlarmChange {
    AlarmState state = AlarmState::Raised;
    Alarm alarm;
};

class CAlarmWatch {
public:
    // `wallOffsetMs` turns the steady times handed in into wall-clock ms
    // (epoch) for since/until; the default takes it from the clocks now.
    explicit CAlarmWatch(AlertRules rules = {}, std::optional<int64_t> wallOffsetMs = std::nullopt);

    const AlertRules& Rules() const { return m_rules; }
    void SetRules(const AlertRules& rules) { m_rules = rules; }

    // Only armed receivers raise; disarming clears what it had raised (a
    // transmitter switched off between songs must not page anyone).
    void Arm(int recNo, bool armed, int64_t nowMs);
    bool Armed(int recNo) const;
    // The tuning a receiver must keep (bank or channel -1: any); without
    // one, the first seen is kept.
    void Expect(int recNo, const Tuning& tuning);
    // Forgets a receiver (it left the table, or the number goes to another):
    // what it raised clears, its expected tuning goes; the latched stay listed.
    void Forget(int recNo, int64_t nowMs);

    // What a reply says. Every reply is an answer; RF and flags where the
    // reply carries them (F4); the tuning where it is known.
    void Answered(int recNo, int64_t nowMs);
    void Silent(int recNo, int64_t nowMs); // stopped answering (lost)
    void Levels(int recNo, int64_t nowMs, int rfA, int rfB);
    void Flags(int recNo, int64_t nowMs, bool syncOrDataError, bool jamming);
    void Tuned(int recNo, int64_t nowMs, const Tuning& tuning);
    // Raises and clears what the time alone decides (a receiver that stays silent).
    void Tick(int64_t nowMs);

    // Acknowledges one alarm (or every one of the receiver: nullopt; recNo
    // -1: of every receiver). A cleared one leaves the list. True when any was.
    bool Acknowledge(int recNo, std::optional<AlarmKind> kind);

    // Every alarm active or not yet acknowledged, by receiver then kind.
    std::vector<Alarm> Listed() const;
    std::vector<Alarm> ListedOf(int recNo) const;
    int ActiveCount() const;
    // The raises, clears and acknowledgements since the last call, in order.
    std::vector<AlarmChange> TakeChanges();

private:
    // One condition of one receiver: bad since, good since, and its alarm.
    struct Condition {
        bool bad = false;
        int64_t badSinceMs = -1;  // the condition turned bad (steady)
        int64_t goodSinceMs = -1; // it turned good again
        double worst = 0;
        Alarm alarm;
        bool listed = false;      // active or latched
    };
    struct Receiver {
        bool armed = true;
        bool silent = false;
        int64_t lastAnswerMs = -1;
        std::optional<Tuning> expected;
        Tuning tuning;
        std::array<Condition, kAlarmKinds> conditions{};
    };
    Receiver* At(int recNo);
    const Receiver* At(int recNo) const;
    void Sample(int recNo, AlarmKind kind, bool bad, int64_t nowMs, double value);
    void Judge(int recNo, Receiver& r, AlarmKind kind, int64_t nowMs);
    void Raise(int recNo, Receiver& r, AlarmKind kind);
    void Clear(Receiver& r, AlarmKind kind, int64_t nowMs);
    void Note(AlarmState state, const Alarm& alarm) { m_changes.push_back({state, alarm}); }
    int64_t Wall(int64_t steadyMs) const { return steadyMs + m_wallOffsetMs; }

    AlertRules m_rules;
    int64_t m_wallOffsetMs = 0;
    std::array<Receiver, kMaxReceivers> m_receivers{};
    std::vector<AlarmChange> m_changes;
};

// An answered poll as the watch reads it: an answer; the levels and flags
// of an F4; the tuning of a receiver receiving.
void WatchReply(CAlarmWatch& watch, const ReceiverReply& reply, int64_t nowMs);

// "2.5 s", "12 dBuV", "606.250 MHz": an alarm's worst value with its unit.
std::string AlarmWorstText(const Alarm& alarm);
// One line for a change: "Receiver 3 bank 1 channel 2 606.125 MHz: low-rf raised, worst 12 dBuV".
std::string AlarmChangeText(const AlarmChange& change);
// The JSON object of an alarm in a state:
// {"type":"alarm","no":N,"alarm":"low-rf","state":"raised","since_ms":..,"until_ms":..|null,"worst":{"value":..,"unit":".."},"acknowledged":..}
std::string AlarmJson(const Alarm& alarm, AlarmState state);
// The receiver's listed alarms as one JSON array (their latest state each).
std::string AlarmListJson(const std::vector<Alarm>& alarms);

} // namespace zr
