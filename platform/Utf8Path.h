#pragma once
// Paths are UTF-8 inside the tool. These two are the one way between them
// and std::filesystem, whose narrow conversions go through the C library's
// code page on Windows (a Cyrillic or Japanese folder came out as mojibake).
// Standard C++ alone, inline: the plan's engine, which stands on units/
// only, opens its files through them too.
#include <filesystem>
#include <string>
#include <string_view>

namespace zr {

inline std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

} // namespace zr
