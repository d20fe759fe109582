/*
 * Helpers for choosing receivers from the command line and for running one poll loop over them.
 * Options are parsed into a ReceiverChoice, and SelectReceivers turns it into open receivers in
 * number order. CCliReceivers::RunPollLoop installs the handlers and the served list, serves each
 * receiver a programme, then repeatedly wakes the controller's pacing, ticks alarms and drains the
 * event queue until a stop, loss of all receivers, a stdout error, the time limit or a handler
 * ends it. Replied, ReceiverLost and ReceiverBack reach the handlers only through the pointers
 * RunPollLoop sets, so they do nothing outside a loop. AwaitOneShot sends one request and waits up
 * to 5 s for a matching OneShotDone.
 */
#include "cli/PollLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <filesystem>

#include "cli/CliCommon.h"
#include "link/ToolFacts.h"
#include "platform/SerialPort.h"
#include "platform/Utf8Path.h"

namespace zr::cli {

// Only receivers with a number (recNo >= 0) that are open, sorted by that number.
std::vector<const SessionReceiver*> InNumberOrder(const CReceiverSession& session)
{
    std::vector<const SessionReceiver*> out;
    for (auto& r : session.Receivers())
        if (r.recNo >= 0 && r.IsOpen())
            out.push_back(&r);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->recNo < b->recNo; });
    return out;
}

