#include "logs/LogNames.h"

#include <filesystem>
#include <fstream>

#include "logs/LogReader.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

fs::path JournalBeside(const std::string& logPath)
{
    return fs::path(logPath).parent_path() / kLogNamesFile;
}

} // namespace

bool NoteLogReceiverName(const std::string& logPath, const std::string& name)
{
    if (name.empty())
        return true;
    std::string line = fs::path(logPath).filename().string() + "\t";
    for (char c : name) // one line per log, whatever the name holds
        line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    line += "\n";
    const std::string journal = JournalBeside(logPath).string();
    if (!fs::exists(journal)) {
        if (std::FILE* f = CreateNewFileForWrite(journal))
            std::fclose(f);
    }
    return AppendToExistingFile(journal, line.data(), line.size());
}

std::string LogReceiverName(const std::string& logPath)
{
    const std::vector<std::string> parts = LogSetParts(logPath);
    const std::string first = fs::path(parts.empty() ? logPath : parts.front()).filename().string();
    std::ifstream in(JournalBeside(logPath));
    std::string line, name;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(0, tab, first) == 0)
            name = line.substr(tab + 1); // the last note wins
    }
    return name;
}

} // namespace zr
