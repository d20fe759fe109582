/*
 * Drives one window that either runs a receiver's spectrum scan or, in viewer mode, replays a
 * saved spectrum log. StartScan asks the host to start a scan, and CStartWait's timer then waits
 * for the receiver to confirm it, either through an acknowledgement (OnOneShot) or a polled mode
 * (OnReceiverMode, then OnScanState). Either confirmation opens the log writer through BeginLog.
 * While m_running holds, poll replies are appended to the log and plotted by AddPoint. A log load
 * runs on the m_loader worker, which hands a closure back to the user-interface thread; that
 * closure rewrites m_start, m_stop and m_step, which the index-to-frequency conversions below all
 * read.
 */
#include "scan/SpScanDlg.h"

#include "scan/WaterfallDlg.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <memory>

#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "logs/LogReader.h"
#include "logs/SpectrumLog.h"
#include "logs/SpectrumOccupancy.h"
#include "logs/SpectrumSet.h"
#include "platform/LogFolder.h"
#include "ui/DisabledChildren.h"
#include "ui/FileDialog.h"
#include "ui/KeyboardAccess.h"
#include "ui/MessageBox.h"
#include "units/Levels.h"

namespace zr {

namespace {

// Shared by the unavailable branch of OnScanState and by OnReceiverLost, so both ways a running
// scan ends on a lost connection read the same to the user.
constexpr char kStoppedOnError[] = "Spectrum Scan was stopped due to the connection error. Log data was saved in the log folder.";

// Maps the step combo's index to kHz: index 1 is the "125kHz" item that InitSettingsPanel adds.
// Any other index gives 25, including the -1 that QComboBox reports when it is empty.
int StepOfIndex(int index)
{
    return index == 1 ? 125 : 25;
}

} // namespace

// Converts the std::string checker's result for Qt callers; ValidateRange treats an empty result
// as a valid range.
QString RangeErrors(int start, int stop, int step, int lowest, int highest)
{
    return QString::fromStdString(SpectrumRangeErrors(start, stop, step, lowest, highest));
}

// m_loader is given m_uiQueue's raw pointer, so m_uiQueue must be built first; the header declares
// m_uiQueue before m_loader, which fixes that initialization order.
CSpScanDlg::CSpScanDlg(IToolRequests* host, QWidget* parent)
    : CToolWindow(parent, "spScanDlg", "Spectrum Scan", DialogKeys::Ignored), m_host(host), m_uiQueue(std::make_unique<CUiThreadQueue>()),
      m_loader(m_uiQueue.get())
{
    // The base title is kept apart because SetReceiver rebuilds the whole title from it on every
    // call, so the receiver suffix never stacks.
    m_baseCaption = windowTitle();
    BuildControls();
    LayOut();
    // Wire creates m_window, which ApplySettings (called by ResetView) uses for SyncBar, so this
    // call must come before ResetView.
    Wire();
    WireUpDownButtons();
    NameControls();
    // m_lowest and m_highest are still 0 here; ShowFresh runs this again with whatever limits
    // SetLimits has set by then.
    InitSettingsPanel();
    ResetView();
    // Gives the idle look: the settings and Start are enabled, and Stop is disabled.
    SetLook(true);
}

void CSpScanDlg::BuildControls()
{
    m_graph = new CStaticSpScanGraph(this);
    m_graph->setMinimumSize(860, 324); // 430 x 162 dialog units
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_zoomOut = new QPushButton("-", this);
    m_zoomIn = new QPushButton("+", this);
    m_left = new CMarkerButton("<", this);
    m_marker = new CEditSpMarker(this);
    m_right = new CMarkerButton(">", this);
    m_levelCaption = new QLabel("RF level [dBuV]", this);
    m_level = new QLabel(this);
    m_level->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_level->setAlignment(Qt::AlignCenter);
    m_setting = new QGroupBox("Setting", this);
    m_steps = new QComboBox(m_setting);
    m_startEdit = new CEditSpMarker(m_setting);
    m_stopEdit = new CEditSpMarker(m_setting);
    auto arrow = [this](Qt::ArrowType type) {
        auto* b = new QToolButton(m_setting);
        b->setArrowType(type);
        return b;
    };
    m_startUp = arrow(Qt::UpArrow), m_startDown = arrow(Qt::DownArrow);
    m_stopUp = arrow(Qt::UpArrow), m_stopDown = arrow(Qt::DownArrow);
    m_peakHold = new QCheckBox("Peak Hold", this);
    // The threshold in this legend is kBusyLevelDbuv, the same level that LoadLog passes to
    // PlaySpectrumLog to compute the busy shading.
    m_shadeBox = new QCheckBox(QString("Grey: busy share (sweeps at\nor above %1 dBuV)").arg(kBusyLevelDbuv), this);
    m_shadeBox->setChecked(true);
    m_shadeBox->hide(); // the viewer's alone
    m_startButton = new QPushButton("&Start Scan", this);
    m_stopButton = new QPushButton("Sto&p Scan", this);
    m_save = new QPushButton("Sa&ve log", this);
    m_open = new QPushButton("&Open log", this);
    m_changeView = new QPushButton("&Change View", this);
    m_waterfallButton = new QPushButton("&Waterfall", this);
    // Enabled only by a loaded log that has waterfall data; StartScan disables it again.
    m_waterfallButton->setEnabled(false);
    m_planButton = new QPushButton("Frequency P&lan", this);
    m_planButton->setEnabled(false);
    m_planButton->hide(); // the viewer's alone
    for (QPushButton* b : {m_zoomOut, m_zoomIn, static_cast<QPushButton*>(m_left), static_cast<QPushButton*>(m_right), m_startButton, m_stopButton, m_save, m_open,
                           m_changeView})
        b->setAutoDefault(false); // Enter presses nothing
    m_marker->setFixedWidth(80);
    GiveShortcut(m_startButton, Qt::Key_F5);
    GiveShortcut(m_stopButton, Qt::SHIFT | Qt::Key_F5);
    GiveShortcut(m_save, QKeySequence::Save);
    GiveShortcut(m_open, QKeySequence::Open);
    GiveShortcut(m_changeView, Qt::Key_F6);
    GiveShortcut(m_waterfallButton, Qt::Key_F7);
    GiveShortcut(m_planButton, Qt::Key_F8);
}

void CSpScanDlg::LayOut()
{
    auto* settingLayout = new QGridLayout(m_setting);
    settingLayout->addWidget(new QLabel("Step Frequency", m_setting), 0, 0);
    settingLayout->addWidget(m_steps, 0, 1, 1, 3);
    settingLayout->addWidget(new QLabel("Start Frequency", m_setting), 1, 0);
    settingLayout->addWidget(m_startEdit, 1, 1);
    settingLayout->addWidget(m_startUp, 1, 2);
    settingLayout->addWidget(m_startDown, 1, 3);
    settingLayout->addWidget(new QLabel("Stop Frequency", m_setting), 2, 0);
    settingLayout->addWidget(m_stopEdit, 2, 1);
    settingLayout->addWidget(m_stopUp, 2, 2);
    settingLayout->addWidget(m_stopDown, 2, 3);
    auto* marker = new QGroupBox("Marker", this);
    auto* markerLayout = MarkerGroupLayout(marker, "Frequency [MHz]", m_left, m_marker, m_right);
    markerLayout->addWidget(m_levelCaption, 2, 0, 1, 3);
    markerLayout->addWidget(m_level, 3, 0, 1, 3);
    auto* zoom = new QHBoxLayout;
    zoom->addWidget(m_scroll, 1);
    zoom->addWidget(m_zoomOut);
    zoom->addWidget(m_zoomIn);
    auto* left = new QVBoxLayout;
    left->addWidget(m_graph, 1);
    left->addLayout(zoom);
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_startButton, 0, 0);
    buttons->addWidget(m_stopButton, 0, 1);
    buttons->addWidget(m_save, 1, 0);
    buttons->addWidget(m_open, 1, 1);
    buttons->addWidget(m_changeView, 2, 0, 1, 2);
    buttons->addWidget(m_waterfallButton, 3, 0, 1, 2);
    buttons->addWidget(m_planButton, 4, 0, 1, 2);
    auto* side = new QVBoxLayout;
    side->addWidget(marker);
    side->addWidget(m_setting);
    side->addWidget(m_peakHold);
    side->addWidget(m_shadeBox);
    side->addLayout(buttons);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
    ChainTabs({m_graph, m_zoomOut, m_zoomIn, m_left, m_marker, m_right, m_steps, m_startEdit, m_startUp, m_startDown, m_stopEdit, m_stopUp, m_stopDown,
               m_peakHold, m_shadeBox, m_startButton, m_stopButton, m_save, m_open, m_changeView, m_waterfallButton, m_planButton});
}