// The whole text must be one finite number from 0 to max: "12x", "nan", "inf" and "-1" are
// refused.
bool ParseAmount(const std::string& text, double max, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The empty check is needed because strtod on "" leaves end at the terminator.
    if (text.empty() || *end != 0 || !std::isfinite(v) || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

bool ParseReceiverOption(const char* command, const std::string& option, const std::string& value, ReceiverChoice& choice)
{
    if (option == "--port") {
        if (value.empty()) {
            std::fprintf(stderr, "zrq6930 %s: --port takes a port, as zrq6930 list prints it\n", command);
            return false;
        }
        choice.ports.push_back(value);
        return true;
    }
    double v = 0;
    // Any option other than --port is read as --rx: the value must be a whole number from 1 to
    // kMaxReceivers, e.g. "3" is stored as 2 and "2.5" is refused.
    if (!ParseAmount(value, kMaxReceivers, v) || v < 1 || v != static_cast<int>(v)) {
        std::fprintf(stderr, "zrq6930 %s: --rx takes a receiver number from 1 to 16\n", command);
        return false;
    }
    choice.numbers.push_back(static_cast<int>(v) - 1);
    return true;
}

// Two names match when equal, when equal apart from case and free of '/', or when the filesystem
// says both are the same file.
bool SamePort(const std::string& given, const std::string& port)
{
    if (given == port)
        return true;
    // COM names are the same in any case; a path may be a link to the port.
    const bool caseBlind = given.size() == port.size() && std::equal(given.begin(), given.end(), port.begin(), [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                           });
    // "com3" matches "COM3", but "/dev/TTYUSB0" goes on to the filesystem check.
    if (caseBlind && given.find('/') == std::string::npos)
        return true;
    std::error_code ec;
    // Any filesystem error counts as no match.
    return std::filesystem::equivalent(PathFromUtf8(given), PathFromUtf8(port), ec) && !ec;
}

namespace {

// True when every receiver has a number; ReceiverLabel shows numbers only then.
bool NumbersAreTheWindows(const CReceiverSession& session)
{
    return std::all_of(session.Receivers().begin(), session.Receivers().end(), [](const SessionReceiver& r) { return r.recNo >= 0; });
}

// The receiver on a port given with --port; null (said why) when there is none.
const SessionReceiver* ReceiverOnPort(const char* command, const CReceiverSession& session, const std::string& given)
{
    // The first matching port decides: a match without an open numbered receiver is an error, and
    // the search stops there.
    for (const SessionReceiver& r : session.Receivers()) {
        if (!SamePort(given, r.port))
            continue;
        if (r.recNo >= 0 && r.IsOpen())
            return &r;
        std::fprintf(stderr, "zrq6930 %s: %s: %s\n", command, r.port.c_str(), r.error.empty() ? "no receiver answered there" : r.error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "zrq6930 %s: no adapter at %s (zrq6930 list names the ports found)\n", command, given.c_str());
    return nullptr;
}

} // namespace

std::string ReceiverLabel(const CReceiverSession& session, const SessionReceiver& r, const std::string& name)
{
    const std::string named = name.empty() ? std::string() : " \"" + name + "\"";
    if (!NumbersAreTheWindows(session))
        return "The receiver" + named + " on " + r.port;
    // For example recNo 2 named "Stage" on COM5 gives: Receiver 3 "Stage" (COM5).
    return "Receiver " + std::to_string(r.recNo + 1) + named + " (" + r.port + ")";
}

bool SelectReceivers(const char* command, const CReceiverSession& session, const ReceiverChoice& wanted, std::vector<const SessionReceiver*>& out)
{
    // Numbers follow bank and channel over every receiver: with one out of
    // reach they would shift, and a number could name another receiver.
    for (const SessionReceiver& r : session.Receivers()) {
        const std::size_t held = r.error.find(kPortHeldText);
        // Choosing by number is refused while any port is held by another program; choosing by
        // port still works.
        if (!wanted.numbers.empty() && held != std::string::npos) {
            std::fprintf(stderr,
                         "zrq6930 %s: %s is %s; receiver numbers count every receiver, so none can be chosen by number until it is free "
                         "(--port chooses by port)\n",
                         command, r.port.c_str(), r.error.c_str() + held);
            return false;
        }
    }
    std::vector<int> recNos = wanted.numbers;
    for (int n : wanted.numbers) {
        // Each number is checked against the session before any port is looked up.
        if (!session.HasReceiver(n)) {
            std::fprintf(stderr, "zrq6930 %s: no receiver number %d\n", command, n + 1);
            return false;
        }
    }
    for (const std::string& port : wanted.ports) {
        const SessionReceiver* r = ReceiverOnPort(command, session, port);
        if (!r)
            return false;
        recNos.push_back(r->recNo);
    }
    // The result is always in number order and each receiver appears once, whatever the order or
    // repetition of the options; an empty choice takes every open receiver.
    for (const SessionReceiver* r : InNumberOrder(session))
        if (wanted.Empty() || std::find(recNos.begin(), recNos.end(), r->recNo) != recNos.end())
            out.push_back(r);
    return true;
}

bool CCliReceivers::OpenAndIdentify()
{
    // Success when at least one receiver was identified.
    if (Identify() > 0)
        return true;
    std::fprintf(stderr, "%s\n", kNoReceiverText);
    // Every port tried, and why it gave nothing: held, refused, or silent.
    if (Session().Receivers().empty())
        std::fprintf(stderr, "%s\n", kNoAdapterText);
    for (const SessionReceiver& r : Session().Receivers())
        std::fprintf(stderr, "%s: %s\n", r.port.c_str(), r.error.empty() ? "no receiver answered" : r.error.c_str());
    return false;
}

void CCliReceivers::HandleEventsUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done)
{
    // Until the deadline to the microsecond: a wait cut to whole
    // milliseconds would spin through the last one.
    while (!done()) {
        auto e = m_queue.TakeUntil(deadline);
        // No event before the deadline ends the wait even though done is still false.
        if (!e)
            return;
        m_controller.HandleEvent(*e);
    }
}

bool CCliReceivers::StartChannelScan(const SessionReceiver& r, uint16_t bankCode)
{
    return AwaitOneShot(r.recNo, [&] { return m_controller.StartChannelScan(r.recNo, bankCode); });
}

bool CCliReceivers::StartSpectrumScan(const SessionReceiver& r, const SpectrumRangeKhz& range)
{
    return AwaitOneShot(r.recNo, [&] { return m_controller.StartSpectrumScan(r.recNo, range); });
}

bool CCliReceivers::StopChannelScan(const SessionReceiver& r)
{
    return AwaitOneShot(r.recNo, [&] { return m_controller.StopChannelScan(r.recNo, CReceiverController::StopOnly::Any); });
}

bool CCliReceivers::StopSpectrumScan(const SessionReceiver& r)
{
    return AwaitOneShot(r.recNo, [&] { return m_controller.StopSpectrumScan(r.recNo, CReceiverController::StopOnly::Any); });
}

bool CCliReceivers::AwaitOneShot(int recNo, const std::function<RequestResult()>& request)
{
    if (!request())
        return false;
    m_oneShotRecNo = recNo;
    // Clears any earlier answer so only this request's acknowledgement counts.
    m_oneShotAcknowledged.reset();
    HandleEventsUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5), [this] { return m_oneShotAcknowledged.has_value(); });
    m_oneShotRecNo = -1;
    // No answer within 5 s reads as false.
    return m_oneShotAcknowledged.value_or(false);
}

