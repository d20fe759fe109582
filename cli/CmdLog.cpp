// log convert, log info, log export, log events, log occupancy, log report.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <filesystem>

#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "logs/LogConvert.h"
#include "logs/LogEvents.h"
#include "logs/LogExport.h"
#include "logs/LogReader.h"
#include "logs/ServiceReport.h"
#include "logs/SpectrumOccupancy.h"
#include "platform/SafeFile.h"
#include "platform/LogFolder.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"

namespace zr::cli {

namespace {


// Parses `log convert` arguments: one source word, an optional -o output and --force. A second
// source, an unknown option, or an -o with nothing after it falls through to the usage error. The
// conversion's result code is then mapped to an exit code and message.
int Convert(const std::vector<std::string>& args)
{
    std::string source, output;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
            if (output.empty()) {
                std::fprintf(stderr, "zrq6930 log convert: -o needs a file name\n");
                return kExitUsage;
            }
        }
        else if (args[i] == "--force")
            force = true;
        else if (source.empty() && !args[i].empty() && args[i][0] != '-')
            source = args[i];
        else
            return UsageError("log");
    }
    if (source.empty())
        return UsageError("log");
    // With no -o, the output goes into the system log folder, under a name that ConvertOutputPath
    // builds from the source path.
    if (output.empty()) {
        std::string folder;
        if (!GetLogFolder(folder)) {
            std::fprintf(stderr, "%s\n", kFailedSystemFolder);
            return kExitFailure;
        }
        output = ConvertOutputPath(source, folder);
    }
    ConvertHooks hooks;
    // The converter asks through this hook before overwriting. Without --force it prints why and
    // declines. Output is captured by reference, so the message names the path in its final form.
    hooks.confirmOverwrite = [force, &output] {
        if (!force)
            std::fprintf(stderr, "zrq6930 log convert: %s exists; --force overwrites it\n", output.c_str());
        return force;
    };
    const int result = ConvertLogToText(source, output, hooks);
    switch (result) {
    case kConvertCompleted:
        std::printf("%s\n%s\n", kMsgConversionCompleted, output.c_str());
        return kExitOk;
    case kConvertCannotOpen:
    case kConvertInvalidType:
    case kConvertTooLong:
        // The three open failures are turned into the reader's kLog codes, so ReportLogOpenFailure
        // words them as the other log commands do. The source is passed both as the file and as
        // the bad part.
        return ReportLogOpenFailure(result == kConvertCannotOpen ? kLogCannotOpen : result == kConvertTooLong ? kLogTooLong : kLogInvalidType, source, source, kReadsBackgroundLog);
    // Converting a file onto itself is treated as a command-line mistake, so it exits with
    // kExitUsage rather than kExitFailure.
    case kConvertSameFile:
        std::fprintf(stderr, "%s\n", ConvertResultMessage(result, output).c_str());
        return kExitUsage;
    // These two results exit with failure and print nothing further here; for a declined overwrite
    // the hook has already printed its message.
    case kConvertDeclined:
    case kConvertEmptyRemoved:
        return kExitFailure;
    default:
        std::fprintf(stderr, "%s\n", ConvertResultMessage(result, output).c_str());
        return kExitFailure;
    }
}

// A level in dBuV from 0 to 99 for `option`; false after saying so.
bool ParseLevel(const char* option, const std::string& text, int& out)
{
    // The upper bound is 99: "45" gives 45, while "120" or "x" fails, and the message names the
    // option.
    if (ParseWholeNumber(text, 99, out))
        return true;
    std::fprintf(stderr, "zrq6930 log: %s takes a level from 0 to 99 dBuV\n", option);
    return false;
}

