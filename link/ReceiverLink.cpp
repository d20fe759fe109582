/*
 * Drives one receiver over a serial port: requests are written as whole blocks, bytes read on the
 * reader's thread are assembled into frames and stored per reply kind, and each stored frame
 * signals whichever transaction awaits it. Polls run as a step machine on the reader (StartPoll,
 * then OnPollFrame or OnPollTimeout, RetryPoll, FinishPoll). Identification and one-shots run on
 * worker threads that block in WaitCommon on three transaction events. m_lock gives the line to
 * one transaction at a time. Results go to the owner as posted events, and RequestStop releases
 * every waiter before waking the reader.
 */
#include "link/ReceiverLink.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

#include "link/Commands.h"
#include "link/LinkEventBatch.h"
#include "link/ReplyFields.h"
#include "platform/Trace.h"

namespace zr {

namespace {

// A ring entry of this kind means: send nothing on that poll.
const CommandDesc kNothingCommand = [] {
    // StartPoll sees this kind and skips the turn. SetPollRing pads the rotation pool with it, so
    // a ring always holds five entries.
    CommandDesc d;
    d.kind = kUnknownKind;
    return d;
}();

// A receiver that keeps reporting a running scan after being told to stop
// would hold identification forever; give up after this many stop commands.
constexpr int kMaxScanStops = 8;

// An E1 refusal that asks for the request again (reasons 4 and 8) rather
// than ending the exchange; only the reason's second character tells.
bool RefusalAsksAgain(const uint8_t* e1)
{
    // The reason field is read past the frame's two leading bytes, and the +1 picks its second
    // character.
    const uint8_t reason = e1[2 + E1Field::Reason.pos + 1];
    return reason == '8' || reason == '4';
}

// How long a worker whose wait ran out waits for the reader's look at the
// port: only as long as a reader the machine is slow to run needs.
constexpr int kDrainWaitMs = 1000;

// Whole milliseconds since `since`, truncated by duration_cast.
long long ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

namespace {
// Every link of the process shares this counter, which starts at 1. fetch_add gives links built at
// once on different threads different ids.
std::atomic<LinkId> g_nextLinkId{1};
}

// The reader is held by reference, so it must outlive the link: the destructor still waits for it
// to release this link.
CReceiverLink::CReceiverLink(ILinkEventSink* events, ILinkReader& reader) : m_events(events), m_reader(reader), m_id(g_nextLinkId.fetch_add(1)) {}

void CReceiverLink::PostEvent(LinkEventType type, int kind, bool ok)
{
    LinkEvent e;
    e.type = type;
    e.link = m_id;
    e.kind = kind;
    e.ok = ok;
    // Only a poll reply with a kind in range carries data. Every other event keeps a default reply
    // and state.
    if (type == LinkEventType::PollReply && kind >= 0 && kind < kKindCount) {
        // The reply as it was when it came: the next poll may store another
        // before the owner gets to this one.
        std::lock_guard lock(m_storeMutex);
        e.reply = m_slots[static_cast<std::size_t>(kind)];
        e.state = m_slots[kF0];
    }
    CLinkEventBatch::Post(m_events, e);
}

CReceiverLink::~CReceiverLink()
{
    // The stop comes first, so the abort event ends any worker's wait and the joins can return.
    // The reader is waited on until it releases the link, and the port is closed only after that.
    RequestStop();
    for (std::thread* t : {&m_identThread, &m_oneShotThread})
        if (t->joinable())
            t->join();
    JoinReadThread();
    m_port.Close();
}

template <typename F>
bool CReceiverLink::StartThread(std::thread& thread, F&& body)
{
    try {
        // std::thread's constructor throws std::system_error when the system cannot start a
        // thread. Catching it here keeps the failure to this link.
        thread = std::thread(std::forward<F>(body));
        return true;
    } catch (const std::system_error& e) {
        m_error = std::string("cannot start a thread: ") + e.code().message();
        Trace("No.%d %s\n", RecNo.load(), m_error.c_str());
        return false;
    }
}

int CReceiverLink::Open(const std::string& portName)
{
    // m_readerStarted is set here and never cleared, so after a close this check still answers 2.
    if (m_open || m_readerStarted)
        return 2;
    m_portName = portName;
    if (m_port.Open(portName, kReceiverBaud) != 0) {
        m_error = "cannot open: " + m_port.LastErrorText();
        return 1;
    }
    m_error.clear();
    m_open = true;
    // Cleared before Add, so the reader does not find a stop request as soon as it takes the link.
    m_readStop = 0;
    // When the reader refuses the link, m_error holds its reason and the port is closed again. The
    // result is 1, as for a failed open.
    if (!m_reader.Add(*this, m_error)) {
        m_open = false;
        m_port.Close();
        return 1;
    }
    m_readerStarted = true;
    return 0;
}

void CReceiverLink::RequestStop()
{
    // m_closeFlag keeps FinishPoll from posting, and m_identAbort stops identification between
    // exchanges. The abort event ends a worker's WaitForAny, m_readStop tells the reader to let
    // go, and m_drained frees a worker in WaitAfterDrain. The reader is woken last, so it finds
    // all of these already set.
    m_closeFlag = 1;
    m_identAbort = true;
    m_txEvents[kTxAbort].Set();
    m_readStop = 1;
    m_drained.Set(); // no worker waits on a reader that is letting go
    m_open = false;
    WakeReader();
}

int CReceiverLink::Close()
{
    if (!m_open)
        return 2;
    // While identification runs the port is neither purged nor stopped, and m_open stays true.
    if (m_identThread.joinable()) {
        // Identification still runs: only abort it; the owner closes the link
        // again once it has reported.
        m_identAbort = true;
        m_txEvents[kTxAbort].Set();
        return 0;
    }
    m_port.PurgeInput();
    RequestStop();
    return 0;
}

std::string SendLogText(int recNo, const uint8_t* frame, int frameLength, long written)
{
    char text[128];
    int n = std::snprintf(text, sizeof text, "No.%d Send: ", recNo);
    // Bytes 1 to frameLength-3 are shown, leaving out the first byte and the last two. With
    // frameLength 6 that is bytes 1..3, "F53". The loop stops adding once 100 characters are
    // written, which keeps room in the 128-byte buffer for the tail.
    for (int i = 1; i <= frameLength - 3 && n < 100; ++i)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%c", frame[i]);
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " (Write=%d Written=%ld)\n", frameLength, written < 0 ? 0L : written);
    return text;
}

int CReceiverLink::Send(const uint8_t* buffer, int frameLength)
{
    if (!m_open)
        return 1;
    // Always the whole 32-byte block: the frame and its zero padding.
    const long written = m_port.Write(buffer, kRequestBufferSize, kWriteTimeoutMs);
    // The send log is a diagnostic: made only when traces are on.
    if (TraceEnabled())
        Trace("%s%s", SendLogText(RecNo.load(), buffer, frameLength, written).c_str(), written < 0 ? "Connection error.\n" : "");
    // Only a negative result counts as a failure. A write shorter than the block still returns 0.
    return written < 0 ? 1 : 0;
}

void CReceiverLink::WakeReader()
{
    m_reader.Wake({this});
}

bool CReceiverLink::WantsDrain() const
{
    // A worker's request in WaitAfterDrain or a running poll's passed deadline both make the
    // reader read what is pending first. A late reply is then judged before OnPollTimeout counts a
    // timeout.
    return m_drainAsked.load() || (m_poll.active && std::chrono::steady_clock::now() >= m_poll.deadline);
}

void CReceiverLink::DrainDone()
{
    // exchange clears the request and sets m_drained only when a worker made one, so a drain
    // caused by a deadline alone wakes no worker.
    if (m_drainAsked.exchange(false))
        m_drained.Set();
}

void CReceiverLink::ServeReader()
{
    // The timeout is handled first: a poll that ends here can be followed in the same call by a
    // new one, if polling has started and a trigger waits.
    OnPollTimeout();
    if (!m_poll.active && m_polling && m_pollTriggered)
        StartPoll();
}

void CReceiverLink::FeedBytes(const uint8_t* data, std::size_t count)
{
    // A frame completed mid-buffer is handled before the rest is fed, so one read can complete
    // several frames, in order.
    for (std::size_t i = 0; i < count; ++i)
        if (m_assembler.Feed(data[i]))
            OnFrameCompleted();
}

void CReceiverLink::LineGone()
{
    // The line is gone (cable pulled): no more reading, and no spinning on
    // it. A poll still runs its course, its writes failing, as with a
    // silent receiver.
    if (!m_lineGone)
        Trace("No.%d port hung up\n", RecNo.load());
    m_lineGone = true;
}

void CReceiverLink::FinishReading()
{
    // FinishPoll will never run for this poll, so its hold on m_lock is released here and nothing
    // is posted for it.
    if (m_poll.active) {
        m_poll.active = false; // closing: its result goes to nobody
        m_lock.unlock();
    }
    m_port.Close();
    PostEvent(LinkEventType::LinkClosed, kUnknownKind, true);
}

void CReceiverLink::OnFrameCompleted()
{
    const FrameHeader h = m_assembler.Validate();
    const uint8_t* b = m_assembler.Buffer();
    {
        std::lock_guard lock(m_storeMutex);
        // Every frame with a kind in range is stored and its header kept, whatever its status.
        // Only status 0 signals a waiter or the poll.
        m_header = h;
        if (h.kind < kKindCount)
            std::memcpy(m_slots[h.kind].data(), b, static_cast<std::size_t>(ReplyLength(h.kind)));
    }
    if (h.kind < kKindCount && h.status == 0) {
        const int awaited = m_awaitedKind.load();
        // An E1 frame signals a refusal only to the worker whose awaited kind matches the request
        // its code bytes name.
        if (h.kind == kE1) {
            if (ClassifyCode(b[2], b[3]) == awaited)
                m_txEvents[kTxRefused].Set();
        } else if (h.kind == awaited) {
            m_txEvents[kTxReply].Set();
        }
        // The transaction events may fire here too while a poll runs. FinishPoll resets them.
        if (m_poll.active)
            OnPollFrame(h, b);
    }
}

void CReceiverLink::ResetTransactionEvents()
{
    for (auto& e : m_txEvents)
        e.Reset();
}

int CReceiverLink::SendRequest(const CommandDesc& d)
{
    uint8_t buffer[kRequestBufferSize];
    const int length = BuildRequest(d, buffer);
    if (length == 0)
        return 1;
    // The events are reset and the awaited kind is set before the write, so a reply that comes
    // right after it meets a clean wait. A result of 1 means BuildRequest gave nothing or the
    // write failed.
    ResetTransactionEvents();
    m_awaitedKind = d.kind;
    return Send(buffer, length);
}

int CReceiverLink::WaitCommon(const CommandDesc& d, int timeoutMs, bool identification)
{
    const int k = d.kind;
    bool pending = true, rejected = false, aborted = false;
    // Every wait uses an attempt, whatever its outcome, and a resend follows only while the
    // request is still pending, not aborted and attempts remain. With RetryCount 3 and three
    // timeouts, three requests go out in all and the result is 2. The result is 1 once any refusal
    // matched, even one that asked again.
    int attemptsLeft = RetryCount.load();
    for (;;) {
        int which = WaitForTransaction(timeoutMs);
        if (which == kWaitTimeout)
            which = WaitAfterDrain();
        if (which == kTxReply) {
            pending = false;
            std::lock_guard lock(m_storeMutex);
            // The header is checked again under the lock, because a later frame may have replaced
            // the one that set the event.
            if (m_header.kind == k) {
                const ReplySlot& slot = m_slots[static_cast<std::size_t>(k)];
                // An M0 reply with a different model code counts as no answer: it is retried, and
                // in the end the result is 2.
                if (identification && k == kM0 && std::memcmp(slot.data() + 2, kModelCode, 8) != 0)
                    pending = true; // another model: as if nothing answered
                if (!identification && k == kF5)
                    StoreFbsRecord(d, slot.data());
            }
        } else if (which == kTxRefused) {
            std::lock_guard lock(m_storeMutex);
            const ReplySlot& e1 = m_slots[kE1];
            if (ClassifyCode(e1[2], e1[3]) == k) {
                pending = RefusalAsksAgain(e1.data());
                rejected = true;
            }
        } else if (which == kTxAbort) {
            aborted = true;
        } else if (!identification) {
            Trace("応答待ちタイムアウト RecNo.%d (MonitorSubWait)\n", RecNo.load());
        }
        ResetTransactionEvents();
        --attemptsLeft;
        if (identification && m_identAbort)
            aborted = true; // an abort is never lost between two waits
        if (!pending || aborted || attemptsLeft <= 0)
            break;
        // Identification resends a fresh MakeCommand(k), while a one-shot resends its own
        // descriptor with its payload.
        if (SendRequest(identification ? MakeCommand(k) : d) != 0)
            break;
    }
    return rejected ? 1 : pending ? 2 : 0;
}

int CReceiverLink::WaitAfterDrain()
{
    // The reset comes before the request, so a set left over from an earlier drain cannot free
    // this wait. After a stop nobody would answer, so the look is skipped.
    m_drained.Reset();
    m_drainAsked = true;
    if (!m_readStop) { // a stop after this look sets m_drained
        WakeReader();
        CEvent* waits[2] = {&m_drained, &m_txEvents[kTxAbort]};
        // Index 1 is the abort event. Otherwise the reader has looked, or kDrainWaitMs has passed,
        // and the zero-timeout wait below picks up any reply that was fed.
        if (WaitForAny(waits, 2, kDrainWaitMs) == 1)
            return kTxAbort;
    }
    return WaitForTransaction(0);
}

int CReceiverLink::WaitForTransaction(int timeoutMs)
{
    // The array follows TxEvent's order, so the index WaitForAny returns equals the TxEvent value.
    CEvent* events[kTxEventCount] = {&m_txEvents[kTxReply], &m_txEvents[kTxRefused], &m_txEvents[kTxAbort]};
    return WaitForAny(events, kTxEventCount, timeoutMs);
}

int CReceiverLink::WaitReply(int kind)
{
    return WaitCommon(MakeCommand(kind), kIdentifyWaitMs, true);
}

int CReceiverLink::MonitorSubWait(const CommandDesc& d)
{
    return WaitCommon(d, WaitTimeoutMs.load(), false);
}

int CReceiverLink::Transact(int kind, int& sendResult, int& waitResult)
{
    const auto start = std::chrono::steady_clock::now();
    sendResult = 0;
    waitResult = 0;
    // An identification that was aborted counts as a failed send, and nothing more is written.
    if (m_identAbort || SendRequest(MakeCommand(kind)) != 0) {
        sendResult = 1;
        return 1;
    }
    waitResult = WaitReply(kind);
    Trace("spantime = %lld[ms]\n", ElapsedMs(start));
    // Only a failed send or no answer returns 1. A refusal returns 0, and the caller reads
    // waitResult.
    return waitResult == 2 ? 1 : 0;
}

void CReceiverLink::StartIdentification()
{
    if (m_identThread.joinable())
        return;
    // If the thread cannot start, IdentifyDone is posted as failed at once, so the owner still
    // gets its answer.
    if (!StartThread(m_identThread, [this] { IdentifyLoop(); }))
        PostEvent(LinkEventType::IdentifyDone, kUnknownKind, false);
}

void CReceiverLink::JoinIdentification()
{
    if (m_identThread.joinable())
        m_identThread.join();
}

void CReceiverLink::JoinReadThread()
{
    if (m_readerStarted)
        m_reader.WaitReleased(*this);
}

void CReceiverLink::IdentifyLoop()
{
    // The order is M0, F0, V0, V1, V2, and any failed exchange ends the sequence. failed turns
    // false only after the F0 state check passes, and the posted result is ok only if the last
    // exchange's sr and wr are both 0.
    bool failed = true;
    int sr = 0, wr = 0;
    do {
        if (Transact(kM0, sr, wr) != 0 || wr == 1)
            break;
        if (Transact(kF0, sr, wr) != 0)
            break;
        bool refused = false;
        for (int stops = 0;; ++stops) {
            if (wr == 1) {
                refused = true;
                break;
            }
            const uint8_t state = ReplyChar(Reply(kF0).data(), F0Field::State);
            // State '6' sends C0 and '7' sends S0, each followed by a new F0, until another state
            // comes back or kMaxScanStops stops have been sent.
            if (state == '6' || state == '7') {
                if (stops >= kMaxScanStops || Transact(state == '6' ? kC0 : kS0, sr, wr) != 0 || wr == 1 || Transact(kF0, sr, wr) != 0) {
                    refused = true;
                    break;
                }
                continue;
            }
            refused = state == '4' || state == 'A';
            break;
        }
        if (refused)
            break;
        failed = false;
        if (Transact(kV0, sr, wr) != 0 || Transact(kV1, sr, wr) != 0 || Transact(kV2, sr, wr) != 0)
            break;
        Identified = 1;
    } while (false);
    PostEvent(LinkEventType::IdentifyDone, kUnknownKind, !failed && sr == 0 && wr == 0);
}

void CReceiverLink::StartPolling()
{
    {
        std::lock_guard lock(m_programMutex);
        // The single poll command is reset to F0. It is what ChooseNextCommand returns while the
        // ring is empty.
        m_pollCommand.kind = kF0;
    }
    m_polling = true;
    WakeReader(); // a trigger already given polls now
}

void CReceiverLink::TriggerPoll()
{
    m_pollTriggered = true;
    WakeReader();
}

void CReceiverLink::TriggerPolls(const std::vector<CReceiverLink*>& links)
{
    // All flags are set before any wake, so a reader serving several of these links finds each one
    // triggered in a single pass.
    for (CReceiverLink* link : links)
        link->m_pollTriggered = true;
    // Each reader woken once, with the links it serves.
    std::map<ILinkReader*, std::vector<CReceiverLink*>> byReader;
    for (CReceiverLink* link : links)
        byReader[&link->m_reader].push_back(link);
    for (auto& [reader, served] : byReader)
        reader->Wake(served);
}

CommandDesc CReceiverLink::ChooseNextCommand()
{
    std::lock_guard lock(m_programMutex);
    // The head is sent and returned to the tail. The main command goes back unchanged. Any other
    // entry is replaced at the tail by the pool's next entry, and the pool rotates. With pool [X]
    // padded to [X,N,N,N], the ring [main,X,N,N,N] sends main and X once per five polls each, and
    // the three N turns send nothing.
    if (m_sendRing.empty())
        return m_pollCommand;
    const CommandDesc* head = m_sendRing.front();
    m_sendRing.pop_front();
    if (head->kind == m_mainKind || m_rotationPool.empty()) {
        m_sendRing.push_back(head);
    } else {
        const CommandDesc* next = m_rotationPool.front();
        m_rotationPool.pop_front();
        m_rotationPool.push_back(next);
        m_sendRing.push_back(next);
    }
    return *head;
}

// ---- The poll transaction, on the reader ------------------------------------------
// The same exchange as a one-shot's wait: up to RetryCount requests, each
// waited on for WaitTimeoutMs; the awaited reply ends it, an E1 refusal of
// the request ends it refused (but for reasons 4 and 8, which ask again).

int CReceiverLink::ReadWaitMs() const
{
    if (!m_poll.active)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_poll.deadline - std::chrono::steady_clock::now()).count();
    // The remaining microseconds are rounded up to whole milliseconds and never go below 0, so the
    // reader does not wake before the deadline: 1500 µs left gives 2. The result is -1 while no
    // poll runs.
    return static_cast<int>(std::max<long long>(0, (left + 999) / 1000));
}