void CSpScanDlg::Wire()
{
    // The toggle only flips the model's flag and repaints; the shade data itself comes from
    // LoadLog.
    connect(m_shadeBox, &QCheckBox::toggled, this, [this](bool on) {
        m_graph->Model().shadeShown = on;
        m_graph->RequestRepaint();
    });
    connect(m_startButton, &QPushButton::clicked, this, &CSpScanDlg::StartScan);
    connect(m_stopButton, &QPushButton::clicked, this, &CSpScanDlg::Stop);
    connect(m_save, &QPushButton::clicked, this, &CSpScanDlg::SaveLog);
    connect(m_open, &QPushButton::clicked, this, &CSpScanDlg::OpenLog);
    connect(m_changeView, &QPushButton::clicked, this, &CSpScanDlg::ChangeView);
    connect(m_waterfallButton, &QPushButton::clicked, this, &CSpScanDlg::ShowWaterfall);
    connect(m_planButton, &QPushButton::clicked, this, &CSpScanDlg::frequencyPlanRequested);
    connect(m_marker, &CEditMarker::edited, this, &CSpScanDlg::OnMarkerEdited);
    // The image is titled with the current window title, which names the log file after a load.
    connect(m_graph, &CStaticRfGraph::saveImageRequested, this, [this] { SaveImageAs(this, m_graph->Image(), windowTitle()); });
    connect(m_graph, &CStaticRfGraph::markerMoved, this, &CSpScanDlg::OnMarkerMoved);
    // Whenever zoom or scroll changes the visible window, the callback narrows the marker edit's
    // limits to that window.
    m_window = std::make_unique<CGraphWindowControls>(m_graph, m_scroll, m_marker, [this] { SetMarkerRangeToWindow(); });
    m_window->Wire(this, m_zoomIn, m_zoomOut, m_left, m_right);
    // activated fires only on a user's choice. The setCurrentIndex calls in OnStepChanged's revert
    // and in LoadLog therefore do not re-enter validation.
    connect(m_steps, qOverload<int>(&QComboBox::activated), this, &CSpScanDlg::OnStepChanged);
}

