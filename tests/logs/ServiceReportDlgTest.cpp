#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "../TestUtil.h"
#include "../walk/LogFiles.h"
#include "logs/gui/ServiceReportDlg.h"
#include "platform/Settings.h"
#include "ui/FileDialog.h"

namespace zr::test {
namespace {

bool WaitForWorker(const CServiceReportDlg& dlg)
{
    return WaitUntil([&] {
        QApplication::processEvents();
        return !dlg.Running();
    });
}

// The window writes the same page as the command line from the logs added,
// its fields come back the next time, and a bad log names itself.
TEST(ServiceReportDlg, WritesThePageFromTheLogsChosenAndRemembersItsFields)
{
    CTempDir dir;
    CEnvGuard settings("ZRQ6930_SETTINGS", dir.File("settings.ini"));
    ASSERT_TRUE(WriteSetting("report.technician", "K. Ito"));
    WriteLog(dir.File("rx1.nlg"), kLogNorm, std::vector<DataRow>(20, WalkRow(60, 58, false, false)));
    {
        CServiceReportDlg dlg(nullptr);
        EXPECT_EQ(dlg.TechnicianEdit()->text(), "K. Ito");
        SetFileDialogHandler([&](const QString&, const QString&) { return PathText(dir.File("rx1.nlg")); });
        dlg.AddLogs();
        dlg.AddLog(dir.File("rx1.nlg")); // once only
        SetFileDialogHandler(nullptr);
        EXPECT_EQ(dlg.Logs(), std::vector<std::string>{dir.File("rx1.nlg")});
        dlg.SiteEdit()->setText("  Hall B ");
        dlg.CreateAt(dir.File("report.html"));
        ASSERT_TRUE(WaitForWorker(dlg));
        EXPECT_EQ(dlg.Status()->text(), "Report written: " + PathText(dir.File("report.html")));
        EXPECT_TRUE(dlg.OpenButton()->isEnabled());
        const std::string html = Slurp(dir.File("report.html"));
        EXPECT_NE(html.find("<tr><th>Site</th><td>Hall B</td></tr>"), std::string::npos);
        EXPECT_NE(html.find("<tr><th>Technician</th><td>K. Ito</td></tr>"), std::string::npos);
        EXPECT_NE(html.find("<h2>Receiver 1: Background Log rx1.nlg</h2>"), std::string::npos);

        // Never over one of its own logs, by any name.
        const std::string logBefore = Slurp(dir.File("rx1.nlg"));
        dlg.CreateAt(dir.File("rx1.nlg"));
        ASSERT_TRUE(WaitForWorker(dlg));
        EXPECT_TRUE(dlg.Status()->text().startsWith("The output file is the log file itself.")) << dlg.Status()->text().toStdString();
        EXPECT_EQ(Slurp(dir.File("rx1.nlg")), logBefore);

        std::ofstream(dir.File("notes.nlg")) << "not a log, only text long enough for a header";
        dlg.AddLog(dir.File("notes.nlg"));
        dlg.CreateAt(dir.File("second.html"));
        ASSERT_TRUE(WaitForWorker(dlg));
        EXPECT_EQ(dlg.Status()->text(), PathText(dir.File("notes.nlg")) + ": Invalid file type.");
        EXPECT_FALSE(dlg.OpenButton()->isEnabled());
        EXPECT_FALSE(std::filesystem::exists(dir.File("second.html")));
    }
    CServiceReportDlg again(nullptr);
    EXPECT_EQ(again.SiteEdit()->text(), "Hall B");
    EXPECT_EQ(again.TechnicianEdit()->text(), "K. Ito");
    EXPECT_EQ(again.CustomerEdit()->text(), "");
}

} // namespace
} // namespace zr::test