void CReceiverLink::StartPoll()
{
    // A one-shot holds the line: when it is done it wakes this thread again.
    if (!m_lock.try_lock())
        return;
    m_pollTriggered = false;
    const CommandDesc command = ChooseNextCommand();
    if (command.kind == kUnknownKind) {
        m_lock.unlock(); // this turn of the ring sends nothing
        return;
    }
    m_poll.active = true;
    m_poll.command = command;
    m_poll.start = std::chrono::steady_clock::now();
    m_poll.attemptsLeft = RetryCount.load();
    m_poll.pending = true;
    m_poll.rejected = false;
    if (SendRequest(command) != 0) {
        FinishPoll(1, 0);
        return;
    }
    // The deadline is set after the write, so a slow write does not shorten the wait.
    m_poll.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitTimeoutMs.load());
}

void CReceiverLink::OnPollFrame(const FrameHeader& h, const uint8_t* frame)
{
    const int k = m_poll.command.kind;
    // Frames for other kinds are ignored and use no attempt. A matching reply or refusal uses one
    // attempt, just as a timeout does.
    if (h.kind == k) {
        m_poll.pending = false;
        if (k == kF5) {
            std::lock_guard lock(m_storeMutex);
            StoreFbsRecord(m_poll.command, frame);
        }
    } else if (h.kind == kE1 && ClassifyCode(frame[2], frame[3]) == k) {
        m_poll.pending = RefusalAsksAgain(frame);
        m_poll.rejected = true;
    } else {
        return; // not this poll's answer
    }
    --m_poll.attemptsLeft;
    if (!m_poll.pending || m_poll.attemptsLeft <= 0)
        FinishPoll(0, PollWaitResult());
    else
        RetryPoll();
}

