#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "cli/CliCommon.h"

namespace zr::cli {

namespace {
void OnStopSignal(int)
{
    MarkStopRequested();
}
} // namespace

void PrepareOutputStreams()
{
    // A reader that went away is a write error like any other (exit 1), not a kill.
    std::signal(SIGPIPE, SIG_IGN);
}

bool OutputReaderGone()
{
    pollfd out{1, 0, 0}; // a pipe's write end reports POLLERR once no reader is left
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

bool ErrorIsTerminal()
{
    return ::isatty(2) == 1;
}

bool InputIsTerminal()
{
    return ::isatty(0) == 1;
}

void InstallStopHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr); // a closed terminal ends a run as cleanly as Ctrl+C
}

} // namespace zr::cli