// One event as a line of the table, or as JSON.
void PrintEvent(const std::string& file, const LogEvent& e, bool json)
{
    // The time difference is divided by 10000 to give the value the duration_ms key carries; for
    // example, a span of 25,000,000 prints 2500. A Gap event prints null in place of worstRf here,
    // and "-" in the table.
    if (json) {
        std::printf("{\"file\": %s, \"event\": \"%s\", \"start\": \"%s\", \"end\": \"%s\", \"duration_ms\": %lld, \"records\": %llu, "
                    "\"first_record\": %llu, \"worst_rf_dbuv\": %s}\n",
                    JsonString(file).c_str(), LogEventName(e.kind), IsoTime(e.start).c_str(), IsoTime(e.end).c_str(),
                    static_cast<long long>((e.end - e.start) / 10000), static_cast<unsigned long long>(e.records),
                    static_cast<unsigned long long>(e.firstRecord), e.kind == LogEventKind::Gap ? "null" : std::to_string(e.worstRf).c_str());
        return;
    }
    std::printf("%-23s  %-23s  %12s  %-10s  %s\n", IsoTime(e.start).c_str(), IsoTime(e.end).c_str(), SpanText(e.end - e.start).c_str(), LogEventName(e.kind),
                e.kind == LogEventKind::Gap ? "-" : std::to_string(e.worstRf).c_str());
}

// Prints one summary per file, before that file's events. The gap time is reported as "no answer",
// apart from the four states.
void PrintEventSummary(const std::string& file, const LogEventSummary& s, std::size_t events, bool json)
{
    // The order of these names must follow stateTime's indexes 0 to 3, the same order the text
    // line below uses.
    static const char* const states[4] = {"received_well", "jamming", "no_signal", "data_error"};
    if (json) {
        std::string line = "{\"file\": " + JsonString(file) + ", \"records\": " + std::to_string(s.records) + ", \"first\": \"" + IsoTime(s.first) +
                           "\", \"last\": \"" + IsoTime(s.last) + "\", \"events\": " + std::to_string(events);
        // Each state adds a key built from its name. For example, stateTime[1] of 50,000,000 adds
        // ", "jamming_ms": 5000".
        for (int k = 0; k < 4; ++k)
            line += std::string(", \"") + states[k] + "_ms\": " + std::to_string(s.stateTime[static_cast<std::size_t>(k)] / 10000);
        std::printf("%s, \"no_answer_ms\": %lld}\n", line.c_str(), static_cast<long long>(s.gapTime / 10000));
        return;
    }
    std::printf("%s\nrecords: %llu, %s to %s (%s)\n", file.c_str(), static_cast<unsigned long long>(s.records), IsoTime(s.first).c_str(),
                IsoTime(s.last).c_str(), SpanText(s.last - s.first).c_str());
    std::printf("received well %s, jamming %s, no signal %s, data error %s, no answer %s\n", SpanText(s.stateTime[0]).c_str(),
                SpanText(s.stateTime[1]).c_str(), SpanText(s.stateTime[2]).c_str(), SpanText(s.stateTime[3]).c_str(), SpanText(s.gapTime).c_str());
    std::printf("%zu events\n", events);
}

// Handles `log events`: any number of files, with --json and --low-rf LEVEL in any position. The
// files are read one after another.
int Events(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    bool json = false;
    LogEventOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--low-rf" && i + 1 < args.size()) {
            if (!ParseLevel("--low-rf", args[++i], options.lowRf))
                return kExitUsage;
        } else if (!args[i].empty() && args[i][0] != '-') {
            files.push_back(args[i]);
        } else {
            return UsageError("log");
        }
    }
    if (files.empty())
        return UsageError("log");
    for (const std::string& file : files) {
        std::vector<LogEvent> events;
        LogEventSummary summary;
        // The first file that fails to open ends the command, and the lines already printed for
        // earlier files stay on stdout.
        if (const int r = FindLogEvents(file, options, events, summary); r != kLogOpened)
            return ReportLogOpenFailure(r, file, file, kReadsBackgroundLog);
        PrintEventSummary(file, summary, events.size(), json);
        // The header is left out in JSON and for a file without events, so such a file shows only
        // its summary.
        if (!json && !events.empty())
            std::printf("%-23s  %-23s  %12s  %-10s  %s\n", "start", "end", "duration", "event", "worst RF [dBuV]");
        for (const LogEvent& e : events)
            PrintEvent(file, e, json);
        // A blank line goes between files' tables, but not after the last. The comparison is by
        // address, so a file name given twice still counts as two entries.
        if (!json && &file != &files.back())
            std::printf("\n");
    }
    return kExitOk;
}