void CCliReceivers::OneShotDone(int recNo, int kind, bool acknowledged)
{
    (void)kind;
    // Acknowledgements from other receivers are ignored.
    if (recNo == m_oneShotRecNo)
        m_oneShotAcknowledged = acknowledged;
}

void CCliReceivers::Replied(const ReceiverReply& reply)
{
    // Ignored outside a loop and once a handler has ended it, so replies drained later in the same
    // wait are not passed on.
    if (!m_handlers || !m_served || m_endedByHandler)
        return;
    for (const SessionReceiver* r : *m_served)
        if (r->recNo == reply.recNo && m_handlers->reply && !m_handlers->reply(*r, reply))
            m_endedByHandler = true;
}

void CCliReceivers::ReceiverLost(SessionReceiver& r, bool recovering)
{
    (void)recovering;
    if (!m_served)
        return;
    const auto it = std::find(m_served->begin(), m_served->end(), &r);
    if (it == m_served->end())
        return;
    if (m_handlers && m_handlers->lost)
        m_handlers->lost(r);
    // Removed after the lost handler runs; once served is empty and no recovery is pending, the
    // loop ends as AllLost.
    m_served->erase(it);
}

void CCliReceivers::ReceiverBack(SessionReceiver& r)
{
    if (m_served)
        m_served->push_back(&r);
}

void CCliReceivers::AlarmsChanged(const std::vector<AlarmChange>& changes)
{
    if (m_handlers && m_handlers->alarms)
        m_handlers->alarms(changes);
}

LoopEnd CCliReceivers::RunPollLoop(std::vector<const SessionReceiver*>& served, const PollProgramme& programme, double seconds, const PollLoopHandlers& handlers)
{
    // These pointers are valid only while this call runs; finish clears them.
    m_handlers = &handlers;
    m_served = &served;
    m_endedByHandler = false;
    if (handlers.recovery)
        m_controller.StartRecovery(handlers.recovery);
    for (const SessionReceiver* r : served)
        m_controller.Serve(r->recNo, programme);
    const auto finish = [&](LoopEnd end) {
        // Read before StopRecovery, so RecoveryPending() afterwards tells whether any receiver was
        // still awaited.
        m_recoveryPending = m_controller.RecoveryPending();
        // Every receiver number is stopped, not only the served ones.
        for (int n = 0; n < kMaxReceivers; ++n)
            m_controller.StopServing(n);
        if (handlers.recovery)
            m_controller.StopRecovery();
        m_handlers = nullptr;
        m_served = nullptr;
        return end;
    };
    const auto allLost = [&] { return served.empty() && !m_controller.RecoveryPending(); };
    // Between the pacing's wake-ups the loop waits on the events: replies are
    // handled as they come, and nothing wakes it for nothing. The wait is
    // capped so Ctrl+C and the time limit are seen soon.
    constexpr int64_t kLongestWaitUs = 50000;
    const auto start = std::chrono::steady_clock::now();
    // Checked in this order each pass: stop, all lost, stdout error, time; a negative seconds sets
    // no time limit.
    for (;;) {
        if (StopRequested())
            return finish(LoopEnd::Stopped);
        if (allLost())
            return finish(LoopEnd::AllLost);
        if (std::ferror(stdout))
            return finish(LoopEnd::OutputFailed);
        if (seconds >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds))
            return finish(LoopEnd::TimeUp);
        if (m_clock.WakeAt() >= 0 && PacingNow() >= m_clock.WakeAt())
            m_controller.OnWake();
        // A silent receiver's alarm is raised by the time alone, on time.
        m_controller.TickAlarms();
        if (handlers.turn)
            handlers.turn();
        const int64_t wakeAt = m_clock.WakeAt();
        // Dividing the pacing difference by 10 gives microseconds, clamped to 1 to 50 ms; for
        // example 30000 pacing units ahead gives a 3000 µs wait, and no wake-up gives 50 ms.
        const int64_t waitUs = wakeAt < 0 ? kLongestWaitUs : std::clamp<int64_t>((wakeAt - PacingNow()) / 10, 1000, kLongestWaitUs);
        HandleEventsUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(waitUs),
                          [&] { return m_endedByHandler || StopRequested() || allLost(); });
        if (m_endedByHandler)
            return finish(LoopEnd::ByHandler);
    }
}

} // namespace zr::cli
