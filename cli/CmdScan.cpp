// scan channel: a Channel Scan of one receiver without the window.
#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "cli/PollLoop.h"
#include "logs/LogNames.h"
#include "cli/Progress.h"
#include "cli/ToolRun.h"
#include "cli/ScanSpectrum.h"
#include "graph/RfGraphModel.h"
#include "link/Commands.h"
#include "link/ToolFacts.h"
#include "link/ReplyFields.h"
#include "logs/LogFileDoc.h"
#include "logs/LogReader.h"
#include "logs/SpectrumLog.h"
#include "logs/SpectrumSet.h"
#include "platform/LogFolder.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"

namespace zr::cli {

namespace {


// One receiver's Channel Scan on one bank, polled for --seconds (4 by default); the levels of that
// bank's 16 channels are kept and printed as text or one JSON line once the time is up.
int ScanChannel(const std::vector<std::string>& args)
{
    ReceiverChoice wanted;
    // Position in kScanBanks; BankCodeOfIndex turns it into the code the receiver is sent, and
    // replies are matched against that same code.
    int bank = 0; // index into the bank list
    double seconds = 4;
    bool peakHold = false, json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (IsReceiverOption(args[i]) && i + 1 < args.size()) {
            // A channel scan serves exactly one receiver, so naming a second one is a usage error.
            if (!ParseReceiverOption("scan channel", args[i], args[i + 1], wanted) || wanted.Count() > 1)
                return UsageError("scan");
            ++i;
        } else if (args[i] == "--bank" && i + 1 < args.size()) {
            std::string b = args[++i];
            // Upper-cased so that "a" matches the bank named "A".
            std::transform(b.begin(), b.end(), b.begin(), ::toupper);
            const auto it = std::find_if(kScanBanks.begin(), kScanBanks.end(), [&](const ScanBank& s) { return b == s.name; });
            if (it == kScanBanks.end()) {
                std::fprintf(stderr, "zrq6930 scan channel: --bank takes 1, 2, 3, 4, A, B, C, D, E or F\n");
                return kExitUsage;
            }
            bank = static_cast<int>(it - kScanBanks.begin());
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            // 0 is accepted: the poll loop checks the time before handling any event, so a
            // 0-second scan ends on its first pass with every level still zero.
            if (!ParseAmount(args[++i], 24 * 3600, seconds)) {
                std::fprintf(stderr, "zrq6930 scan channel: --seconds takes a number from 0 to 86400\n");
                return kExitUsage;
            }
        } else if (args[i] == "--peak-hold") {
            peakHold = true;
        } else if (args[i] == "--json") {
            json = true;
        } else {
            return UsageError("scan");
        }
    }
    InstallStopHandlers();
    CCliReceivers receivers;
    const SessionReceiver* scanned = OpenIdleReceiver("scan channel", receivers, wanted);
    if (!scanned)
        return kExitUsage;
    const SessionReceiver& r = *scanned;
    // Only the scanned receiver stays open for the rest of the command.
    receivers.CloseAllBut(r.recNo);
    std::vector<const SessionReceiver*> served{scanned};
    // Waits up to 5 s for the receiver to acknowledge; false when the request is refused or never
    // acknowledged.
    if (!receivers.StartChannelScan(r, static_cast<uint16_t>(BankCodeOfIndex(bank)))) {
        std::fprintf(stderr, "%s\n", kCannotStartScanningText);
        return kExitUsage;
    }
    // The levels are kept as the Channel Scan window's graph keeps them.
    CRfGraphModel levels;
    // One point per channel, 0 to F; ZeroData leaves every channel that never reports at 0.
    levels.pointCount = 16;
    levels.minSpan = 0;
    levels.maxSpan = 16;
    levels.ZeroData();
    // --peak-hold selects store mode 1, otherwise 0.
    levels.storeMode = peakHold ? 1 : 0;
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver&, const ReceiverReply& reply) {
        const ReplySlot& f3 = reply.reply;
        // Only F3 replies for the requested bank are stored; any other reply is skipped, and the
        // handler always returns true, so only the time limit, a stop or a loss ends the loop.
        if (reply.kind == kF3 && ReadReplyField(f3.data(), F3Field::Bank) == BankCodeOfIndex(bank))
            levels.StoreValue(ReadReplyField(f3.data(), F3Field::Channel), ReadReplyField(f3.data(), F3Field::Level));
        return true;
    };
    const LoopEnd end = receivers.RunPollLoop(served, kProgrammeChannelScan, seconds, handlers);
    // No stop is sent to a receiver that no longer answers, hence the warning that it may still be
    // scanning.
    if (end == LoopEnd::AllLost) {
        std::fprintf(stderr, "Channel Scan was stopped due to the connection error.\n%s\n", kMayStillBeScanning);
        return kExitFailure;
    }
    // An unconfirmed stop is reported but does not change the exit code.
    if (!receivers.StopChannelScan(r))
        std::fprintf(stderr, "Receiver %d did not confirm the end of the scan.\n", r.recNo + 1);
    if (json) {
        // Receiver number is 1-based and the channel is written as one hex digit, e.g. c = 10
        // gives "A".
        std::string line = "{\"no\": " + std::to_string(r.recNo + 1) + ", \"port\": " + JsonString(r.port) + ", \"bank\": \"" + kScanBanks[static_cast<std::size_t>(bank)].name +
                           "\", \"peak_hold\": " + (peakHold ? "true" : "false") + ", \"channels\": [";
        for (int c = 0; c < 16; ++c)
            line += std::string(c ? ", " : "") + "{\"channel\": \"" + "0123456789ABCDEF"[c] + "\", \"level_dbuv\": " + std::to_string(levels.ValueAt(0, c)) + "}";
        std::printf("%s]}\n", line.c_str());
    } else {
        std::printf("%s, bank %s%s\n", receivers.Label(r).c_str(), kScanBanks[static_cast<std::size_t>(bank)].name, peakHold ? ", peak hold" : "");
        for (int c = 0; c < 16; ++c)
            std::printf("%X  %d\n", static_cast<unsigned>(c), levels.ValueAt(0, c));
    }
    // An error on stdout during the loop makes the run fail even though levels were printed.
    return end == LoopEnd::OutputFailed ? kExitFailure : kExitOk;
}


