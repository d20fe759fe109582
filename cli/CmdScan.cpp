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
#include "graph/RfGraphModel.h"
#include "link/Commands.h"
#include "link/ToolFacts.h"
#include "link/ReplyFields.h"
#include "logs/LogFileDoc.h"
#include "logs/LogReader.h"
#include "logs/SpectrumLog.h"
#include "platform/LogFolder.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"

namespace zr::cli {

namespace {

// After a connection error the stop request could not be sent.
constexpr char kMayStillBeScanning[] = "The receiver was not told to stop and may still be scanning: switch it off and on, or start and stop a scan again.";


int ScanChannel(const std::vector<std::string>& args)
{
    ReceiverChoice wanted;
    int bank = 0; // index into the bank list
    double seconds = 4;
    bool peakHold = false, json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (IsReceiverOption(args[i]) && i + 1 < args.size()) {
            if (!ParseReceiverOption("scan channel", args[i], args[i + 1], wanted) || wanted.Count() > 1)
                return UsageError("scan");
            ++i;
        } else if (args[i] == "--bank" && i + 1 < args.size()) {
            std::string b = args[++i];
            std::transform(b.begin(), b.end(), b.begin(), ::toupper);
            const auto it = std::find_if(kScanBanks.begin(), kScanBanks.end(), [&](const ScanBank& s) { return b == s.name; });
            if (it == kScanBanks.end()) {
                std::fprintf(stderr, "zrq6930 scan channel: --bank takes 1, 2, 3, 4, A, B, C, D, E or F\n");
                return kExitUsage;
            }
            bank = static_cast<int>(it - kScanBanks.begin());
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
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
    receivers.CloseAllBut(r.recNo);
    std::vector<const SessionReceiver*> served{scanned};
    if (!receivers.StartChannelScan(r, static_cast<uint16_t>(BankCodeOfIndex(bank)))) {
        std::fprintf(stderr, "%s\n", kCannotStartScanningText);
        return kExitUsage;
    }
    // The levels are kept as the Channel Scan window's graph keeps them.
    CRfGraphModel levels;
    levels.pointCount = 16;
    levels.minSpan = 0;
    levels.maxSpan = 16;
    levels.ZeroData();
    levels.storeMode = peakHold ? 1 : 0;
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver&, const ReceiverReply& reply) {
        const ReplySlot& f3 = reply.reply;
        if (reply.kind == kF3 && ReadReplyField(f3.data(), F3Field::Bank) == BankCodeOfIndex(bank))
            levels.StoreValue(ReadReplyField(f3.data(), F3Field::Channel), ReadReplyField(f3.data(), F3Field::Level));
        return true;
    };
    const LoopEnd end = receivers.RunPollLoop(served, kProgrammeChannelScan, seconds, handlers);
    if (end == LoopEnd::AllLost) {
        std::fprintf(stderr, "Channel Scan was stopped due to the connection error.\n%s\n", kMayStillBeScanning);
        return kExitFailure;
    }
    if (!receivers.StopChannelScan(r))
        std::fprintf(stderr, "Receiver %d did not confirm the end of the scan.\n", r.recNo + 1);
    if (json) {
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
    return end == LoopEnd::OutputFailed ? kExitFailure : kExitOk;
}


struct SpectrumOptions {
    ReceiverChoice wanted;
    int32_t startKhz = 0, stopKhz = 0; // 0: the receiver's band edge
    int step = kTuningStepKhz;
    double sweeps = 1, seconds = -1;
    bool csv = false;
};

// -1 when the arguments are whole; else the exit code, the reason printed.
int ParseSpectrumOptions(const std::vector<std::string>& args, SpectrumOptions& o, COutputClaim& output)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool value = i + 1 < args.size();
        if (IsReceiverOption(args[i]) && value) {
            if (!ParseReceiverOption("scan spectrum", args[i], args[i + 1], o.wanted) || o.wanted.Count() > 1)
                return UsageError("scan");
            ++i;
        } else if ((args[i] == "--start" || args[i] == "--stop") && value) {
            std::string why;
            const int khz = ParseMhz(args[i + 1], MhzRule::CommandLine, &why);
            if (khz < 0) {
                std::fprintf(stderr, "zrq6930 scan spectrum: %s %s %s\n", args[i].c_str(), args[i + 1].c_str(), why.c_str());
                return kExitUsage;
            }
            (args[i] == "--start" ? o.startKhz : o.stopKhz) = khz;
            ++i;
        } else if (args[i] == "--step" && value) {
            const std::string s = args[++i];
            if (s != "25" && s != "125")
                return UsageError("scan");
            o.step = std::stoi(s);
        } else if (args[i] == "--sweeps" && value) {
            if (!ParseAmount(args[++i], 1e6, o.sweeps) || o.sweeps < 1)
                return UsageError("scan");
            o.seconds = -1;
        } else if (args[i] == "--seconds" && value) {
            if (!ParseAmount(args[++i], 7 * 24 * 3600, o.seconds))
                return UsageError("scan");
            o.sweeps = 0;
        } else if (args[i] == "-o" && value) {
            if (!output.Claim(args[++i]))
                return kExitUsage;
        } else if (args[i] == "--csv") {
            o.csv = true;
        } else {
            return UsageError("scan");
        }
    }
    return -1;
}

// Where a spectrum scan is, on a terminal: the sweep (of how many), the
// share done, the time left; by sweeps given, else by the seconds given.
class CSweepProgress {
public:
    CSweepProgress(int32_t start, int32_t stop, int step, std::size_t points, double sweeps, double seconds)
        : m_start(start), m_stop(stop), m_step(step), m_points(static_cast<double>(points)), m_sweeps(sweeps), m_seconds(seconds)
    {
    }
    // A point at `khz` came, `completed` sweeps whole.
    void Point(int32_t khz, int completed)
    {
        const double inSweep = khz >= m_stop ? 0.0 : static_cast<double>((khz - m_start) / m_step + 1) / m_points;
        if (m_sweeps >= 1)
            m_line.Show((completed + inSweep) / m_sweeps, "Sweep " + std::to_string(std::min<int>(completed + 1, static_cast<int>(m_sweeps))) + " of " +
                                                          std::to_string(static_cast<int>(m_sweeps)));
        else if (m_seconds > 0)
            m_line.Show(m_line.ElapsedSeconds() / m_seconds, "Sweep " + std::to_string(completed + 1));
    }
    void Clear() { m_line.Clear(); }

private:
    int32_t m_start, m_stop;
    int m_step;
    double m_points, m_sweeps, m_seconds;
    CTerminalProgress m_line;
};

// The highest level per frequency, in frequency order.
void PrintHighestCsv(const SpectrumLogRange& range, const CSpectrumHighest& highest)
{
    std::printf("frequency_mhz,level_dbuv\n");
    for (std::size_t i = 0; i < range.Points(); ++i)
        std::printf("%s,%d\n", MhzText(range.KhzOfPoint(i)).c_str(), highest.Levels()[i]);
}

int ScanSpectrum(const std::vector<std::string>& args)
{
    SpectrumOptions o;
    COutputClaim output("scan spectrum");
    if (const int exit = ParseSpectrumOptions(args, o, output); exit >= 0)
        return exit;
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
    const int32_t start = o.startKhz ? o.startKhz : lowest, stop = o.stopKhz ? o.stopKhz : highest;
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
    if (log.CreateLog(kLogSpec, r.recNo, 0, [&] { timeLimit = true; }, &settings) == 1) {
        std::fprintf(stderr, "%s\n", kFailedSystemFolder);
        receivers.StopSpectrumScan(r);
        return kExitFailure;
    }
    std::fprintf(stderr, "%s: %s\n", receivers.Label(r).c_str(), log.CurrentPath().c_str());
    SpectrumLogRange range;
    DecodeSpectrumHeader(BuildLogHeader(kLogSpec, r.recNo, 0, &settings).data(), range);
    CSpectrumHighest highestLevel(range);
    int completed = 0;
    CSweepProgress progress(start, stop, step, range.Points(), sweeps, o.seconds);
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver&, const ReceiverReply& reply) {
        if (reply.kind != kF2)
            return true;
        const ReplySlot& f2 = reply.reply;
        const DataRow row = DecodeF2(f2.data());
        log.AppendRecord(row); // as the window keeps it: every point, in order
        highestLevel.FeedRecord(BuildLogRecord(0, row).data()); // read as every reader of the log reads it
        const int32_t khz = ReadReplyField(f2.data(), F2Field::Frequency);
        if (khz >= stop)
            ++completed;
        progress.Point(khz, completed);
        return !timeLimit && (sweeps < 1 || completed < sweeps);
    };
    const LoopEnd end = receivers.RunPollLoop(served, kProgrammeSpectrumScan, o.seconds, handlers);
    progress.Clear();
    const bool lost = end == LoopEnd::AllLost;
    if (!lost && !receivers.StopSpectrumScan(r))
        std::fprintf(stderr, "Receiver %d did not confirm the end of the scan.\n", r.recNo + 1);
    receivers.CloseAll();
    std::string where = log.CurrentPath();
    const bool delivered = !output.Claimed() || output.Deliver(log.CurrentPath(), where);
    NoteLogReceiverName(where, receivers.NameOf(r.port)); // beside the log where it finally is
    if (lost) {
        std::fprintf(stderr, "Spectrum Scan was stopped due to the connection error. Log data was saved in %s.\n%s\n", where.c_str(), kMayStillBeScanning);
        return kExitFailure;
    }
    if (timeLimit)
        std::fprintf(stderr, "Time Limit Exceeded. Spectrum Scan was stopped. (7 days)\n");
    if (!delivered)
        return kExitFailure;
    if (o.csv)
        PrintHighestCsv(range, highestLevel);
    return end == LoopEnd::OutputFailed ? kExitFailure : kExitOk;
}

} // namespace

int CmdScan(const std::vector<std::string>& args)
{
    const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (!args.empty() && args[0] == "channel")
        return ScanChannel(rest);
    if (!args.empty() && args[0] == "spectrum")
        return ScanSpectrum(rest);
    return UsageError("scan");
}

} // namespace zr::cli