// Handles `log occupancy`: one spectrum log and a threshold that defaults to kBusyLevelDbuv.
// Output is a table, CSV or JSON lines; --clean lists the quiet ranges instead of one row per
// frequency.
int Occupancy(const std::vector<std::string>& args)
{
    std::string file;
    int threshold = kBusyLevelDbuv;
    bool csv = false, json = false, clean = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--threshold" && i + 1 < args.size()) {
            if (!ParseLevel("--threshold", args[++i], threshold))
                return kExitUsage;
        } else if (args[i] == "--csv") {
            csv = true;
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--clean") {
            clean = true;
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return UsageError("log");
        }
    }
    // --csv and --json together are refused, since they choose conflicting output forms.
    if (file.empty() || (csv && json))
        return UsageError("log");
    SpectrumOccupancy o;
    std::string badPart;
    // On failure, badPart names the piece of the log that failed, which can differ from the file
    // given.
    if (const int r = ComputeOccupancy(file, threshold, o, &badPart); r != kLogOpened)
        return ReportLogOpenFailure(r, file, badPart, kReadsSpectrumLog);
    if (clean) {
        // The frequencies that never reached the threshold, widest range first.
        if (csv)
            std::printf("start_mhz,stop_mhz,points\n");
        for (const CleanRange& c : o.clean) {
            if (csv)
                std::printf("%s,%s,%d\n", MhzText(c.startKhz).c_str(), MhzText(c.stopKhz).c_str(), c.points);
            else if (json)
                std::printf("{\"start_khz\": %d, \"stop_khz\": %d, \"points\": %d}\n", c.startKhz, c.stopKhz, c.points);
            else
                std::printf("%s - %s MHz  %d points\n", MhzText(c.startKhz).c_str(), MhzText(c.stopKhz).c_str(), c.points);
        }
        // Only the table form explains an empty result; CSV keeps just its header and JSON prints
        // no line.
        if (!csv && !json && o.clean.empty())
            std::printf("No frequency stayed below %d dBuV.\n", threshold);
        return kExitOk;
    }
    if (csv)
        std::printf("frequency_mhz,highest_dbuv,median_dbuv,busy_share,sweeps\n");
    else if (!json)
        std::printf("%-11s  %7s  %6s  %9s  %6s\n", "MHz", "highest", "median", "busy", "sweeps");
    for (const FrequencyOccupancy& p : o.points) {
        // BusyShare is a fraction. CSV and JSON print it with four decimals, the table as a
        // percentage with one decimal: 0.1234 becomes 0.1234 and 12.3%.
        if (csv)
            std::printf("%s,%d,%d,%.4f,%u\n", MhzText(p.khz).c_str(), p.highest, p.median, p.BusyShare(), p.sweeps);
        else if (json)
            std::printf("{\"frequency_khz\": %d, \"highest_dbuv\": %d, \"median_dbuv\": %d, \"busy_share\": %.4f, \"sweeps\": %u}\n", p.khz, p.highest,
                        p.median, p.BusyShare(), p.sweeps);
        else
            std::printf("%-11s  %7d  %6d  %8.1f%%  %6u\n", MhzText(p.khz).c_str(), p.highest, p.median, 100.0 * p.BusyShare(), p.sweeps);
    }
    return kExitOk;
}

