#pragma once
// The service report: one self-contained HTML page for a customer, made from
// the logs a visit left behind. Per Background Log or walk log a summary, a
// picture of the levels over the whole recording and the events; per
// spectrum log its peak and median curves, how busy each frequency was and
// the clean ranges. Pictures are inline SVG: nothing to fetch, prints sharp.
#include <string>
#include <vector>

#include "coord/FrequencyPlan.h"
#include "units/Levels.h"

namespace zr {

struct ReportOptions {
    // The header: where, for whom and by whom; empty ones are left out. The
    // date is the day the report is made unless given.
    std::string site, customer, technician, date;
    int lowRf = kLowRfDbuv;         // dBuV, for the events
    int threshold = kBusyLevelDbuv; // dBuV, for spectrum occupancy
    std::size_t maxEventRows = 500;
    // Per spectrum log, a frequency plan of this many carriers (0: none)
    // clear of what that log saw busy.
    int planCount = 0;
    double planSeconds = 5;
    int busySharePercent = 1;
    PlanRules planRules;
};

// 0 (kLogOpened) with the page in `html`, or the reader's result for the
// file named in `badFile`.
int BuildServiceReport(const std::vector<std::string>& files, const ReportOptions& options, std::string& html, std::string* badFile,
                       std::string* importError = nullptr);

// What writing a report came to: refused before any log was read (one of
// LogConvert's kConvertSameFile, kConvertCannotCreate, kConvertBusy), a log
// that could not be read, or a write that failed; else written.
struct ReportWriteResult {
    int refused = 0;           // kConvertCompleted when not refused
    int logResult = 0;         // kLogOpened when every log was read
    std::string badFile;       // the log that could not be read
    std::string importError;   // why a text file that is no log is no scan either (file and line)
    int writeError = 0;        // errno of a failed write
    bool Written() const { return refused == 0 && logResult == 0 && writeError == 0; }
};
// The report of `files` as `output`, for the command line and the window
// alike: never over one of its own inputs (by any name) nor over what is
// not a regular file, one writer per output across processes, and written
// beside the name and renamed into place when whole.
ReportWriteResult WriteServiceReport(const std::vector<std::string>& files, const ReportOptions& options, const std::string& output);

} // namespace zr