int CReceiverLink::PollWaitResult() const
{
    return m_poll.rejected ? 1 : m_poll.pending ? 2 : 0;
}

void CReceiverLink::StoreFbsRecord(const CommandDesc& f5, const uint8_t* reply)
{
    const uint8_t n = f5.payload[0];
    // The filter is the payload's first character read as a digit. Anything outside
    // 1..kFbsFilterCount is dropped.
    const int filter = n >= '0' && n <= '9' ? n - '0' : 0;
    if (filter < 1 || filter > kFbsFilterCount)
        return;
    ReplySlot& rec = m_fbs[static_cast<std::size_t>(filter - 1)];
    // The record is zeroed first, so bytes past ReplyLength(kF5) hold nothing from an older
    // record.
    rec.fill(0);
    std::memcpy(rec.data(), reply, static_cast<std::size_t>(ReplyLength(kF5)));
}

void CReceiverLink::OnPollTimeout()
{
    // Does nothing before the deadline, since ServeReader calls it on every wake-up.
    if (!m_poll.active || std::chrono::steady_clock::now() < m_poll.deadline)
        return;
    Trace("応答待ちタイムアウト RecNo.%d (MonitorSubWait)\n", RecNo.load());
    if (--m_poll.attemptsLeft <= 0)
        FinishPoll(0, PollWaitResult());
    else
        RetryPoll();
}

