#pragma once
// What the user set once and expects to find again (receiver names, the
// service report's fields), for the window and the command line alike: one
// small text file of "key=value" lines in the user's settings folder
// (~/.config/Ombrix/ZR-Q6930/settings.ini, %APPDATA%\Ombrix\ZR-Q6930\ on
// Windows); ZRQ6930_SETTINGS names another file. Every write is whole (the
// file is replaced, never left half-written) and reads what is there first,
// so two programs writing different keys keep both.
#include <map>
#include <string>

namespace zr {

// The settings file's path ("" when no settings folder can be had).
std::string SettingsPath();

// Every key and value; empty when there is no file yet.
std::map<std::string, std::string> ReadSettings();
std::string ReadSetting(const std::string& key);
// Sets (an empty value removes) one key; false with errno when the file
// cannot be written.
bool WriteSetting(const std::string& key, const std::string& value);

// The file's text and back: one "key=value" per line, a backslash before a
// line break, backslash or '=' in a key. Lines that are not a setting are
// ignored.
std::map<std::string, std::string> ParseSettings(const std::string& text);
std::string SettingsText(const std::map<std::string, std::string>& settings);

} // namespace zr
