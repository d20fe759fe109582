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
#include "logs/ScanSetRound.h"
#include "logs/SpectrumSet.h"
#include "units/FrequencyText.h"

namespace zr::cli {

namespace {

// The command name that leads this file's messages.
constexpr char kCommand[] = "scan spectrum";

// What the whole run comes to, for the summary.
struct SetTally {
    std::string folder;
    // Each receiver that began a part at least once, in the order it first did; the summary lists
    // them 1-based.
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
    // A state of '3' ends the whole selection at once, even after idle receivers were found; other
    // receivers that are not idle are only left out.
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
    // False with a message when none of the chosen receivers is idle, so the caller has nothing to
    // split.
    if (idle.empty())
        std::fprintf(stderr, "zrq6930 %s: no idle receiver to scan with\n", kCommand);
    return !idle.empty();
}

// Pairs each pool receiver's number with the band the controller reports for it, the input
// SplitSpectrumRange divides a range by.
std::vector<ReceiverTuning> TuningOf(const CCliReceivers& receivers, const std::vector<const SessionReceiver*>& pool)
{
    std::vector<ReceiverTuning> out;
    for (const SessionReceiver* r : pool) {
        const auto [low, high] = receivers.Controller().Band(r->recNo);
        out.push_back({r->recNo, low, high});
    }
    return out;
}

// Finds a receiver by number in the pool, or nullptr; the callers here look up numbers taken from
// parts split over that pool and dereference the result.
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
    // With --yes, or when standard input is not a terminal, the run goes on without asking, so
    // scripts are not held at a prompt; at the prompt only y, Y, yes or Yes go on, and an empty
    // answer means no.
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

// Runs the scan as a series of rounds. Each round splits a piece of work among the receivers left,
// logs their points into the set folder and merges them into one map of highest levels over the
// whole range. Whatever a lost receiver left undone comes back as further work.
class CSetScan {
public:
    // The merged map is built over the full start to stop range in the chosen step, so every
    // round's points, whichever part they cover, land in the same grid.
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
    // Each part's receiver told to scan it; false when a log cannot be made.
    bool StartParts(CScanSetRound& round, const std::vector<const SessionReceiver*>& pool);
    void NoteLost(const SessionReceiver& r) { m_tally.lost.push_back(m_receivers.Label(r)); }