// One receiver's Spectrum Scan: each F2 point goes into a new log and into a highest-level
// tracker; the loop ends on sweeps, seconds, the log's time limit or a stop, and the log is then
// moved to -o when one was given.
int ScanSpectrum(const std::vector<std::string>& args)
{
    SpectrumOptions o;
    if (const int exit = ParseSpectrumOptions(args, o); exit >= 0)
        return exit;
    // --all hands the whole run to ScanSpectrumSet.
    if (o.all)
        return ScanSpectrumSet(o);
    // The output path is claimed before any receiver is opened, so a bad -o fails without touching
    // the hardware.
    COutputClaim output("scan spectrum");
    if (!o.output.empty() && !output.Claim(o.output))
        return kExitUsage;
    const int step = o.step;
    const double sweeps = o.sweeps;
    InstallStopHandlers();
    CCliReceivers receivers;
    const SessionReceiver* scanned = OpenIdleReceiver("scan spectrum", receivers, o.wanted);
    if (!scanned)
        return kExitUsage;
    const SessionReceiver& r = *scanned;
    receivers.CloseAllBut(r.recNo);
    std::vector<const SessionReceiver*> served{scanned};
    const auto [lowest, highest] = receivers.Controller().Band(r.recNo);
    // 0 means not given and falls back to the band edge, e.g. no --start uses the receiver's
    // lowest frequency.
    const int32_t start = o.startKhz ? o.startKhz : lowest, stop = o.stopKhz ? o.stopKhz : highest;
    // Non-empty text means the range or step is refused; the accepted band is printed after it.
    if (const std::string errors = SpectrumRangeErrors(start, stop, step, lowest, highest); !errors.empty()) {
        // The window's own words, then what a command line needs besides: the range that is accepted.
        std::fprintf(stderr, "%sReceiver %d scans %s to %s MHz in steps of %d kHz.\n", errors.c_str(), r.recNo + 1, MhzText(lowest).c_str(),
                     MhzText(highest).c_str(), step);
        return kExitUsage;
    }
    if (!receivers.StartSpectrumScan(r, {start, stop, step})) {
        std::fprintf(stderr, "%s\n", kCannotStartScanningText);
        return kExitUsage;
    }
    const SpectrumLogSettings settings = SpectrumSettingsOfRange(start, stop, step);
    CLogFileDoc log;
    bool timeLimit = false; // said from inside an append: the loop ends after it
    // Result 1 means the log folder cannot be had; the scan has already started, so it is stopped
    // before returning.
    if (log.CreateLog(kLogSpec, r.recNo, 0, [&] { timeLimit = true; }, &settings) == 1) {
        std::fprintf(stderr, "%s\n", kFailedSystemFolder);
        receivers.StopSpectrumScan(r);
        return kExitFailure;
    }
    // The log path goes to stderr, leaving stdout for the CSV.
    std::fprintf(stderr, "%s: %s\n", receivers.Label(r).c_str(), log.CurrentPath().c_str());
    SpectrumLogRange range;
    // The range is decoded from a header built with the same spec, receiver and settings as the
    // log's own, so the tracker bins points as the file's readers do.
    DecodeSpectrumHeader(BuildLogHeader(kLogSpec, r.recNo, 0, &settings).data(), range);
    CSpectrumHighest highestLevel(range);
    int completed = 0;
    CSweepProgress progress(sweeps, o.seconds);
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver&, const ReceiverReply& reply) {
        if (reply.kind != kF2)
            return true;
        const ReplySlot& f2 = reply.reply;
        const DataRow row = DecodeF2(f2.data());
        log.AppendRecord(row); // as the window keeps it: every point, in order
        highestLevel.FeedRecord(BuildLogRecord(0, row).data()); // read as every reader of the log reads it
        const int32_t khz = ReadReplyField(f2.data(), F2Field::Frequency);
        // A sweep counts as completed when a reply reaches the stop frequency; every reply at or
        // above stop adds one.
        if (khz >= stop)
            ++completed;
        progress.Show(completed, SweepShare(start, stop, step, khz));
        // sweeps below 1 sets no sweep limit; with sweeps = 2 the loop ends on the second reply at
        // stop.
        return !timeLimit && (sweeps < 1 || completed < sweeps);
    };
    const LoopEnd end = receivers.RunPollLoop(served, kProgrammeSpectrumScan, o.seconds, handlers);
    progress.Clear();
    const bool lost = end == LoopEnd::AllLost;
    // No stop command is sent when the receiver was lost.
    if (!lost && !receivers.StopSpectrumScan(r))
        std::fprintf(stderr, "Receiver %d did not confirm the end of the scan.\n", r.recNo + 1);
    receivers.CloseAll();
    std::string where = log.CurrentPath();
    // Without -o the log stays where it was written and counts as delivered; Deliver may change
    // where.
    const bool delivered = !output.Claimed() || output.Deliver(log.CurrentPath(), where);
    NoteLogReceiverName(where, receivers.NameOf(r.port)); // beside the log where it finally is
    if (lost) {
        std::fprintf(stderr, "Spectrum Scan was stopped due to the connection error. Log data was saved in %s.\n%s\n", where.c_str(), kMayStillBeScanning);
        return kExitFailure;
    }
    // Reaching the log's time limit is only reported; the run still succeeds.
    if (timeLimit)
        std::fprintf(stderr, "Time Limit Exceeded. Spectrum Scan was stopped. (7 days)\n");
    if (!delivered)
        return kExitFailure;
    // The CSV is printed only after the log was delivered and the receiver not lost.
    if (o.csv)
        PrintHighestCsv(range, highestLevel);
    return end == LoopEnd::OutputFailed ? kExitFailure : kExitOk;
}

} // namespace

// The first word picks the subcommand; the rest of the arguments go to it.
int CmdScan(const std::vector<std::string>& args)
{
    // With no arguments, rest is empty rather than built from begin() + 1.
    const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (!args.empty() && args[0] == "channel")
        return ScanChannel(rest);
    if (!args.empty() && args[0] == "spectrum")
        return ScanSpectrum(rest);
    return UsageError("scan");
}

} // namespace zr::cli