// The up-down controls: a step up or down as the arrow keys of the edit,
// repeating while held and faster the longer it is held.
void CSpScanDlg::WireUpDownButtons()
{
    // Lets the edits' own arrow keys step the frequency, which the tool buttons below reuse
    // through ProcessKey.
    m_startEdit->upDownKeys = m_stopEdit->upDownKeys = true;
    const auto upDown = [this](QToolButton* button, CEditSpMarker* edit, int key) {
        button->setAutoRepeat(true);
        // Held in a shared_ptr so that the pressed and clicked lambdas of one button share a
        // single press time.
        auto pressedAt = std::make_shared<std::chrono::steady_clock::time_point>();
        connect(button, &QToolButton::pressed, this, [pressedAt] { *pressedAt = std::chrono::steady_clock::now(); });
        connect(button, &QToolButton::clicked, this, [pressedAt, edit, key] {
            // held is the time from the latest pressed signal to this click; UpDownStepsHeld turns
            // it into a count of key steps, and a count of 0 or less sends none.
            const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *pressedAt).count();
            for (int i = UpDownStepsHeld(held); i > 0; --i)
                edit->ProcessKey(key);
        });
    };
    // The right key steps a frequency up and the left key steps it down.
    upDown(m_startUp, m_startEdit, kKeyRight);
    upDown(m_startDown, m_startEdit, kKeyLeft);
    upDown(m_stopUp, m_stopEdit, kKeyRight);
    upDown(m_stopDown, m_stopEdit, kKeyLeft);
}

