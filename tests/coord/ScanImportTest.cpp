// Scans of other tools read onto the grid: a small file per format, and
// each kind of bad input refused with the file and line named.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>

#include "../TestUtil.h"
#include "coord/ScanImport.h"

namespace zr::test {
namespace {

std::string Write(CTempDir& dir, const std::string& name, const std::string& text)
{
    std::ofstream(dir.File(name), std::ios::binary) << text;
    return dir.File(name);
}

TEST(ScanImport, EachFormatIsReadOntoTheGrid)
{
    CTempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* format;
        bool calibrated;
        std::size_t points;
        int firstKhz, lastKhz;
        std::vector<int> busy;
    };
    const Case cases[] = {
        // Two sweeps of two hops of 50 kHz bins; 600.100 loud in the second sweep only.
        {"rtl_power", "2026-12-13, 10:00:00, 600000000, 600100000, 50000.00, 4096, -40.0, -41.0\n"
                      "2026-12-13, 10:00:00, 600100000, 600200000, 50000.00, 4096, -40.5, -39.0\n"
                      "2026-12-13, 10:00:01, 600000000, 600100000, 50000.00, 4096, -40.0, -41.0\n"
                      "2026-12-13, 10:00:01, 600100000, 600200000, 50000.00, 4096, -10.0, -39.0\n",
         "rtl_power CSV", false, 9, 600000, 600200, {600100, 600125, 600150}},
        {"hackrf", "2026-12-13, 10:00:00.123456, 600000000, 600050000, 25000, 20, -70.1, -20.0\n", "hackrf_sweep CSV", false, 3, 600000, 600050, {600025, 600050}},
        {"two-column, no header: MHz and dBm", "606.000,-90\n606.025,-60\n", "two-column CSV", true, 2, 606000, 606025, {606025}},
        {"two-column, our own CSV", "frequency_mhz,level_dbuv\n606.000,10\n606.025,47\n", "two-column CSV", true, 2, 606000, 606025, {606025}},
        {"two-column, kHz and decimal commas", "kHz;dBuV\n606000;10,5\n606025,0;30,25\n", "two-column CSV", true, 2, 606000, 606025, {606025}},
        {"RF analyzer", "Model,RF Explorer\nAmplitude Unit,dBm\nFrequency (MHz),Amplitude\n610.000,-95.5\n610.025,-50\n", "RF analyzer CSV", true, 2, 610000, 610025,
         {610025}},
    };
    for (const Case& c : cases) {
        ImportedScan scan;
        std::string error;
        ASSERT_TRUE(ImportScan(Write(dir, "scan.csv", c.text), {}, scan, error)) << c.name << ": " << error;
        EXPECT_EQ(scan.format, c.format) << c.name;
        EXPECT_EQ(scan.calibrated, c.calibrated) << c.name;
        ASSERT_EQ(scan.points.size(), c.points) << c.name;
        EXPECT_EQ(scan.points.front().khz, c.firstKhz) << c.name;
        EXPECT_EQ(scan.points.back().khz, c.lastKhz) << c.name;
        EXPECT_EQ(ImportedBusy(scan, 1), c.busy) << c.name;
        EXPECT_EQ(ImportedRanges(scan), (std::vector<std::pair<int, int>>{{c.firstKhz, c.lastKhz}})) << c.name;
    }
    // dBm are dBuV less 107 (50 ohms); a point loud in one sweep of two is busy half the time.
    ImportedScan scan;
    std::string error;
    ASSERT_TRUE(ImportScan(Write(dir, "dbm.csv", "606.000,-60\n606.000,-100\n"), {}, scan, error)) << error;
    EXPECT_DOUBLE_EQ(scan.points[0].highest, 47);
    EXPECT_EQ(scan.points[0].readings, 2u);
    EXPECT_EQ(scan.points[0].busy, 1u);
    EXPECT_TRUE(ImportedBusy(scan, 50).empty());
    EXPECT_EQ(ImportedBusy(scan, 49), std::vector<int>{606000});
}

TEST(ScanImport, BadInputIsRefusedWithTheFileAndLine)
{
    CTempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"", "scan.csv: is empty"},
        {"hello world\n", "scan.csv:1: is no scan this tool reads"},
        {"2026-12-13, 10:00:00, 470000000, 471000000, 250000, 10, -40, -41\n", "scan.csv:1: 2 levels where 4 were expected"},
        {"2026-12-13, 10:00:00, 471000000, 470000000, 250000, 10, -40, -41, -40, -40\n", "scan.csv:1: the frequencies are out of order or out of range"},
        {"2026-12-13, 10:00:00, 470000000, 470500000, 250000, 10, -40, -41\n2026-12-13, 10:00:00, 470000000, 470500000, 250000, 10, -40, x\n",
         "scan.csv:2: level 2 (\"x\") is not a number"},
        {"frequency,level\n606,10\n", "scan.csv:1: cannot tell the units from the header \"frequency,level\""},
        {"606.000,10\n606.025,abc\n", "scan.csv:2: \"606.025\", \"abc\" are not a frequency and a level"},
        {"606.000,10\n606.025\n", "scan.csv:2: 1 values where 2 were expected"},
        {"Model,X\nFrequency,Amplitude\n610,-90\n", "scan.csv:2: cannot tell the units of the columns"},
    };
    for (const auto& [text, expected] : cases) {
        ImportedScan scan;
        std::string error;
        EXPECT_FALSE(ImportScan(Write(dir, "scan.csv", text), {}, scan, error)) << text;
        EXPECT_EQ(error.substr(0, dir.File("").size()), dir.File("")) << error;
        EXPECT_NE(error.find(expected), std::string::npos) << "got: " << error << "\nexpected: " << expected;
    }
}

