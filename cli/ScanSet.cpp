// scan spectrum --all: the idle receivers chosen scan parts of one range at
// the same time, each into its own log, the logs together in one folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/ScanSpectrum.h"
#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "link/ToolFacts.h"
#include "logs/LogFileDoc.h"
#include "logs/LogNames.h"
#include "logs/SpectrumSet.h"
#include "units/FrequencyText.h"

namespace zr::cli {

namespace {

constexpr char kCommand[] = "scan spectrum";

// One receiver's part in a round, and how far it has come.
struct PartScan {
    const SessionReceiver* r = nullptr;
    SpectrumPart part;
    CLogFileDoc log;
    int completed = 0;     // whole sweeps of the part
    double inSweep = 0;    // share of the next
    bool finished = false; // its sweeps are done: points after are not kept
    bool lost = false;
};

// A stretch of the range still to be scanned so many times (0: until the
// time given runs out).
struct ScanWork {
    int startKhz = 0, stopKhz = 0;
    int sweeps = 0;
};

// What the whole run comes to, for the summary.
struct SetTally {
    std::string folder;
    std::vector<const SessionReceiver*> used;
    std::vector<std::string> lost; // labels
    int sweeps = 0;                // of the whole range
    uint64_t records = 0;
    bool failed = false;           // a log could not be made or no receiver was left
};

// The chosen receivers that can scan now: idle ones; a Background Log
// recording on any of them refuses the whole run (its receivers hear the
// show). Null set when refused, after saying why.
bool IdleReceivers(const CCliReceivers& receivers, const std::vector<const SessionReceiver*>& chosen, std::vector<const SessionReceiver*>& idle)
{
    for (const SessionReceiver* r : chosen) {
        const ReplySlot f0 = receivers.Controller().Reply(r->recNo, kF0);
        const uint8_t state = ReplyChar(f0.data(), F0Field::State);
        if (state == '3') {
            std::fprintf(stderr, "%s is recording a Background Log: stop the recording before scanning with every receiver.\n", receivers.Label(*r).c_str());
            return false;
        }
        if (ReceiverModeFromState(state) == kModeIdle)
            idle.push_back(r);
        else
            std::fprintf(stderr, "%s is busy (%s) and is left out.\n", receivers.Label(*r).c_str(), ReplyFieldText(f0.data(), F0Field::State).c_str());
    }
    if (idle.empty())
        std::fprintf(stderr, "zrq6930 %s: no idle receiver to scan with\n", kCommand);
    return !idle.empty();
}

std::vector<ReceiverTuning> TuningOf(const CCliReceivers& receivers, const std::vector<const SessionReceiver*>& pool)
{
    std::vector<ReceiverTuning> out;
    for (const SessionReceiver* r : pool) {
        const auto [low, high] = receivers.Controller().Band(r->recNo);
        out.push_back({r->recNo, low, high});
    }
    return out;
}

const SessionReceiver* ReceiverNumbered(const std::vector<const SessionReceiver*>& pool, int recNo)
{
    const auto it = std::find_if(pool.begin(), pool.end(), [&](const SessionReceiver* r) { return r->recNo == recNo; });
    return it == pool.end() ? nullptr : *it;
}

// Says which receivers stop hearing and, on a terminal, asks; true to go on.
bool ConfirmAudioStops(const CCliReceivers& receivers, const std::vector<SpectrumPart>& parts, const std::vector<const SessionReceiver*>& pool,
                       bool yes)
{
    std::fprintf(stderr, "These receivers stop receiving audio while they scan:\n");
    for (const SpectrumPart& p : parts)
        std::fprintf(stderr, "  %s: %s - %s MHz\n", receivers.Label(*ReceiverNumbered(pool, p.recNo)).c_str(), MhzText(p.startKhz).c_str(),
                     MhzText(p.stopKhz).c_str());
    if (yes || !InputIsTerminal())
        return true;
    std::fprintf(stderr, "Scan with them now? [y/N] ");
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes")
        return true;
    std::fprintf(stderr, "Nothing was scanned.\n");
    return false;
}

class CSetScan {
public:
    CSetScan(CCliReceivers& receivers, const SpectrumOptions& o, int startKhz, int stopKhz, SetTally& tally)
        : m_receivers(receivers), m_o(o), m_range{0, startKhz, stopKhz, o.step}, m_merged(m_range), m_tally(tally)
    {
    }

