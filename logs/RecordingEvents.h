#pragma once
// The losses and returns of receivers during a recording, kept with the time
// in a small text log beside the Background Logs ("record_YYYYMMDD-HHMMSS.txt",
// made at the first event) and, for the command line, told on stderr too.
#include <cstdio>
#include <string>
#include <vector>

namespace zr {

// One line of a recording's event log: its time as written ("2026-12-13T09:30:05.123") and what it says.
struct RecordedEvent {
    std::string time, text;
};
// The lines of every event log in `folder` whose time lies from `from` to
// `to` (the same text form; both inclusive), in time order.
std::vector<RecordedEvent> RecordedEventsBetween(const std::string& folder, const std::string& from, const std::string& to);

class CRecordingEvents {
public:
    explicit CRecordingEvents(bool toStderr);
    ~CRecordingEvents();
    CRecordingEvents(const CRecordingEvents&) = delete;
    CRecordingEvents& operator=(const CRecordingEvents&) = delete;

    // `tell`: on stderr too, where the command line asked for it.
    void Add(const std::string& line, bool tell = true);
    const std::string& Path() const { return m_path; }

private:
    std::string m_started; // YYYYMMDD-HHMMSS, the recording's start
    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_toStderr;
};

} // namespace zr