void CReceiverLink::RetryPoll()
{
    if (SendRequest(m_poll.command) != 0) {
        FinishPoll(0, PollWaitResult());
        return;
    }
    m_poll.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitTimeoutMs.load());
}

void CReceiverLink::FinishPoll(int sendResult, int waitResult)
{
    m_poll.active = false;
    const int kind = m_poll.command.kind;
    if (sendResult == 0 && waitResult == 1) {
        std::lock_guard store(m_storeMutex);
        const ReplySlot& e1 = m_slots[kE1];
        const int rejectedKind = ClassifyCode(e1[2], e1[3]);
        // A refusal with reason '5' of F5, F6, F1 or F4 becomes an answer. The stored F0 state
        // becomes '5', and the refused kind's slot, unless it is F5, is zeroed, so a PollReply for
        // it carries zeros.
        const bool busyKind = rejectedKind == kF5 || rejectedKind == kF6 || rejectedKind == kF1 || rejectedKind == kF4;
        if (e1[2 + E1Field::Reason.pos + 1] == '5' && busyKind) {
            // Busy with its own channel scan: counts as answered.
            waitResult = 0;
            ReplyChar(m_slots[kF0].data(), F0Field::State) = '5';
            if (rejectedKind != kF5)
                m_slots[static_cast<std::size_t>(rejectedKind)].fill(0);
        }
    }
    if (long long ms = ElapsedMs(m_poll.start); ms > 30)
        Trace("MonitorSubSend() spantime = %lld[ms](RecNo:%d)\n", ms, RecNo.load());
    // A trigger that came in during the transaction is dropped.
    m_pollTriggered = false;
    ResetTransactionEvents();
    // The lock is released before posting, so a waiting one-shot can take the line without waiting
    // for the owner's sink.
    m_lock.unlock();
    if (m_closeFlag)
        return;
    const bool answered = sendResult == 0 && waitResult == 0;
    PostEvent(answered ? LinkEventType::PollReply : LinkEventType::PollFailed, kind, answered);
}

