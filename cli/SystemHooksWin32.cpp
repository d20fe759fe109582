#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "cli/CliCommon.h"

namespace zr::cli {

namespace {
// Ctrl+C, Ctrl+Break and the console closing end a command as the signals do.
BOOL WINAPI OnConsoleControl(DWORD)
{
    MarkStopRequested();
    return TRUE;
}
} // namespace

void PrepareOutputStreams()
{
    // The same bytes as everywhere else: no line ends turned into CR LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool OutputReaderGone()
{
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

bool ErrorIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool InputIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void InstallStopHandlers()
{
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

} // namespace zr::cli