// Named for what they are, not after their group ("Setting").
void CSpScanDlg::NameControls()
{
    const std::pair<QWidget*, const char*> names[] = {{m_startEdit, "Start frequency [MHz]"}, {m_startUp, "Start frequency up"},
                                                      {m_startDown, "Start frequency down"},  {m_stopEdit, "Stop frequency [MHz]"},
                                                      {m_stopUp, "Stop frequency up"},         {m_stopDown, "Stop frequency down"},
                                                      {m_marker, "Marker frequency [MHz]"}};
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(name);
    m_levelCaption->setBuddy(m_level); // the caption labels the read-out, whose name is its value
    NameGraphAfterWindow(this, m_graph);
}

CSpScanDlg::~CSpScanDlg()
{
    // Joined in the destructor body, before any member is destroyed, because the worker's lambdas
    // use this, m_uiQueue and m_host.
    m_loader.Join();
}

void CSpScanDlg::SetViewerMode()
{
    // The flag decides the title in SetReceiver and in LoadLog's result.
    m_viewer = true;
    for (QWidget* w : {static_cast<QWidget*>(m_startButton), static_cast<QWidget*>(m_stopButton), static_cast<QWidget*>(m_save), static_cast<QWidget*>(m_setting),
                       static_cast<QWidget*>(m_peakHold)})
        w->hide();
    m_changeView->show();
    m_shadeBox->show();
    m_planButton->show();
    setObjectName("spLogViewer");
    m_baseCaption = "Spectrum Scan Log";
    setWindowTitle(m_baseCaption);
}

void CSpScanDlg::SetReceiver(int recNo)
{
    CToolWindow::SetReceiver(recNo);
    // For example, recNo 0 gives "Spectrum Scan > RECEIVER 1"; in the viewer the base caption
    // alone is shown.
    setWindowTitle(m_viewer ? m_baseCaption : m_baseCaption + " > " + "RECEIVER" + " " + QString::number(recNo + 1));
}

void CSpScanDlg::SetLimits(int lowestKhz, int highestKhz)
{
    m_lowest = lowestKhz;
    m_highest = highestKhz;
}

void CSpScanDlg::ShowFresh()
{
    // Must come before ResetView: ApplySettings reads m_start, m_stop, m_step and m_peak, which
    // this call resets.
    InitSettingsPanel();
    ResetView();
    // Drops the previous log's state, so the next scan or ChangeView does not see it.
    m_log.Forget();
    SetReceiver(Receiver());
    show();
    raise();
}

void CSpScanDlg::InitSettingsPanel()
{
    m_startEdit->setText(FrequencyText(m_lowest));
    m_stopEdit->setText(FrequencyText(m_highest));
    m_steps->clear();
    m_steps->addItems({"25kHz", "125kHz"});
    m_steps->setCurrentIndex(0);
    // m_panelStep is the last step that passed validation; OnStepChanged reverts the combo to it.
    m_panelStep = 25;
    for (CEditSpMarker* e : {m_startEdit, m_stopEdit}) {
        e->minimum = m_lowest;
        e->maximum = m_highest;
        e->step = 25;
    }
    m_start = m_lowest, m_stop = m_highest, m_step = 25, m_peak = 2;
    m_peakHold->setChecked(false);
}

