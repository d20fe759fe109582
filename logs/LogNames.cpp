#include "logs/LogNames.h"

#include <filesystem>
#include <cstdio>
#include <sstream>

#include "logs/LogReader.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

fs::path JournalBeside(const std::string& logPath)
{
    return PathFromUtf8(logPath).parent_path() / kLogNamesFile;
}

// A log set is known by its first file's name, whichever part is named.
std::string FirstFileName(const std::string& logPath)
{
    const std::vector<std::string> parts = LogSetParts(logPath);
    return Utf8FromPath(PathFromUtf8(parts.empty() ? logPath : parts.front()).filename());
}

} // namespace

bool NoteLogReceiverName(const std::string& logPath, const std::string& name)
{
    if (name.empty())
        return true;
    std::string line = FirstFileName(logPath) + "\t";
    for (char c : name) // one line per log, whatever the name holds
        line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    line += "\n";
    const std::string journal = Utf8FromPath(JournalBeside(logPath));
    if (!IsRegularFileOrAbsent(journal)) // a FIFO or device there would block the writer
        return false;
    if (!PathExists(journal)) {
        if (std::FILE* f = CreateNewFileForWrite(journal))
            std::fclose(f);
    }
    return AppendToExistingFile(journal, line.data(), line.size());
}

std::string LogReceiverName(const std::string& logPath)
{
    const std::string first = FirstFileName(logPath);
    // A regular file only: the report must not block on a FIFO put there.
    std::FILE* file = OpenRegularFileForRead(Utf8FromPath(JournalBeside(logPath)), nullptr, nullptr);
    if (!file)
        return {};
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(0, tab, first) == 0)
            name = line.substr(tab + 1); // the last note wins
    }
    return name;
}

} // namespace zr
