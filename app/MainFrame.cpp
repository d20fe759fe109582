/*
 * Builds the main window around the maintenance view. Its menus' actions are kept by command id
 * and wired to the view's slots, and its status bar holds the alarm count, the lock-key panes and
 * an idle "Ready" text. Menu items are enabled from the view's recording state each time the Log
 * menus open. A dropped local file is handed to the view after the drop has finished, and the
 * window closes only when the view agrees.
 */
#include "app/MainFrame.h"
#include "app/PublishStatus.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include "app/AboutDlg.h"
#include "app/Theme.h"
#include "app/ControlIds.h"
#include "app/ListCtrlMain.h"
#include "app/MaintenanceView.h"
#include "ui/FileDialog.h"

namespace zr {

CMainFrame::CMainFrame(bool detailMode, QWidget* parent) : QMainWindow(parent), m_detailMode(detailMode)
{
    setWindowTitle(kTitle);
    // The view is a child of the frame, so Qt deletes it along with the window.
    m_view = new CZRQ6930_MaintenanceView(detailMode, this);
    setCentralWidget(m_view);
    setAcceptDrops(true);

    QMenu* file = menuBar()->addMenu("&File");
    // AddAction stores each action under its id, and the connects below look them up through
    // Action, so an id must be added before it is wired.
    AddAction(file, kCmdExit, "E&xit", "Quit the application.");
    QMenu* log = menuBar()->addMenu("&Log");
    QMenu* background = log->addMenu("&Background Log");
    AddAction(background, kCmdStartRecording, "&Start Recording", "Start recording log.");
    AddAction(background, kCmdStopRecording, "S&top Recording", "Stop recording log.");
    AddAction(background, kCmdViewBackgroundLog, "&View Log Data", "Open log view window.");
    background->addSeparator();
    AddAction(background, kCmdConvertToText, "&Convert to Text", "Convert from log data to text file.");
    AddAction(background, kCmdOpenLogFolder, "Open Log &Folder", "Open log folder.");
    AddAction(log->addMenu("&Walk-Test Log"), kCmdViewWalkLog, "&View Log Data", "Open walk-test log view window.");
    QMenu* spectrum = log->addMenu("&Spectrum Scan Log");
    AddAction(spectrum, kCmdViewSpectrumLog, "&View Log Data", "Open spectrum scan log view window.");
    AddAction(spectrum, kCmdOpenScanSet, "Open Scan &Set...", "Open the folder of a scan by several receivers as one spectrum.");
    spectrum->addSeparator();
    AddAction(spectrum, kCmdFrequencyPlan, "Frequency &Plan...", "Choose frequencies free of intermodulation and of what the log saw busy.");
    AddAction(spectrum, kCmdCheckFrequencies, "&Check Receiver Frequencies", "List the conflicts of the connected receivers' frequencies.");
    log->addSeparator();
    AddAction(log, kCmdServiceReport, "Service &Report...", "Write the customer's report from the logs of a visit.");
    QMenu* view = menuBar()->addMenu("&View");
    // The Names item starts with the table's current state, which the view's constructor has
    // already set from the remembered choice.
    QAction* names = AddAction(view, kCmdViewNames, "&Names", "Show the receivers' names as the table's last column.");
    names->setCheckable(true);
    names->setChecked(m_view->Table()->NamesShown());
    AddAction(view, kCmdViewAlarms, "&Alarms", "List the receivers' alarms, active or not yet acknowledged.");
    AddThemeMenu(view->addMenu("&Theme"));
    QMenu* settings = menuBar()->addMenu("&Settings");
    AddAction(settings, kCmdAlertSettings, "&Alerts...", "Watch the receivers: alarm rules, delay, mail.");
    QMenu* help = menuBar()->addMenu("&Help");
    AddAction(help, kCmdAbout, "&About...", "Display program information, version number and copyright");
    // Enabled states are refreshed each time either Log menu opens, not each time recording starts
    // or stops.
    connect(log, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenuState);
    connect(background, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenuState);

    // Exit goes through close(), so it also passes through closeEvent and the view's QueryQuit.
    connect(Action(kCmdExit), &QAction::triggered, this, &QWidget::close);
    connect(Action(kCmdAbout), &QAction::triggered, this, &CMainFrame::ShowAbout);
    connect(Action(kCmdStartRecording), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::StartRecording);
    connect(Action(kCmdStopRecording), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::StopRecording);
    connect(Action(kCmdConvertToText), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowLogConvert);
    connect(Action(kCmdOpenLogFolder), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::OpenLogFolder);
    connect(Action(kCmdViewSpectrumLog), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowSpectrumLogViewer);
    connect(Action(kCmdViewWalkLog), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowWalkLogViewer);
    connect(Action(kCmdViewBackgroundLog), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowBackgroundLogViewer);
    connect(Action(kCmdOpenScanSet), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ChooseScanSet);
    connect(Action(kCmdFrequencyPlan), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowFrequencyPlan);
    connect(Action(kCmdCheckFrequencies), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::CheckReceiverFrequencies);
    connect(Action(kCmdServiceReport), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowServiceReport);
    // Names is wired to toggled, so the view receives the new checked state as a bool.
    connect(Action(kCmdViewNames), &QAction::toggled, m_view, &CZRQ6930_MaintenanceView::ShowNames);
    connect(Action(kCmdViewAlarms), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowAlarms);
    connect(Action(kCmdAlertSettings), &QAction::triggered, m_view, &CZRQ6930_MaintenanceView::ShowAlertSettings);

    m_caps = new QLabel("CAP", this);
    m_num = new QLabel("NUM", this);
    m_scrl = new QLabel("SCRL", this);
    // The alarms count, in words and with an icon, opens the Alarms window.
    m_alarms = new QToolButton(this);
    m_alarms->setObjectName("alarmCount");
    m_alarms->setAutoRaise(true);
    m_alarms->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_alarms, &QToolButton::clicked, m_view, &CZRQ6930_MaintenanceView::ShowAlarms);
    connect(m_view, &CZRQ6930_MaintenanceView::alarmCountChanged, this, &CMainFrame::ShowAlarmCount);
    // The count starts at zero so the button has its text and visibility before any alarm arrives.
    ShowAlarmCount(0, 0);
    statusBar()->addPermanentWidget(m_alarms);
    for (QLabel* l : {m_caps, m_num, m_scrl})
        statusBar()->addPermanentWidget(l);
    // The idle text: a normal widget shows whenever no message does.
    auto* ready = new QLabel("Ready", this);
    // A stretch of 1 lets the label take the free width; QStatusBar hides normal widgets while a
    // temporary message shows and brings them back afterwards.
    statusBar()->addWidget(ready, 1);
    // Each message from the view stays for 10000 ms, unless another message replaces it first.
    connect(m_view, &CZRQ6930_MaintenanceView::statusMessage, this, [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    // Run once here so the menus are right even before a Log menu first opens.
    UpdateMenuState();
    UpdateKeyIndicators();
}

void CMainFrame::AddThemeMenu(QMenu* menu)
{
    // A QActionGroup is exclusive by default, so checking one theme unchecks the others.
    auto* group = new QActionGroup(menu);
    const std::pair<Theme, const char*> themes[] = {{Theme::System, "&System"}, {Theme::Light, "&Light"}, {Theme::Dark, "&Dark"}};
    for (const auto& [theme, text] : themes) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(theme == CurrentTheme());
        a->setStatusTip(theme == Theme::Dark ? "A dark look for working beside a stage." : theme == Theme::Light ? "A light look." : "The system's look.");
        a->setObjectName(QString("theme-") + ThemeName(theme));
        group->addAction(a);
        // The theme is captured by value; choosing it applies the look at once and stores it for
        // the next start.
        connect(a, &QAction::triggered, this, [theme] {
            ApplyTheme(theme);
            RememberTheme(theme);
        });
    }
}

void CMainFrame::ShowAlarmCount(int active, int listed)
{
    // With alerting on, the button stays visible even at zero; with alerting off, it shows only
    // while some alarm is listed.
    m_alarms->setVisible(m_view->Alerting().on || listed > 0);
    if (listed == 0) {
        m_alarms->setText("No alarms");
        m_alarms->setIcon(QIcon());
    } else {
        // Example: 2 listed with 1 active reads "2 alarms (1 active)"; 3 listed with all 3 active
        // reads "3 alarms active".
        m_alarms->setText(active == listed ? QString("%1 alarms active").arg(active)
                                           : QString("%1 alarms (%2 active)").arg(listed).arg(active));
        // The warning icon marks any active alarm; alarms that are listed but not active get the
        // information icon.
        m_alarms->setIcon(style()->standardIcon(active > 0 ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation));
    }
    // The accessible name follows the text, so assistive tools read out the current count.
    m_alarms->setAccessibleName(m_alarms->text());
}

void CMainFrame::ShowPublishing(const CMqttPublisher& publisher)
{
    // The status widget is parented to the frame and added as another permanent pane.
    statusBar()->addPermanentWidget(new CPublishStatus(publisher, this));
}

QAction* CMainFrame::AddAction(QMenu* menu, int id, const QString& text, const QString& prompt)
{
    QAction* a = menu->addAction(text);
    a->setStatusTip(prompt);
    a->setData(id);
    m_actions[id] = a;
    return a;
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    // An unknown id gives nullptr; UpdateMenuState and the constructor use only ids added with
    // AddAction.
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateMenuState()
{
    const bool recording = m_view->IsRecording();
    // Whether recording can start is the view's own rule, not simply "not recording".
    Action(kCmdStartRecording)->setEnabled(m_view->CanStartRecording());
    Action(kCmdStopRecording)->setEnabled(recording);
    Action(kCmdConvertToText)->setEnabled(!recording);
    Action(kCmdOpenLogFolder)->setEnabled(true);
    // Conversion and the log viewers are held off while recording, while opening the log folder is
    // always allowed.
    for (int id : {kCmdViewSpectrumLog, kCmdOpenScanSet, kCmdViewBackgroundLog, kCmdViewWalkLog})
        Action(id)->setEnabled(!recording);
}

namespace {

// The first local file of a drag, or "".
QString DroppedFile(const QMimeData* data)
{
    // Only a drag carrying URLs can hold a file; the first local file wins and the rest are
    // ignored.
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    // Leaving the event unaccepted refuses the drag, so a drag without a local file can't be
    // dropped.
    if (!DroppedFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    const QString file = DroppedFile(e->mimeData());
    if (file.isEmpty())
        return;
    e->acceptProposedAction();
    // After the drop returns: the viewer's messages must not run inside the drag.
    QTimer::singleShot(0, this, [this, file] { m_view->OpenLogFile(NativePath(file)); });
}

QString CMainFrame::StatusText() const
{
    const QString message = statusBar()->currentMessage();
    // An empty current message means the idle Ready label is showing, so that text is reported
    // instead.
    return message.isEmpty() ? "Ready" : message;
}

void CMainFrame::ShowAbout()
{
    // The About dialog gets two callbacks that open the firmware version and ID windows; it runs
    // modally and is destroyed when exec returns.
    CAboutDlg about(m_detailMode, {[this] { return m_view->ShowFwVersion(); }, [this] { return m_view->ShowIdView(); }}, this);
    about.exec();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The view decides; ignoring the event keeps the window open.
    if (m_view->QueryQuit())
        e->accept();
    else
        e->ignore();
}

void CMainFrame::UpdateKeyIndicators()
{
    // Qt cannot read the lock keys' state portably; the panes stay as labels
    // that show the key names, dimmed.
    for (QLabel* l : {m_caps, m_num, m_scrl})
        l->setEnabled(false);
}

} // namespace zr
