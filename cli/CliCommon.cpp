/*
 * Holds the stop flag that the signal handlers set and the commands read, parses whole numbers for
 * options, and reports a log that could not be opened.
 */
#include "cli/CliCommon.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "logs/LogReader.h"
#include "platform/Utf8Path.h"

namespace zr::cli {

namespace {
// volatile sig_atomic_t is the type a signal handler may write to.
volatile std::sig_atomic_t g_stop = 0;
} // namespace

void MarkStopRequested()
{
    g_stop = 1;
}


bool ParseWholeNumber(const std::string& text, int max, int& out)
{
    char* end = nullptr;
    // Base 10 and the whole text: "12" passes, "12a", "" and "-1" fail, and a value above `max`
    // fails.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || v < 0 || v > max)
        return false;
    out = static_cast<int>(v);
    return true;
}



bool StopRequested()
{
    return g_stop != 0;
}

int ReportLogOpenFailure(int result, const std::string& named, const std::string& badPart, const char* reads)
{
    const std::string& file = badPart.empty() ? named : badPart;
    std::error_code ec;
    // The directory check is skipped for kLogEmptySet, which always gets the reader's own message.
    if (result != kLogEmptySet && std::filesystem::is_directory(PathFromUtf8(file), ec))
        std::fprintf(stderr, "%s: is a directory, not a log file\n", file.c_str());
    else if (result == kLogInvalidType)
        std::fprintf(stderr, "%s: %s This command reads %s.\n", file.c_str(), LogOpenMessage(result), reads);
    else
        std::fprintf(stderr, "%s: %s\n", file.c_str(), LogOpenMessage(result));
    return kExitUsage;
}

} // namespace zr::cli
