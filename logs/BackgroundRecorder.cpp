/*
 * Keeps one log document per receiver number and appends each answered F4 poll to it. Start
 * creates logs for the requested numbers, and Append writes one record. When the writer reports
 * the time limit during that append in continuing mode, Append swaps in a new log right after it.
 * Stop drops every log. The limit callback only sets a flag, so the swap happens after the
 * writer's append has returned.
 */
#include "logs/BackgroundRecorder.h"

#include "link/Commands.h"
#include "logs/LogNames.h"

namespace zr {

void CBackgroundRecorder::Start(const std::vector<int>& recNos, const CLogFileDoc::TimeLimitReached& onTimeLimit, std::vector<StartIssue>& issues,
                                bool continuePast)
{
    m_onTimeLimit = onTimeLimit;
    m_continuePast = continuePast;
    for (int n : recNos) {
        // Out-of-range numbers and numbers already logging are skipped, so a second Start does not
        // replace a live log.
        if (n < 0 || n >= kMaxReceivers || m_slots[static_cast<std::size_t>(n)].doc)
            continue;
        m_slots[static_cast<std::size_t>(n)].failureTold = false;
        CreateLog(n, &issues);
    }
    m_recording = true;
}

void CBackgroundRecorder::CreateLog(int n, std::vector<StartIssue>* issues)
{
    Slot& slot = m_slots[static_cast<std::size_t>(n)];
    // The slot keeps its document even when creation fails, so Append still hands records to the
    // writer.
    slot.doc = std::make_unique<CLogFileDoc>();
    slot.limitReached = false;
    // Told from inside the append; a continuing recording swaps the log after it.
    auto onLimit = [this, n] {
        if (m_continuePast)
            m_slots[static_cast<std::size_t>(n)].limitReached = true;
        else if (m_onTimeLimit)
            m_onTimeLimit();
    };
    // A result of 0 means the log was created; any other value is reported as an issue.
    const int created = slot.doc->CreateLog(kLogNorm, n, 0, onLimit, nullptr);
    if (created != 0 && issues)
        issues->push_back({n, created, slot.doc->CurrentPath()});
    if (created == 0)
        NoteLogReceiverName(slot.doc->CurrentPath(), m_names[static_cast<std::size_t>(n)]); // a journal that cannot be written costs the name only
}

CBackgroundRecorder::AppendResult CBackgroundRecorder::Append(int recNo, const uint8_t* f4Reply, std::vector<StartIssue>* issues)
{
    if (!m_recording || recNo < 0 || recNo >= kMaxReceivers)
        return kNotRecording;
    Slot& slot = m_slots[static_cast<std::size_t>(recNo)];
    if (!slot.doc)
        return kNotRecording;
    if (slot.doc->AppendRecord(DecodeF4(f4Reply)) == 0) {
        slot.lastRecordTime = slot.doc->LastRecordTime();
        if (!slot.limitReached)
            return kAppended;
        // Cleared so that a failure in the new log is told once again.
        slot.failureTold = false;
        // Replacing the unique_ptr drops the old document; the record just appended stays as the
        // old log's last.
        CreateLog(recNo, issues);
        return kAppendedNewLog;
    }
    // failureTold is cleared by Start and by each new log, so kFailedFirst comes once per log.
    if (slot.failureTold)
        return kFailedAgain;
    slot.failureTold = true;
    return kFailedFirst;
}

void CBackgroundRecorder::Stop()
{
    for (Slot& slot : m_slots)
        slot.doc.reset();
    m_recording = false;
}

const CLogFileDoc* CBackgroundRecorder::Doc(int recNo) const
{
    // Out-of-range numbers give nullptr rather than indexing the array.
    return recNo >= 0 && recNo < kMaxReceivers ? m_slots[static_cast<std::size_t>(recNo)].doc.get() : nullptr;
}

} // namespace zr
