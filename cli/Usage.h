#pragma once
// Every command's usage, written once: the overview (zrq6930 --help), a
// command's own --help and its usage error all print from one table.
#include <cstdio>
#include <string>

namespace zr::cli {

// The whole overview, as `zrq6930 --help` prints it.
void PrintOverview(std::FILE* to);
// `command`'s forms and what its options mean; false for no such command.
bool PrintCommandUsage(const std::string& command, std::FILE* to);
// The usage of `command` on standard error; returns the usage exit code.
int UsageError(const std::string& command);
// "C4 (794.000-806.000 MHz), ...": the band codes and what they span.
std::string BandList();

} // namespace zr::cli
