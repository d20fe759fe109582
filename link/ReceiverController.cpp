/*
 * Turns the session's link events into reports to one listener and runs the poll pacing from a
 * single owner-driven clock. Connect opens the links; identification results arrive through
 * HandleEvent, and once the session reports all of them done the numbered receivers are served
 * with the idle programme. Serving marks the number's slot, starts the link polling, applies a
 * programme and restarts pacing. Each OnWake triggers every due link in one call, ticks recovery
 * and alarms, then asks the clock for the next wake-up. A failed poll drops the receiver from
 * serving and hands it to recovery, whose identification results bring it back under the programme
 * its slot remembered.
 */
#include "link/ReceiverController.h"

#include <algorithm>

#include "link/Commands.h"
#include "link/ReceiverRecovery.h"
#include "link/ReplyFields.h"
#include "link/ToolFacts.h"

namespace zr {

CReceiverController::CReceiverController(ILinkEventSink* events, IPacingClock& clock, IReceiverListener& listener)
    : m_session(events), m_clock(clock), m_listener(listener)
{
}

CReceiverController::~CReceiverController()
{
    // The recovery is built from m_session, so it goes before the session's links are destroyed.
    m_recovery.reset();
    m_session.DestroyAll();
}

CReceiverController::Slot* CReceiverController::SlotOf(int recNo)
{
    // Null for any number outside 0..kMaxReceivers-1, such as -1 for an unnumbered receiver;
    // callers treat null as "not there".
    return recNo >= 0 && recNo < kMaxReceivers ? &m_slots[static_cast<std::size_t>(recNo)] : nullptr;
}

bool CReceiverController::IsServed(int recNo) const
{
    return recNo >= 0 && recNo < kMaxReceivers && m_slots[static_cast<std::size_t>(recNo)].served;
}

int CReceiverController::ServedCount() const
{
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.served; }));
}

// ---- Connection ----------------------------------------------------------------

int CReceiverController::Connect()
{
    const int opened = m_session.OpenAll();
    // With no link opened no identification can report, so nothing waits to be numbered.
    m_connecting = opened > 0;
    return opened;
}

void CReceiverController::Disconnect()
{
    m_connecting = false;
    m_session.CloseAll();
    // With no slot paced, the following Schedule keeps only the recovery tick, if any.
    for (Slot& s : m_slots)
        s.served = s.paced = false;
    Schedule();
}

void CReceiverController::OnIdentifyDone(const LinkEvent& event)
{
    // Recovery sees each identification first; an event it claims never reaches the session.
    if (m_recovery) {
        std::vector<SessionReceiver*> back;
        if (m_recovery->OnIdentifyDone(event, back)) {
            for (SessionReceiver* r : back)
                OnReceiverBack(*r);
            return;
        }
    }
    // Numbering waits until the session says every identification has ended and a Connect is still
    // pending; a Disconnect in between clears m_connecting, so late results number nothing.
    if (!m_session.OnIdentifyDone(event.link, event.ok) || !m_connecting)
        return;
    // Numbering once every identification has reported, on the owner's
    // thread, so nothing reads a link that a handler deletes.
    m_connecting = false;
    const std::vector<StateRecord> rows = m_session.Number();
    // Stale receivers and those left without a number are not served, though their rows are in
    // `rows`.
    for (SessionReceiver& r : m_session.Receivers())
        if (!r.stale && r.link && r.recNo >= 0)
            Serve(r, kProgrammeIdle);
    m_listener.Connected(rows);
}

// ---- Serving and pacing -----------------------------------------------------------

void CReceiverController::Serve(SessionReceiver& r, const PollProgramme& programme)
{
    Slot* slot = SlotOf(r.recNo);
    if (!slot || !r.link)
        return;
    // Slot marked served before pacing starts, since OnPollReply drops replies of unserved slots.
    slot->served = true;
    r.link->StartPolling();
    ApplyPollProgramme(*r.link, programme);
    // Only the pointer is kept, so the programme must outlive the slot; OnReceiverBack reuses it.
    slot->programme = &programme;
    StartPacing(r.recNo, programme.periodMs);
}