void CSpScanDlg::ApplySettings()
{
    m_graph->SetRange(m_start, m_stop, m_step);
    // The guard keeps a zero step from dividing. For example, 76000 to 90000 kHz in steps of 25
    // gives 14000 / 25 + 1 = 561 points, all zeroed.
    if (m_step > 0) {
        m_graph->Model().pointCount = (m_stop - m_start) / m_step + 1;
        m_graph->Model().ZeroData();
        m_graph->RequestRepaint();
    }
    // StartScan sets m_peak to 1 or 0 from the Peak Hold box, and LoadLog sets it to 1.
    m_graph->Model().peakHoldTitle = m_peak;
    m_graph->Model().storeMode = m_peak;
    m_window->SyncBar();
    m_marker->minimum = m_start;
    m_marker->maximum = m_stop;
    // A zero step falls back to 1, so the marker edit still moves.
    m_marker->step = m_step > 0 ? m_step : 1;
    // A new range: the marker goes to its first point, as the reset puts it,
    // rather than naming a frequency the range no longer has.
    m_graph->Model().markerX = m_graph->Model().IndexToX(0);
    m_graph->NotifyMarker(0);
}

void CSpScanDlg::ResetView()
{
    ApplySettings();
    // The graph's settings are reset after ApplySettings; the style, visibility, span and trace
    // count written below then take effect over them.
    m_graph->InitSettings();
    CRfGraphModel& m = m_graph->Model();
    m.style[0] = kStylePolyline;
    m.visible = {1, 0, 0, 0};
    m.minSpan = 1;
    m.maxSpan = 1440;
    m.traceCount = 1;
    // The view opens unzoomed, so there is nothing to scroll.
    m_scroll->setEnabled(false);
    m.markerX = m.IndexToX(0);
    m_graph->RequestRepaint();
    m_graph->NotifyMarker(0);
    m_levelCaption->setText("RF Level [dBuV]");
}

void CSpScanDlg::SetLook(bool idle)
{
    // idle true enables the scan settings, Save, Open and Change View and disables Stop; idle
    // false does the reverse.
    for (QWidget* w : {static_cast<QWidget*>(m_startButton), static_cast<QWidget*>(m_peakHold), static_cast<QWidget*>(m_steps),
                       static_cast<QWidget*>(m_startUp), static_cast<QWidget*>(m_startDown), static_cast<QWidget*>(m_stopUp),
                       static_cast<QWidget*>(m_stopDown), static_cast<QWidget*>(m_save), static_cast<QWidget*>(m_open),
                       static_cast<QWidget*>(m_changeView), static_cast<QWidget*>(m_startEdit), static_cast<QWidget*>(m_stopEdit)})
        w->setEnabled(idle);
    m_stopButton->setEnabled(!idle);
}

void CSpScanDlg::DisableAll()
{
    // The busy look with Stop off as well. It is used after a stop, until the receiver's
    // acknowledgement or an idle state calls SetLook(true).
    SetLook(false);
    m_stopButton->setEnabled(false);
}

bool CSpScanDlg::ValidateRange(int step)
{
    // Checks the text typed in the edits, not the committed m_start and m_stop, against the
    // receiver's limits.
    const QString errors = RangeErrors(ParseFrequency(m_startEdit->text()), ParseFrequency(m_stopEdit->text()), step, m_lowest, m_highest);
    if (errors.isEmpty())
        return true;
    ShowMessage(this, errors);
    return false;
}

void CSpScanDlg::OnStepChanged(int index)
{
    const int step = StepOfIndex(index);
    if (!ValidateRange(step)) {
        // activated has already moved the selection, so a rejected step puts back the index of
        // m_panelStep.
        m_steps->setCurrentIndex(m_panelStep == 125 ? 1 : 0);
        return;
    }
    m_panelStep = step;
    m_startEdit->step = m_stopEdit->step = step;
}

void CSpScanDlg::StartScan()
{
    // AskKeep returning false leaves the current log and the window untouched.
    if (!m_log.AskKeep(this))
        return;
    SetReceiver(Receiver());
    const int start = ParseFrequency(m_startEdit->text()), stop = ParseFrequency(m_stopEdit->text());
    const int step = StepOfIndex(m_steps->currentIndex());
    if (!ValidateRange(step))
        return;
    // The range is committed only after validation; the graph itself is cleared later, when
    // BeginLog calls ApplySettings.
    m_start = start, m_stop = stop, m_step = step, m_peak = m_peakHold->isChecked() ? 1 : 0;
    // Waterfall data belongs only to a loaded log, so a new scan discards it.
    m_waterfall.clear();
    m_waterfallButton->setEnabled(false);
    if (m_host)
        m_host->StartSpectrumScan(Receiver(), {start, stop, step});
    // Starts the confirmation countdown, which timerEvent feeds.
    m_startWait.Begin(this);
    m_running = true;
    // Stop also stays off until a confirmation's SetLook(false) enables it.
    DisableAll();
}

