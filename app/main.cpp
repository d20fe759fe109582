// zrq6930-maintenance: the maintenance tool's main window.
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/MaintenanceView.h"
#include "app/PlatformStartup.h"
#include "publish/LiveFeed.h"
#include "publish/PublishSetup.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

namespace {

// The command line's own bytes for `argument`: Qt's text for a name that is
// not valid in the locale's encoding no longer names the file.
std::string NativeArgument(const QString& argument, int argc, char** argv)
{
    if (argument.isEmpty())
        return {};
    for (int i = 1; i < argc; ++i)
        if (zr::PathText(argv[i]) == argument)
            return argv[i];
    return zr::NativePath(argument);
}

// For headless runs and scripted tests: answer every message box with the
// given answer (yes or no) and print its text on standard error.
void AnswerMessageBoxesFromEnvironment()
{
    const char* answer = std::getenv("ZRQ6930_AUTO_ANSWER");
    if (!answer || !*answer)
        return;
    const bool yes = std::string(answer) == "yes";
    zr::SetMessageBoxHandler([yes](const zr::MessageBoxRequest& r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.text));
        std::fflush(stderr);
        if (r.buttons == zr::MsgButtons::Ok)
            return zr::MsgAnswer::Ok;
        return yes ? zr::MsgAnswer::Yes : zr::MsgAnswer::No;
    });
}

// Simulated receivers are found through the same discovery as adapters.
// The exit code when they cannot run, else 0.
int StartSimulator(zr::CSimulatedPorts& simulator, int receivers)
{
    if (receivers <= 0)
        return 0;
    if (const char* unsupported = zr::CSimulatedPorts::Unsupported()) {
        std::fprintf(stderr, "zrq6930-maintenance: %s\n", unsupported);
        return 2;
    }
    std::string why;
    if (!simulator.Start(receivers, why)) {
        std::fprintf(stderr, "zrq6930-maintenance: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

// Live publishing, when asked: the feed hears the view, the publisher's own
// thread talks to the broker.
struct LivePublishing {
    std::unique_ptr<zr::CMqttPublisher> publisher;
    std::unique_ptr<zr::CLiveFeed> feed;
    QPointer<zr::CMainFrame> frame; // the acknowledgements from the live view go to its view

    bool Start(const zr::PublishRequest& request)
    {
        if (!request.asked)
            return true;
        std::string why;
        // An alarm acknowledged on the live page arrives on the publisher's
        // thread: handed to the window's own.
        auto acknowledged = [this](const std::string& topic, const std::string& payload) {
            QMetaObject::invokeMethod(qApp, [this, topic, payload] {
                if (frame)
                    frame->View()->AcknowledgeFromAfar(topic, payload);
            }, Qt::QueuedConnection);
        };
        publisher = zr::StartPublisher(request, "zrq6930-maintenance", why, zr::PrintPublishNotice, {zr::kAckTopics}, acknowledged);
        if (!publisher) {
            std::fprintf(stderr, "zrq6930-maintenance: cannot publish: %s\n", why.c_str());
            return false;
        }
        feed = std::make_unique<zr::CLiveFeed>(*publisher);
        return true;
    }
    void AttachTo(zr::CMainFrame& mainFrame)
    {
        if (!publisher)
            return;
        frame = &mainFrame;
        mainFrame.View()->SetLiveFeed(feed.get());
        mainFrame.View()->ApplyAlertSettings(mainFrame.View()->Alerting()); // the rules go out too
        mainFrame.ShowPublishing(*publisher);
    }
    void Finish()
    {
        if (!publisher)
            return;
        feed.reset();
        publisher->Stop();
        std::fprintf(stderr, "%s\n", zr::PublishTotalsText(publisher->GetStats()).c_str());
    }
};

// Shown at the top left, brought forward when a second copy starts, and
// opening the logs named on the command line or sent by a second copy.
void ShowMainWindow(zr::CMainFrame& frame, zr::CSingleInstance& instance, const std::string& logFile)
{
    instance.SetActivateHandler([&frame] {
        frame.setWindowState((frame.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        frame.show();
        frame.raise();
        frame.activateWindow();
    });
    frame.adjustSize();
    if (QScreen* screen = QApplication::primaryScreen())
        frame.move(screen->availableGeometry().topLeft());
    frame.show();
    // A log named on the command line opens in its viewer, as a double-click would.
    if (!logFile.empty())
        QTimer::singleShot(0, &frame, [&frame, logFile] { frame.View()->OpenLogFile(logFile); });
    instance.SetOpenHandler([&frame](const std::string& file) { frame.View()->OpenLogFile(file); });
}

} // namespace

int main(int argc, char** argv)
{
    if (!zr::HaveDisplay()) {
        std::fprintf(stderr, "zrq6930-maintenance: no display (DISPLAY is not set); for a headless run set QT_QPA_PLATFORM=offscreen\n");
        return 2;
    }
    zr::ChooseFontEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZR-Q6930 Maintenance Software");

    QStringList args = QApplication::arguments();
    QString error;
    const int simulate = zr::TakeSimulateOption(args, error);
    if (simulate < 0) {
        std::fprintf(stderr, "zrq6930-maintenance: %s\n", qPrintable(error));
        return 2;
    }
    // A theme given is the one remembered from now on, as choosing it from the menu.
    const std::optional<zr::Theme> theme = zr::TakeThemeOption(args, error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "zrq6930-maintenance: %s\n", qPrintable(error));
        return 2;
    }
    if (theme)
        zr::RememberTheme(*theme);
    zr::ApplyTheme(theme.value_or(zr::RememberedTheme()));
    zr::PublishRequest publishRequest;
    if (!zr::TakePublishArguments(args, publishRequest, error)) {
        std::fprintf(stderr, "zrq6930-maintenance: %s\n", qPrintable(error));
        return 2;
    }
    AnswerMessageBoxesFromEnvironment();

    zr::CSingleInstance instance;
    const std::string logFile = NativeArgument(zr::LogFileArgument(args), argc, argv);
    if (!instance.Acquire()) {
        // A log opened from the desktop goes to the copy that runs.
        if (!logFile.empty() && instance.ActivateFirst(logFile))
            return 0;
        zr::ShowMessage(nullptr, "The program is already running.");
        instance.ActivateFirst();
        return 1;
    }

    zr::CSimulatedPorts simulator;
    if (const int rc = StartSimulator(simulator, simulate))
        return rc;
    LivePublishing live;
    if (!live.Start(publishRequest))
        return 2;

    auto frame = std::make_unique<zr::CMainFrame>(zr::IsDetailMode(zr::RawCommandLine(args)));
    live.AttachTo(*frame);
    ShowMainWindow(*frame, instance, logFile);
    const int rc = QApplication::exec();
    frame.reset(); // links and their threads end before the simulator
    live.Finish();
    simulator.Stop();
    return rc;
}
