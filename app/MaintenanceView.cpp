/*
 * Builds the maintenance view: the receiver table, the connect and tool buttons, and the tool,
 * information and log-viewer windows it owns. All of these are wired to a receiver controller,
 * which gets link events through a UI-thread queue. The view's connection and recording state
 * decides which windows may open, and it sends each opened file or folder to the matching viewer.
 * Construction creates every window before the steps that use it, and destruction deletes them in
 * a fixed order while the controller and mailer still exist.
 */
#include "app/MaintenanceView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "graph/GraphColours.h"
#include "ui/MessageBox.h"
#include "app/SleepInhibitor.h"
#include "app/ViewTexts.h"
#include "info/FbsDlg.h"
#include "scan/ChScanDlg.h"
#include "logs/gui/ServiceReportDlg.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/ScanSetDlg.h"
#include "scan/SpScanDlg.h"
#include "walk/WalkDlg.h"
#include "info/FwVerDlg.h"
#include "info/IdDlg.h"
#include "info/AlarmsDlg.h"
#include "publish/AlertMailer.h"
#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "link/ToolFacts.h"
#include "logs/gui/LoadingFileDlg.h"
#include "logs/gui/LogConvertDlg.h"
#include "logs/LogReader.h"
#include "logs/SpectrumSet.h"
#include "platform/LogFolder.h"
#include "ui/FileDialog.h"
#include "platform/Process.h"
#include "publish/LiveFeed.h"

