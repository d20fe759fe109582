#pragma once
// The receivers of one connection as the window and the command line serve
// them: the session, which receivers are served and with which poll
// programme, the pacing of their polls, scan starts and stops, lost receivers
// and their return. It takes the links' events on its owner's thread and
// reports what changed to one listener; it has no window and no timer of its
// own, so the command line and the tests drive it as the window does.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/AlarmWatch.h"
#include "link/Commands.h"
#include "link/LinkEvents.h"
#include "link/PollPacer.h"
#include "link/PollProgramme.h"
#include "link/ReceiverReply.h"
#include "link/ReceiverRow.h"
#include "link/ReceiverSession.h"

namespace zr {

class CReceiverRecovery;

// Why a request to the controller was not carried out.
enum class Refusal { None, NoReceiver, NotServed };
struct RequestResult {
    Refusal refusal = Refusal::None;
    bool Accepted() const { return refusal == Refusal::None; }
    explicit operator bool() const { return Accepted(); }
};
// The reason as the user reads it.
const char* RefusalText(Refusal refusal);

// The time the pacing runs on and the one wake-up it asks for. The window
// gives it a timer of its event loop, the command line its own wait, the
// tests a clock they move by hand.
class IPacingClock {
public:
    virtual ~IPacingClock() = default;
    virtual int64_t Now() = 0; // 100-ns units
    // Call OnWake in `wait` (100-ns units) from now, instead of any wake-up
    // asked for before; negative: no wake-up.
    virtual void WakeIn(int64_t wait) = 0;
};

// What the controller reports, on its owner's thread. A listener may call
// back into the controller (stop, disconnect) from any of these.
class IReceiverListener {
public:
    virtual ~IReceiverListener() = default;
    // Every identification of Connect has ended; `rows` in number order
    // (empty: no receiver answered). The numbered ones are served idle.
    virtual void Connected(const std::vector<StateRecord>& rows) { (void)rows; }
    // A receiver's table row: from an F0 or F4 reply, or a state shown at once.
    virtual void RowChanged(int recNo, const std::string& port, const StateRecord& row) { (void)recNo, (void)port, (void)row; }
    // The state character of a served receiver's replies means another mode.
    virtual void ModeChanged(int recNo, int32_t mode) { (void)recNo, (void)mode; }
    // An answered poll of a served receiver, after its row.
    virtual void Replied(const ReceiverReply& reply) { (void)reply; }
    // A scan start or stop ended (acknowledged or not); for a served
    // receiver its programme has followed already.
    virtual void OneShotDone(int recNo, int kind, bool acknowledged) { (void)recNo, (void)kind, (void)acknowledged; }
    // A served receiver stopped answering: no longer served, its row says
    // "Comm Error". `recovering`: it is being asked again and comes back
    // through ReceiverBack. Its link closes after this returns.
    virtual void ReceiverLost(SessionReceiver& r, bool recovering) { (void)r, (void)recovering; }
    virtual void ReceiverBack(SessionReceiver& r) { (void)r; }
    // With alerts on: alarms raised, cleared or acknowledged, in order.
    virtual void AlarmsChanged(const std::vector<AlarmChange>& changes) { (void)changes; }
};

class CReceiverController {
public:
    CReceiverController(ILinkEventSink* events, IPacingClock& clock, IReceiverListener& listener);
    ~CReceiverController();
    CReceiverController(const CReceiverController&) = delete;
    CReceiverController& operator=(const CReceiverController&) = delete;

    // Opens every adapter and starts identifying; Connected follows once
    // all have reported. Returns how many opened (0: nothing follows).
    int Connect();
    bool Connecting() const { return m_connecting; }
    // Stops serving and closes every link; each goes with its LinkClosed.
    void Disconnect();

    // Every link event of this controller's session goes through here.
    void HandleEvent(const LinkEvent& event);
    // The pacing's wake-up: polls the served receivers that are due.
    void OnWake();

    // Starts serving a receiver with `programme` (its polls as well); false
    // when it is not there.
    void Serve(SessionReceiver& r, const PollProgramme& programme);
    bool Serve(int recNo, const PollProgramme& programme);
    // No more polls for it until served or programmed again.
    void StopServing(int recNo);
    // Switches a served receiver's programme: pacing stopped, the link
    // reprogrammed, the programme's row state shown, pacing restarted.
    void SetProgramme(int recNo, const PollProgramme& programme);
    void SetProgrammeOfAll(const PollProgramme& programme);
    // A scan start or stop: polls pause until its OneShotDone. False when
    // the receiver is not there (or not served, with `onlyWhenServed`).
    RequestResult StartOneShot(int recNo, const CommandDesc& command, bool onlyWhenServed);

    // While on, a lost receiver is asked again (every second on its port,
    // then on the free ones) until it answers as itself; `report` hears each
    // loss, return and stranger as a line.
    void StartRecovery(std::function<void(const std::string&)> report);
    // Receivers still away stay lost; no more attempts.
    void StopRecovery();
    bool RecoveryPending() const;
    bool Recovering() const { return m_recovery != nullptr; }
    // A receiver back on its own adapter tuned elsewhere is taken back (see
    // CReceiverRecovery::AcceptRetuned): watching, not while writing a log,
    // where it could not be told from another receiver put in its place.
    void AcceptRetuned(bool accept);

    bool IsServed(int recNo) const;
    int ServedCount() const;
    int64_t PollPeriod() const { return m_pacer.Period(); }
    // The receivers as the session lists them (ports, numbers, errors); the
    // links in it are the controller's alone.
    const CReceiverSession& Session() const { return m_session; }

