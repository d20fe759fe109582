#pragma once
// The Background Log of every receiver: one .nlg per receiver number, a record
// per answered F4 poll, the 8-hour limit from the log writer. The window and
// the command line both record through this, so they write the same files.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/PollPacer.h"
#include "logs/LogFileDoc.h"

namespace zr {

class CBackgroundRecorder {
public:
    struct StartIssue {
        int recNo;
        int result; // CLogFileDoc::CreateLog's: 1 no log folder, 2 no file
        std::string path;
    };
    enum AppendResult {
        kAppended,
        kAppendedNewLog, // appended as the log's last; the next go into a new log (Doc's path)
        kNotRecording,   // no log for this receiver
        kFailedFirst,    // the record is lost; tell the user (once per recording)
        kFailedAgain,    // lost as well; already told
    };

    // Creates a log for each receiver number; `onTimeLimit` hears of the
    // 8-hour limit (from inside Append: end the recording after it returns).
    // Receivers whose log could not be created are listed in `issues` and are
    // recorded as far as the writer allows, as the window does.
    // With `continuePast`, a log that reaches the limit is followed at once by
    // a new log of the same receiver (a recording of days in 8-hour logs, no
    // record lost between them) and `onTimeLimit` is not told; a new log that
    // cannot be created is listed in `issues` as at the start.
    void Start(const std::vector<int>& recNos, const CLogFileDoc::TimeLimitReached& onTimeLimit, std::vector<StartIssue>& issues,
               bool continuePast = false);
    // The receivers' names by number: each log started is noted under its
    // receiver's name (see LogNames.h).
    void SetNames(const std::array<std::string, kMaxReceivers>& names) { m_names = names; }
    // One record from a receiver's stored F4 reply.
    AppendResult Append(int recNo, const uint8_t* f4Reply, std::vector<StartIssue>* issues = nullptr);
    void Stop();

    bool Recording() const { return m_recording; }
    const CLogFileDoc* Doc(int recNo) const;
    // The time of the receiver's last record appended, in whichever log.
    int64_t LastRecordTime(int recNo) const
    {
        return recNo >= 0 && recNo < kMaxReceivers ? m_slots[static_cast<std::size_t>(recNo)].lastRecordTime : 0;
    }

private:
    struct Slot {
        std::unique_ptr<CLogFileDoc> doc;
        bool failureTold = false;
        bool limitReached = false;
        int64_t lastRecordTime = 0;
    };
    // A new log for receiver `n` in its slot; its issue, if any, into `issues`.
    void CreateLog(int n, std::vector<StartIssue>* issues);

    CLogFileDoc::TimeLimitReached m_onTimeLimit;
    std::array<std::string, kMaxReceivers> m_names;
    bool m_continuePast = false;
    std::array<Slot, kMaxReceivers> m_slots;
    bool m_recording = false;
};

} // namespace zr