bool CReceiverController::Serve(int recNo, const PollProgramme& programme)
{
    // The first numbered, linked, non-stale receiver with that number wins.
    for (SessionReceiver& r : m_session.Receivers())
        if (r.recNo == recNo && r.link && !r.stale) {
            Serve(r, programme);
            return true;
        }
    return false;
}

int CReceiverController::OpenAndIdentify(CLinkEventQueue& queue)
{
    // m_connecting is not set here, so identification events that reach HandleEvent later neither
    // number nor serve unless a Connect is pending.
    m_session.OpenAll();
    return m_session.IdentifyAll(queue);
}

void CReceiverController::CloseAllBut(int keptRecNo)
{
    // Any negative number keeps nothing, so every link closes.
    CloseAllBut(keptRecNo < 0 ? std::vector<int>{} : std::vector<int>{keptRecNo});
}

void CReceiverController::CloseAllBut(const std::vector<int>& keptRecNos)
{
    for (SessionReceiver& r : m_session.Receivers())
        if (r.link && std::find(keptRecNos.begin(), keptRecNos.end(), r.recNo) == keptRecNos.end())
            r.link->Close();
}

void CReceiverController::StopServing(int recNo)
{
    // Out of range: nothing is cleared and KillPacing returns at once.
    if (Slot* slot = SlotOf(recNo))
        slot->served = false;
    KillPacing(recNo);
}

// The pacing rule runs on 10 ms ticks, but the clock only wakes the owner for
// the ticks at which some receiver's poll falls due (and for a new receiver's
// first tick): sixteen receivers at 100 ms need ten wake-ups a second, not
// sixteen hundred.
void CReceiverController::StartPacing(int recNo, int periodMs)
{
    Slot* slot = SlotOf(recNo);
    if (!slot)
        return;
    // The pacer restarts this number's count at the new period before the wake-up is recomputed.
    m_pacer.Restart(recNo, periodMs);
    slot->paced = true;
    Schedule();
}

void CReceiverController::KillPacing(int recNo)
{
    Slot* slot = SlotOf(recNo);
    if (!slot)
        return;
    slot->paced = false;
    Schedule();
}

void CReceiverController::Schedule()
{
    std::vector<int> paced;
    for (int n = 0; n < kMaxReceivers; ++n)
        if (m_slots[static_cast<std::size_t>(n)].paced)
            paced.push_back(n);
    // NextWait works only on the paced numbers; a negative result means no wake-up.
    int64_t wait = m_pacer.NextWait(paced, m_clock.Now());
    if (RecoveryPending())
        wait = wait < 0 ? kRecoveryTick : std::min(wait, kRecoveryTick);
    m_clock.WakeIn(wait);
}

void CReceiverController::OnWake()
{
    // One instant for every Tick, so all receivers due now are judged alike.
    const int64_t now = m_clock.Now();
    std::vector<CReceiverLink*> due;
    for (int n = 0; n < kMaxReceivers; ++n)
        if (m_slots[static_cast<std::size_t>(n)].paced && m_pacer.Tick(n, now))
            if (CReceiverLink* link = LinkOf(n))
                due.push_back(link);
    // All due links are triggered in one call rather than one by one.
    CReceiverLink::TriggerPolls(due);
    if (m_recovery)
        m_recovery->Tick();
    TickAlarms();
    // Rescheduling comes last so it sees whatever the recovery and alarm ticks changed.
    Schedule();
}

void CReceiverController::SetProgramme(int recNo, const PollProgramme& programme)
{
    CReceiverLink* link = LinkOf(recNo);
    Slot* slot = SlotOf(recNo);
    // The served flag is not checked here; StartWalk and SetProgrammeOfAll check it before
    // calling.
    if (!link || !slot)
        return;
    // Pacing off while the link is reprogrammed, then restarted at the new programme's period.
    KillPacing(recNo);
    ApplyPollProgramme(*link, programme);
    slot->programme = &programme;
    // A zero rowState leaves the row as the replies last set it.
    if (programme.rowState)
        ShowRowState(*link, programme.rowState);
    StartPacing(recNo, programme.periodMs);
}

void CReceiverController::SetProgrammeOfAll(const PollProgramme& programme)
{
    for (const SessionReceiver& r : m_session.Receivers())
        if (r.link && !r.stale && IsServed(r.link->RecNo))
            SetProgramme(r.link->RecNo, programme);
}

