/*
 * Judges five conditions per receiver from poll replies and latches an alarm once a condition has
 * been bad for the configured delay. WatchReply decodes each reply into Answered, Levels, Flags
 * and Tuned. These call Sample, which records when the current bad or good run began and its worst
 * value, and then Judge. Tick judges running conditions again, so time alone can raise or clear an
 * alarm. Raise, Clear and Acknowledge keep the `listed` flag: a cleared alarm stays listed until
 * acknowledged. Internal times are steady-clock milliseconds, and the text and JSON helpers format
 * alarms for output.
 */
#include "link/AlarmWatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "link/Commands.h"
#include "link/ReceiverRow.h"
#include "link/ReplyFields.h"

namespace zr {

namespace {

// Both tables are indexed by the enum's value through Index, so their order must follow
// AlarmKind's enumerators.
constexpr const char* kAlarmNames[kAlarmKinds] = {"lost", "low-rf", "errors", "jamming", "changed"};
constexpr const char* kAlarmUnits[kAlarmKinds] = {"s", "dBuV", "s", "s", "MHz"};

std::size_t Index(AlarmKind kind)
{
    return static_cast<std::size_t>(kind);
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t WallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Conditions whose worst value is how long they lasted.
bool WorstIsDuration(AlarmKind kind)
{
    return kind == AlarmKind::Lost || kind == AlarmKind::Errors || kind == AlarmKind::Jamming;
}

} // namespace

const char* AlarmName(AlarmKind kind)
{
    return kAlarmNames[Index(kind)];
}

std::optional<AlarmKind> AlarmKindNamed(const std::string& name)
{
    for (int k = 0; k < kAlarmKinds; ++k)
        if (name == kAlarmNames[k])
            return static_cast<AlarmKind>(k);
    // An unknown name gives no kind rather than a default.
    return std::nullopt;
}

const char* AlarmUnit(AlarmKind kind)
{
    return kAlarmUnits[Index(kind)];
}

const char* AlarmStateName(AlarmState state)
{
    switch (state) {
    case AlarmState::Raised: return "raised";
    case AlarmState::Cleared: return "cleared";
    // The default branch covers Acknowledged and any value outside the three states.
    default: return "acknowledged";
    }
}

CAlarmWatch::CAlarmWatch(AlertRules rules, std::optional<int64_t> wallOffsetMs)
    : m_rules(rules), m_wallOffsetMs(wallOffsetMs.value_or(WallMs() - SteadyMs()))
{
}

CAlarmWatch::Receiver* CAlarmWatch::At(int recNo)
{
    // Out-of-range numbers give null. Sample and Tick index `m_receivers` directly instead.
    return recNo >= 0 && recNo < kMaxReceivers ? &m_receivers[static_cast<std::size_t>(recNo)] : nullptr;
}

const CAlarmWatch::Receiver* CAlarmWatch::At(int recNo) const
{
    return recNo >= 0 && recNo < kMaxReceivers ? &m_receivers[static_cast<std::size_t>(recNo)] : nullptr;
}

void CAlarmWatch::Arm(int recNo, bool armed, int64_t nowMs)
{
    Receiver* r = At(recNo);
    // Setting the same state again is a no-op, so running runs are not reset.
    if (!r || r->armed == armed)
        return;
    r->armed = armed;
    for (int k = 0; k < kAlarmKinds; ++k) {
        Condition& c = r->conditions[static_cast<std::size_t>(k)];
        if (!armed && c.alarm.active)
            Clear(*r, static_cast<AlarmKind>(k), nowMs);
        // Armed again, each condition is judged from its next sample.
        c.bad = false;
        c.badSinceMs = c.goodSinceMs = -1;
    }
}

bool CAlarmWatch::Armed(int recNo) const
{
    const Receiver* r = At(recNo);
    return r && r->armed;
}

void CAlarmWatch::Expect(int recNo, const Tuning& tuning)
{
    if (Receiver* r = At(recNo))
        r->expected = tuning;
}

void CAlarmWatch::Forget(int recNo, int64_t nowMs)
{
    Receiver* r = At(recNo);
    if (!r)
        return;
    for (int k = 0; k < kAlarmKinds; ++k)
        if (r->conditions[static_cast<std::size_t>(k)].alarm.active)
            Clear(*r, static_cast<AlarmKind>(k), nowMs);
    // The receiver is reset whole, then its armed flag and each condition's latched alarm and
    // listed flag are put back.
    const bool armed = r->armed;
    std::array<Condition, kAlarmKinds> latched = r->conditions;
    *r = Receiver{};
    r->armed = armed;
    // What is latched stays until acknowledged; only the judging starts anew.
    for (std::size_t k = 0; k < latched.size(); ++k) {
        r->conditions[k].alarm = latched[k].alarm;
        r->conditions[k].listed = latched[k].listed;
    }
}

void CAlarmWatch::Answered(int recNo, int64_t nowMs)
{
    Receiver* r = At(recNo);
    if (!r)
        return;
    r->lastAnswerMs = nowMs;
    // Only the first answer after a silence samples Lost as good. Judge clears Lost at once, with
    // no delay.
    if (r->silent) {
        r->silent = false;
        Sample(recNo, AlarmKind::Lost, false, nowMs, 0);
    }
}

void CAlarmWatch::Silent(int recNo, int64_t nowMs)
{
    Receiver* r = At(recNo);
    // Repeated calls during one silence keep the original run start.
    if (!r || r->silent)
        return;
    r->silent = true;
    // A silence breaks every run of the reception: none is judged across it
    // (what was raised stays until the replies show it gone).
    for (Condition& other : r->conditions)
        if (!other.alarm.active) {
            other.bad = false;
            other.badSinceMs = other.goodSinceMs = -1;
        }
    // No answer since the last one: the silence began there.
    Condition& c = r->conditions[Index(AlarmKind::Lost)];
    c.bad = true;
    // For example, with the last answer at 10000 ms and the silence noticed at 13000 ms, the run
    // starts at 10000. With a 5000 ms delay, Lost is raised by the first judging at or after
    // 15000. A receiver that never answered starts its run now; `min` stops a start later than
    // now.
    c.badSinceMs = r->lastAnswerMs >= 0 ? std::min(r->lastAnswerMs, nowMs) : nowMs;
    c.goodSinceMs = -1;
    c.worst = 0;
    Judge(recNo, *r, AlarmKind::Lost, nowMs);
}

void CAlarmWatch::Levels(int recNo, int64_t nowMs, int rfA, int rfB)
{
    Receiver* r = At(recNo);
    if (!r)
        return;
    // The better antenna decides. With a threshold of 20 and a hysteresis of 3, a level turns bad
    // below 20 and good again only at 23 or above.
    const int better = std::max(rfA, rfB);
    const Condition& c = r->conditions[Index(AlarmKind::LowRf)];
    // Below the threshold it turns bad; it turns good only at the threshold
    // plus the hysteresis, so a level hovering at the line does not flap.
    const bool bad = c.bad ? better < m_rules.lowRfDbuv + m_rules.hysteresisDb : better < m_rules.lowRfDbuv;
    Sample(recNo, AlarmKind::LowRf, bad, nowMs, better);
}

void CAlarmWatch::Flags(int recNo, int64_t nowMs, bool syncOrDataError, bool jamming)
{
    Sample(recNo, AlarmKind::Errors, syncOrDataError, nowMs, 0);
    Sample(recNo, AlarmKind::Jamming, jamming, nowMs, 0);
}

void CAlarmWatch::Tuned(int recNo, int64_t nowMs, const Tuning& tuning)
{
    Receiver* r = At(recNo);
    if (!r || !tuning.Known())
        return;
    r->tuning = tuning;
    // The first known tuning becomes the expected one unless Expect set it earlier. The worst
    // value is the frequency in MHz.
    if (!r->expected)
        r->expected = tuning;
    Sample(recNo, AlarmKind::Changed, !tuning.Keeps(*r->expected), nowMs, tuning.frequencyKhz / 1000.0);
}

void CAlarmWatch::Sample(int recNo, AlarmKind kind, bool bad, int64_t nowMs, double value)
{
    Receiver& r = m_receivers[static_cast<std::size_t>(recNo)];
    if (!r.armed)
        return;
    Condition& c = r.conditions[Index(kind)];
    // When a bad run of a duration kind ends, its full length is folded into the worst value
    // before the run flag flips.
    if (!bad && c.bad && WorstIsDuration(kind) && c.badSinceMs >= 0) {
        // The run's length up to its end.
        c.worst = std::max(c.worst, (nowMs - c.badSinceMs) / 1000.0);
        if (c.alarm.active)
            c.alarm.worst = std::max(c.alarm.worst, c.worst);
    }
    // A new bad run resets worst to the sample: 0 for durations, the level for low-rf, the MHz for
    // changed.
    if (bad && !c.bad) {
        c.badSinceMs = nowMs;
        c.worst = value;
    } else if (!bad && (c.bad || c.goodSinceMs < 0)) {
        c.goodSinceMs = nowMs;
    }
    c.bad = bad;
    // Low-rf keeps the lowest level of the run; changed keeps the latest frequency.
    if (bad && kind == AlarmKind::LowRf)
        c.worst = std::min(c.worst, value);
    else if (bad && kind == AlarmKind::Changed)
        c.worst = value;
    Judge(recNo, r, kind, nowMs);
}

void CAlarmWatch::Judge(int recNo, Receiver& r, AlarmKind kind, int64_t nowMs)
{
    if (!r.armed)
        return;
    Condition& c = r.conditions[Index(kind)];
    // While a duration condition stays bad, its worst value grows with elapsed time even without
    // new samples.
    if (c.bad && WorstIsDuration(kind) && c.badSinceMs >= 0)
        c.worst = std::max(c.worst, (nowMs - c.badSinceMs) / 1000.0);
    if (c.alarm.active && c.bad) {
        // An active alarm's worst merges the run's worst: the minimum for low-rf, the latest for
        // changed, and the maximum for durations.
        c.alarm.worst = kind == AlarmKind::LowRf ? std::min(c.alarm.worst, c.worst) : kind == AlarmKind::Changed ? c.worst : std::max(c.alarm.worst, c.worst);
        return;
    }
    // For example, with delayMs 3000 and a run started at 1000 ms, the alarm is raised by the
    // first judging at 4000 ms or later.
    if (!c.alarm.active && c.bad && nowMs - c.badSinceMs >= m_rules.delayMs) {
        Raise(recNo, r, kind);
        return;
    }
    // An answer ends a silence, the expected tuning ends a change, at once;
    // the reception alarms clear after a delay without their condition.
    const bool clearsAtOnce = kind == AlarmKind::Lost || kind == AlarmKind::Changed;
    // Low-rf, errors and jamming clear only after a good run of delayMs.
    if (c.alarm.active && !c.bad && (clearsAtOnce || nowMs - c.goodSinceMs >= m_rules.delayMs))
        Clear(r, kind, nowMs);
}

void CAlarmWatch::Raise(int recNo, Receiver& r, AlarmKind kind)
{
    Condition& c = r.conditions[Index(kind)];
    Alarm& a = c.alarm;
    a.recNo = recNo;
    a.kind = kind;
    a.active = true;
    a.acknowledged = false;
    // A condition still listed from an earlier raise counts up; otherwise the count starts again
    // at 1.
    a.raised = c.listed ? a.raised + 1 : 1;
    // "Since" is the wall time when the bad run began, not when the delay ran out. Until stays 0
    // while active.
    a.sinceMs = Wall(c.badSinceMs);
    a.untilMs = 0;
    a.worst = c.worst;
    a.tuning = r.tuning;
    c.listed = true;
    Note(AlarmState::Raised, a);
}

void CAlarmWatch::Clear(Receiver& r, AlarmKind kind, int64_t nowMs)
{
    Condition& c = r.conditions[Index(kind)];
    Alarm& a = c.alarm;
    a.active = false;
    // The end time is the good run's start when the condition is good. A clear forced by Arm or
    // Forget while the condition is still bad uses now.
    a.untilMs = Wall(c.goodSinceMs >= 0 && !c.bad ? c.goodSinceMs : nowMs);
    if (a.acknowledged)
        c.listed = false; // seen already: it leaves the list
    Note(AlarmState::Cleared, a);
}

void CAlarmWatch::Tick(int64_t nowMs)
{
    for (int n = 0; n < kMaxReceivers; ++n) {
        Receiver& r = m_receivers[static_cast<std::size_t>(n)];
        if (!r.armed)
            continue;
        for (int k = 0; k < kAlarmKinds; ++k) {
            // A silent receiver says nothing of its reception: only the silence is judged.
            if (r.silent && k != static_cast<int>(AlarmKind::Lost))
                continue;
            const Condition& c = r.conditions[static_cast<std::size_t>(k)];
            // Only conditions with a run under way or an active alarm need time-based judging.
            if (c.badSinceMs >= 0 || c.alarm.active)
                Judge(n, r, static_cast<AlarmKind>(k), nowMs);
        }
    }
}

bool CAlarmWatch::Acknowledge(int recNo, std::optional<AlarmKind> kind)
{
    bool any = false;
    for (int n = 0; n < kMaxReceivers; ++n) {
        // A negative recNo covers every receiver, and no kind covers every kind. A recNo at or
        // above kMaxReceivers matches none and returns false.
        if (recNo >= 0 && n != recNo)
            continue;
        Receiver& r = m_receivers[static_cast<std::size_t>(n)];
        for (int k = 0; k < kAlarmKinds; ++k) {
            Condition& c = r.conditions[static_cast<std::size_t>(k)];
            if (!c.listed || c.alarm.acknowledged || (kind && *kind != static_cast<AlarmKind>(k)))
                continue;
            c.alarm.acknowledged = true;
            // An active alarm stays listed after acknowledgement, until it clears.
            if (!c.alarm.active)
                c.listed = false;
            Note(AlarmState::Acknowledged, c.alarm);
            any = true;
        }
    }
    // True only if at least one alarm changed to acknowledged.
    return any;
}

std::vector<Alarm> CAlarmWatch::Listed() const
{
    std::vector<Alarm> out;
    // The result is ordered by receiver, then by kind.
    for (int n = 0; n < kMaxReceivers; ++n) {
        const std::vector<Alarm> of = ListedOf(n);
        out.insert(out.end(), of.begin(), of.end());
    }
    return out;
}

std::vector<Alarm> CAlarmWatch::ListedOf(int recNo) const
{
    std::vector<Alarm> out;
    if (const Receiver* r = At(recNo))
        for (const Condition& c : r->conditions)
            if (c.listed)
                out.push_back(c.alarm);
    return out;
}

int CAlarmWatch::ActiveCount() const
{
    int count = 0;
    for (const Receiver& r : m_receivers)
        for (const Condition& c : r.conditions)
            count += c.alarm.active ? 1 : 0;
    return count;
}

std::vector<AlarmChange> CAlarmWatch::TakeChanges()
{
    std::vector<AlarmChange> out;
    // The swap hands over the collected changes and leaves `m_changes` empty.
    out.swap(m_changes);
    return out;
}

void WatchReply(CAlarmWatch& watch, const ReceiverReply& reply, int64_t nowMs)
{
    // Any reply of any kind counts as an answer and can end a silence.
    watch.Answered(reply.recNo, nowMs);
    if (reply.kind == kF4) {
        const DataRow row = DecodeF4(reply.reply.data());
        const uint8_t flags = row[2], rfB = row[6], rfA = row[7];
        watch.Levels(reply.recNo, nowMs, rfA, rfB);
        watch.Flags(reply.recNo, nowMs, (flags & 0xC0) != 0, ReceptionStatus(flags, rfA, rfB) == 1);
    }
    // Only a receiver receiving says where it is tuned (a scan moves it).
    const StateRecord state = reply.kind == kF4 ? StateRecordFromF4(reply.reply.data()) : StateRecordFromF0(reply.state.data());
    const int32_t mode = ReadReplyField(state.data(), F0Field::State);
    if (mode != 0 && mode != 3)
        return;
    Tuning t;
    t.bank = ReadReplyField(state.data(), F0Field::Bank);
    t.channel = ReadReplyField(state.data(), F0Field::Channel);
    t.frequencyKhz = ReadReplyField(state.data(), F0Field::Frequency);
    // A negative bank or channel means the tuning cannot be read, so no change is judged.
    if (t.bank >= 0 && t.channel >= 0)
        watch.Tuned(reply.recNo, nowMs, t);
}

namespace {

// The worst value's number as every output writes it: whole dBuV, MHz to the kHz, seconds to a tenth.
std::string WorstNumber(const Alarm& alarm)
{
    char text[32];
    // Low-rf truncates to whole dBuV (18.7 gives "18"); changed gives kHz precision ("606.125");
    // durations give tenths ("4.0").
    if (alarm.kind == AlarmKind::LowRf)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(alarm.worst));
    else if (alarm.kind == AlarmKind::Changed)
        std::snprintf(text, sizeof text, "%.3f", alarm.worst);
    else
        std::snprintf(text, sizeof text, "%.1f", alarm.worst);
    return text;
}

} // namespace

std::string AlarmWorstText(const Alarm& alarm)
{
    return WorstNumber(alarm) + " " + AlarmUnit(alarm.kind);
}

std::string AlarmChangeText(const AlarmChange& change)
{
    const Alarm& a = change.alarm;
    std::string line = "Receiver " + std::to_string(a.recNo + 1);
    if (a.tuning.Known()) {
        char tuned[64];
        // The bank and channel are written in hex. An example line is "Receiver 3 bank A channel 5
        // 606.125 MHz: low-rf cleared after 12.5 s, worst 18 dBuV".
        std::snprintf(tuned, sizeof tuned, " bank %X channel %X %.3f MHz", static_cast<unsigned>(a.tuning.bank), static_cast<unsigned>(a.tuning.channel),
                      a.tuning.frequencyKhz / 1000.0);
        line += tuned;
    }
    line += std::string(": ") + AlarmName(a.kind) + " " + AlarmStateName(change.state);
    // The duration is added only to a clear whose end time is not before its start.
    if (change.state == AlarmState::Cleared && a.untilMs >= a.sinceMs) {
        char lasted[32];
        std::snprintf(lasted, sizeof lasted, " after %.1f s", (a.untilMs - a.sinceMs) / 1000.0);
        line += lasted;
    }
    return line + ", worst " + AlarmWorstText(a);
}

std::string AlarmJson(const Alarm& a, AlarmState state)
{
    const std::string worst = WorstNumber(a);
    // The JSON is built by hand. The names and units are fixed literals, the worst value is an
    // unquoted number, and until_ms is null while the alarm is active.
    std::string json = "{\"type\":\"alarm\",\"no\":" + std::to_string(a.recNo + 1) + ",\"alarm\":\"" + AlarmName(a.kind) + "\",\"state\":\"" +
                       AlarmStateName(state) + "\",\"since_ms\":" + std::to_string(a.sinceMs) +
                       ",\"until_ms\":" + (a.active ? std::string("null") : std::to_string(a.untilMs)) + ",\"worst\":{\"value\":" + worst +
                       ",\"unit\":\"" + AlarmUnit(a.kind) + "\"},\"acknowledged\":" + (a.acknowledged ? "true" : "false");
    // Bank, channel and frequency appear only when the tuning at the raise was known.
    if (a.tuning.Known())
        json += ",\"bank\":" + std::to_string(a.tuning.bank) + ",\"channel\":" + std::to_string(a.tuning.channel) +
                ",\"frequency_khz\":" + std::to_string(a.tuning.frequencyKhz);
    return json + "}";
}

std::string AlarmListJson(const std::vector<Alarm>& alarms)
{
    std::string json = "[";
    for (const Alarm& a : alarms) {
        if (json.size() > 1)
            json += ",";
        // The state comes from the active flag alone, so an inactive alarm is written as cleared
        // even if it was acknowledged.
        json += AlarmJson(a, a.active ? AlarmState::Raised : AlarmState::Cleared);
    }
    return json + "]";
}

} // namespace zr
