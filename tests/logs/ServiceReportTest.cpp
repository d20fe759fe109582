#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <algorithm>
#include <fstream>

#include "../TestUtil.h"
#include "../walk/LogFiles.h"
#include "logs/LogNames.h"
#include "logs/LogReader.h"
#include "logs/ServiceReport.h"

namespace zr::test {
namespace {

// Every inline picture of the page, each a whole SVG document.
std::vector<std::string> Pictures(const std::string& html)
{
    std::vector<std::string> out;
    for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
        const std::size_t end = html.find("</svg>", at);
        if (end == std::string::npos)
            break;
        out.push_back(html.substr(at, end + 6 - at));
    }
    return out;
}

TEST(ServiceReport, OnePageWithPicturesEventsAndCleanRanges)
{
    CTempDir dir;
    std::vector<DataRow> night(50, WalkRow(60, 58, false, false));
    night[20] = WalkRow(30, 25, true, false);
    WriteLog(dir.File("rx1.nlg"), kLogNorm, night);
    const SpectrumLogSettings settings{606100 / 25, 606200 / 25, 0};
    std::vector<DataRow> sweep;
    for (int p = 0; p < 5; ++p)
        sweep.push_back(SpectrumRow(606100 + 25 * p, p == 2 ? 60 : 12));
    WriteLog(dir.File("stage.slg"), kLogSpec, sweep, &settings);
    ASSERT_TRUE(NoteLogReceiverName(dir.File("rx1.nlg"), "Lead <vocal>")); // as the recording noted it
    // The recording's event log beside it: what falls in the logs' span (give or take a minute) is listed.
    std::ofstream(dir.File("record_20240517-093000.txt")) << "2024-05-17T09:30:06.100  Receiver 1 bank 0 channel 1 606.125 MHz: low-rf raised, worst 12 dBuV\n"
                                                          << "not an event line\n"
                                                          << "2024-05-17T11:00:00.000  Receiver 1: lost raised, worst 2.0 s\n";

    std::string html, bad;
    ReportOptions options;
    options.site = "Hall <B>";
    options.technician = "K. Ito";
    options.date = "2026-12-13";
    ASSERT_EQ(BuildServiceReport({dir.File("rx1.nlg"), dir.File("stage.slg")}, options, html, &bad), kLogOpened);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    // The header names what was given (escaped), leaves out what was not.
    EXPECT_NE(html.find("<tr><th>Site</th><td>Hall &lt;B&gt;</td></tr>\n<tr><th>Technician</th><td>K. Ito</td></tr>\n"
                        "<tr><th>Date</th><td>2026-12-13</td></tr>\n<tr><th>Logs</th><td>2</td></tr>"),
              std::string::npos)
        << html.substr(0, 1200);
    EXPECT_EQ(html.find("Customer"), std::string::npos);
    // Local times as people read them, and axes with their units.
    EXPECT_NE(html.find("<tr><th>From</th><td>2024-05-17 09:30:05</td></tr>"), std::string::npos);
    EXPECT_NE(html.find("<td>2024-05-17 09:30:07</td>"), std::string::npos); // the event's start
    EXPECT_NE(html.find(">09:30:05</text>"), std::string::npos);            // a short recording: to the second
    EXPECT_NE(html.find(">Time of day</text>"), std::string::npos);
    EXPECT_NE(html.find(">606.100</text>"), std::string::npos);
    EXPECT_NE(html.find(">606.200</text>"), std::string::npos);
    EXPECT_NE(html.find(">Frequency [MHz]</text>"), std::string::npos);
    EXPECT_NE(html.find(">dBuV</text>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Receiver 1 \"Lead &lt;vocal&gt;\": Background Log rx1.nlg</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Receiver 1: Spectrum Scan log stage.slg</h2>"), std::string::npos);
    EXPECT_NE(html.find("<td>sync error</td><td>30</td>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>606.100</td><td>606.125</td><td>2</td></tr>"), std::string::npos);
    const auto pictures = Pictures(html);
    ASSERT_EQ(pictures.size(), 2u);
    for (const std::string& svg : pictures) {
        QXmlStreamReader xml(QByteArray::fromStdString(svg));
        int elements = 0;
        while (!xml.atEnd())
            elements += xml.readNext() == QXmlStreamReader::StartElement;
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GT(elements, 5);
    }
    EXPECT_NE(html.find("<h2>Alarms and receiver events</h2>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>2024-05-17 09:30:06</td><td>Receiver 1 bank 0 channel 1 606.125 MHz: low-rf raised, worst 12 dBuV</td></tr>"), std::string::npos);
    EXPECT_EQ(html.find("lost raised"), std::string::npos); // hours after the logs ended
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");

    // A file that is no log names itself.
    std::ofstream(dir.File("notes.nlg")) << "not a log, only text long enough for a header";
    EXPECT_EQ(BuildServiceReport({dir.File("rx1.nlg"), dir.File("notes.nlg")}, {}, html, &bad), kLogInvalidType);
    EXPECT_EQ(bad, dir.File("notes.nlg"));
}

// Other tools' scans have sections of their own, read as plan reads them:
// relative levels judged over their noise floor and not drawn as dBuV,
// calibrated ones at the threshold, a plan clear of what they saw busy; a
// bad row is named with its file and line.
TEST(ServiceReport, OtherToolsScansAreReportedAndPlanned)
{
    CTempDir dir;
    {
        std::ofstream rtl(dir.File("rtl.csv"));
        for (int sweep = 0; sweep < 2; ++sweep)
            for (int hop = 606000; hop < 616000; hop += 2500) {
                rtl << "2026-12-13, 10:00:0" << sweep << ", " << hop * 1000 << ", " << (hop + 2500) * 1000 << ", 25000.00, 10";
                for (int k = 0; k < 100; ++k)
                    rtl << (hop + 25 * k == 608000 ? ", -40.0" : ", -80.0");
                rtl << "\n";
            }
        std::ofstream(dir.File("analyzer.txt")) << "MHz,dBuV\n606.000,20\n606.025,60\n606.050,20\n";
        std::ofstream(dir.File("bad.csv")) << "MHz,dBm\n606,-50\n606.1,x\n";
    }
    ReportOptions options;
    options.planCount = 3;
    std::string html, bad, why;
    ASSERT_EQ(BuildServiceReport({dir.File("rtl.csv"), dir.File("analyzer.txt")}, options, html, &bad, &why), kLogOpened) << why;
    EXPECT_NE(html.find("<h2>Scan rtl.csv (rtl_power CSV)</h2>"), std::string::npos);
    EXPECT_NE(html.find("10 dB over the scan's noise floor (-80.0 dB"), std::string::npos);
    EXPECT_NE(html.find("<h3>Clean ranges (never busy)</h3>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Scan analyzer.txt (two-column CSV)</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Clean ranges (never at 25 dBuV)</h3>"), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), '\0'), 0);
    const std::size_t plan = html.find("<h3>Frequency plan: 3 carriers</h3>");
    ASSERT_NE(plan, std::string::npos);
    for (std::size_t at = html.find("<tr><td>", plan); at != std::string::npos && at < html.find("<h2>", plan); at = html.find("<tr><td>", at + 1)) {
        const double mhz = std::stod(html.substr(at + 8));
        EXPECT_TRUE(mhz < 607.875 || mhz > 608.125) << mhz; // clear of the carrier the scan saw
    }
    EXPECT_EQ(BuildServiceReport({dir.File("bad.csv")}, options, html, &bad, &why), kLogInvalidType);
    EXPECT_EQ(bad, dir.File("bad.csv"));
    EXPECT_NE(why.find(dir.File("bad.csv") + ":3:"), std::string::npos) << why;
}

} // namespace
} // namespace zr::test
