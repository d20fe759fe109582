#pragma once
// What the process is given, as UTF-8: its arguments and its environment.
// Windows hands narrow strings over in the ANSI code page; the wide ones
// are read there instead.
#include <string>
#include <vector>

namespace zr {

// The arguments after the program's name.
std::vector<std::string> ArgumentsUtf8(int argc, char** argv);
// An environment variable's value; "" when unset.
std::string EnvironmentUtf8(const char* name);

} // namespace zr
