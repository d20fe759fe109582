/*
 * Keeps the books for one round of a scan set, with parts found by receiver number. Begin makes a
 * part's spectrum log. Point feeds that part's F2 poll replies into the log and the shared merged
 * highs, and counts a sweep each time a reply reaches the part's stop frequency. AllDone, Slowest
 * and End read those counters afterwards. End turns lost parts into work still owed.
 */
#include "logs/ScanSetRound.h"

#include <algorithm>
#include <climits>

#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "logs/LogNames.h"

namespace zr {

CScanSetRound::CScanSetRound(std::string folder, int stepKhz, ScanWork work, CSpectrumHighest& merged)
    : m_folder(std::move(folder)), m_step(stepKhz), m_work(work), m_merged(merged)
{
}

void CScanSetRound::Add(const SpectrumPart& part)
{
    // m_plan keeps the parts as given for Parts(); m_parts adds each part's log and counters.
    m_plan.push_back(part);
    auto p = std::make_unique<Part>();
    p->part = part;
    m_parts.push_back(std::move(p));
}

CScanSetRound::Part* CScanSetRound::PartOf(int recNo)
{
    // The first part with this receiver number wins; an unknown number gives null, which every
    // caller checks.
    for (const auto& p : m_parts)
        if (p->part.recNo == recNo)
            return p.get();
    return nullptr;
}

const CScanSetRound::Part* CScanSetRound::PartOf(int recNo) const
{
    // The const form reuses the search and changes nothing.
    return const_cast<CScanSetRound*>(this)->PartOf(recNo);
}

bool CScanSetRound::Begin(int recNo, const std::string& receiverName, std::function<void()> onTimeLimit)
{
    Part* p = PartOf(recNo);
    // A lost part never begins. A second Begin on a begun part returns true without making another
    // log.
    if (!p || p->lost)
        return false;
    if (p->begun)
        return true;
    const SpectrumLogSettings settings = SpectrumSettingsOfRange(p->part.startKhz, p->part.stopKhz, m_step);
    p->log.SetFolder(m_folder);
    if (p->log.CreateLog(kLogSpec, recNo, 0, std::move(onTimeLimit), &settings) != 0)
        return false;
    // The name is noted beside the log's first file. Its result is not checked, so a journal that
    // cannot be written does not stop the part.
    NoteLogReceiverName(p->log.CurrentPath(), receiverName);
    p->begun = true;
    return true;
}

bool CScanSetRound::Begun(int recNo) const
{
    const Part* p = PartOf(recNo);
    return p && p->begun;
}

void CScanSetRound::Lose(int recNo)
{
    if (Part* p = PartOf(recNo))
        p->lost = true;
}

bool CScanSetRound::Lost(int recNo) const
{
    const Part* p = PartOf(recNo);
    return p && p->lost;
}

bool CScanSetRound::Point(const ReceiverReply& reply)
{
    Part* p = PartOf(reply.recNo);
    // Only F2 replies for a begun, live, unfinished part are kept; anything else returns false.
    if (!p || !p->begun || p->lost || p->finished || reply.kind != kF2)
        return false;
    const DataRow row = DecodeF2(reply.reply.data());
    p->log.AppendRecord(row);
    // The row is rebuilt into the on-disk record form, so the merged highs see exactly the bytes a
    // log reader would.
    m_merged.FeedRecord(BuildLogRecord(0, row).data()); // read as every reader of the log reads it
    ++m_records;
    const int khz = ReadReplyField(reply.reply.data(), F2Field::Frequency);
    // A sweep counts as complete when a point reaches or passes the part's stop frequency.
    if (khz >= p->part.stopKhz)
        ++p->completed;
    p->inSweep = SweepShare(p->part.startKhz, p->part.stopKhz, m_step, khz);
    // With sweeps 0 (run until time) a part never finishes by count.
    p->finished = m_work.sweeps > 0 && p->completed >= m_work.sweeps;
    return true;
}

bool CScanSetRound::AllDone() const
{
    return std::all_of(m_parts.begin(), m_parts.end(), [](const auto& p) { return p->finished || p->lost; });
}

bool CScanSetRound::AnyLost() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const auto& p) { return p->lost; });
}

double CScanSetRound::Slowest() const
{
    // The minimum over parts, with finished parts counting whole sweeps only. For example, parts
    // at 2 + 0.5 and a finished one at 3 give 2.5. No parts gives 0.
    double slowest = m_parts.empty() ? 0.0 : 1e12;
    for (const auto& p : m_parts)
        slowest = std::min(slowest, p->finished ? static_cast<double>(p->completed) : p->completed + p->inSweep);
    return slowest;
}

int CScanSetRound::End(std::vector<ScanWork>& left, int rangeStartKhz, int rangeStopKhz) const
{
    // The round's count is the fewest whole sweeps of any part, lost ones included as far as they
    // got.
    int sweeps = INT_MAX;
    for (const auto& p : m_parts) {
        sweeps = std::min(sweeps, p->completed);
        if (!p->lost)
            continue;
        // Until a time, any lost part means the whole range is owed again; assign replaces `left`
        // rather than adding a copy per lost part.
        if (m_work.sweeps == 0)
            left.assign(1, {rangeStartKhz, rangeStopKhz, 0});
        else if (p->completed < m_work.sweeps)
            left.push_back({p->part.startKhz, p->part.stopKhz, m_work.sweeps - p->completed});
    }
    // No parts gives 0, not INT_MAX.
    return m_parts.empty() ? 0 : sweeps;
}

} // namespace zr