void CReceiverLink::StartOneShot(const CommandDesc& d)
{
    if (m_oneShotThread.joinable())
        m_oneShotThread.join();
    // Polls read the same WaitTimeoutMs, so they also use kOneShotWaitMs from now on. The join
    // above may block the caller until the previous one-shot ends.
    WaitTimeoutMs = kOneShotWaitMs;
    if (!StartThread(m_oneShotThread, [this, d] { OneShotRun(d); }))
        PostEvent(LinkEventType::OneShotResult, d.kind, false);
}

void CReceiverLink::OneShotRun(CommandDesc d)
{
    // wr starts at 2, so a failed send reports no answer.
    int sr, wr = 2;
    const auto start = std::chrono::steady_clock::now();
    {
        // Holding m_lock for the send and the whole wait keeps any poll from starting in between.
        std::lock_guard lock(m_lock);
        sr = SendRequest(d);
        if (sr == 0)
            wr = MonitorSubWait(d);
    }
    WakeReader(); // a poll asked for meanwhile runs now
    if (long long ms = ElapsedMs(start); ms > 30)
        Trace("MonitorSubSend() spantime = %lld[ms](RecNo:%d)\n", ms, RecNo.load());
    PostEvent(LinkEventType::OneShotResult, d.kind, sr == 0 && wr == 0);
}

