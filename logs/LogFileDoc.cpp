/*
 * Writes a log as a series of part files. CreateLog picks a free name and writes the header of
 * part 1. Each AppendRecord appends one record to the current part and fires the time-limit
 * callback once the kind's limit has passed. After each day boundary, AppendRecord starts a new
 * part with its own header. Day boundaries are counted in the global g_dayBoundaryCount, which
 * records less than a day into a log reset to 0. DeleteLogSet removes every file that shares the
 * set's name prefix and extension.
 */
#include "logs/LogFileDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Clock.h"
#include "platform/LogFolder.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace zr {

int32_t g_dayBoundaryCount = 0;

namespace {

// Two recordings of one receiver and kind in the same second would share a
// name; the later one takes the next second whose name is still free.
constexpr int kMaxNameAttempts = 3600;

} // namespace

std::string LogNameTime(const LocalTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", static_cast<unsigned>(t.year), static_cast<unsigned>(t.month),
                  static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second));
    return text;
}

int CLogFileDoc::CreateLog(int kind, int receiverIndex, int subIndex, TimeLimitReached onTimeLimit, const SpectrumLogSettings* settings)
{
    m_onTimeLimit = std::move(onTimeLimit);
    m_receiverIndex = receiverIndex;
    m_subIndex = subIndex;
    m_partNumber = 1;
    m_rolloverPending = false;
    m_kind = kind;
    if (kind == kLogSpec && settings)
        m_settings = *settings;

    m_limit = LogLimit(kind);
    m_limitDays = 0;
    // Counts the whole days that fit in the limit: 7 days gives m_limitDays = 7 and 8 hours gives
    // 0, so shorter logs never roll over.
    while (m_limit >= kOneDay * (m_limitDays + 1))
        ++m_limitDays;

    std::string folder = m_folder.empty() ? std::string() : Utf8FromPath(PathFromUtf8(m_folder) / "");
    const bool haveFolder = !folder.empty() || GetLogFolder(folder);
    const LocalTime now = CurrentClock().Now();
    m_startTime = LocalTimeToFileTime(now);
    const std::string prefix = std::to_string(receiverIndex + 1) + "_";
    // Names use whole seconds. On a name clash (EEXIST from the exclusive create) the next second
    // is tried, up to kMaxNameAttempts times; any other failure stops the loop at once.
    int64_t nameTime = m_startTime - now.millisecond * kFileTimePerMs;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, nameTime += kFileTimePerSecond) {
        m_basePath = folder + prefix + LogNameTime(FileTimeToLocalTime(nameTime)) + LogExtension(kind);
        BuildPartPath();
        if (WriteHeader(true))
            return haveFolder ? 0 : 1;
        if (errno != EEXIST)
            break;
    }
    return haveFolder ? 2 : 1;
}

void CLogFileDoc::BuildPartPath()
{
    const fs::path base = PathFromUtf8(m_basePath);
    char part[16];
    std::snprintf(part, sizeof part, "_%03d", m_partNumber);
    // The part number goes before the extension: "<name>.nlg" as part 2 becomes "<name>_002.nlg".
    m_currentPath = Utf8FromPath(base.parent_path() / PathFromUtf8(Utf8FromPath(base.stem()) + part + Utf8FromPath(base.extension())));
}

bool CLogFileDoc::WriteHeader(bool exclusive)
{
    // The exclusive create fails on an existing file, which CreateLog relies on to detect name
    // clashes. A rollover part is opened normally instead.
    std::FILE* f = exclusive ? CreateNewFileForWrite(m_currentPath) : OpenFileForWrite(m_currentPath);
    if (!f)
        return false;
    const LogHeaderBytes h = BuildLogHeader(m_kind, m_receiverIndex, m_subIndex, &m_settings);
    const bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    return std::fclose(f) == 0 && ok;
}

int CLogFileDoc::AppendRecord(const DataRow& row)
{
    m_row = row;
    m_lastRecordTime = LocalTimeToFileTime(CurrentClock().Now());
    const LogRecordBytes r = BuildLogRecord(m_lastRecordTime, m_row);
    if (!AppendToExistingFile(m_currentPath, r.data(), r.size())) // never creates
        return 1;

    const int64_t elapsed = m_lastRecordTime - m_startTime;
    if (elapsed >= m_limit) {
        if (m_onTimeLimit)
            m_onTimeLimit();
    } else if (elapsed < kOneDay) {
        g_dayBoundaryCount = 0;
    } else {
        // At most one boundary is taken per record, since day d needs the count at d - 1. With
        // elapsed at 3.5 days and the count at 0, only d = 1 matches, and the count becomes 1.
        for (int d = m_limitDays; d >= 1; --d) {
            if (kOneDay * d < elapsed && g_dayBoundaryCount == d - 1) {
                m_rolloverPending = true;
                g_dayBoundaryCount = d;
            }
        }
    }
    // The rollover happens after the record is written. The record that crosses a boundary stays
    // in the old part, and the next one goes to the new part.
    if (m_rolloverPending) {
        ++m_partNumber;
        BuildPartPath();
        WriteHeader(false);
        m_rolloverPending = false;
    }
    return 0;
}

int DeleteLogSet(const std::string& path, std::string& error)
{
    const fs::path p = PathFromUtf8(path);
    const std::string stem = Utf8FromPath(p.stem());
    const std::string extension = Utf8FromPath(p.extension());
    // Takes the stem minus its last three characters, the part digits: "<name>_001" leaves
    // "<name>_", which every part of the set shares.
    const std::string prefix = stem.size() >= 3 ? stem.substr(0, stem.size() - 3) : std::string();
    fs::path dir = p.parent_path();
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if (name.rfind(prefix, 0) != 0 || name.find(extension) == std::string::npos)
            continue;
        // remove returns false without an error when the file is already gone, so only a real
        // error stops deletion.
        if (!fs::remove(entry.path(), ec) && ec) {
            error = Utf8FromPath(entry.path()) + ": " + ec.message();
            return 1;
        }
    }
    if (ec) {
        error = Utf8FromPath(dir) + ": " + ec.message();
        return 1;
    }
    return 0;
}

} // namespace zr
