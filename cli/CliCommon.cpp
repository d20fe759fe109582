#include "cli/CliCommon.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace zr::cli {

namespace {
volatile std::sig_atomic_t g_stop = 0;
} // namespace

void MarkStopRequested()
{
    g_stop = 1;
}


bool ParseWholeNumber(const std::string& text, int max, int& out)
{
    char* end = nullptr;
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

} // namespace zr::cli