void CSpScanDlg::timerEvent(QTimerEvent* e)
{
    // A start the receiver never confirmed leaves the window idle.
    if (!m_startWait.OnTimerEvent(e, this, [this] {
            SetLook(true);
            m_running = false;
        }))
        CToolWindow::timerEvent(e);
}

void CSpScanDlg::BeginLog()
{
    // The start's acknowledgement begins the log, and the poll that then sees
    // the receiver scanning asks again: the log already open goes on (closing
    // it there would leave a log of a header and no point).
    if (m_log.Writing())
        return;
    // Built from the range that StartScan committed, so the log header matches the points that
    // follow.
    const SpectrumLogSettings settings = SpectrumSettingsOfRange(m_start, m_stop, m_step);
    // The writer is mid-append when it says so: the scan stops after.
    m_log.Create(this, kLogSpec, Receiver(), [this] { m_uiQueue->PostTask([this] { OnTimeLimit(); }); }, &settings,
                 m_host ? m_host->ReceiverName(Receiver()) : std::string());
    // Resizes and zeroes the graph for the new range only once the scan has begun, so the earlier
    // curve stays visible until then.
    ApplySettings();
}

void CSpScanDlg::Stop()
{
    if (m_host)
        m_host->StopSpectrumScan(Receiver());
    m_running = false;
    // Marks no start as standing, so Confirmation reports None after a stop.
    m_startWait.Clear();
    // After this call, OnPollReply's Append no longer records points, because the writer is
    // closed.
    m_log.CloseWriter();
    DisableAll(); // back with the stop's acknowledgement or an idle state
}

void CSpScanDlg::AddPoint(int levelA, int levelB, int khz)
{
    // Points are dropped when no scan is running, when the step is zero, or when the frequency
    // lies outside the committed range.
    if (!m_running || m_step <= 0 || khz < m_start || khz > m_stop)
        return;
    // The same index formula as OnMarkerEdited. For example, start 76000, step 25 and khz 76050
    // give 3042 - 3040 = 2.
    const int i = khz / m_step - m_start / m_step;
    m_graph->StoreValue(i, std::max(levelA, levelB));
    m_graph->SetScanPosition(i);
}

void CSpScanDlg::OnPollReply(const ReceiverReply& r)
{
    // Only kF2 replies are decoded here; any other kind is ignored.
    if (r.kind != kF2)
        return;
    const DataRow row = DecodeF2(r.reply.data());
    m_log.Append(row); // running or not, while the writer is open
    // The reply's frequency field goes to AddPoint, which compares it with m_start and m_stop.
    AddPoint(row[7], row[6], ReadReplyField(r.reply.data(), F2Field::Frequency));
}

void CSpScanDlg::OnScanState(int32_t mode, bool fromPoll)
{
    switch (mode) {
    case kModeIdle:
        SetLook(true);
        m_startWait.Clear();
        break;
    case kModeSpectrumScan:
        // Only a polled scanning state opens the log; with fromPoll false, only the look and the
        // confirmation change.
        if (fromPoll)
            BeginLog();
        SetLook(false);
        m_startWait.Confirm();
        break;
    case kModeUnavailable:
        // A scan that was running is stopped, its closed log is marked kLogStateKept, as the
        // message states, and the user is told.
        if (m_running) {
            Stop();
            m_log.state = kLogStateKept;
            ShowMessage(this, kStoppedOnError);
        }
        DisableAll();
        break;
    default:
        // Any other mode disables the window until a known state arrives.
        DisableAll();
        break;
    }
}

