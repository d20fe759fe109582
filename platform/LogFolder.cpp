/*
 * Finds the folder logs are written to and returns it as a UTF-8 path ending in a separator, so a
 * file name can be appended directly. A non-empty ZRQ6930_LOG_DIR wins. Otherwise a base is chosen
 * per platform: the all-users application data folder on Windows, else XDG_DATA_HOME or
 * HOME/.local/share, with three fixed levels created below it. Errors while creating folders are
 * ignored; false comes only when no base can be found.
 */
#include "platform/LogFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ProcessText.h"
#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace fs = std::filesystem;

namespace zr {

namespace {

std::string WithSeparator(std::string path)
{
    // Either '/' or the native separator counts as an ending, so "/data/log/" is left alone, while
    // "/data/log" gets one appended.
    if (path.back() != '/' && path.back() != static_cast<char>(fs::path::preferred_separator))
        path += static_cast<char>(fs::path::preferred_separator);
    return path;
}

} // namespace

bool GetLogFolder(std::string& path)
{
    std::error_code ec;
    if (const std::string dir = EnvironmentUtf8("ZRQ6930_LOG_DIR"); !dir.empty()) {
        const fs::path p = PathFromUtf8(dir);
        fs::create_directories(p, ec); // failures show up when a file is written
        path = WithSeparator(Utf8FromPath(p));
        return true;
    }
    fs::path base;
#ifdef _WIN32
    // The all-users application data folder, C:\ProgramData as a rule.
    wchar_t common[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE) || !common[0])
        return false;
    base = common;
#else
    if (const std::string xdg = EnvironmentUtf8("XDG_DATA_HOME"); !xdg.empty())
        base = PathFromUtf8(xdg);
    else if (const std::string home = EnvironmentUtf8("HOME"); !home.empty())
        base = PathFromUtf8(home) / ".local" / "share";
    else
        return false;
#endif
    fs::create_directories(base, ec);
    fs::path p = base;
    // Each level is made separately with its own error ignored, so a level that already exists
    // does not stop the ones below it.
    for (const char* level : {"Ombrix", "ZR-Q6930", "log"}) {
        p /= level;
        fs::create_directory(p, ec); // may exist already
    }
    path = WithSeparator(Utf8FromPath(p));
    return true;
}

} // namespace zr