    CCliReceivers& m_receivers;
    const SpectrumOptions& m_o;
    SpectrumLogRange m_range;
    CSpectrumHighest m_merged;
    SetTally& m_tally;
    // Set by the round's callback when a log reaches its time limit; it ends the loop and the run.
    bool m_timeLimit = false;
    // Rounds done so far; in a run by count, only the first round's sweeps are taken.
    int m_rounds = 0;
    std::chrono::steady_clock::time_point m_begun = std::chrono::steady_clock::now();
};

// A receiver that refuses to start is lost for this round and the others carry on. A log that
// cannot be created stops that receiver's scan and ends with false, leaving the parts already
// begun for Round to stop.
bool CSetScan::StartParts(CScanSetRound& round, const std::vector<const SessionReceiver*>& pool)
{
    for (const SpectrumPart& p : round.Parts()) {
        const SessionReceiver& r = *ReceiverNumbered(pool, p.recNo);
        if (!m_receivers.StartSpectrumScan(r, {p.startKhz, p.stopKhz, m_o.step})) {
            std::fprintf(stderr, "%s: %s\n", m_receivers.Label(r).c_str(), kCannotStartScanningText);
            round.Lose(p.recNo); // its part goes to the others
            NoteLost(r);
            continue;
        }
        if (!round.Begin(p.recNo, m_receivers.NameOf(r.port), [this] { m_timeLimit = true; })) {
            std::fprintf(stderr, "zrq6930 %s: cannot create a log in %s\n", kCommand, m_tally.folder.c_str());
            m_receivers.StopSpectrumScan(r);
            m_tally.failed = true;
            return false;
        }
        // A receiver serving in several rounds is listed once.
        if (std::find(m_tally.used.begin(), m_tally.used.end(), &r) == m_tally.used.end())
            m_tally.used.push_back(&r);
    }
    return true;
}

LoopEnd CSetScan::Round(const ScanWork& work, std::vector<const SessionReceiver*>& pool, std::vector<ScanWork>& left)
{
    std::string why;
    // The work is split afresh over the current pool, so after a loss each part is larger; an
    // empty split marks the run failed.
    const std::vector<SpectrumPart> parts = SplitSpectrumRange(work.startKhz, work.stopKhz, m_o.step, TuningOf(m_receivers, pool), why);
    if (parts.empty()) {
        std::fprintf(stderr, "zrq6930 %s: %s\n", kCommand, why.c_str());
        m_tally.failed = true;
        return LoopEnd::AllLost;
    }
    CScanSetRound round(m_tally.folder, m_o.step, work, m_merged);
    for (const SpectrumPart& p : parts)
        round.Add(p);
    const bool started = StartParts(round, pool);
    // Only parts that began are polled; when none did, the loop is skipped and the end stays
    // ByHandler.
    std::vector<const SessionReceiver*> served;
    for (const SpectrumPart& p : parts)
        if (round.Begun(p.recNo))
            served.push_back(ReceiverNumbered(pool, p.recNo));
    LoopEnd end = LoopEnd::ByHandler;
    if (started && !served.empty()) {
        CSweepProgress progress(work.sweeps, m_o.seconds);
        PollLoopHandlers handlers;
        handlers.reply = [&](const SessionReceiver&, const ReceiverReply& reply) {
            if (!round.Point(reply))
                return true;
            // Slowest is the sweep count of the slowest receiver with its fraction: 2.4 shows 2
            // sweeps done and 40 % of the third.
            const double slowest = round.Slowest();
            progress.Show(static_cast<int>(slowest), slowest - static_cast<int>(slowest));
            // Scanning until the time runs out, a loss is shared out at once.
            return !m_timeLimit && !round.AllDone() && !(round.AnyLost() && work.sweeps == 0);
        };
        // The loss is recorded on the round; RunPollLoop drops and closes the receiver after this.
        handlers.lost = [&](const SessionReceiver& r) {
            round.Lose(r.recNo);
            NoteLost(r);
        };
        // Each round gets only the time left of the whole run: with 600 s asked and 120 s spent,
        // 480 s. A negative setting stays unlimited, and an overrun gives 0.
        const double seconds = m_o.seconds < 0 ? -1 : std::max(0.0, m_o.seconds - Elapsed());
        end = m_receivers.RunPollLoop(served, kProgrammeSpectrumScan, seconds, handlers);
        progress.Clear();
    }
    // Every part that began and was not lost is told to stop, including those begun before a
    // failed log, so no receiver is left scanning after the round.
    for (const SpectrumPart& p : parts) {
        const SessionReceiver& r = *ReceiverNumbered(pool, p.recNo);
        if (round.Begun(p.recNo) && !round.Lost(p.recNo) && !m_receivers.StopSpectrumScan(r))
            std::fprintf(stderr, "%s did not confirm the end of the scan.\n", m_receivers.Label(r).c_str());
    }
    m_tally.records += round.Records();
    // End adds to `left` the work a lost part still owed and returns the whole sweeps of the range
    // this round completed.
    const int sweeps = round.End(left, m_range.startKhz, m_range.stopKhz);
    // Whole sweeps of the range: until the time ran out, each round's; by
    // count, the first round's until what a lost part owed is made up.
    if (work.sweeps == 0)
        m_tally.sweeps += sweeps;
    else if (m_rounds == 0)
        m_tally.sweeps = sweeps;
    ++m_rounds;
    // Lost receivers leave the pool, so later rounds split work only among those still answering.
    for (const SpectrumPart& p : parts)
        if (round.Lost(p.recNo))
            pool.erase(std::remove(pool.begin(), pool.end(), ReceiverNumbered(pool, p.recNo)), pool.end());
    return end;
}

// Counts the measured points of the merged map and prints the run's totals; sweepsWanted below 1
// means a timed run, so no "of N" is shown.
void PrintSummary(const CSetScan& scan, const SetTally& tally, double sweepsWanted, std::FILE* to)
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
}

} // namespace