void CSpScanDlg::OnReceiverMode(int, int32_t mode)
{
    OnScanState(mode, true);
}

void CSpScanDlg::OnOneShot(int, int kind, bool acknowledged)
{
    if (!acknowledged)
        return; // the start time-out tells the user
    // The kS1 acknowledgement is handled like a polled scanning state: the log begins and the
    // start is confirmed.
    if (kind == kS1) {
        BeginLog();
        SetLook(false);
        m_startWait.Confirm();
    } else if (kind == kS0) {
        SetLook(true);
        m_startWait.Clear();
    }
}

void CSpScanDlg::OnReceiverLost(int)
{
    // EndOnLostReceiver is given the running flag, a way to stop and the message, and decides from
    // them how the log ends.
    m_log.EndOnLostReceiver(this, m_running, [this] { Stop(); }, kStoppedOnError);
    DisableAll();
    // Leaves the window disabled and hidden once the receiver is gone.
    hide();
}

void CSpScanDlg::OnTimeLimit()
{
    // Reached through m_uiQueue from the writer's callback, so Stop runs on the user-interface
    // thread rather than inside the writer's append.
    Stop();
    ShowMessage(this, "Time Limit Exceeded. Spectrum Scan was stopped. (7 days)");
}

void CSpScanDlg::SaveLog()
{
    m_log.Save(this);
}

bool CSpScanDlg::MayClose()
{
    return m_log.MayClose(this, m_running, "Spectrum Scan is running.");
}

void CSpScanDlg::SetMarkerRangeToWindow()
{
    const CRfGraphModel& m = m_graph->Model();
    // Converts the visible index window to frequencies. For example, start 76000, step 25 and
    // first 10 give 76250.
    m_marker->minimum = m_step * m.first + m_start;
    m_marker->maximum = m_step * m.last + m_start;
}

void CSpScanDlg::ScrollView(int delta)
{
    m_window->ScrollView(delta);
}

void CSpScanDlg::ZoomBy(int mode)
{
    m_window->ZoomBy(mode);
}

void CSpScanDlg::OnMarkerMoved(const MarkerList& values)
{
    // Marker index 3 with start 76000 and step 25 shows the frequency for 76075 kHz.
    m_marker->setText(FrequencyText(m_step * values.points[0].index + m_start));
    m_level->setText(QString::number(values.points[0].value));
    DescribeMarker(m_graph, m_marker->text(), {{m_levelCaption, m_level}});
}

void CSpScanDlg::OnMarkerEdited(int code)
{
    // Edit codes at the window's edge scroll the view instead of moving the marker.
    if (m_window->ScrollAtEdge(code))
        return;
    if (m_step <= 0)
        return;
    const int i = ParseFrequency(m_marker->text()) / m_step - m_start / m_step;
    m_graph->Model().markerX = m_graph->Model().IndexToX(i);
    m_graph->RequestRepaint();
    m_graph->NotifyMarker(i);
}


void CSpScanDlg::ShowWaterfall()
{
    if (m_waterfall.empty())
        return;
    // Created on first use, parented to this window, and reused afterwards.
    if (!m_waterfallDlg)
        m_waterfallDlg = new CWaterfallDlg(this);
    // The shade length (one entry per frequency of the loaded log) is passed together with the
    // range and the log's file name.
    m_waterfallDlg->SetData(m_waterfall, m_graph->Model().shade.size(), m_start, m_stop, QFileInfo(PathText(m_log.path)).fileName());
    m_waterfallDlg->show();
    m_waterfallDlg->raise();
}

void CSpScanDlg::ChangeView()
{
    // kLogStateNone means there is neither a scan log nor a loaded log.
    if (m_log.state == kLogStateNone) {
        ShowMessage(this, "No data to show.");
        return;
    }
    // The time-domain view of the marker frequency opens from the main view.
    // A set's marker frequency is in one of its logs.
    const int khz = ParseFrequency(m_marker->text());
    // For a scan set, the log containing the marker's frequency is picked; an empty result shows
    // nothing.
    const std::string log = IsScanSetFolder(m_log.path) ? ScanSetLogAt(m_log.path, khz) : m_log.path;
    if (m_host && !log.empty())
        m_host->ShowTimeDomain(khz, m_log.state, log);
}

