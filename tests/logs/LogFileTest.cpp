/*
 * Checks the log file layer end to end: the byte layout of headers and records, header checks,
 * file naming by receiver and start time, part rollover at the 8-hour and one-day limits, and how
 * readers and deletion treat partial, foreign or broken files. Most tests run in the LogFiles
 * fixture, which points the log folder at a fresh temporary directory and replaces the clock with
 * a manual one, so file names and record times are fixed. Tests then move that clock with Advance
 * or Set before each append to reach a limit exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <iterator>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "../TestUtil.h"
#include "logs/BackgroundRecorder.h"
#include "logs/LogConvert.h"
#include "logs/LogExport.h"
#include "logs/LogFileDoc.h"
#include "logs/LogNames.h"
#include "logs/LogReader.h"
#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "platform/Utf8Path.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so size checks on it fail rather than throw.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Log folder in a temporary directory and a clock that tests move by hand.
class LogFiles : public ::testing::Test {
protected:
    // m_dir is declared before m_env, so the temporary directory exists before its path goes into
    // ZRQ6930_LOG_DIR. The clock starts at 2024-05-17 09:30:05.123 local time, which every
    // expected file name below is built from; the destructor uninstalls it before the members are
    // torn down.
    LogFiles() : m_env("ZRQ6930_LOG_DIR", m_dir.Path()), m_clock(LocalTimeToFileTime({2024, 5, 17, 9, 30, 5, 123})) { SetClock(&m_clock); }
    ~LogFiles() override { SetClock(nullptr); }
    test::CTempDir m_dir;
    test::CEnvGuard m_env;
    CManualClock m_clock;
    unsigned m_timeLimits = 0; // the writer's calls at its time limit
    // The callback captures the fixture, so a doc given it must not outlive the test.
    CLogFileDoc::TimeLimitReached TimeLimits()
    {
        return [this] { ++m_timeLimits; };
    }
};

TEST(LogFormat, HeaderAndRecordBytes)
{
    // The receiver argument is stored as given in byte 16 (15 here), while file names add one to
    // it.
    LogHeaderBytes norm = BuildLogHeader(kLogNorm, 15, 0, nullptr);
    const uint8_t expectedNorm[32] = {'N', 'O', 'R', 'M', 1, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F};
    EXPECT_TRUE(std::equal(norm.begin(), norm.end(), expectedNorm));

    // Settings are stored in 25 kHz units: 574000 / 25 = 22960 goes little-endian into bytes 18-19
    // and 606000 / 25 = 24240 into bytes 20-21, with the third field in byte 17.
    SpectrumLogSettings s{574000 / 25, 606000 / 25, 1};
    LogHeaderBytes spectrum = BuildLogHeader(kLogSpec, 2, 0, &s);
    EXPECT_EQ(std::string(spectrum.begin(), spectrum.begin() + 4), "SPEC");
    EXPECT_EQ(spectrum[17], 1);
    EXPECT_EQ(spectrum[18] | (spectrum[19] << 8), 22960);
    EXPECT_EQ(spectrum[20] | (spectrum[21] << 8), 24240);
    EXPECT_EQ(BuildLogHeader(kLogWalk, 2, 0, &s)[17], 0); // settings only for spectrum logs

    DataRow row{};
    for (std::size_t i = 0; i < 16; ++i)
        row[i] = static_cast<uint8_t>(0xA0 + i);
    // The time is written big-endian into bytes 0-7, bytes 8-15 stay zero, and the 16 row bytes
    // follow in reverse order; ParseLogRecord undoes all three.
    const int64_t t = 0x01DAA83B12345678;
    LogRecordBytes rec = BuildLogRecord(t, row);
    const uint8_t timeBytes[8] = {0x01, 0xDA, 0xA8, 0x3B, 0x12, 0x34, 0x56, 0x78};
    EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 8, timeBytes));
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(rec[static_cast<std::size_t>(i)], 0);
    EXPECT_EQ(rec[16], 0xAF); // row byte 15 first
    EXPECT_EQ(rec[31], 0xA0); // row byte 0 last
    LogRecord back = ParseLogRecord(rec.data());
    EXPECT_EQ(back.time, t);
    EXPECT_EQ(back.row, row);
}

TEST(LogFormat, HeaderCheckAndReceptionStatus)
{
    struct Case {
        const char* tag;
        uint8_t version;
        int expectedKind;
        bool ok;
        int reason;
    };
    // Versions 0 and 1 pass and reason stays -1. With both tag and version wrong ("SPEC" 9 read as
    // a walk log), the version is the reason given.
    const Case cases[] = {{"NORM", 1, kLogNorm, true, -1}, {"NORM", 0, kLogNorm, true, -1}, {"NORM", 2, kLogNorm, false, kRejectVersion},
                          {"WALK", 1, kLogNorm, false, kRejectTag}, {"SPEC", 1, kLogSpec, true, -1}, {"SPEC", 9, kLogWalk, false, kRejectVersion}};
    for (const auto& c : cases) {
        uint8_t h[32] = {};
        std::memcpy(h, c.tag, 4);
        h[4] = c.version;
        int reason = -1;
        EXPECT_EQ(CheckLogHeader(c.expectedKind, h, reason), c.ok) << c.tag << int(c.version);
        EXPECT_EQ(reason, c.reason) << c.tag << int(c.version);
    }
    // Only row bytes 2, 6 and 7 feed the status. In these cases, flag 0x40 gives 2 while both
    // bytes are 47 or below and 1 once either reaches 48. 0xC0 behaves as 0x40, 0x80 alone gives
    // 3, and 0x20 alone gives 0.
    auto status = [](uint8_t flags, uint8_t a, uint8_t b) {
        DataRow r{};
        r[2] = flags;
        r[7] = a;
        r[6] = b;
        return ReceptionStatus(r);
    };
    EXPECT_EQ(status(0x40, 47, 47), 2);
    EXPECT_EQ(status(0x40, 48, 47), 1);
    EXPECT_EQ(status(0x40, 0, 48), 1);
    EXPECT_EQ(status(0xC0, 10, 10), 2);
    EXPECT_EQ(status(0x80, 60, 60), 3);
    EXPECT_EQ(status(0x20, 60, 60), 0);
}

TEST_F(LogFiles, CreateLogNamesWritesHeaderAndAppends)
{
    CLogFileDoc doc;
    // Receiver argument 2 gives the "3_" prefix. The current path adds part "_001" to the base
    // path, and a new log holds only its 32-byte header.
    ASSERT_EQ(doc.CreateLog(kLogNorm, 2, 0, TimeLimits(), nullptr), 0);
    EXPECT_EQ(fs::path(doc.CurrentPath()).filename(), "3_20240517-093005_001.nlg");
    EXPECT_EQ(fs::path(doc.BasePath()).filename(), "3_20240517-093005.nlg");
    EXPECT_EQ(fs::file_size(doc.CurrentPath()), 32u);
    DataRow row{};
    row[7] = 62;
    m_clock.Advance(100 * kFileTimePerMs);
    ASSERT_EQ(doc.AppendRecord(row), 0);
    auto bytes = ReadAll(doc.CurrentPath());
    ASSERT_EQ(bytes.size(), 64u);
    LogRecord r = ParseLogRecord(bytes.data() + 32);
    EXPECT_EQ(r.time, m_clock.FileTime());
    EXPECT_EQ(r.row, row);
    // The clock started at .123 and moved 100 ms, so the record's local time reads .223.
    EXPECT_EQ(FileTimeToLocalTime(r.time).millisecond, 223);

    CLogFileDoc ten;
    ten.CreateLog(kLogWalk, 9, 0, nullptr, nullptr);
    // Receiver argument 9 becomes "10_": the number is not padded.
    EXPECT_EQ(fs::path(ten.CurrentPath()).filename().string().substr(0, 3), "10_");
}

// A user's folder may be named in any script (a Cyrillic or Japanese user
// name puts the log folder there): logs are written, found as a set,
// summarised, named, converted beside and deleted by their UTF-8 names.
TEST_F(LogFiles, LogsInFoldersNamedInAnyScript)
{
    for (const char* name : {"Журналы", "ログ", "Ελληνικά", "Café 日本"}) {
        SCOPED_TRACE(name);
        const std::string folder = m_dir.File(name);
        ASSERT_TRUE(fs::create_directory(PathFromUtf8(folder)));
        CLogFileDoc doc;
        doc.SetFolder(folder);
        ASSERT_EQ(doc.CreateLog(kLogNorm, 0, 0, nullptr, nullptr), 0);
        m_clock.Advance(100 * kFileTimePerMs);
        ASSERT_EQ(doc.AppendRecord(DataRow{}), 0);
        const std::string log = doc.CurrentPath();
        // rfind at position 0 is a starts-with test: the log must lie inside the non-ASCII folder.
        EXPECT_EQ(log.rfind(folder, 0), 0u) << log;
        EXPECT_EQ(LogSetParts(log), std::vector<std::string>{log});
        LogSummary summary;
        ASSERT_EQ(SummarizeLog(log, summary), kLogOpened);
        EXPECT_EQ(summary.records, 1u);
        ASSERT_TRUE(NoteLogReceiverName(log, "Юлия"));
        EXPECT_EQ(LogReceiverName(log), "Юлия");
        const std::string text = ConvertOutputPath(log, folder);
        EXPECT_EQ(text.rfind(folder, 0), 0u) << text;
        EXPECT_EQ(ConvertLogToText(log, text, {}), kConvertCompleted);
        EXPECT_GT(fs::file_size(PathFromUtf8(text)), 0u);
        std::string error;
        EXPECT_EQ(DeleteLogSet(log, error), 0) << error;
        EXPECT_FALSE(PathExists(log));
    }
}

// Both docs are created without moving the clock. The second name is pushed one second on, to
// 093006, yet StartTime stays the same, and the first file keeps its record (64 bytes).
TEST_F(LogFiles, TwoRecordingsInOneSecondDoNotOverwriteEachOther)
{
    CLogFileDoc first, second;
    ASSERT_EQ(first.CreateLog(kLogNorm, 0, 0, nullptr, nullptr), 0);
    first.AppendRecord(DataRow{});
    ASSERT_EQ(second.CreateLog(kLogNorm, 0, 0, nullptr, nullptr), 0);
    EXPECT_NE(first.CurrentPath(), second.CurrentPath());
    EXPECT_EQ(fs::path(second.CurrentPath()).filename(), "1_20240517-093006_001.nlg");
    EXPECT_EQ(fs::file_size(first.CurrentPath()), 64u);
    EXPECT_EQ(second.StartTime(), first.StartTime());
}

// The limit is reached exactly at kLimit8Hours after start: one tick earlier nothing is told. Each
// later append tells again and is still written, and no new part is opened.
TEST_F(LogFiles, TimeLimitIsToldOnEveryAppendFromTheLimitOn)
{
    CLogFileDoc doc;
    doc.CreateLog(kLogNorm, 0, 0, TimeLimits(), nullptr);
    m_clock.Advance(kLimit8Hours - 1);
    doc.AppendRecord(DataRow{});
    EXPECT_EQ(m_timeLimits, 0u);
    m_clock.Advance(1);
    doc.AppendRecord(DataRow{});
    doc.AppendRecord(DataRow{});
    EXPECT_EQ(m_timeLimits, 2u);
    EXPECT_EQ(fs::file_size(doc.CurrentPath()), 32u + 3 * 32u); // records past the limit stay
    EXPECT_EQ(doc.PartNumber(), 1);
}

// A recording of days goes on in a new 8-hour log set the moment one is
// full: the record that reached the limit ends the old log, the next opens
// the new one, and nothing is dropped between. Without it the limit ends it.
TEST_F(LogFiles, ARecordingPastEightHoursContinuesInANewLogWithoutLosingARecord)
{
    // Any 32-byte reply slot will do; only that appends happen and where they land is checked.
    const uint8_t f4[32] = {'F', '4', '0', '0', '3', '5', '3', '6', '0', '1', '1', '6', '0', '6', '2', '5', '0', '0'};
    // The loop runs the same four appends with and without continuing past the limit. It resets
    // the shared m_timeLimits counter and ends by emptying the folder, so the second round sees no
    // files from the first.
    for (bool continuePast : {true, false}) {
        CBackgroundRecorder recorder;
        std::vector<CBackgroundRecorder::StartIssue> issues;
        m_timeLimits = 0;
        // Receivers 0 and 3 are recorded; receiver 3's logs carry the "4_" prefix.
        recorder.Start({0, 3}, TimeLimits(), issues, continuePast);
        ASSERT_TRUE(issues.empty());
        const std::string first = recorder.Doc(3)->CurrentPath();
        const int64_t started = recorder.Doc(3)->StartTime();
        std::vector<CBackgroundRecorder::AppendResult> results;
        // Times are relative to the first log's start. At kLimit8Hours the first log ends. The new
        // log starts near that moment, so 2 * kLimit8Hours + 5 is past its own limit and opens a
        // third.
        for (int64_t t : {kLimit8Hours - 1, kLimit8Hours, kLimit8Hours + 1, 2 * kLimit8Hours + 5}) {
            m_clock.Set(started + t);
            results.push_back(recorder.Append(3, f4));
        }
        if (!continuePast) {
            EXPECT_EQ(m_timeLimits, 3u); // told on every append from the limit on; the caller ends it
            EXPECT_EQ(recorder.Doc(3)->CurrentPath(), first);
            continue;
        }
        using R = CBackgroundRecorder;
        EXPECT_EQ(results, (std::vector<R::AppendResult>{R::kAppended, R::kAppendedNewLog, R::kAppended, R::kAppendedNewLog}));
        EXPECT_EQ(m_timeLimits, 0u);
        const std::string second = recorder.Doc(3)->CurrentPath();
        EXPECT_NE(second, first);
        EXPECT_EQ(fs::path(second).filename().string().substr(0, 2), "4_");
        EXPECT_EQ(fs::file_size(first), 32u + 2 * 32u);         // up to and with the record at the limit
        std::size_t logs = 0, records = 0;
        // Records are counted as (size - 32) / 32 over every "4_" file, whichever log holds them.
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            if (e.path().filename().string().rfind("4_", 0) == 0) {
                ++logs;
                records += (fs::file_size(e.path()) - 32u) / 32u;
            }
        EXPECT_EQ(logs, 3u);    // the second log filled too, and a third began
        EXPECT_EQ(records, 4u); // every record in one of them
        recorder.Stop();
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            fs::remove(e.path());
    }
}

TEST_F(LogFiles, SpectrumLogRollsOverOncePerDay)
{
    CLogFileDoc doc;
    SpectrumLogSettings s{22960, 24240, 0};
    doc.CreateLog(kLogSpec, 0, 0, TimeLimits(), &s);
    const std::string part1 = doc.CurrentPath();
    // Records fall once an hour, at hours 1 to 26. The sizes show hours 1-25 in part 1 and hour 26
    // alone in part 2: the record at exactly one day does not close the part, the one past it
    // does.
    const int64_t hour = kOneDay / 24;
    for (int h = 1; h <= 26; ++h) {
        m_clock.Set(doc.StartTime() + h * hour);
        doc.AppendRecord(DataRow{});
    }
    EXPECT_EQ(doc.PartNumber(), 2);
    EXPECT_EQ(fs::file_size(part1), 32u + 25 * 32u); // 24 hours and the record that crossed them
    const auto part2 = ReadAll(doc.CurrentPath());
    EXPECT_EQ(part2.size(), 64u);
    const auto part1Bytes = ReadAll(part1);
    // Part 2 starts with a byte-for-byte copy of part 1's header.
    EXPECT_TRUE(std::equal(part2.begin(), part2.begin() + 32, part1Bytes.begin())); // the same header
    EXPECT_EQ(part1Bytes[18] | (part1Bytes[19] << 8), 22960); // the first part carries the settings too
    EXPECT_EQ(part1Bytes[20] | (part1Bytes[21] << 8), 24240);
    // The part keeps the start stamp of the set and only its number rises, so LogSetParts finds
    // both.
    EXPECT_EQ(fs::path(doc.CurrentPath()).filename(), "1_20240517-093005_002.slg");
    EXPECT_EQ(LogSetParts(part1), (std::vector<std::string>{part1, doc.CurrentPath()}));
    EXPECT_EQ(m_timeLimits, 0u);
}

TEST_F(LogFiles, RecordThatCannotBeWrittenIsReported)
{
    CLogFileDoc doc;
    doc.CreateLog(kLogNorm, 0, 0, nullptr, nullptr);
    // Removing the file under an open doc makes the next append fail with 1.
    fs::remove(doc.CurrentPath());
    EXPECT_EQ(doc.AppendRecord(DataRow{}), 1);
    EXPECT_FALSE(fs::exists(doc.CurrentPath())); // never re-created halfway
}

TEST_F(LogFiles, DeleteLogSetRemovesEveryPartAndNothingElse)
{
    // All five files share one stamp; they differ in receiver prefix, extension and suffix.
    const std::vector<std::string> names = {"1_20240517-093005_001.slg", "1_20240517-093005_002.slg", "1_20240517-093005_001.wlg",
                                            "1_20240517-093005_extra.slg.bak", "2_20240517-093005_001.slg"};
    for (const auto& n : names)
        std::ofstream(m_dir.File(n)) << "x";
    std::string error;
    // Deleting by the second part removes the first too. The .slg.bak of the same set goes with
    // them, while the .wlg of the same stamp and receiver 2's file stay.
    EXPECT_EQ(DeleteLogSet(m_dir.File("1_20240517-093005_002.slg"), error), 0);
    EXPECT_FALSE(fs::exists(m_dir.File(names[0])));
    EXPECT_FALSE(fs::exists(m_dir.File(names[1])));
    EXPECT_TRUE(fs::exists(m_dir.File(names[2])));
    EXPECT_FALSE(fs::exists(m_dir.File(names[3])));
    EXPECT_TRUE(fs::exists(m_dir.File(names[4])));
}

TEST_F(LogFiles, ReadersSkipAPartialLastRecordAndRejectBadFiles)
{
    CLogFileDoc doc;
    doc.CreateLog(kLogNorm, 4, 0, nullptr, nullptr);
    doc.AppendRecord(DataRow{});
    doc.AppendRecord(DataRow{});
    { // the program died in the middle of a write
        std::ofstream out(doc.CurrentPath(), std::ios::binary | std::ios::app);
        out.write("\x01\x02\x03", 3);
    }
    CLogReader reader;
    ASSERT_EQ(reader.Open(doc.CurrentPath(), kLogNorm), kLogOpened);
    LogRecord r;
    int count = 0;
    while (reader.Next(r))
        ++count;
    EXPECT_EQ(count, 2);

    // An empty file and a 4-byte file are too short for a header and count as the wrong type, not
    // as unopenable. A missing file and a directory cannot be opened.
    std::ofstream(m_dir.File("empty.nlg")).close();
    std::ofstream(m_dir.File("short.nlg")) << "NORM";
    EXPECT_EQ(reader.Open(m_dir.File("empty.nlg"), kLogNorm), kLogInvalidType);
    EXPECT_EQ(reader.Open(m_dir.File("short.nlg"), kLogNorm), kLogInvalidType);
    EXPECT_EQ(reader.Open(m_dir.File("missing.nlg"), kLogNorm), kLogCannotOpen);
    EXPECT_EQ(reader.Open(m_dir.Path(), kLogNorm), kLogCannotOpen);
    // A valid normal log opened as a walk log is rejected by its header tag.
    EXPECT_EQ(reader.Open(doc.CurrentPath(), kLogWalk), kLogInvalidType);
}

#ifndef _WIN32 // needs fork
TEST_F(LogFiles, AKilledRecorderLeavesAHeaderAndWholeRecords)
{
    // The real clock is used, so the child's records carry moving times.
    SetClock(nullptr);
    CLogFileDoc doc;
    ASSERT_EQ(doc.CreateLog(kLogNorm, 0, 0, nullptr, nullptr), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child never leaves this loop; only SIGKILL ends it, possibly in the middle of an
        // append.
        for (;;)
            doc.AppendRecord(DataRow{});
    }
    // Waiting for more than 200 records makes the kill land while appends are under way.
    ASSERT_TRUE(test::WaitUntil([&] { return fs::file_size(doc.CurrentPath()) > 32 * 200; }));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const auto size = fs::file_size(doc.CurrentPath());
    // A size that is a multiple of 32 means every record reached the file whole, never in part.
    EXPECT_EQ(size % 32, 0u);
    CLogReader reader;
    ASSERT_EQ(reader.Open(doc.CurrentPath(), kLogNorm), kLogOpened);
}
#endif

TEST(LogFolder, CannotBeCreated)
{
    test::CTempDir dir;
    std::ofstream(dir.File("file")) << "x";
    // The log folder is set under a regular file, so it can never be created. CreateLog then
    // returns 2, and appending to the failed doc returns 1.
    test::CEnvGuard env("ZRQ6930_LOG_DIR", dir.File("file") + "/log");
    CLogFileDoc doc;
    EXPECT_EQ(doc.CreateLog(kLogNorm, 0, 0, nullptr, nullptr), 2);
    EXPECT_EQ(doc.AppendRecord(DataRow{}), 1);
}

} // namespace
} // namespace zr