namespace zr {

namespace {

QString LabelStyle(const char* background, const char* text = "white")
{
    // %1 takes the background and %2 the text colour, so LabelStyle("rgb(255,0,0)") gives "QLabel
    // { color: white; background-color: rgb(255,0,0); }".
    return QString("QLabel { color: %2; background-color: %1; }").arg(background, text);
}

} // namespace

CZRQ6930_MaintenanceView::CZRQ6930_MaintenanceView(bool detailMode, QWidget* parent)
    : QWidget(parent), m_detailMode(detailMode), m_uiQueue(std::make_unique<CUiThreadQueue>()), m_clock([this] { m_controller->OnWake(); })
{
    setObjectName("maintenanceView");
    // The controller is given the queue, the clock and this view as its listener.
    m_controller = std::make_unique<CReceiverController>(m_uiQueue.get(), m_clock, static_cast<IReceiverListener&>(*this));
    // Link events taken off the queue are passed straight to the controller.
    m_uiQueue->SetLinkEventHandler([this](const LinkEvent& e) { m_controller->HandleEvent(e); });
    m_sleepInhibitor = std::make_unique<CSleepInhibitor>([this] { OnPowerResumed(); });

    // First layout: high priority where permitted, the form, the owned windows.
    RaiseProcessPriority();
    m_table = new CListCtrlMain(this);
    m_connectButton = new QPushButton("Connect", this);
    m_connectButton->setObjectName("connectButton");
    const char* toolNames[kToolButtonCount] = {"Walk-Test", "Channel Scan", "Spectrum Scan", "FBS Detail"};
    for (int i = 0; i < kToolButtonCount; ++i) {
        // Button ids run from kIdWalkButton in the order of toolNames, and each click passes its
        // id to OnToolButton.
        const int id = kIdWalkButton + i;
        QPushButton* b = new QPushButton(toolNames[i], this);
        m_toolButtons[static_cast<std::size_t>(i)] = b;
        b->setObjectName(QString("toolButton%1").arg(id));
        connect(b, &QPushButton::clicked, this, [this, id] { OnToolButton(id); });
    }
    m_loggingLabel = new QLabel("Logging", this);
    m_loggingLabel->setAlignment(Qt::AlignCenter);
    m_loggingLabel->setMinimumWidth(110);
    // The Logging label starts hidden.
    m_loggingLabel->hide();
    m_connectionLabel = new QLabel(this);
    m_connectionLabel->setAlignment(Qt::AlignCenter);
    m_connectionLabel->setMinimumWidth(110);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_connectButton);
    for (QPushButton* b : m_toolButtons)
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_loggingLabel);
    buttons->addWidget(m_connectionLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    m_loadingDlg = new CLoadingFileDlg(this);
    m_convertDlg = new CLogConvertDlg(this, this);
    m_fwVerDlg = new CFwVerDlg(detailMode, this);
    m_idDlg = new CIdDlg(this, this);
    m_fbsDlg = new CFbsDlg(this, this);
    m_chScanDlg = new CChScanDlg(this, this);
    m_spScanDlg = new CSpScanDlg(this, this);
    // The spectrum log viewer is a second CSpScanDlg, switched into viewer mode.
    m_spLogViewer = new CSpScanDlg(this, this);
    m_spLogViewer->SetViewerMode();
    m_walkDlg = new CWalkDlg(this, this, WalkWindow::Live);
    m_walkLogViewer = new CWalkDlg(this, this, WalkWindow::WalkLogViewer);
    m_bgLogViewer = new CWalkDlg(this, this, WalkWindow::BackgroundLogViewer);
    m_timeDomainViewer = new CWalkDlg(this, this, WalkWindow::TimeDomainViewer);
    // This must follow m_spLogViewer, whose signal it connects, and come before the Register of
    // m_scanSetDlg, which it creates.
    CreateCoordinationWindows();
    m_reportDlg = new CServiceReportDlg(this);
    // The tools close in this order, then the information windows. The log
    // viewers serve no receiver.
    m_tools.Register(m_walkDlg, CToolHost::Role::Tool, true);
    m_tools.Register(m_spScanDlg, CToolHost::Role::Tool, true);
    m_tools.Register(m_chScanDlg, CToolHost::Role::Tool, true);
    m_tools.Register(m_scanSetDlg, CToolHost::Role::Tool, true);
    m_tools.Register(m_fbsDlg, CToolHost::Role::Information, true);
    m_tools.Register(m_idDlg, CToolHost::Role::Information, true);
    m_tools.Register(m_fwVerDlg, CToolHost::Role::Information, false);
    // Conversion progress, counted in blocks, goes to the loading dialog; the lambda captures that
    // dialog's pointer.
    m_convertDlg->SetProgressSink([dlg = m_loadingDlg](uint64_t blocks) { dlg->ReportBlocks(blocks); });

    // The view starts disconnected, with every tool button disabled.
    SetConnectionLabel(false);
    for (QPushButton* b : m_toolButtons)
        b->setEnabled(false);
    m_table->SetupColumns();
    m_table->setMinimumHeight(m_table->HeightForRows(kMaxReceivers)); // every receiver without scrolling
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CZRQ6930_MaintenanceView::OnSelectionChanged);
    ShowNamesAsRemembered();
    // Applies the remembered level scale to all seven graphs, so every graph window must exist by
    // this point.
    ShareLevelScale();
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &CZRQ6930_MaintenanceView::ShowTableMenu);
    connect(m_connectButton, &QPushButton::clicked, this, &CZRQ6930_MaintenanceView::OnConnectButton);
    setMinimumSize(760, 380);
    // The stored alert settings are read and applied as the last step of construction.
    ApplyAlertSettings(AlertSettings::Read());
}

// The Frequency Plan window, its "Scan now" and the viewer's way to it; the
// Alarms window.
void CZRQ6930_MaintenanceView::CreateCoordinationWindows()
{
    m_planDlg = new CFrequencyPlanDlg(this);
    m_scanSetDlg = new CScanSetDlg(this, this);
    connect(m_planDlg, &CFrequencyPlanDlg::ScanRequested, this, &CZRQ6930_MaintenanceView::ShowScanNow);
    // The folder of a finished scan set becomes the plan's log.
    connect(m_scanSetDlg, &CScanSetDlg::Scanned, this, [this](const QString& folder) { m_planDlg->PlanFromLog(NativePath(folder)); });
    connect(m_spLogViewer, &CSpScanDlg::frequencyPlanRequested, this, &CZRQ6930_MaintenanceView::ShowFrequencyPlan);
    m_alarmsDlg = new CAlarmsDlg(this);
    connect(m_alarmsDlg, &CAlarmsDlg::AcknowledgeRequested, this, &CZRQ6930_MaintenanceView::AcknowledgeAlarms);
}