    // Scans `work` with the receivers of `pool` (losses taken out of it);
    // more work comes back for what a lost receiver left.
    LoopEnd Round(const ScanWork& work, std::vector<const SessionReceiver*>& pool, std::vector<ScanWork>& left);
    const SpectrumLogRange& Range() const { return m_range; }
    const CSpectrumHighest& Merged() const { return m_merged; }
    bool TimeLimitReached() const { return m_timeLimit; }
    double Elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begun).count(); }

private:
    bool StartParts(const std::vector<SpectrumPart>& parts, const std::vector<const SessionReceiver*>& pool, std::vector<std::unique_ptr<PartScan>>& scans);
    bool Point(PartScan& scan, const ReceiverReply& reply, int needed);

    CCliReceivers& m_receivers;
    const SpectrumOptions& m_o;
    SpectrumLogRange m_range;
    CSpectrumHighest m_merged;
    SetTally& m_tally;
    bool m_timeLimit = false;
    int m_rounds = 0;
    std::chrono::steady_clock::time_point m_begun = std::chrono::steady_clock::now();
};

bool CSetScan::StartParts(const std::vector<SpectrumPart>& parts, const std::vector<const SessionReceiver*>& pool,
                          std::vector<std::unique_ptr<PartScan>>& scans)
{
    for (const SpectrumPart& p : parts) {
        auto scan = std::make_unique<PartScan>();
        scan->r = ReceiverNumbered(pool, p.recNo);
        scan->part = p;
        if (!m_receivers.StartSpectrumScan(*scan->r, {p.startKhz, p.stopKhz, m_o.step})) {
            std::fprintf(stderr, "%s: %s\n", m_receivers.Label(*scan->r).c_str(), kCannotStartScanningText);
            scan->lost = true; // its part goes to the others
            m_tally.lost.push_back(m_receivers.Label(*scan->r));
            scans.push_back(std::move(scan));
            continue;
        }
        const SpectrumLogSettings settings = SpectrumSettingsOfRange(p.startKhz, p.stopKhz, m_o.step);
        scan->log.SetFolder(m_tally.folder);
        if (scan->log.CreateLog(kLogSpec, p.recNo, 0, [this] { m_timeLimit = true; }, &settings) != 0) {
            std::fprintf(stderr, "zrq6930 %s: cannot create a log in %s\n", kCommand, m_tally.folder.c_str());
            m_receivers.StopSpectrumScan(*scan->r);
            m_tally.failed = true;
            return false;
        }
        NoteLogReceiverName(scan->log.CurrentPath(), m_receivers.NameOf(scan->r->port));
        if (std::find(m_tally.used.begin(), m_tally.used.end(), scan->r) == m_tally.used.end())
            m_tally.used.push_back(scan->r);
        scans.push_back(std::move(scan));
    }
    return true;
}

// A point of `scan`'s part: logged and merged until its sweeps are done.
bool CSetScan::Point(PartScan& scan, const ReceiverReply& reply, int needed)
{
    if (scan.finished || reply.kind != kF2)
        return true;
    const DataRow row = DecodeF2(reply.reply.data());
    scan.log.AppendRecord(row);
    m_merged.FeedRecord(BuildLogRecord(0, row).data());
    ++m_tally.records;
    const int32_t khz = ReadReplyField(reply.reply.data(), F2Field::Frequency);
    if (khz >= scan.part.stopKhz)
        ++scan.completed;
    scan.inSweep = SweepShare(scan.part.startKhz, scan.part.stopKhz, m_o.step, khz);
    scan.finished = needed > 0 && scan.completed >= needed;
    return true;
}