void CReceiverLink::SetPollCommand(const CommandDesc& d)
{
    std::lock_guard lock(m_programMutex);
    m_pollCommand = d;
}

CommandDesc CReceiverLink::PollCommand() const
{
    std::lock_guard lock(m_programMutex);
    return m_pollCommand;
}

void CReceiverLink::SetRotationPool(std::vector<const CommandDesc*> pool)
{
    std::lock_guard lock(m_programMutex);
    // The pool takes effect at the next SetPollRing, and ChooseNextCommand draws from it as
    // entries rotate.
    m_rotationPool.assign(pool.begin(), pool.end());
}

void CReceiverLink::SetPollRing(const CommandDesc* main)
{
    std::lock_guard lock(m_programMutex);
    // The ring is rebuilt as main followed by the pool's next four entries. The pool is first
    // padded with kNothingCommand to at least four, and main must not be null.
    m_sendRing.clear();
    m_sendRing.push_back(main);
    m_mainKind = main->kind;
    while (m_rotationPool.size() < 4)
        m_rotationPool.push_back(&kNothingCommand);
    for (int i = 0; i < 4; ++i) {
        const CommandDesc* head = m_rotationPool.front();
        m_rotationPool.pop_front();
        m_rotationPool.push_back(head);
        m_sendRing.push_back(head);
    }
}