    // For a caller that waits on its own queue (the command line): opens
    // every adapter and identifies and numbers the receivers before it
    // returns; how many answered.
    int OpenAndIdentify(CLinkEventQueue& queue);
    // Closes every link but the one of `keptRecNo` (-1: all); each goes with
    // its LinkClosed.
    void CloseAllBut(int keptRecNo);
    void CloseAllBut(const std::vector<int>& keptRecNos);
    // Closes and joins every link now (the window's shutdown).
    void DestroyAll() { m_session.DestroyAll(); }

    // ---- What the views and commands ask: typed requests, never a link ----
    // Each is accepted or refused with its reason (RefusalText words it).
    // Scan starts and stops: their answer comes as OneShotDone. The window
    // stops only a served receiver (one lost meanwhile is not asked); the
    // command line, done polling, any.
    enum class StopOnly { Served, Any };
    RequestResult StartChannelScan(int recNo, uint16_t bankCode);
    RequestResult StartSpectrumScan(int recNo, const SpectrumRangeKhz& range);
    RequestResult StopChannelScan(int recNo, StopOnly only = StopOnly::Served);
    RequestResult StopSpectrumScan(int recNo, StopOnly only = StopOnly::Served);
    // A walk polls the receiver with F1 (served only); a stop ends the polls.
    RequestResult StartWalk(int recNo);
    RequestResult StopWalk(int recNo);
    // FBS Detail: the stored filters read as never shown, then F5 polls.
    RequestResult StartFbsReading(int recNo);
    // ID View: every served receiver polled for its ID and versions.
    void StartIdReading() { SetProgrammeOfAll(kProgrammeIdView); }

    // The receiver's mode as its last F0 says: the window's modes, walk
    // and beyond as kModeUnavailable; kModeIdle when it is not there.
    int32_t ReceiverMode(int recNo) const;
    // Walks and recordings need every receiver idle: the one rule for both.
    bool AnyReceiverBusy() const { return m_session.AnyReceiverBusy(); }
    bool HasReceiver(int recNo) const { return m_session.LinkOf(recNo) != nullptr; }
    // The last reply of `kind` (zeros when none, or no receiver).
    ReplySlot Reply(int recNo, int kind) const;
    ReplySlot FbsRecord(int recNo, int filter) const; // filter 1..7
    // The receiver's band from its model (M0), lowest and highest kHz.
    std::pair<int32_t, int32_t> Band(int recNo) const;
    int32_t FrequencyKhz(int recNo) const; // from its F0, 0 when unknown
    // The port's last error ("" when none or no receiver).
    std::string LinkError(int recNo) const;

    // ---- Alerts: the alarm rules over every served receiver's replies ----
    void StartAlerts(const AlertRules& rules);
    void StopAlerts();
    // Null while alerts are off.
    const CAlarmWatch* Alarms() const { return m_alarms.get(); }
    // Raises what the time alone decides (a receiver that stays silent);
    // the wake-ups do it too, a caller with a finer clock may call it more.
    void TickAlarms();
    bool AcknowledgeAlarms(int recNo, std::optional<AlarmKind> kind);
    void ArmAlarms(int recNo, bool armed);
    void ExpectTuning(int recNo, const Tuning& tuning);
    // A new connection numbers the receivers anew: what was judged of each
    // number starts again (what is latched stays until acknowledged).
    void ForgetAlarmJudging();

    // While recovering, the wake-ups come at least this often.
    static constexpr int64_t kRecoveryTick = 250 * 10000;

private:
    friend class CControllerProbe; // the tests' look at a link's settings
    CReceiverLink* LinkOf(int recNo) const { return m_session.LinkOf(recNo); }

    struct Slot {
        bool served = false;
        bool paced = false;
        int32_t lastMode = kModeUnavailable;
        const PollProgramme* programme = &kProgrammeIdle;
    };
    Slot* SlotOf(int recNo);
    void StartPacing(int recNo, int periodMs);
    void KillPacing(int recNo);
    void Schedule();
    void ShowRowState(CReceiverLink& link, char state);
    void ReportRowFromF0(CReceiverLink& link);
    void OnIdentifyDone(const LinkEvent& event);
    void OnPollReply(CReceiverLink& link, const LinkEvent& event);
    void OnPollFailed(CReceiverLink& link);
    void OnOneShotResult(CReceiverLink& link, int kind, bool acknowledged);
    void OnReceiverBack(SessionReceiver& r);
    RequestResult ServedOnly(int recNo) const;
    int64_t NowMs() { return m_clock.Now() / 10000; }
    void ReportAlarms();

    CReceiverSession m_session;
    IPacingClock& m_clock;
    IReceiverListener& m_listener;
    CPollPacer m_pacer;
    std::array<Slot, kMaxReceivers> m_slots{};
    bool m_connecting = false;
    std::unique_ptr<CReceiverRecovery> m_recovery;
    std::unique_ptr<CAlarmWatch> m_alarms;
    bool m_acceptRetuned = false;
};

// The pacing clock of a caller that waits on a link event queue itself (the
// command line): the wake-up is a deadline its loop waits until.
class CDeadlineClock : public IPacingClock {
public:
    int64_t Now() override { return PacingNow(); }
    void WakeIn(int64_t wait) override { m_wakeAt = wait < 0 ? -1 : PacingNow() + wait; }
    // The wake-up asked for, in PacingNow's units; -1 for none.
    int64_t WakeAt() const { return m_wakeAt; }

private:
    int64_t m_wakeAt = -1;
};

} // namespace zr
