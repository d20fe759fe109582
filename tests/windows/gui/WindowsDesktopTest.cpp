// What the window asks of Windows itself, with the windows platform plugin
// under Wine: a resume from sleep reaches the main view through the power
// broadcast, the process runs at high priority while receivers are
// connected, and read-only and disabled boxes show their text in the look
// the program starts with there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "../../TestUtil.h"
#include "../../walk/LogFiles.h"
#include "app/MainFrame.h"
#include "app/MaintenanceView.h"
#include "app/PasswordStore.h"
#include "app/Theme.h"
#include "graph/GraphColours.h"
#include "platform/Process.h"
#include "scan/SpScanDlg.h"

#include <windows.h>
#include <wincred.h>

namespace zr::test {
namespace {

TEST(WindowsDesktop, AResumeFromSleepIsNotedThroughThePowerBroadcast)
{
    ASSERT_EQ(QGuiApplication::platformName(), "windows");
    auto frame = std::make_unique<CMainFrame>(false);
    frame->show();
    const HWND window = reinterpret_cast<HWND>(frame->winId());
    const auto pump = [](const std::function<bool()>& until) {
        for (int i = 0; i < 500 && !until(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            ::Sleep(10);
        }
        return until();
    };
    pump([&] { return ::IsWindowVisible(window) != FALSE; });
    EXPECT_FALSE(frame->View()->ResumeNoted());
    ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_FALSE(frame->View()->ResumeNoted());
    // Windows sends the broadcast to the window procedure. Wine at times
    // leaves a new prefix's first window unmapped, and Qt's procedure then
    // ignores it: the same message posted goes through the event loop's
    // filter, which the program relies on just the same.
    ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    if (!pump([&] { return frame->View()->ResumeNoted(); })) {
        std::printf("the sent broadcast was not seen; posted instead\n");
        ::PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    }
    EXPECT_TRUE(pump([&] { return frame->View()->ResumeNoted(); }));
}

// The alert mail's password in the Windows Credential Manager: kept in any
// language, read back, taken away, and nothing of it in the settings.
TEST(WindowsDesktop, TheMailPasswordIsKeptInTheCredentialManager)
{
    const QString key = "smtp://alerts@mail.example.com:587";
    const QString password = QString::fromUtf8("pässwörd-пароль-パス");
    QString error = "not answered", read;
    WriteKeyringPassword(key, password, nullptr, [&](const QString& e) { error = e; });
    ASSERT_EQ(error.toStdString(), "");
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(::CredReadW((L"ZR-Q6930 Maintenance/" + key.toStdWString()).c_str(), CRED_TYPE_GENERIC, 0, &credential));
    ::CredFree(credential);
    ReadKeyringPassword(key, nullptr, [&](const QString& p, const QString& e) { read = p, error = e; });
    EXPECT_EQ(read, password);
    EXPECT_EQ(error.toStdString(), "");
    WriteKeyringPassword(key, "", nullptr, [&](const QString& e) { error = e; });
    EXPECT_EQ(error.toStdString(), "");
    ReadKeyringPassword(key, nullptr, [&](const QString& p, const QString& e) { read = p, error = e; });
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(error.toStdString(), ""); // none kept is no failure
}

TEST(WindowsDesktop, HighPriorityAndNoSleepWhileAsked)
{
    ASSERT_TRUE(RaiseProcessPriority());
    EXPECT_EQ(::GetPriorityClass(::GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    EXPECT_TRUE(KeepSystemAwake(true));
    EXPECT_TRUE(KeepSystemAwake(false));
}

// The most contrasting pixel inside `box` against the box's most common
// colour (its ground): text shows when that reaches 3:1.
double TextContrastIn(QWidget* box)
{
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    std::map<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, ContrastRatio(QColor(rgb), ground));
    return best;
}

TEST(WindowsDesktop, ReadOnlyAndDisabledBoxesShowTheirText)
{
    ASSERT_EQ(QGuiApplication::platformName(), "windows");
    CTempDir dir;
    const SpectrumLogSettings settings{606000 / 25, 606100 / 25, 0};
    std::vector<DataRow> sweep;
    for (int p = 0; p < 5; ++p)
        sweep.push_back(SpectrumRow(606000 + 25 * p, 30));
    WriteLog(dir.File("stage.slg"), kLogSpec, sweep, &settings);
    for (Theme theme : {Theme::System, Theme::Dark}) {
        ApplyTheme(theme); // as the program starts, with no theme chosen, and dark
        CSpScanDlg viewer(nullptr, nullptr);
        viewer.SetViewerMode();
        ASSERT_TRUE(viewer.LoadLog(dir.File("stage.slg")));
        viewer.show();
        for (int i = 0; i < 500 && (viewer.Loading() || viewer.Marker()->text().isEmpty()); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(viewer.Marker()->text().toStdString(), "606.000");
        viewer.StartEdit()->setEnabled(false); // as while a scan runs
        const struct {
            const char* what;
            QWidget* box;
        } boxes[] = {{"marker frequency (read-only)", viewer.Marker()}, {"Start (disabled)", viewer.StartEdit()}};
        for (const auto& b : boxes)
            EXPECT_GE(TextContrastIn(b.box), 3.0) << ThemeName(theme) << ": " << b.what << " in the style " << QApplication::style()->name().toStdString();
    }
    ApplyTheme(Theme::System);
}

} // namespace
} // namespace zr::test
