/*
 * Keeps a recording's receiver events as time-stamped lines in a text file, and reads such files
 * back by time span. CRecordingEvents takes its start time once, at construction. Add creates the
 * file in the log folder at the first event and writes each line as an ISO time, two spaces, then
 * the text. RecordedEventsBetween parses that same layout back, so the writer's format and the
 * reader's checks must change together.
 */
#include "logs/RecordingEvents.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "logs/LogExport.h"
#include "platform/Clock.h"
#include "platform/LogFolder.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"

namespace zr {

std::vector<RecordedEvent> RecordedEventsBetween(const std::string& folder, const std::string& from, const std::string& to)
{
    std::vector<RecordedEvent> events;
    std::error_code ec;
    // With an error_code the loop ends quietly when the folder is missing or unreadable, giving no
    // events instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder), ec)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if (name.rfind("record_", 0) != 0 || entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path());
        // The times are fixed-width ISO text: as text they sort as times do.
        constexpr std::size_t kTimeWidth = 23;
        for (std::string line; std::getline(in, line);) {
            // A line counts only in the form Add writes: 23 characters of time with 'T' at index
            // 10, then two spaces; the text is whatever follows them.
            if (line.size() < kTimeWidth + 2 || line[10] != 'T' || line.compare(kTimeWidth, 2, "  ") != 0)
                continue;
            const std::string time = line.substr(0, kTimeWidth);
            // Plain string comparison, both ends inclusive; this is correct only because `from`
            // and `to` share the same fixed-width form.
            if (time >= from && time <= to)
                events.push_back({time, line.substr(kTimeWidth + 2)});
        }
    }
    // Stable, so lines with equal times keep the order in which they were read.
    std::stable_sort(events.begin(), events.end(), [](const RecordedEvent& a, const RecordedEvent& b) { return a.time < b.time; });
    return events;
}

CRecordingEvents::CRecordingEvents(bool toStderr) : m_toStderr(toStderr)
{
    const LocalTime t = CurrentClock().Now();
    char text[32];
    // Taken to the second when the recorder is made; it names the file whenever the first event
    // comes.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    m_started = text;
}

CRecordingEvents::~CRecordingEvents()
{
    if (m_file)
        std::fclose(m_file);
}

void CRecordingEvents::Add(const std::string& line, bool tell)
{
    if (m_toStderr && tell)
        std::fprintf(stderr, "%s\n", line.c_str());
    // m_path is set before the create is tried, so a failed create is not retried. Later events
    // then go to stderr only. If no log folder is found, m_path stays empty and the next Add tries
    // again.
    if (!m_file && m_path.empty()) {
        std::string folder;
        if (GetLogFolder(folder)) {
            m_path = Utf8FromPath(PathFromUtf8(folder) / ("record_" + m_started + ".txt"));
            m_file = CreateNewFileForWrite(m_path);
            if (m_toStderr && m_file)
                std::fprintf(stderr, "Receiver events are kept in %s\n", m_path.c_str());
            else if (m_toStderr)
                std::fprintf(stderr, "Cannot create %s: receiver events are told here only\n", m_path.c_str());
        }
    }
    if (!m_file)
        return;
    std::fprintf(m_file, "%s  %s\n", IsoTime(LocalTimeToFileTime(CurrentClock().Now())).c_str(), line.c_str());
    // Flushed per line, so the file holds every event written so far even if the program stops.
    std::fflush(m_file);
}

} // namespace zr