void CReceiverController::ShowRowState(CReceiverLink& link, char state)
{
    // The row is built from the F0 copy after the state is stored, so it shows that state.
    link.SetStoredState(state);
    ReportRowFromF0(link);
}

void CReceiverController::ReportRowFromF0(CReceiverLink& link)
{
    // Zeroed first so a short copy leaves no stale bytes.
    StateRecord row{};
    link.CopyReply(row.data(), kF0);
    m_listener.RowChanged(link.RecNo, link.PortName(), row);
}

// ---- Link events ---------------------------------------------------------------------

void CReceiverController::HandleEvent(const LinkEvent& event)
{
    switch (event.type) {
    case LinkEventType::IdentifyDone:
        OnIdentifyDone(event);
        return;
    case LinkEventType::LinkClosed:
        m_session.OnLinkClosed(event.link);
        return;
    case LinkEventType::PollReply:
        // Events of a link the session no longer knows are dropped.
        if (CReceiverLink* link = m_session.FindLink(event.link))
            OnPollReply(*link, event);
        return;
    case LinkEventType::PollFailed:
        if (CReceiverLink* link = m_session.FindLink(event.link))
            OnPollFailed(*link);
        return;
    case LinkEventType::OneShotResult:
        if (CReceiverLink* link = m_session.FindLink(event.link))
            OnOneShotResult(*link, event.kind, event.ok);
        return;
    }
}

void CReceiverController::OnPollReply(CReceiverLink& link, const LinkEvent& event)
{
    const int recNo = link.RecNo;
    Slot* slot = SlotOf(recNo);
    // Replies from unserved receivers reach neither the listener nor the alarm watch.
    if (!slot || !slot->served)
        return;
    ReceiverReply copy;
    copy.recNo = recNo;
    copy.kind = event.kind;
    copy.reply = event.reply;
    copy.state = event.state;
    if (event.kind == kF5)
        for (int n = 1; n <= kFbsFilterCount; ++n)
            copy.filters[static_cast<std::size_t>(n - 1)] = link.FbsRecord(n);
    const uint8_t state = ReplyChar(copy.state.data(), F0Field::State);
    const int32_t mode = ReceiverModeFromState(state);
    // lastMode starts as kModeUnavailable, so the first reply with any other mode reports a
    // change.
    if (mode != slot->lastMode) {
        slot->lastMode = mode;
        m_listener.ModeChanged(recNo, mode);
    }
    if (event.kind == kF0) {
        m_listener.RowChanged(recNo, link.PortName(), StateRecordFromF0(copy.reply.data()));
    } else if (event.kind == kF4) {
        // A receiver busy with its own channel scan answers F4 with nothing:
        // its row says so rather than "Logging".
        const StateRecord row = StateRecordFromF4(copy.reply.data());
        // State '5' replaces the F4 row's own state.
        m_listener.RowChanged(recNo, link.PortName(), state == '5' ? WithState(row, '5') : row);
    }
    // Replied follows the row, and the alarm watch sees the reply after the listener, timed in
    // milliseconds.
    m_listener.Replied(copy);
    if (m_alarms) {
        WatchReply(*m_alarms, copy, NowMs());
        ReportAlarms();
    }
}

RequestResult CReceiverController::StartOneShot(int recNo, const CommandDesc& command, bool onlyWhenServed)
{
    CReceiverLink* link = LinkOf(recNo);
    // A missing receiver is refused before the served check.
    if (!link)
        return {Refusal::NoReceiver};
    if (onlyWhenServed && !IsServed(recNo))
        return {Refusal::NotServed};
    // Pacing stays off until OnOneShotResult restarts it.
    KillPacing(recNo); // no poll while the command runs; its result restarts the pacing
    link->StartOneShot(command);
    return {};
}

