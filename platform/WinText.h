#pragma once
// Text at the Windows API's edge: its wide strings to and from UTF-8, and its
// error codes as words. Windows only.
#include <string>

namespace zr {

// Paths too: they are UTF-8 inside the tool, wide at the API.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const wchar_t* text, std::size_t length);
// The system's message for a GetLastError code, without the trailing line break.
std::string SystemErrorText(unsigned long code);

} // namespace zr
