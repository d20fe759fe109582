// record: the Background Log without a window, for a PC left in a rack.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/Alerting.h"
#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "cli/PollLoop.h"
#include "cli/Publishing.h"
#include "link/ReceiverRecovery.h"
#include "link/ToolFacts.h"
#include "logs/RecordingEvents.h"
#include "logs/BackgroundRecorder.h"
#include "logs/LogExport.h"
#include "platform/Clock.h"
#include "platform/LogFolder.h"

namespace zr::cli {

namespace {

// A recording of more than one log's 8 hours goes on in new logs, up to a week.
constexpr double kLogHours = 8;
constexpr double kMaxHours = 7 * 24;

// -1 when the arguments are whole; else the exit code, the reason printed.
int ParseRecordOptions(const std::vector<std::string>& args, ReceiverChoice& wanted, double& hours)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (IsReceiverOption(args[i]) && i + 1 < args.size()) {
            if (!ParseReceiverOption("record", args[i], args[i + 1], wanted))
                return kExitUsage;
            ++i;
        } else if (args[i] == "--hours" && i + 1 < args.size()) {
            if (!ParseAmount(args[++i], kMaxHours, hours)) {
                std::fprintf(stderr, "zrq6930 record: --hours takes a number from 0 to 168 (7 days)\n");
                return kExitUsage;
            }
        } else {
            return UsageError("record");
        }
    }
    return -1;
}

// Opens every receiver's Background Log and says where each is; false when
// the log folder cannot be had at all.
// Says which logs could not be created; false when the log folder cannot be had at all.
bool ReportStartIssues(const std::vector<CBackgroundRecorder::StartIssue>& issues)
{
    for (const auto& issue : issues) {
        if (issue.result == 1) {
            std::fprintf(stderr, "%s\n", kFailedSystemFolder);
            return false;
        }
        std::fprintf(stderr, "Cannot create the Background Log file %s\n", issue.path.c_str());
    }
    return true;
}

bool StartLogs(CBackgroundRecorder& recorder, const CCliReceivers& receivers, const std::vector<const SessionReceiver*>& recorded,
               const std::function<void()>& onTimeLimit, bool continuePast)
{
    std::vector<int> recNos;
    for (const SessionReceiver* r : recorded)
        recNos.push_back(r->recNo);
    std::vector<CBackgroundRecorder::StartIssue> issues;
    recorder.Start(recNos, onTimeLimit, issues, continuePast);
    if (!ReportStartIssues(issues))
        return false;
    for (const SessionReceiver* r : recorded)
        std::printf("%s: %s\n", receivers.Label(*r).c_str(), recorder.Doc(r->recNo)->CurrentPath().c_str());
    std::fflush(stdout);
    return true;
}

// Records answered but not written (a full disk): told at once, counted,
// and summed up at the end, so nobody reads them as a silent receiver.
class CUnwrittenRecords {
public:
    void Note(int recNo)
    {
        Run& u = m_runs[static_cast<std::size_t>(recNo)];
        const int64_t now = LocalTimeToFileTime(CurrentClock().Now());
        if (u.records++ == 0)
            u.first = now;
        u.last = now;
    }
    // Prints one line per receiver with any; true when there were some.
    bool Report() const
    {
        bool any = false;
        for (std::size_t n = 0; n < m_runs.size(); ++n) {
            const Run& u = m_runs[n];
            if (u.records == 0)
                continue;
            any = true;
            std::fprintf(stderr, "Receiver %zu: %llu answered polls were not written (%s to %s); the log shows no record for them.\n", n + 1,
                         static_cast<unsigned long long>(u.records), IsoTime(u.first).c_str(), IsoTime(u.last).c_str());
        }
        return any;
    }

private:
    struct Run {
        uint64_t records = 0;
        int64_t first = 0, last = 0;
    };
    std::array<Run, kMaxReceivers> m_runs{};
};