CZRQ6930_MaintenanceView::~CZRQ6930_MaintenanceView()
{
    // The live feed is told that alerts have stopped only if they were on.
    if (m_live && m_alertSettings.on)
        m_live->AlertsStopped();
    // The mail says its last word (it may post here) before the view goes.
    if (m_mailer)
        m_mailer->Stop(1000);
    m_mailer.reset();
    // A running conversion still talks to this view: let it finish first.
    delete m_convertDlg;
    m_convertDlg = nullptr;
    // The windows ask this view as they go: before it goes. The log viewer
    // first: a load it runs ends talking to this view.
    for (QWidget* viewer : std::initializer_list<QWidget*>{m_reportDlg, m_planDlg, m_spLogViewer, m_walkLogViewer, m_bgLogViewer, m_timeDomainViewer})
        delete viewer;
    // The controller is reset only after every window is deleted; if Qt were left to delete the
    // child widgets, it would do so only after the view's members, the controller among them, were
    // already destroyed.
    m_tools.DeleteAll();
    m_controller.reset();
}

QPushButton* CZRQ6930_MaintenanceView::ToolButton(int button) const
{
    const int i = button - kIdWalkButton;
    // Any id outside the four tool buttons gives nullptr.
    return i >= 0 && i < kToolButtonCount ? m_toolButtons[static_cast<std::size_t>(i)] : nullptr;
}

void CZRQ6930_MaintenanceView::SetConnectionLabel(bool connected)
{
    m_connectionLabel->setText(connected ? "Connected" : "Disconnected");
    // The default look keeps the window's own colours; the dark one gives
    // the indicators text that can be read on them.
    if (IsDarkPalette(palette())) {
        // On a dark palette, green gets black text and red is darkened to rgb(200,0,0) under white
        // text; the amber Logging label gets black text.
        m_connectionLabel->setStyleSheet(connected ? LabelStyle("rgb(0,255,0)", "black") : LabelStyle("rgb(200,0,0)"));
        m_loggingLabel->setStyleSheet(LabelStyle("rgb(255,192,0)", "black"));
    } else {
        m_connectionLabel->setStyleSheet(LabelStyle(connected ? "rgb(0,255,0)" : "rgb(255,0,0)"));
        m_loggingLabel->setStyleSheet(LabelStyle("rgb(255,192,0)"));
    }
}

void CZRQ6930_MaintenanceView::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange)
        SetConnectionLabel(m_nConnectState == kConnected); // the indicators' colours follow the theme
    QWidget::changeEvent(e);
}

int32_t CZRQ6930_MaintenanceView::ReceiverModeOf(int recNo) const
{
    return m_controller->ReceiverMode(recNo);
}

// ---- Information windows -----------------------------------------------------

bool CZRQ6930_MaintenanceView::ShowFwVersion()
{
    // Without a connection the user is told so, and false is returned.
    if (m_nConnectState != kConnected) {
        ShowMessage(this, kNoReceiverText);
        return false;
    }
    std::vector<FwVersionRow> rows;
    for (int recNo = 0; recNo < kMaxReceivers; ++recNo) {
        if (!m_controller->HasReceiver(recNo))
            continue;
        FwVersionRow row;
        row.recNo = recNo;
        // Each receiver gets three version replies, from the fields kV0, kV0+1 and kV0+2.
        for (int v = 0; v < 3; ++v)
            row.versions[static_cast<std::size_t>(v)] = m_controller->Reply(recNo, kV0 + v);
        rows.push_back(row);
    }
    // Only receivers the controller reports get rows, so the count can be below kMaxReceivers.
    m_fwVerDlg->Fill(rows.size(), rows);
    m_fwVerDlg->show();
    m_fwVerDlg->raise();
    return true;
}