// Runs a shared scan. It finds the idle receivers, takes the range from their bands where --start
// or --stop is not given, asks for confirmation and creates the folder. It then closes receivers
// without a part and runs rounds from a work queue until the queue or the pool is empty, or the
// run is stopped.
int ScanSpectrumSet(const SpectrumOptions& o)
{
    InstallStopHandlers();
    CCliReceivers receivers;
    std::vector<const SessionReceiver*> chosen, pool;
    if (!receivers.OpenAndIdentify() || !SelectReceivers(kCommand, receivers.Session(), o.wanted, chosen) || !IdleReceivers(receivers, chosen, pool))
        return kExitUsage;
    std::vector<ReceiverTuning> tuning = TuningOf(receivers, pool);
    // The default range spans every pool band: bands of 470 to 608 MHz and 606 to 714 MHz give 470
    // to 714 MHz.
    int lowest = tuning.front().lowKhz, highest = tuning.front().highKhz;
    for (const ReceiverTuning& t : tuning)
        lowest = std::min(lowest, t.lowKhz), highest = std::max(highest, t.highKhz);
    // A zero --start or --stop means the option was not given.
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
    // Receivers the split gave no part are closed and dropped from the pool, so later rounds never
    // split work onto them.
    receivers.CloseAllBut(kept); // the ports not scanning are freed
    pool.erase(std::remove_if(pool.begin(), pool.end(), [&](const SessionReceiver* r) { return std::find(kept.begin(), kept.end(), r->recNo) == kept.end(); }),
               pool.end());
    CSetScan scan(receivers, o, start, stop, tally);
    // The queue starts with the whole range; 0 sweeps means scanning until the time runs out.
    std::vector<ScanWork> work{{start, stop, o.sweeps >= 1 ? static_cast<int>(o.sweeps) : 0}};
    LoopEnd end = LoopEnd::ByHandler;
    while (!work.empty() && !tally.failed && !pool.empty()) {
        const ScanWork next = work.front();
        work.erase(work.begin());
        end = scan.Round(next, pool, work);
        // A stop signal, the time running out, a failed output or a log's time limit ends the run;
        // AllLost and ByHandler go on to the next queued work.
        if (end == LoopEnd::Stopped || end == LoopEnd::TimeUp || end == LoopEnd::OutputFailed || scan.TimeLimitReached())
            break;
    }
    // When every piece owed after losses was made up, the requested count of sweeps is reported as
    // reached.
    if (work.empty() && end == LoopEnd::ByHandler && !tally.failed && o.sweeps >= 1)
        tally.sweeps = static_cast<int>(o.sweeps); // every part made up
    receivers.CloseAll();
    // AllLost after a failure is already reported as a failure, so only the loss of every receiver
    // counts here.
    const bool allLost = pool.empty() || (end == LoopEnd::AllLost && !tally.failed);
    // With --csv the summary goes to standard error, so standard output holds only the CSV.
    PrintSummary(scan, tally, o.sweeps, o.csv ? stderr : stdout);
    if (allLost)
        std::fprintf(stderr, "Spectrum Scan was stopped due to the connection error. Log data was saved in %s.\n%s\n", tally.folder.c_str(), kMayStillBeScanning);
    if (scan.TimeLimitReached())
        std::fprintf(stderr, "Time Limit Exceeded. Spectrum Scan was stopped. (7 days)\n");
    if (o.csv)
        PrintHighestCsv(scan.Range(), scan.Merged());
    return tally.failed || allLost || end == LoopEnd::OutputFailed ? kExitFailure : kExitOk;
}

} // namespace zr::cli