// One F4 reply: into the receiver's log (a new log after 8 hours, said as
// at the start), to the live feed, and counted when it could not be written.
void WriteRecord(CBackgroundRecorder& recorder, const CCliReceivers& receivers, CLiveFeed* live, CUnwrittenRecords& unwritten, const SessionReceiver& r,
                 const ReplySlot& reply)
{
    std::vector<CBackgroundRecorder::StartIssue> issues;
    const auto result = recorder.Append(r.recNo, reply.data(), &issues);
    if (result == CBackgroundRecorder::kAppendedNewLog) {
        std::printf("%s: %s\n", receivers.Label(r).c_str(), recorder.Doc(r.recNo)->CurrentPath().c_str());
        std::fflush(stdout);
        ReportStartIssues(issues);
    }
    if (live) {
        live->Row(r.recNo, r.port, StateRecordFromF4(reply.data()));
        if (result == CBackgroundRecorder::kAppended || result == CBackgroundRecorder::kAppendedNewLog)
            live->Record(r.recNo, recorder.LastRecordTime(r.recNo), DecodeF4(reply.data()));
    }
    if (result == CBackgroundRecorder::kFailedFirst)
        std::fprintf(stderr, "Cannot write the Background Log of receiver %d: %s\n", r.recNo + 1, recorder.Doc(r.recNo)->CurrentPath().c_str());
    if (result == CBackgroundRecorder::kFailedFirst || result == CBackgroundRecorder::kFailedAgain)
        unwritten.Note(r.recNo);
}

} // namespace

int CmdRecord(const std::vector<std::string>& givenArgs)
{
    std::vector<std::string> args = givenArgs;
    CCliPublishing publishing;
    CCliAlerting alerting;
    if (!publishing.TakeOptions("record", args) || !alerting.TakeOptions("record", args))
        return kExitUsage;
    ReceiverChoice wanted;
    double hours = -1;
    if (const int exit = ParseRecordOptions(args, wanted, hours); exit >= 0)
        return exit;
    InstallStopHandlers();
    CCliReceivers receivers;
    const CReceiverSession& session = receivers.Session();
    if (!receivers.OpenAndIdentify())
        return kExitUsage;
    std::vector<const SessionReceiver*> recorded;
    if (!SelectReceivers("record", session, wanted, recorded))
        return kExitUsage;
    if (receivers.Controller().AnyReceiverBusy()) {
        std::fprintf(stderr, "%s\n", kToolBusyText);
        return kExitFailure;
    }
    if (!publishing.Start("record", AcknowledgementsTo(alerting)))
        return kExitUsage;
    CLiveFeed* const live = publishing.Feed();
    if (live)
        live->SetNames(receivers.Names());

    CBackgroundRecorder recorder;
    recorder.SetNames(receivers.NamesByNumber());
    bool timeLimit = false; // said from inside an append: the loop ends after it
    if (!StartLogs(recorder, receivers, recorded, [&] { timeLimit = true; }, hours > kLogHours))
        return kExitFailure;
    if (live) {
        std::vector<int> recNos;
        for (const SessionReceiver* r : recorded)
            recNos.push_back(r->recNo);
        live->RecordingStarted(recNos);
    }

    CUnwrittenRecords unwritten;
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver& r, const ReceiverReply& polled) {
        if (polled.kind == kF4)
            WriteRecord(recorder, receivers, live, unwritten, r, polled.reply);
        return !timeLimit;
    };
    // A receiver that stops answering is asked again until it is back: its
    // log goes on, the gap reads as no answer. Each loss and return is told
    // on stderr and kept in a small text log beside the Background Logs.
    CRecordingEvents events(true);
    handlers.recovery = [&](const std::string& line) { events.Add(line); };
    if (!alerting.Start("record", receivers, live, &events, false))
        return kExitUsage;
    AlertHandlers(alerting, receivers, handlers);
    handlers.lost = [&](const SessionReceiver& r) {
        if (live)
            live->Lost(r.recNo);
    };
    const LoopEnd end = receivers.RunPollLoop(recorded, kProgrammeBackgroundLog, hours < 0 ? -1 : hours * 3600, handlers);
    recorder.Stop();
    receivers.CloseAll();
    alerting.Finish();
    if (live)
        live->RecordingStopped();
    publishing.Finish();
    std::fprintf(stderr, "%s\n", timeLimit ? kRecordingTimeLimitText : end == LoopEnd::AllLost ? "All receivers lost. Background Log was stopped." : kRecordingStoppedText);
    const bool lostRecords = unwritten.Report();
    if (receivers.RecoveryPending())
        std::fprintf(stderr, "Not every receiver answered again before the end.\n");
    if (end == LoopEnd::OutputFailed || lostRecords || receivers.RecoveryPending())
        return kExitFailure;
    return end == LoopEnd::AllLost ? kExitFailure : kExitOk;
}

} // namespace zr::cli
