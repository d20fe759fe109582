/*
 * Rebuilds the arguments from the wide command line and ignores argv, because narrow argv arrives
 * in the ANSI code page. Each wide argument after the program name is converted to UTF-8. If the
 * command line cannot be split, narrow argv is used instead. Environment values are likewise read
 * through the wide getenv.
 */
#include "platform/ProcessText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

#include "platform/WinText.h"

namespace zr {

std::vector<std::string> ArgumentsUtf8(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(WideToUtf8(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return args;
}

std::string EnvironmentUtf8(const char* name)
{
    const wchar_t* value = ::_wgetenv(Utf8ToWide(name).c_str());
    return value ? WideToUtf8(value, std::wcslen(value)) : std::string();
}

} // namespace zr
