#pragma once
// One pass of a scan set: the parts of a stretch of the range, each scanned
// by its receiver into its own log in the set's folder, how far each has
// come, and what a lost receiver left owing. The command line and the window
// drive it alike: they start and stop the receivers, it keeps the books.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/ReceiverReply.h"
#include "logs/LogFileDoc.h"
#include "logs/SpectrumSet.h"

namespace zr {

// A stretch of the range still to be scanned so many times (0: until the
// time given runs out).
struct ScanWork {
    int startKhz = 0, stopKhz = 0;
    int sweeps = 0;
};

class CScanSetRound {
public:
    // `merged` hears every point kept, for the set's highest levels.
    CScanSetRound(std::string folder, int stepKhz, ScanWork work, CSpectrumHighest& merged);
    CScanSetRound(const CScanSetRound&) = delete;
    CScanSetRound& operator=(const CScanSetRound&) = delete;

    const ScanWork& Work() const { return m_work; }
    // A part to scan; its log opens once its receiver began (Begin).
    void Add(const SpectrumPart& part);
    const std::vector<SpectrumPart>& Parts() const { return m_plan; }
    // The receiver acknowledged its start: its log is made in the folder
    // (the name noted beside it). False when the log cannot be made.
    bool Begin(int recNo, const std::string& receiverName, std::function<void()> onTimeLimit);
    bool Begun(int recNo) const;
    // The receiver refused to start or went away: its part is owed.
    void Lose(int recNo);
    bool Lost(int recNo) const;
    // A poll reply: a point of a begun part's receiver is logged and merged
    // until that part's sweeps are done. False when it kept nothing.
    bool Point(const ReceiverReply& reply);
    // Every part done or lost.
    bool AllDone() const;
    bool AnyLost() const;
    // Where the slowest part is: whole sweeps plus the share of the next.
    double Slowest() const;
    // The round's whole sweeps of its stretch (the slowest part's, lost ones
    // counted as far as they came), and what lost parts still owe: with a
    // count, the rest of their sweeps; until a time, the whole `range` anew.
    int End(std::vector<ScanWork>& left, int rangeStartKhz, int rangeStopKhz) const;
    uint64_t Records() const { return m_records; }

private:
    struct Part {
        SpectrumPart part;
        CLogFileDoc log;
        bool begun = false;
        int completed = 0;     // whole sweeps of the part
        double inSweep = 0;    // share of the next
        bool finished = false; // its sweeps are done: points after are not kept
        bool lost = false;
    };
    Part* PartOf(int recNo);
    const Part* PartOf(int recNo) const;

    std::string m_folder;
    int m_step;
    ScanWork m_work;
    CSpectrumHighest& m_merged;
    std::vector<SpectrumPart> m_plan;
    std::vector<std::unique_ptr<Part>> m_parts;
    uint64_t m_records = 0;
};

} // namespace zr
