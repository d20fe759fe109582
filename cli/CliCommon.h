#pragma once
// Small helpers shared by the zrq6930 commands.
#include <string>
#include <vector>

#include "platform/JsonText.h"

namespace zr::cli {

using zr::JsonString;
// A whole number from 0 to `max`, the whole text; false otherwise.
bool ParseWholeNumber(const std::string& text, int max, int& out);
// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int CmdList(const std::vector<std::string>& args);
int CmdIdentify(const std::vector<std::string>& args);
int CmdMonitor(const std::vector<std::string>& args);
int CmdLog(const std::vector<std::string>& args);
int CmdRecord(const std::vector<std::string>& args);
int CmdFbs(const std::vector<std::string>& args);
int CmdId(const std::vector<std::string>& args);
int CmdScan(const std::vector<std::string>& args);
int CmdWalk(const std::vector<std::string>& args);
int CmdPlan(const std::vector<std::string>& args);
int CmdName(const std::vector<std::string>& args);

constexpr char kNoAdapterText[] = "No adapter found: no FTDI USB serial adapter is plugged in, and ZRQ6930_PORTS lists no port.";

// What each command reads, named when a file is not one of them.
constexpr char kReadsEveryLog[] = "a Background Log (.nlg), a Walk Test log (.wlg) or a Spectrum Scan log (.slg)";
constexpr char kReadsBackgroundLog[] = "a Background Log (.nlg)";
constexpr char kReadsSpectrumLog[] = "a Spectrum Scan log (.slg)";
// A log that could not be opened, with the reader's message: the file it
// concerns is named (another part of the log than the one the user named,
// where that one is bad), and a file of the wrong kind hears what the
// command reads. Returns kExitUsage.
int ReportLogOpenFailure(int result, const std::string& named, const std::string& badPart, const char* reads);

// Set by SIGINT, SIGTERM and SIGHUP.
bool StopRequested();
void MarkStopRequested(); // what the stop handlers do; safe in a signal handler
// Per platform (SystemHooksPosix/Win32.cpp): Ctrl+C and its kin mark a stop.
void InstallStopHandlers();
// Standard output and error as on every system: a closed pipe is a write
// error (not a kill), and no line end is turned into CR LF.
void PrepareOutputStreams();
// Standard output is a pipe whose reader went away (head, a closed pager).
bool OutputReaderGone();
// Standard error is a terminal (progress is shown there, never into a file).
bool ErrorIsTerminal();
// Standard input is a terminal (a question can be asked there).
bool InputIsTerminal();

} // namespace zr::cli
