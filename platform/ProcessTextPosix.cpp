/*
 * On POSIX the bytes are passed through unchanged and taken as UTF-8; argv[0] is skipped when
 * present.
 */
#include "platform/ProcessText.h"

#include <cstdlib>

namespace zr {

std::vector<std::string> ArgumentsUtf8(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string EnvironmentUtf8(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace zr