LoopEnd CSetScan::Round(const ScanWork& work, std::vector<const SessionReceiver*>& pool, std::vector<ScanWork>& left)
{
    std::string why;
    const std::vector<SpectrumPart> parts = SplitSpectrumRange(work.startKhz, work.stopKhz, m_o.step, TuningOf(m_receivers, pool), why);
    if (parts.empty()) {
        std::fprintf(stderr, "zrq6930 %s: %s\n", kCommand, why.c_str());
        m_tally.failed = true;
        return LoopEnd::AllLost;
    }
    std::vector<std::unique_ptr<PartScan>> scans;
    const bool started = StartParts(parts, pool, scans);
    std::vector<const SessionReceiver*> served;
    for (const auto& s : scans)
        if (!s->lost)
            served.push_back(s->r);
    const auto scanOf = [&](const SessionReceiver& r) -> PartScan* {
        for (const auto& s : scans)
            if (s->r == &r)
                return s.get();
        return nullptr;
    };
    bool lostOne = std::any_of(scans.begin(), scans.end(), [](const auto& s) { return s->lost; });
    LoopEnd end = LoopEnd::ByHandler;
    if (started && !served.empty()) {
        CSweepProgress progress(work.sweeps > 0 ? work.sweeps : 0, m_o.seconds);
        PollLoopHandlers handlers;
        handlers.reply = [&](const SessionReceiver& r, const ReceiverReply& reply) {
            PartScan* scan = scanOf(r);
            if (!scan || !Point(*scan, reply, work.sweeps))
                return true;
            // The slowest part says where the round is.
            const auto slowest = std::min_element(scans.begin(), scans.end(), [](const auto& a, const auto& b) {
                return a->completed + a->inSweep < b->completed + b->inSweep;
            });
            progress.Show((*slowest)->completed, (*slowest)->inSweep);
            const bool allDone = std::all_of(scans.begin(), scans.end(), [](const auto& s) { return s->finished || s->lost; });
            // Scanning until the time runs out, a loss is shared out at once.
            return !m_timeLimit && !allDone && !(lostOne && work.sweeps == 0);
        };
        handlers.lost = [&](const SessionReceiver& r) {
            if (PartScan* scan = scanOf(r)) {
                scan->lost = true;
                lostOne = true;
                m_tally.lost.push_back(m_receivers.Label(r));
            }
        };
        const double seconds = m_o.seconds < 0 ? -1 : std::max(0.0, m_o.seconds - Elapsed());
        end = m_receivers.RunPollLoop(served, kProgrammeSpectrumScan, seconds, handlers);
        progress.Clear();
    }
    for (const auto& s : scans)
        if (!s->lost && s->log.Kind() == kLogSpec && !m_receivers.StopSpectrumScan(*s->r))
            std::fprintf(stderr, "%s did not confirm the end of the scan.\n", m_receivers.Label(*s->r).c_str());
    int roundSweeps = INT32_MAX;
    for (const auto& s : scans)
        roundSweeps = std::min(roundSweeps, s->completed);
    // Whole sweeps of the range: until the time ran out, each round's; by
    // count, the first round's until what a lost part owed is made up.
    if (work.sweeps == 0)
        m_tally.sweeps += roundSweeps;
    else if (m_rounds == 0)
        m_tally.sweeps = roundSweeps;
    ++m_rounds;
    for (const auto& s : scans) {
        if (!s->lost)
            continue;
        pool.erase(std::remove(pool.begin(), pool.end(), s->r), pool.end());
        // Until the time runs out the whole range is shared anew; else what
        // the lost part still owed, once the others are done with theirs.
        if (work.sweeps == 0)
            left.assign(1, {m_range.startKhz, m_range.stopKhz, 0});
        else if (s->completed < work.sweeps)
            left.push_back({s->part.startKhz, s->part.stopKhz, work.sweeps - s->completed});
    }
    return end;
}

void PrintSummary(const CCliReceivers& receivers, const CSetScan& scan, const SetTally& tally, double sweepsWanted, std::FILE* to)
{
    const SpectrumLogRange& range = scan.Range();
    std::size_t measured = 0;
    for (std::size_t i = 0; i < range.Points(); ++i)
        measured += scan.Merged().Measured(i) ? 1 : 0;
    std::string used;
    for (const SessionReceiver* r : tally.used)
        used += (used.empty() ? "" : ", ") + std::to_string(r->recNo + 1);
    std::fprintf(to, "Scan set: %s\n", tally.folder.c_str());
    std::fprintf(to, "Receivers: %zu (%s)\n", tally.used.size(), used.c_str());
    std::fprintf(to, "Range: %s - %s MHz in %d kHz steps, %zu points, %zu measured\n", MhzText(range.startKhz).c_str(), MhzText(range.stopKhz).c_str(),
                 range.stepKhz, range.Points(), measured);
    std::fprintf(to, "Sweeps: %d%s, %llu points logged in %.1f s\n", tally.sweeps,
                 sweepsWanted >= 1 ? (" of " + std::to_string(static_cast<int>(sweepsWanted))).c_str() : "",
                 static_cast<unsigned long long>(tally.records), scan.Elapsed());
    for (const std::string& label : tally.lost)
        std::fprintf(to, "%s was lost; its part was shared among the others.\n", label.c_str());
    (void)receivers;
}

} // namespace