void CReceiverController::OnOneShotResult(CReceiverLink& link, int kind, bool acknowledged)
{
    const int recNo = link.RecNo;
    // The wait time-out goes back to the poll value whether or not the receiver is served.
    link.WaitTimeoutMs = kPollWaitMs;
    if (IsServed(recNo)) {
        if (!acknowledged) {
            // The poll command stays; the tool's own start time-out tells the user.
            link.TriggerPoll();
            // The slot's programme is unchanged, but pacing resumes at the idle period.
            StartPacing(recNo, kIdlePeriodMs);
        } else {
            // A scan started or stopped: its programme follows the acknowledgement.
            const PollProgramme& programme = kind == kC1 ? kProgrammeChannelScan : kind == kS1 ? kProgrammeSpectrumScan : kProgrammeStopped;
            SetProgramme(recNo, programme);
            link.TriggerPoll();
        }
    }
    // Sent for unserved receivers too, after any programme change.
    m_listener.OneShotDone(recNo, kind, acknowledged);
}

// ---- Typed requests -------------------------------------------------------

RequestResult CReceiverController::StartChannelScan(int recNo, uint16_t bankCode)
{
    // Starts refuse only a missing receiver; only the stops can require serving.
    return StartOneShot(recNo, MakeC1(bankCode), false);
}

RequestResult CReceiverController::StartSpectrumScan(int recNo, const SpectrumRangeKhz& range)
{
    return StartOneShot(recNo, MakeS1(range.start, range.stop, range.step), false);
}

RequestResult CReceiverController::StopChannelScan(int recNo, StopOnly only)
{
    return StartOneShot(recNo, MakeCommand(kC0), only == StopOnly::Served);
}

RequestResult CReceiverController::StopSpectrumScan(int recNo, StopOnly only)
{
    return StartOneShot(recNo, MakeCommand(kS0), only == StopOnly::Served);
}

RequestResult CReceiverController::ServedOnly(int recNo) const
{
    if (!LinkOf(recNo))
        return {Refusal::NoReceiver};
    // NoReceiver outranks NotServed.
    return {IsServed(recNo) ? Refusal::None : Refusal::NotServed};
}

RequestResult CReceiverController::StartWalk(int recNo)
{
    const RequestResult result = ServedOnly(recNo);
    if (result)
        SetProgramme(recNo, kProgrammeWalk);
    return result;
}

RequestResult CReceiverController::StopWalk(int recNo)
{
    const RequestResult result = ServedOnly(recNo);
    if (result)
        SetProgramme(recNo, kProgrammeStopped);
    return result;
}

RequestResult CReceiverController::StartFbsReading(int recNo)
{
    CReceiverLink* link = LinkOf(recNo);
    if (!link)
        return {Refusal::NoReceiver};
    // No served check: an unserved receiver is programmed and paced anyway.
    link->ClearFbsReplyByte22();
    SetProgramme(recNo, kProgrammeFbs);
    return {};
}

const char* RefusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return "";
    case Refusal::NoReceiver:
        return kNoReceiverText;
    case Refusal::NotServed:
        return "the receiver does not answer";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

int32_t CReceiverController::ReceiverMode(int recNo) const
{
    const CReceiverLink* link = LinkOf(recNo);
    if (!link)
        return kModeIdle;
    const int32_t mode = ReceiverModeFromState(ReplyChar(link->Reply(kF0).data(), F0Field::State));
    // Walk test and any higher mode are reported as kModeUnavailable.
    return mode < kModeWalkTest ? mode : kModeUnavailable;
}

ReplySlot CReceiverController::Reply(int recNo, int kind) const
{
    const CReceiverLink* link = LinkOf(recNo);
    return link ? link->Reply(kind) : ReplySlot{};
}

ReplySlot CReceiverController::FbsRecord(int recNo, int filter) const
{
    const CReceiverLink* link = LinkOf(recNo);
    return link ? link->FbsRecord(filter) : ReplySlot{};
}

std::pair<int32_t, int32_t> CReceiverController::Band(int recNo) const
{
    return BandLimits(BandCodeFromModel(Reply(recNo, kM0).data()));
}

int32_t CReceiverController::FrequencyKhz(int recNo) const
{
    // Without a receiver 0 is returned without reading; otherwise the field's default is also 0.
    return HasReceiver(recNo) ? ReadReplyField(Reply(recNo, kF0).data(), F0Field::Frequency, 0) : 0;
}

std::string CReceiverController::LinkError(int recNo) const
{
    const CReceiverLink* link = LinkOf(recNo);
    return link ? link->LastError() : std::string();
}

// ---- Lost receivers ---------------------------------------------------------------------