// Levels are read exactly as the standard library reads them, in every
// shape a file may write them (the common ones take a quicker path), and a
// last line without its newline counts.
TEST(ScanImport, LevelsReadExactlyInAnyShape)
{
    const char* levels[] = {"-80.4", "+1.5", "12.", "-0.0", "0.1", "33.333333", "-107.000001", "1e1", "-2.5E-1", "123456789012345678", "99999999999999.9", "7"};
    std::string text = "MHz,dBuV\n";
    for (std::size_t i = 0; i < std::size(levels); ++i)
        text += std::to_string(606 + i) + "," + levels[i] + (i + 1 < std::size(levels) ? "\n" : "");
    CTempDir dir;
    ImportedScan scan;
    std::string error;
    ASSERT_TRUE(ImportScan(Write(dir, "levels.csv", text), {}, scan, error)) << error;
    ASSERT_EQ(scan.points.size(), std::size(levels));
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        const std::string level = levels[i][0] == '+' ? levels[i] + 1 : levels[i];
        double expected = 0;
        std::from_chars(level.data(), level.data() + level.size(), expected);
        EXPECT_EQ(scan.points[i].highest, expected) << levels[i];
    }
}

// A scan read in many parts at once gives what one reading from the start
// gives, and a bad row in a late part is named by its line in the file.
TEST(ScanImport, PartsReadAtOnceAddUpToOneReading)
{
    std::string rows = "\n";
    for (int sweep = 0; sweep < 40; ++sweep)
        for (int hop = 470000; hop < 475000; hop += 1000) {
            rows += "2026-12-13, 10:00:" + std::to_string(10 + sweep) + ", " + std::to_string(hop * 1000) + ", " + std::to_string((hop + 1000) * 1000) + ", 25000, 10";
            for (int k = 0; k < 40; ++k)
                rows += ", -" + std::to_string(60 + (k * 7 + sweep * 3 + hop / 1000) % 30) + "." + std::to_string((k + sweep) % 10);
            rows += "\n";
        }
    CTempDir dir;
    const std::string path = Write(dir, "many.csv", rows);
    for (const bool uncalibrated : {true, false}) {
        const std::string file = uncalibrated ? path : Write(dir, "points.csv", "MHz,dBm\n" + [] {
            std::string points;
            for (int i = 0; i < 4000; ++i)
                points += std::to_string(470 + (i * 37 % 400) * 0.025) + ",-" + std::to_string(40 + i % 50) + "\n";
            return points;
        }());
        ImportedScan whole, parts;
        std::string error;
        ASSERT_TRUE(ImportScan(file, {}, whole, error)) << error;
        ImportOptions small;
        small.bytesPerPart = 100; // as many parts as the machine has cores, whatever its file
        ASSERT_TRUE(ImportScan(file, small, parts, error)) << error;
        EXPECT_EQ(parts.floorDb, whole.floorDb);
        ASSERT_EQ(parts.points.size(), whole.points.size());
        for (std::size_t i = 0; i < whole.points.size(); ++i) {
            const ImportedPoint &a = whole.points[i], &b = parts.points[i];
            EXPECT_TRUE(a.khz == b.khz && a.highest == b.highest && a.readings == b.readings && a.busy == b.busy) << a.khz;
        }
    }
    // The last row spoiled: line 202 of the file (a blank line, then 200 rows, then it).
    const std::string bad = Write(dir, "bad.csv", rows + "2026-12-13, 10:01:00, 470000000, 471000000, 25000, 10, -60, x\n");
    for (const std::uint64_t bytes : {std::uint64_t{16} << 20, std::uint64_t{100}}) {
        ImportedScan scan;
        std::string error;
        ImportOptions options;
        options.bytesPerPart = bytes;
        EXPECT_FALSE(ImportScan(bad, options, scan, error));
        EXPECT_NE(error.find("bad.csv:202: 2 levels where 40 were expected"), std::string::npos) << error;
    }
}

} // namespace
} // namespace zr::test
