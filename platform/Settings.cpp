/*
 * Stores the user's settings as one file of key=value lines, found by SettingsPath from an
 * environment override or the per-user config folder. ParseSettings and SettingsText turn its text
 * into a sorted map and back, using Unescaped and Escaped for backslashes, line breaks and '=' in
 * keys. WriteSetting takes a file lock, reads the file again under it, changes one key and writes
 * the whole text back.
 */
#include "platform/Settings.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

#include "platform/ProcessText.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

// Line breaks become \n and \r so an entry stays on one line. A backslash is doubled. An '=' gets
// a backslash only in a key, since a value runs to the line's end anyway.
std::string Escaped(const std::string& text, bool key)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\\' || (key && c == '='))
            out += '\\';
        out += c;
    }
    return out;
}

// Reads up to an unescaped `stop` (or the end); `at` moves past it.
std::string Unescaped(const std::string& line, std::size_t& at, char stop)
{
    std::string out;
    for (; at < line.size() && line[at] != stop; ++at) {
        if (line[at] != '\\' || at + 1 == line.size()) {
            out += line[at];
            continue;
        }
        const char next = line[++at];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Roaming AppData on Windows, else $XDG_CONFIG_HOME or $HOME/.config; an empty path when neither
// is known, which SettingsPath passes on as an empty string.
fs::path SettingsFolder()
{
#ifdef _WIN32
    wchar_t roaming[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, roaming, CSIDL_APPDATA, TRUE) || !roaming[0])
        return {};
    return fs::path(roaming) / "Ombrix" / "ZR-Q6930";
#else
    if (const std::string xdg = EnvironmentUtf8("XDG_CONFIG_HOME"); !xdg.empty())
        return PathFromUtf8(xdg) / "Ombrix" / "ZR-Q6930";
    if (const std::string home = EnvironmentUtf8("HOME"); !home.empty())
        return PathFromUtf8(home) / ".config" / "Ombrix" / "ZR-Q6930";
    return {};
#endif
}

} // namespace

std::string SettingsPath()
{
    if (std::string file = EnvironmentUtf8("ZRQ6930_SETTINGS"); !file.empty())
        return file;
    const fs::path folder = SettingsFolder();
    return folder.empty() ? std::string() : Utf8FromPath(folder / "settings.ini");
}

std::map<std::string, std::string> ParseSettings(const std::string& text)
{
    std::map<std::string, std::string> settings;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Section headers are skipped, not kept apart, so a key repeated anywhere in the file ends
        // with its last value.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
            continue;
        std::size_t at = 0;
        // The line a\=b=c gives key a=b and value c. A line with no unescaped '=' leaves at at its
        // end and is skipped below.
        std::string key = Unescaped(line, at, '=');
        if (at >= line.size() || key.empty())
            continue;
        ++at;
        settings[key] = Unescaped(line, at, '\0');
    }
    return settings;
}

std::string SettingsText(const std::map<std::string, std::string>& settings)
{
    std::string text;
    for (const auto& [key, value] : settings)
        if (!key.empty() && !value.empty())
            text += Escaped(key, true) + "=" + Escaped(value, false) + "\n";
    return text;
}

std::map<std::string, std::string> ReadSettings()
{
    const std::string path = SettingsPath();
    if (path.empty())
        return {};
    // A missing file reads as empty text and so as an empty map; binary mode leaves CR bytes for
    // ParseSettings to drop itself.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return ParseSettings(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string ReadSetting(const std::string& key)
{
    const auto settings = ReadSettings();
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

bool WriteSetting(const std::string& key, const std::string& value)
{
    const std::string path = SettingsPath();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::error_code ec;
    fs::create_directories(PathFromUtf8(path).parent_path(), ec);
    // One writer at a time, each reading what the last one left; another
    // writer holds the lock for a moment only.
    CNameLock lock;
    int locked = lock.Acquire(path);
    // Acquire giving 1 means another holder: up to 100 more tries 20 ms apart, about two seconds,
    // then EBUSY. Any other nonzero result fails at once with EACCES.
    for (int attempt = 0; locked == 1 && attempt < 100; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        locked = lock.Acquire(path);
    }
    if (locked != 0) {
        errno = locked == 1 ? EBUSY : EACCES;
        return false;
    }
    // Read under the lock, so keys another writer saved meanwhile are kept.
    auto settings = ReadSettings();
    if (value.empty())
        settings.erase(key);
    else
        settings[key] = value;
    return WriteWholeFile(path, SettingsText(settings));
}

} // namespace zr