void CReceiverController::OnPollFailed(CReceiverLink& link)
{
    const int recNo = link.RecNo;
    Slot* slot = SlotOf(recNo);
    // Served-only guard: StopServing clears the flag, so a second failure of the same receiver is
    // ignored.
    SessionReceiver* r = m_session.Find(link.Id());
    if (!slot || !r || !slot->served)
        return;
    // The id is kept because the listener may delete the link.
    const LinkId id = link.Id();
    StopServing(recNo);
    ShowRowState(link, '1');
    // Recovery takes the receiver before the listener hears, so `recovering` is already true then.
    const bool recovering = m_recovery != nullptr;
    if (recovering)
        m_recovery->Lost(*r);
    m_listener.ReceiverLost(*r, recovering);
    if (m_alarms) {
        m_alarms->Silent(recNo, NowMs());
        ReportAlarms();
    }
    // The listener may have disconnected meanwhile: the link is looked up again.
    if (CReceiverLink* still = m_session.FindLink(id))
        still->Close();
    // Rescheduled so a pending recovery gets its 250 ms tick.
    Schedule();
}

void CReceiverController::OnReceiverBack(SessionReceiver& r)
{
    Slot* slot = SlotOf(r.recNo);
    if (!slot || !r.link)
        return;
    // Serves again with the programme the slot held when it was lost.
    Serve(r, *slot->programme);
    if (slot->programme->rowState)
        ShowRowState(*r.link, slot->programme->rowState);
    // Reported after any programme row state so the row shows the receiver's state again.
    ReportRowFromF0(*r.link); // its row shows its state again
    m_listener.ReceiverBack(r);
}

void CReceiverController::StartRecovery(std::function<void(const std::string&)> report)
{
    m_recovery = std::make_unique<CReceiverRecovery>(m_session, std::move(report));
    // The setting stored before recovery started is passed on.
    m_recovery->AcceptRetuned(m_acceptRetuned);
}

void CReceiverController::StopRecovery()
{
    if (m_recovery)
        m_recovery->Abandon(); // a receiver still away stays "Comm Error"
    m_recovery.reset();
    // Without recovery the wake-up no longer needs the 250 ms cap.
    Schedule();
}

void CReceiverController::StartAlerts(const AlertRules& rules)
{
    // An existing watch keeps what it has judged; only its rules change.
    if (m_alarms)
        m_alarms->SetRules(rules);
    else
        m_alarms = std::make_unique<CAlarmWatch>(rules);
}

void CReceiverController::StopAlerts()
{
    m_alarms.reset();
}

void CReceiverController::TickAlarms()
{
    if (!m_alarms)
        return;
    m_alarms->Tick(NowMs());
    ReportAlarms();
}

bool CReceiverController::AcknowledgeAlarms(int recNo, std::optional<AlarmKind> kind)
{
    // The change report goes out only after an acknowledgement took effect.
    if (!m_alarms || !m_alarms->Acknowledge(recNo, kind))
        return false;
    ReportAlarms();
    return true;
}

void CReceiverController::ArmAlarms(int recNo, bool armed)
{
    if (!m_alarms)
        return;
    m_alarms->Arm(recNo, armed, NowMs());
    ReportAlarms();
}

void CReceiverController::ExpectTuning(int recNo, const Tuning& tuning)
{
    if (m_alarms)
        m_alarms->Expect(recNo, tuning);
}

void CReceiverController::ForgetAlarmJudging()
{
    if (!m_alarms)
        return;
    // Every number from 0 to kMaxReceivers-1 is forgotten at one instant.
    for (int n = 0; n < kMaxReceivers; ++n)
        m_alarms->Forget(n, NowMs());
    ReportAlarms();
}

void CReceiverController::ReportAlarms()
{
    // Needs m_alarms set; every caller checks that first.
    std::vector<AlarmChange> changes = m_alarms->TakeChanges();
    if (!changes.empty())
        m_listener.AlarmsChanged(changes);
}

void CReceiverController::AcceptRetuned(bool accept)
{
    // Kept so a later StartRecovery passes it on.
    m_acceptRetuned = accept;
    if (m_recovery)
        m_recovery->AcceptRetuned(accept);
}

bool CReceiverController::RecoveryPending() const
{
    return m_recovery && m_recovery->Pending();
}

} // namespace zr
