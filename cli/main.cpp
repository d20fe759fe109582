// zrq6930: the maintenance tool's command-line companion.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "platform/ProcessText.h"

namespace {

// "COMMAND --help" or "-h" anywhere after it: that command's usage, exit 0.
bool PrintCommandHelp(const std::string& command, const std::vector<std::string>& args)
{
    const bool asked = std::find(args.begin(), args.end(), "--help") != args.end() || std::find(args.begin(), args.end(), "-h") != args.end();
    if (!asked)
        return false;
    return zr::cli::PrintCommandUsage(command, stdout);
}

// Output that did not reach its destination (a full disk, a closed pipe) is
// a failure, whatever the command thought.
int CheckedExit(int code)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // A reader that went away (head, a closed pager) wanted no more: said by the exit code alone.
        if (errno != EPIPE && !zr::cli::OutputReaderGone())
            std::fprintf(stderr, "zrq6930: cannot write the output: %s\n", errno ? std::strerror(errno) : "write error");
        return code == zr::cli::kExitOk ? zr::cli::kExitFailure : code;
    }
    return code;
}

int Dispatch(std::vector<std::string> args)
{
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        zr::cli::PrintOverview(args.empty() ? stderr : stdout);
        return args.empty() ? zr::cli::kExitUsage : zr::cli::kExitOk;
    }
    if (args[0] == "--version") {
        std::printf("zrq6930 %s\n", ZR_VERSION_TEXT);
        return zr::cli::kExitOk;
    }
    const std::string cmd = args[0];
    args.erase(args.begin());
    if (PrintCommandHelp(cmd, args))
        return zr::cli::kExitOk;
    if (cmd == "list")
        return zr::cli::CmdList(args);
    if (cmd == "identify")
        return zr::cli::CmdIdentify(args);
    if (cmd == "monitor")
        return zr::cli::CmdMonitor(args);
    if (cmd == "scan")
        return zr::cli::CmdScan(args);
    if (cmd == "walk")
        return zr::cli::CmdWalk(args);
    if (cmd == "fbs")
        return zr::cli::CmdFbs(args);
    if (cmd == "id")
        return zr::cli::CmdId(args);
    if (cmd == "record")
        return zr::cli::CmdRecord(args);
    if (cmd == "log")
        return zr::cli::CmdLog(args);
    if (cmd == "plan")
        return zr::cli::CmdPlan(args);
    if (cmd == "name")
        return zr::cli::CmdName(args);
    std::fprintf(stderr, "zrq6930: unknown command '%s'\n", cmd.c_str());
    zr::cli::PrintOverview(stderr);
    return zr::cli::kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    zr::cli::PrepareOutputStreams();
    return CheckedExit(Dispatch(zr::ArgumentsUtf8(argc, argv)));
}