// Handles `log report`. At least one file and -o are required, and the text options fill the
// report's site, customer, technician and date.
int Report(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::string output;
    ReportOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--low-rf" && i + 1 < args.size()) {
            if (!ParseLevel("--low-rf", args[++i], options.lowRf))
                return kExitUsage;
        } else if (args[i] == "--threshold" && i + 1 < args.size()) {
            if (!ParseLevel("--threshold", args[++i], options.threshold))
                return kExitUsage;
        } else if ((args[i] == "--site" || args[i] == "--customer" || args[i] == "--technician" || args[i] == "--date") && i + 1 < args.size()) {
            // A reference to the matching field lets one branch serve all four text options.
            std::string& field = args[i] == "--site" ? options.site : args[i] == "--customer" ? options.customer : args[i] == "--technician" ? options.technician : options.date;
            field = args[++i];
        } else if (args[i] == "--plan" && i + 1 < args.size()) {
            // ParseWholeNumber accepts 0, but a plan needs at least one carrier, so 0 is refused
            // separately.
            if (!ParseWholeNumber(args[++i], 1000, options.planCount) || options.planCount < 1) {
                std::fprintf(stderr, "zrq6930 log report: --plan takes a number of carriers from 1 to 1000\n");
                return kExitUsage;
            }
        } else if (!args[i].empty() && args[i][0] != '-') {
            files.push_back(args[i]);
        } else {
            return UsageError("log");
        }
    }
    if (files.empty() || output.empty())
        return UsageError("log");
    // The result is checked in a fixed order: refused output, import error, log open failure, then
    // write error. The first problem found decides the exit.
    const ReportWriteResult written = WriteServiceReport(files, options, output);
    if (written.refused != kConvertCompleted) {
        std::fprintf(stderr, "%s\n", ConvertResultMessage(written.refused, output).c_str());
        return written.refused == kConvertSameFile ? kExitUsage : kExitFailure;
    }
    if (!written.importError.empty()) {
        std::fprintf(stderr, "zrq6930 log report: %s\n", written.importError.c_str());
        return kExitUsage;
    }
    if (written.logResult != kLogOpened)
        return ReportLogOpenFailure(written.logResult, written.badFile.empty() ? files.front() : written.badFile, written.badFile, kReadsEveryLog);
    if (written.writeError != 0) {
        // ENOSPC gets a plain wording; any other errno is worded by strerror.
        std::fprintf(stderr, "zrq6930 log report: cannot write %s: %s\n", output.c_str(),
                     written.writeError == ENOSPC ? "the disk is full" : std::strerror(written.writeError));
        return kExitFailure;
    }
    std::printf("%s\n", output.c_str());
    return kExitOk;
}

} // namespace

// Dispatches on the first word. The commands with fixed arguments, info and export, are handled
// inline.
int CmdLog(const std::vector<std::string>& args)
{
    if (args.empty())
        return UsageError("log");
    const std::string sub = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (sub == "convert")
        return Convert(rest);
    if (sub == "info") {
        // info takes exactly one file; anything more or less is a usage error.
        if (rest.size() != 1)
            return UsageError("log");
        LogSummary s;
        std::string badPart;
        if (int r = SummarizeLog(rest[0], s, &badPart); r != kLogOpened)
            return ReportLogOpenFailure(r, rest[0], badPart, kReadsEveryLog);
        std::fputs(FormatLogSummary(s).c_str(), stdout);
        return kExitOk;
    }
    if (sub == "events")
        return Events(rest);
    if (sub == "occupancy")
        return Occupancy(rest);
    if (sub == "report")
        return Report(rest);
    if (sub == "export") {
        // export takes exactly two words, one of them --csv, in either order: "a.log --csv" and
        // "--csv a.log" both export a.log to stdout.
        if (rest.size() != 2 || (rest[0] != "--csv" && rest[1] != "--csv"))
            return UsageError("log");
        const std::string file = rest[0] == "--csv" ? rest[1] : rest[0];
        std::string badPart;
        const int r = ExportLogCsv(file, stdout, &badPart);
        // A failed write to stdout is checked before the open failures, and it exits without a
        // message of its own here.
        if (r == kExportWriteFailed)
            return kExitFailure; // main tells why
        if (r != kLogOpened)
            return ReportLogOpenFailure(r, file, badPart, kReadsEveryLog);
        return kExitOk;
    }
    return UsageError("log");
}

} // namespace zr::cli