bool CZRQ6930_MaintenanceView::ShowIdView()
{
    // Returns false without a message while a guarded window is open, a recording runs, or there
    // is no connection.
    if (AnyGuardedDialogVisible() || m_recording || m_nConnectState != kConnected)
        return false;
    // ID reading starts before the window is shown.
    m_controller->StartIdReading();
    m_idDlg->show();
    m_idDlg->raise();
    return true;
}

void CZRQ6930_MaintenanceView::ShowSpectrumLogViewer()
{
    // A visible spectrum viewer is left as it is: neither refreshed nor raised.
    if (m_spLogViewer->isVisible())
        return;
    m_spLogViewer->ShowFresh();
}

// A viewer opened again from the menu starts empty, not on the file it last showed.
void CZRQ6930_MaintenanceView::ShowWalkLogViewer()
{
    m_walkLogViewer->isVisible() ? m_walkLogViewer->raise() : m_walkLogViewer->ShowFresh();
}

void CZRQ6930_MaintenanceView::ShowBackgroundLogViewer()
{
    m_bgLogViewer->isVisible() ? m_bgLogViewer->raise() : m_bgLogViewer->ShowFresh();
}

void CZRQ6930_MaintenanceView::ChooseScanSet()
{
    std::string folder;
    GetLogFolder(folder);
    // The chooser opens at the log folder; cancelling gives an empty text, and nothing opens.
    const QString chosen = GetExistingFolder(this, PathText(folder));
    if (!chosen.isEmpty())
        OpenScanSet(NativePath(chosen));
}

bool CZRQ6930_MaintenanceView::OpenScanSet(const std::string& folder)
{
    if (m_recording) {
        ShowMessage(this, kRecordingRunning);
        return false;
    }
    // A folder holding no scan-set logs is refused before the viewer opens.
    if (ScanSetLogs(folder).empty()) {
        ShowMessage(this, kMsgEmptySet);
        return false;
    }
    ShowSpectrumLogViewer();
    return m_spLogViewer->LoadLog(folder);
}

bool CZRQ6930_MaintenanceView::OpenLogFile(const std::string& path)
{
    // Folders are tested first, since only files go through the log reader.
    if (IsScanSetFolder(path))
        return OpenScanSet(path); // a folder dropped or given is a set
    CLogReader reader;
    // The reader opens the file only to learn its kind, and it is closed before any viewer loads
    // the file.
    const int result = reader.Open(path, -1);
    if (result != kLogOpened) {
        ShowMessage(this, LogOpenMessage(result));
        return false;
    }
    const int kind = reader.Kind();
    reader.Close();
    // The recording check comes after the open, so a file that fails to open reports its own error
    // even while recording.
    if (m_recording) {
        ShowMessage(this, kRecordingRunning); // the viewers wait for the recording's end, as their menu items do
        return false;
    }
    if (kind == kLogSpec) {
        ShowSpectrumLogViewer();
        return m_spLogViewer->LoadLog(path);
    }
    // Normal-kind logs go to the background viewer, and any other non-spectrum kind goes to the
    // walk-test viewer.
    CWalkDlg* viewer = kind == kLogNorm ? m_bgLogViewer : m_walkLogViewer;
    if (!viewer->isVisible())
        viewer->ShowFresh();
    viewer->raise();
    return viewer->LoadLog(path);
}

void CZRQ6930_MaintenanceView::OpenFbsDetail(int recNo)
{
    // The window is prepared for the receiver before its reading starts.
    m_fbsDlg->Prepare(recNo);
    m_controller->StartFbsReading(recNo); // each filter's row fills in anew
    m_fbsDlg->show();
    m_fbsDlg->raise();
}

} // namespace zr