int ScanSpectrumSet(const SpectrumOptions& o)
{
    InstallStopHandlers();
    CCliReceivers receivers;
    std::vector<const SessionReceiver*> chosen, pool;
    if (!receivers.OpenAndIdentify() || !SelectReceivers(kCommand, receivers.Session(), o.wanted, chosen) || !IdleReceivers(receivers, chosen, pool))
        return kExitUsage;
    std::vector<ReceiverTuning> tuning = TuningOf(receivers, pool);
    int lowest = tuning.front().lowKhz, highest = tuning.front().highKhz;
    for (const ReceiverTuning& t : tuning)
        lowest = std::min(lowest, t.lowKhz), highest = std::max(highest, t.highKhz);
    const int start = o.startKhz ? o.startKhz : lowest, stop = o.stopKhz ? o.stopKhz : highest;
    if (const std::string errors = SpectrumRangeErrors(start, stop, o.step, lowest, highest); !errors.empty()) {
        std::fprintf(stderr, "%sThe receivers scan %s to %s MHz in steps of %d kHz.\n", errors.c_str(), MhzText(lowest).c_str(), MhzText(highest).c_str(), o.step);
        return kExitUsage;
    }
    std::string why;
    const std::vector<SpectrumPart> parts = SplitSpectrumRange(start, stop, o.step, tuning, why);
    if (parts.empty()) {
        std::fprintf(stderr, "zrq6930 %s: %s\n", kCommand, why.c_str());
        return kExitUsage;
    }
    if (!ConfirmAudioStops(receivers, parts, pool, o.yes))
        return kExitFailure;
    SetTally tally;
    if (!CreateScanSetFolder(o.output, tally.folder, why)) {
        std::fprintf(stderr, "zrq6930 %s: %s\n", kCommand, why.c_str());
        return kExitUsage;
    }
    std::vector<int> kept;
    for (const SpectrumPart& p : parts)
        kept.push_back(p.recNo);
    receivers.CloseAllBut(kept); // the ports not scanning are freed
    pool.erase(std::remove_if(pool.begin(), pool.end(), [&](const SessionReceiver* r) { return std::find(kept.begin(), kept.end(), r->recNo) == kept.end(); }),
               pool.end());
    CSetScan scan(receivers, o, start, stop, tally);
    std::vector<ScanWork> work{{start, stop, o.sweeps >= 1 ? static_cast<int>(o.sweeps) : 0}};
    LoopEnd end = LoopEnd::ByHandler;
    while (!work.empty() && !tally.failed && !pool.empty()) {
        const ScanWork next = work.front();
        work.erase(work.begin());
        end = scan.Round(next, pool, work);
        if (end == LoopEnd::Stopped || end == LoopEnd::TimeUp || end == LoopEnd::OutputFailed || scan.TimeLimitReached())
            break;
    }
    if (work.empty() && end == LoopEnd::ByHandler && !tally.failed && o.sweeps >= 1)
        tally.sweeps = static_cast<int>(o.sweeps); // every part made up
    receivers.CloseAll();
    const bool allLost = pool.empty() || (end == LoopEnd::AllLost && !tally.failed);
    PrintSummary(receivers, scan, tally, o.sweeps, o.csv ? stderr : stdout);
    if (allLost)
        std::fprintf(stderr, "Spectrum Scan was stopped due to the connection error. Log data was saved in %s.\n%s\n", tally.folder.c_str(), kMayStillBeScanning);
    if (scan.TimeLimitReached())
        std::fprintf(stderr, "Time Limit Exceeded. Spectrum Scan was stopped. (7 days)\n");
    if (o.csv)
        PrintHighestCsv(scan.Range(), scan.Merged());
    return tally.failed || allLost || end == LoopEnd::OutputFailed ? kExitFailure : kExitOk;
}

} // namespace zr::cli
