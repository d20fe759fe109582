#pragma once
// The command line's receivers: the receiver controller the window uses,
// driven by a loop that waits on the links' events and the pacing's
// deadline instead of a window's timers and message loop.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/LinkEventQueue.h"
#include "link/PollProgramme.h"
#include "link/ReceiverController.h"
#include "link/ReceiverNames.h"

namespace zr::cli {

// The identified and numbered receivers in number order.
std::vector<const SessionReceiver*> InNumberOrder(const CReceiverSession& session);

// Parses a number of `what` (seconds, hours) from 0 to `max`; false on
// anything else (not a number, negative, infinite, NaN).
bool ParseAmount(const std::string& text, double max, double& out);

// The receivers a command was given: by number (--rx N, kept 0-based) and by
// port (--port PATH or COM name). A port names its receiver even while
// another port is held, when numbers cannot be trusted.
struct ReceiverChoice {
    std::vector<int> numbers;
    std::vector<std::string> ports;
    bool Empty() const { return numbers.empty() && ports.empty(); }
    std::size_t Count() const { return numbers.size() + ports.size(); }
};
inline bool IsReceiverOption(const std::string& arg) { return arg == "--rx" || arg == "--port"; }
// Takes the value of --rx (a receiver number 1 to 16) or --port; false (with
// the command's message) for a bad one.
bool ParseReceiverOption(const char* command, const std::string& option, const std::string& value, ReceiverChoice& choice);
// The receivers asked for (all numbered ones when none were), in number
// order; false (with the command's message) when one of them is not there.
bool SelectReceivers(const char* command, const CReceiverSession& session, const ReceiverChoice& wanted, std::vector<const SessionReceiver*>& out);
// True when `given` names the port `port` (the same path, link or COM name).
bool SamePort(const std::string& given, const std::string& port);
// "Receiver N (PORT)" when the numbers are the window's (every port found
// was identified), else "The receiver on PORT"; its name after the number
// where it has one ("Receiver 3 "Lead vocal" (PORT)").
std::string ReceiverLabel(const CReceiverSession& session, const SessionReceiver& r, const std::string& name = {});

struct PollLoopHandlers {
    // An answered poll of a served receiver; false ends the loop.
    std::function<bool(const SessionReceiver&, const ReceiverReply&)> reply;
    // A served receiver stopped answering; it is dropped and closed after this.
    std::function<void(const SessionReceiver&)> lost;
    // Where given, a lost receiver is asked again until it is back (then it
    // is served again, `report` hears each loss and return) and the loop does
    // not end while one may come back.
    std::function<void(const std::string&)> recovery;
    // With alerts started: every raise, clear and acknowledgement.
    std::function<void(const std::vector<AlarmChange>&)> alarms;
    // Called at every turn of the loop (at least every 50 ms).
    std::function<void()> turn;
};

enum class LoopEnd { Stopped, TimeUp, AllLost, ByHandler, OutputFailed };

class CCliReceivers : private IReceiverListener {
public:
    CCliReceivers() : m_controller(&m_queue, m_clock, *this) {}

    const CReceiverSession& Session() const { return m_controller.Session(); }
    // Opens every adapter and identifies the receivers; how many answered.
    // The receivers' names are read with them.
    int Identify()
    {
        m_names = ReceiverNamesByPort();
        return m_controller.OpenAndIdentify(m_queue);
    }
    // The name given to the receiver on `port` ("" when none).
    std::string NameOf(const std::string& port) const
    {
        const auto it = m_names.find(port);
        return it == m_names.end() ? std::string() : it->second;
    }
    const std::map<std::string, std::string>& Names() const { return m_names; }
    // The names by receiver number, for the logs written.
    std::array<std::string, kMaxReceivers> NamesByNumber() const
    {
        std::array<std::string, kMaxReceivers> out;
        for (const SessionReceiver& r : Session().Receivers())
            if (r.recNo >= 0 && r.recNo < kMaxReceivers)
                out[static_cast<std::size_t>(r.recNo)] = NameOf(r.port);
        return out;
    }
    std::string Label(const SessionReceiver& r) const { return ReceiverLabel(Session(), r, NameOf(r.port)); }
    // Closes every link (but the one of `keptRecNo`): a tool run frees the
    // ports it does not use.
    void CloseAll() { m_controller.CloseAllBut(-1); }
    void CloseAllBut(int keptRecNo) { m_controller.CloseAllBut(keptRecNo); }
    void CloseAllBut(const std::vector<int>& keptRecNos) { m_controller.CloseAllBut(keptRecNos); }

    // Opens every adapter and identifies the receivers; false (after "No
    // receiver connected.") when none answered.
    bool OpenAndIdentify();
    // A scan start or stop, sent and waited for (at most a few seconds);
    // true when the receiver acknowledged it.
    bool StartChannelScan(const SessionReceiver& r, uint16_t bankCode);
    bool StartSpectrumScan(const SessionReceiver& r, const SpectrumRangeKhz& range);
    bool StopChannelScan(const SessionReceiver& r);
    bool StopSpectrumScan(const SessionReceiver& r);
    // The receivers' replies and band, as the controller keeps them.
    const CReceiverController& Controller() const { return m_controller; }
    // Serves every receiver of `served` with `programme` and runs until
    // Ctrl+C or SIGTERM, `seconds` (negative: no limit), no receiver left, a
    // handler's end, or a failed standard output. Polls stop at the end.
    LoopEnd RunPollLoop(std::vector<const SessionReceiver*>& served, const PollProgramme& programme, double seconds, const PollLoopHandlers& handlers);
    // Alerts: the rules over the served receivers' replies (see CAlarmWatch).
    void StartAlerts(const AlertRules& rules) { m_controller.StartAlerts(rules); }
    void ArmAlarms(int recNo, bool armed) { m_controller.ArmAlarms(recNo, armed); }
    void ExpectFrequency(int recNo, int khz) { m_controller.ExpectTuning(recNo, Tuning{-1, -1, khz}); }
    bool AcknowledgeAlarms(int recNo, std::optional<AlarmKind> kind) { return m_controller.AcknowledgeAlarms(recNo, kind); }
    void AcceptRetuned(bool accept) { m_controller.AcceptRetuned(accept); }

    // Some receiver is still away after a recovering loop.
    bool RecoveryPending() const { return m_recoveryPending; }

private:
    void Replied(const ReceiverReply& reply) override;
    void OneShotDone(int recNo, int kind, bool acknowledged) override;
    void ReceiverLost(SessionReceiver& r, bool recovering) override;
    void ReceiverBack(SessionReceiver& r) override;
    void AlarmsChanged(const std::vector<AlarmChange>& changes) override;
    // Runs a request whose answer is a OneShotDone, and waits for it.
    bool AwaitOneShot(int recNo, const std::function<RequestResult()>& request);
    // Takes the events that come until `deadline` (at most), handling each.
    void HandleEventsUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);

    CLinkEventQueue m_queue;
    std::map<std::string, std::string> m_names; // by port
    CDeadlineClock m_clock;
    CReceiverController m_controller;
    // The loop running now, and what its handlers said.
    const PollLoopHandlers* m_handlers = nullptr;
    std::vector<const SessionReceiver*>* m_served = nullptr;
    bool m_endedByHandler = false;
    bool m_recoveryPending = false;
    // The one-shot waited for.
    int m_oneShotRecNo = -1;
    std::optional<bool> m_oneShotAcknowledged;
};

} // namespace zr::cli
