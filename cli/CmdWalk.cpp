// walk: a Walk Test of one receiver without the window: F1 every 100 ms into
// a .wlg, then a short summary of what the walk found.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "cli/PollLoop.h"
#include "logs/LogNames.h"
#include "cli/Progress.h"
#include "cli/ToolRun.h"
#include "link/Commands.h"
#include "link/ToolFacts.h"
#include "link/ReplyFields.h"
#include "logs/LogFileDoc.h"
#include "logs/WalkRecords.h"
#include "platform/LogFolder.h"

namespace zr::cli {

namespace {

constexpr double kMaxSeconds = 2 * 3600; // the walk log's limit


void PrintSummary(const WalkSummary& s)
{
    std::printf("Samples: %zu\n", s.samples);
    std::printf("RF A: minimum %d dBuV, median %d dBuV\n", s.rfAMin, s.rfAMedian);
    std::printf("RF B: minimum %d dBuV, median %d dBuV\n", s.rfBMin, s.rfBMedian);
    std::printf("Sync errors: %zu\n", s.syncErrors);
    std::printf("Data errors: %zu\n", s.dataErrors);
}

} // namespace

namespace {

// [--rx N | --port P] --seconds S [-o FILE]; -1 when whole, else the exit code (said why).
int ParseWalkOptions(const std::vector<std::string>& args, ReceiverChoice& wanted, double& seconds, COutputClaim& output)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool value = i + 1 < args.size();
        if (IsReceiverOption(args[i]) && value) {
            if (!ParseReceiverOption("walk", args[i], args[i + 1], wanted) || wanted.Count() > 1)
                return UsageError("walk");
            ++i;
        } else if (args[i] == "--seconds" && value) {
            if (!ParseAmount(args[++i], kMaxSeconds, seconds)) {
                std::fprintf(stderr, "zrq6930 walk: --seconds takes a number from 0 to 7200\n");
                return kExitUsage;
            }
        } else if (args[i] == "-o" && value) {
            if (!output.Claim(args[++i]))
                return kExitUsage;
        } else {
            return UsageError("walk");
        }
    }
    return seconds < 0 ? UsageError("walk") : -1;
}

} // namespace

int CmdWalk(const std::vector<std::string>& args)
{
    ReceiverChoice wanted;
    COutputClaim output("walk");
    double seconds = -1;
    if (const int exit = ParseWalkOptions(args, wanted, seconds, output); exit >= 0)
        return exit;
    InstallStopHandlers();
    CCliReceivers receivers;
    const SessionReceiver* walked = OpenIdleReceiver("walk", receivers, wanted);
    if (!walked)
        return kExitUsage;
    // As the window: a walk test only while every receiver is idle.
    if (receivers.Controller().AnyReceiverBusy()) {
        std::fprintf(stderr, "%s\n", kToolBusyText);
        return kExitFailure;
    }
    const SessionReceiver& r = *walked;
    receivers.CloseAllBut(r.recNo);
    CLogFileDoc log;
    bool timeLimit = false; // said from inside an append: the loop ends after it
    if (log.CreateLog(kLogWalk, r.recNo, 0, [&] { timeLimit = true; }, nullptr) == 1) {
        std::fprintf(stderr, "%s\n", kFailedSystemFolder);
        return kExitFailure;
    }
    std::fprintf(stderr, "%s: %s\n", receivers.Label(r).c_str(), log.CurrentPath().c_str());

    std::vector<std::array<int, 4>> samples;
    bool lost = false, channelScan = false;
    CTerminalProgress progress;
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver&, const ReceiverReply& reply) {
        if (reply.kind != kF1)
            return true;
        // Refused as busy with its own channel scan: the window stops there too.
        if (ReceiverModeFromState(ReplyChar(reply.state.data(), F0Field::State)) == kModeChannelScanRx) {
            channelScan = true;
            return false;
        }
        const DataRow row = DecodeF1(reply.reply.data());
        log.AppendRecord(row); // as the window keeps it: every sample
        // The summary reads the record as written, so it tells what the log holds.
        const auto v = WalkSampleOfRecord(BuildLogRecord(0, row).data());
        samples.push_back({v[0], v[1], v[2], v[3]});
        if (seconds > 0)
            progress.Show(progress.ElapsedSeconds() / seconds, "Walk Test, " + std::to_string(samples.size()) + " samples");
        return !timeLimit;
    };
    handlers.lost = [&](const SessionReceiver&) { lost = true; };
    std::vector<const SessionReceiver*> served{walked};
    const LoopEnd end = receivers.RunPollLoop(served, kProgrammeWalk, seconds, handlers);
    progress.Clear();
    receivers.CloseAll();
    std::string where = log.CurrentPath();
    const bool delivered = !output.Claimed() || output.Deliver(log.CurrentPath(), where);
    NoteLogReceiverName(where, receivers.NameOf(r.port)); // beside the log where it finally is
    if (lost)
        std::fprintf(stderr, "Walk Test was stopped due to the connection error. Log data was saved in %s.\n", where.c_str());
    else if (channelScan)
        std::fprintf(stderr, "Walk Test was stopped due to Channel Scan\n");
    else if (timeLimit)
        std::fprintf(stderr, "Time Limit Exceeded. Walk Test was stopped.\n");
    PrintSummary(SummarizeWalk(samples));
    return end == LoopEnd::OutputFailed || lost || channelScan || !delivered ? kExitFailure : kExitOk;
}

} // namespace zr::cli
