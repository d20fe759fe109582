/*
 * Keeps the usage text of every command in one constant table. Each entry holds up to six forms (a
 * synopsis and a summary), the option details, whether the publish and alert options apply, and an
 * optional function that builds further text when it is printed. PrintOverview prints every form
 * of every command in table order. PrintCommandUsage prints one command's forms followed by its
 * details and extras, and UsageError sends that to standard error. PrintForms aligns each summary
 * at a fixed column and indents any continuation lines to the same column.
 */
#include "cli/Usage.h"

#include "cli/Alerting.h"
#include "cli/CliCommon.h"
#include "link/Commands.h"
#include "units/FrequencyText.h"
#include "publish/PublishSetup.h"

namespace zr::cli {

namespace {

// One line of a command's usage. A null synopsis marks the end of a command's forms.
struct UsageForm {
    const char* synopsis;
    const char* summary; // lines after the first are indented under it
};

struct CommandUsage {
    const char* command;
    // Entries with fewer than six forms leave the remaining slots value-initialized. Their
    // synopsis is therefore null, and PrintForms stops there.
    UsageForm forms[6];
    // Printed as it stands with fputs, so each line carries its own newline; an empty string adds
    // nothing.
    const char* details; // what the options mean; only the command's own usage shows it
    bool publishes;      // takes --publish and its companions
    // A function rather than text, so text drawn from other tables (such as the band list) is
    // built when printed; only the plan entry sets it.
    std::string (*more)() = nullptr; // details drawn from the tables they describe
};

// Turns BandList into one details line for plan's --band.
std::string BandCodes()
{
    return "  --band CODE: " + BandList() + "\n";
}

// The order of the entries is the order of the overview. A command absent from this table makes
// PrintCommandUsage return false, and its --help falls through to the command itself.
constexpr CommandUsage kCommands[] = {
    {"list", {{"list", "adapters found (port, manufacturer, description)"}}, "", false},
    {"identify", {{"identify [--json]", "identify and number every receiver"}}, "", false},
    {"monitor",
     {{"monitor [--seconds N] [--json] [--rf] [--publish ADDRESS [--site NAME] [--ca-file F]] [alert options]", "poll every receiver, print rows that change"}},
     "  --rf  poll as a Background Log does (F4, 100 ms; no log is written): the rows show RF A and RF B,\n"
     "        a line per receiver when a cell changes or, while only the levels move, at most once a second\n",
     true},
    {"scan",
     {{"scan channel [--rx N | --port P] [--bank B] [--seconds S] [--peak-hold] [--json]", "Channel Scan: the level of each channel of a bank"},
      {"scan spectrum [--rx N | --port P] [--start MHZ] [--stop MHZ] [--step 25|125] [--sweeps K | --seconds S] [-o FILE.slg] [--csv]",
       "Spectrum Scan into a .slg log; highest level per frequency"},
      {"scan spectrum --all [--rx N | --port P]... [--yes] [--start MHZ] [--stop MHZ] [--step 25|125] [--sweeps K | --seconds S] [-o DIR] [--csv]",
       "every idle (or the given) receiver scans a part of the range at once: a scan set"}},
     "  --rx N       the receiver (1 to 16), 1 when not given; --port P: the receiver on port P\n"
     "  channel: --bank B     1, 2, 3, 4, A, B, C, D, E or F (1 when not given)\n"
     "           --seconds S  how long to scan (4 when not given); Ctrl+C ends it sooner\n"
     "           --peak-hold  keep each channel's highest level\n"
     "  spectrum: the receiver's band unless --start/--stop are given; one sweep when neither --sweeps nor --seconds is;\n"
     "  the .slg goes into the log folder unless -o names it; --csv prints frequency_mhz,level_dbuv (highest per frequency,\n"
     "  measured points only)\n"
     "  --all: the range (the receivers' bands unless given) cut into one part per receiver, scanned at the same time;\n"
     "  the receivers stop receiving audio meanwhile, so on a terminal it asks first unless --yes; their logs go into\n"
     "  one folder, the set (-o DIR names it, else a new folder in the log folder), which plan --from, log occupancy\n"
     "  and log report read as one; a receiver lost on the way has its part shared among the others\n",
     false},
    {"walk",
     {{"walk [--rx N | --port P] --seconds S [-o FILE.wlg]", "Walk Test: F1 every 100 ms into a .wlg, then a summary"}},
     "  --rx N       the receiver (1 to 16), 1 when not given; --port P: the receiver on port P\n"
     "  --seconds S  how long to walk (at most 7200, the walk log's limit); Ctrl+C ends it sooner\n"
     "  -o FILE      the .wlg under this name instead of in the log folder\n",
     false},
    {"fbs",
     {{"fbs [--rx N | --port P]... [--json]", "the seven FBS filters of every (or the given) receiver"}},
     "  --rx N: receiver number N (1 to 16); --port P: the receiver on port P, even while another port is held\n",
     false},
    {"id", {{"id [--json]", "every receiver's ID"}}, "", false},
    {"name",
     {{"name (--rx N | --port P) TEXT", "a name for a receiver (\"Lead vocal\"); \"\" removes it"}},
     "  kept in the settings per adapter: by its USB serial number, or where it has none (or shares it, as clones do)\n"
     "  by its USB socket; shown by list, identify, monitor, the live page and the window (View > Names)\n",
     false},
    {"record",
     {{"record [--rx N | --port P]... [--hours H] [--publish ADDRESS [--site NAME] [--ca-file F]] [alert options]",
       "Background Log of every (or the given) receiver,\nuntil Ctrl+C, SIGTERM, H hours or the 8-hour limit"}},
     "  --rx N     record receiver number N (1 to 16); every receiver when not given\n"
     "  --port P   record the receiver on port P (as zrq6930 list names it), even while another port is held\n"
     "  --hours H  stop after H hours: at most 168 (7 days); past 8, a log's limit, each receiver goes on in a new\n"
     "             log every 8 hours (each log's path printed as it starts); without it the 8-hour limit ends it\n",
     true},
    {"log",
     {{"log convert SOURCE.nlg [-o OUTPUT] [--force]", "Background Log to tab-separated text (CR LF)"},
      {"log info FILE", "kind, receiver, times, records, parts"},
      {"log export FILE --csv", "one CSV row per record"},
      {"log events FILE.nlg... [--json] [--low-rf DBUV]", "what went wrong and when: error, jamming, low-RF and no-answer runs"},
      {"log occupancy (FILE.slg | SET) [--threshold DBUV] [--csv | --json] [--clean]", "per frequency: highest, median, share of busy sweeps; --clean: quiet ranges"},
      {"log report FILE... -o REPORT.html [--site S] [--customer C] [--technician T] [--date D] [--low-rf DBUV] [--threshold DBUV] [--plan N]",
       "one self-contained HTML page: summaries, pictures, events, clean ranges"}},
     "  report: --site, --customer, --technician and --date head the page (the date is today's unless given);\n"
      "  --plan N: per spectrum log or scan, N carriers clear of what it saw busy and of intermodulation (zrq6930 plan's defaults)\n"
     "  a FILE may be another tool's scan (rtl_power, hackrf_sweep, two-column or RF analyzer CSV), read as plan reads it\n"
     "  a SET is the folder of a scan set (scan spectrum --all): its logs read as one spectrum, unmeasured points unknown\n",
     false},
    {"plan",
     {{"plan (--band CODE | --start MHZ --stop MHZ | --from (FILE.slg | SET | SCAN.csv)...) (--count N | --max) [--keep MHZ,...] [rules]",
       "frequencies free of intermodulation and of what the logs saw busy"},
      {"plan [--band CODE | --start MHZ --stop MHZ | --from ...] --group NAME:PROFILE[:TIER]:COUNT[:MHZ-MHZ]... [--keep MHZ[@GROUP],...] [--im-window MHZ] [rules]",
       "several kinds of equipment in one plan"},
      {"plan --profiles [--json]", "the equipment profiles and their tiers' spacing and guards (kHz)"},
      {"plan --check [--freqs MHZ,...] [--from (FILE.slg | SET)...] [--limit N] [rules]", "the conflicts of the receivers' (or the given) frequencies"}},
     "  rules: [--profile NAME[:TIER]] [--profile-file FILE] [--carrier-spacing KHZ] [--im-guard KHZ] [--im3-guard KHZ]\n"
     "         [--im5] [--im5-guard KHZ] [--busy-guard KHZ]\n"
     "         [--busy-share PERCENT] [--threshold DBUV] [--above-floor DB] [--exclude MHZ-MHZ]... [--tv COUNTRY\n"
     "         [--tv-occupied 21,24-26] [--tv-allow MHZ-MHZ]...] [--candidates FILE] [--backups N] [--nodes N] [--seconds S] [--allow-unscanned] [--csv | --json]\n"
     "  the frequencies of a tuning grid (25 kHz) that keep their spacing, whose intermodulation products (two-tone\n"
     "  2f1 - f2, three-tone f1 + f2 - f3, with --im5 fifth-order 3f1 - 2f2 under the two-tone guard or --im5-guard) land\n"
     "  near no carrier and that keep clear of what the logs saw busy; --check: the conflicts of frequencies in use\n"
     "  (--freqs, or the connected receivers'; by the carrier hit, nearest first, at most --limit N lines, 100; a busy\n"
     "  run holding a checked or kept carrier is its own signal, not a conflict); with --from, frequencies no log\n"
     "  measured are left out unless --allow-unscanned is given; the search ends after N nodes (1000000), so a run gives the same answer\n"
     "  every time; --seconds (60) is an outer limit for a slow machine, and says so when it ends a search\n"
     "  SCAN.csv: another tool's scan, told by its content: rtl_power or hackrf_sweep CSV (levels relative: busy\n"
     "  --above-floor DB, 10, over the scan's noise floor, its 10th percentile), two-column frequency,level CSV (a header\n"
     "  naming MHz/kHz/Hz and dBm/dBuV, else MHz and dBm; dBm + 107 = dBuV) or an RF analyzer's CSV export (busy at\n"
     "  --threshold); \";\" and decimal commas are read\n"
     "  --tv: the country's TV channels (Europe incl. GB, NO, CH: 8 MHz, 21 = 470-478; US, CA, MX: 6 MHz, 14 = 470-476;\n"
     "  JP: 6 MHz, 13 = 470-476) name each row's channel; --tv-occupied channels are excluded whole, and so are the\n"
     "  bands the regulator keeps from microphones (US: channel 37 and 617-652, 663-698 MHz; Europe: 694-862 MHz;\n"
     "  JP: 710-770 MHz) but where --tv-allow opens them; --candidates: only these (MHz, or bank,channel,MHz lines)\n"
     "  --backups N: N spares, each able to stand in for any one carrier and leave the plan clean (listed apart)\n"
     "  --group: COUNT carriers of a PROFILE in its range (the plan's range when none); two kinds keep the wider of their\n"
     "  spacings, each carrier is judged by its own profile's guards, products form only among transmitters within\n"
     "  --im-window MHZ (50) of each other; --backups N gives N per group; rows name their group; with --check,\n"
     "  --freqs MHZ@GROUP,... judges each frequency by its group's rules (the counts are not used)\n",
     false,
     BandCodes},
};

// Counts the two-space indent, so summaries start 37 characters after the start of the synopsis
// text.
constexpr int kSummaryColumn = 39;

void PrintForms(const CommandUsage& c, std::FILE* to)
{
    for (const UsageForm& form : c.forms) {
        if (!form.synopsis)
            break;
        // The indent is added before measuring. For example, "list" becomes "  list" (6
        // characters) and is padded with 33 spaces to column 39. A synopsis of 39 characters or
        // more puts its summary on the next line instead, indented by 39 spaces.
        const std::string synopsis = std::string("  ") + form.synopsis;
        std::fputs(synopsis.c_str(), to);
        if (synopsis.size() < kSummaryColumn)
            std::fputs(std::string(kSummaryColumn - synopsis.size(), ' ').c_str(), to);
        else
            std::fputs(("\n" + std::string(kSummaryColumn, ' ')).c_str(), to);
        // Each newline inside a summary is followed by 39 spaces, so record's two-line summary
        // keeps its second line under the first.
        for (const char* p = form.summary; *p; ++p) {
            std::fputc(*p, to);
            if (*p == '\n')
                std::fputs(std::string(kSummaryColumn, ' ').c_str(), to);
        }
        std::fputc('\n', to);
    }
}

// Exact, case-sensitive match on the command name; the first match wins, and null means no such
// command.
const CommandUsage* Find(const std::string& command)
{
    for (const CommandUsage& c : kCommands)
        if (command == c.command)
            return &c;
    return nullptr;
}

} // namespace

// Builds one entry per band in kBands: the code, then the lowest and highest edges in MHz. The
// separator is left off before the first entry, and an empty kBands gives an empty string.
std::string BandList()
{
    std::string text;
    for (const BandRange& band : kBands)
        text += std::string(text.empty() ? "" : ", ") + band.code + " (" + MhzText(band.lowestKhz) + "-" + MhzText(band.highestKhz) + " MHz)";
    return text;
}

void PrintOverview(std::FILE* to)
{
    std::fputs("usage: zrq6930 COMMAND [options]\n", to);
    for (const CommandUsage& c : kCommands)
        PrintForms(c, to);
    // The --version line is padded by hand to line up with the table's summaries.
    std::fputs("  --version                            the version\n"
               "--json prints JSON Lines: one object per line.\n"
               "Ports in ZRQ6930_PORTS (':'-separated) count as FTDI adapters.\n",
               to);
}

bool PrintCommandUsage(const std::string& command, std::FILE* to)
{
    const CommandUsage* c = Find(command);
    if (!c)
        return false;
    // Uses the same heading as the overview, then only this command's forms.
    std::fputs("usage: zrq6930 COMMAND [options]\n", to);
    PrintForms(*c, to);
    std::fputs(c->details, to);
    // Called at print time, so the extra text reflects the tables as they are then.
    if (c->more)
        std::fputs(c->more().c_str(), to);
    // Commands that take --publish also get the alert options, printed after the publish options.
    if (c->publishes) {
        std::fputs(PublishUsage(), to);
        std::fputs(AlertUsage(), to); // the commands that publish are the ones that watch
    }
    return true;
}

// Whether the command was found is ignored: an unknown command prints nothing and still gets the
// usage exit code.
int UsageError(const std::string& command)
{
    PrintCommandUsage(command, stderr);
    return kExitUsage;
}

} // namespace zr::cli