void CSpScanDlg::OpenLog()
{
    if (!m_log.AskKeep(this))
        return;
    std::string folder;
    GetLogFolder(folder);
    const QString path = GetOpenFileName(this, QString::fromStdString(folder), "LogFile(*.slg)");
    // A cancelled dialog returns an empty path and loads nothing.
    if (!path.isEmpty())
        LoadLog(NativePath(path));
}

bool CSpScanDlg::LoadLog(const std::string& path)
{
    // LoadingPath reports this path from the moment the call is made.
    m_loadingPath = path;
    if (m_host)
        m_host->LoadingStarted(path, true); // a spectrum log always shows its progress
    m_graph->hide();
    // Shared between the worker lambda and the result closure, so the controls stay disabled until
    // one of them calls Restore.
    auto disabled = std::make_shared<CDisabledChildren>(this);
    const std::string file = path;
    // Decoded on the worker; the window's controls and graph change on the
    // user-interface thread once the whole file is read. Progress is posted
    // (blocks read so far): the loader never waits on the window.
    const bool started = m_loader.StartLoad([this, file, path, disabled]() -> std::function<void()> {
        // Progress is posted to the user-interface queue, never sent directly to the host from the
        // worker.
        auto loaded = std::make_shared<SpectrumPlayback>(PlaySpectrumLog(file, kBusyLevelDbuv, [this](uint64_t blocks) {
            m_uiQueue->PostTask([this, blocks] {
                if (m_host)
                    m_host->LoadProgress(blocks);
            });
        }));
        return [this, loaded, path, disabled] {
            if (loaded->result != kLogOpened) {
                ShowMessage(this, LogOpenMessage(loaded->result));
            } else {
                // A loaded log always shows as peak hold, which is why m_peak is 1 and the box is
                // ticked.
                m_start = loaded->range.startKhz, m_stop = loaded->range.stopKhz, m_step = loaded->range.stepKhz, m_peak = 1;
                m_startEdit->setText(FrequencyText(m_start));
                m_stopEdit->setText(FrequencyText(m_stop));
                // Any step other than 125 selects the 25 kHz item.
                m_steps->setCurrentIndex(m_step == 125 ? 1 : 0);
                m_peakHold->setChecked(true);
                // Zeroes and resizes the trace first; the loaded highest levels then replace it.
                ApplySettings();
                // Peak hold over the whole file, as storing each point would leave it.
                m_graph->Model().traces[0] = loaded->highest;
                m_graph->Model().shade = loaded->busy; // how often each frequency was busy, behind the curve
                // Moves the marker to its current position again, so the level read-out shows the
                // loaded values.
                m_graph->MoveMarker(m_graph->Model().markerX);
                m_waterfall = std::move(loaded->waterfall);
                m_waterfallButton->setEnabled(!m_waterfall.empty());
                m_planButton->setEnabled(true);
                // A waterfall window already open is refreshed with the new log.
                if (m_waterfallDlg && m_waterfallDlg->isVisible())
                    ShowWaterfall();
                // " (log)" goes with the receiver part, which the viewer has none of.
                QString caption = m_baseCaption;
                if (!m_viewer)
                    caption += " (log) > RECEIVER" + QString::number(Receiver() + 1);
                setWindowTitle(caption + " > " + QFileInfo(PathText(path)).fileName());
                m_log.Opened(path);
            }
            // Runs on success and on failure alike, so a failed open still re-enables the window.
            disabled->Restore();
            m_graph->show();
            m_graph->RequestRepaint();
            if (m_host)
                m_host->LoadingEnded();
        };
    });
    // When the loader refuses the start, no closure will run, so the controls and the graph are
    // restored here.
    if (!started) {
        disabled->Restore();
        m_graph->show();
    }
    return started;
}

} // namespace zr