void CReceiverLink::ClearSendRing()
{
    std::lock_guard lock(m_programMutex);
    m_sendRing.clear();
}

std::vector<int> CReceiverLink::SendRingKinds() const
{
    std::lock_guard lock(m_programMutex);
    std::vector<int> kinds;
    for (const CommandDesc* d : m_sendRing)
        kinds.push_back(d->kind);
    return kinds;
}

void CReceiverLink::CopyReply(uint8_t* dest, int kind) const
{
    if (kind < 0 || kind >= kKindCount)
        return;
    std::lock_guard lock(m_storeMutex);
    // dest must hold ReplyLength(kind) bytes. A kind out of range copies nothing.
    std::memcpy(dest, m_slots[static_cast<std::size_t>(kind)].data(), static_cast<std::size_t>(ReplyLength(kind)));
}

ReplySlot CReceiverLink::Reply(int kind) const
{
    if (kind < 0 || kind >= kKindCount)
        return {};
    std::lock_guard lock(m_storeMutex);
    return m_slots[static_cast<std::size_t>(kind)];
}

FrameHeader CReceiverLink::LastHeader() const
{
    std::lock_guard lock(m_storeMutex);
    return m_header;
}

ReplySlot CReceiverLink::FbsRecord(int filter) const
{
    if (filter < 1 || filter > kFbsFilterCount)
        return {};
    std::lock_guard lock(m_storeMutex);
    return m_fbs[static_cast<std::size_t>(filter - 1)];
}

void CReceiverLink::ClearFbsReplyByte22()
{
    std::lock_guard lock(m_storeMutex);
    // Applied to every stored F5 record under the store lock. A later F5 reply for a filter
    // overwrites it.
    for (auto& rec : m_fbs)
        rec[kFbsOnOffByte] = 0;
}

void CReceiverLink::SetStoredState(char state)
{
    std::lock_guard lock(m_storeMutex);
    // Only the stored copy changes. The next F0 frame replaces it, and PostEvent sends it as the
    // state of later poll replies.
    ReplyChar(m_slots[kF0].data(), F0Field::State) = static_cast<uint8_t>(state);
}

} // namespace zr
