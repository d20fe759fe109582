/*
 * Serves as the live walk test and as three log viewers, the WalkWindow kind deciding which
 * controls show and how titles read. In the live window, Start asks the host to start the receiver
 * and opens a log writer. Each F1 poll reply then feeds the graph and the log, and mode changes,
 * the time limit or a lost receiver stop it. Opening a log runs PlayWalkLog on a worker through
 * m_loader. Progress is posted to m_uiQueue, and the closure the worker returns is applied on this
 * thread by ApplyPlayback. CGraphWindowControls keeps the scroll bar, zoom and marker range in
 * step with the graph.
 */
#include "walk/WalkDlg.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "graph/GraphColours.h"
#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "logs/LogReader.h"
#include "logs/WalkRecords.h"
#include "platform/LogFolder.h"
#include "ui/DisabledChildren.h"
#include "ui/FileDialog.h"
#include "ui/KeyboardAccess.h"
#include "ui/MessageBox.h"

namespace zr {

namespace {

constexpr char kCautionText[] = "Caution:\nThe elapsed time displayed may be less-accurate.\n";
constexpr char kStoppedOnError[] = "Walk Test was stopped due to the connection error. Log data was saved in the log folder.";

// A trace's colour as a swatch beside dark text: light green text on grey reads badly.
QString LegendText(const QColor& colour)
{
    return QString("<span style=\"background-color: %1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;<b>( - )</b>").arg(colour.name());
}

const char* CaptionOfWindow(WalkWindow window)
{
    switch (window) {
    case WalkWindow::WalkLogViewer: return "Walk Test Log";
    case WalkWindow::BackgroundLogViewer: return "Background Log";
    case WalkWindow::TimeDomainViewer: return "Spectrum Scan (time domain)";
    default: return "Walk Test";
    }
}

const char* ObjectNameOfWindow(WalkWindow window)
{
    switch (window) {
    case WalkWindow::WalkLogViewer: return "walkLogViewer";
    case WalkWindow::BackgroundLogViewer: return "backgroundLogViewer";
    case WalkWindow::TimeDomainViewer: return "timeDomainViewer";
    default: return "walkDlg";
    }
}

QString ErrorText(int value)
{
    return value == 0 ? "No" : value == 1 ? "Yes" : "---";
}

} // namespace

// m_loader receives m_uiQueue's pointer, so m_uiQueue has to be declared before m_loader for it to
// exist when m_loader is built.
CWalkDlg::CWalkDlg(IToolRequests* host, QWidget* parent, WalkWindow window)
    : CToolWindow(parent, ObjectNameOfWindow(window), "Walk Test", DialogKeys::Ignored), m_host(host), m_uiQueue(std::make_unique<CUiThreadQueue>()),
      m_kind(window), m_loader(m_uiQueue.get())
{
    // Keeps the "Walk Test" title set by the base constructor. ShowInitialState replaces it for
    // viewers, and every later title is built on it.
    m_baseCaption = windowTitle();
    // The order matters: the widgets must exist before LayOut places them and Wire connects them.
    // ShowInitialState comes last because checking the trace boxes fires the handlers
    // BuildDisplayGroup connected.
    BuildControls();
    LayOut();
    Wire();
    ShowInitialState();
}

// The graph, its bar, the buttons, the Display and Marker groups.
void CWalkDlg::BuildControls()
{
    // Every widget gets this dialog as its parent, and the raw pointers kept in members stay valid
    // as long as the dialog does.
    m_graph = new CStaticWalkGraph(this);
    m_graph->setMinimumSize(860, 360);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_startButton = new QPushButton("&Start", this);
    m_stopButton = new QPushButton("Sto&p", this);
    BuildDisplayGroup();
    m_zoomOut = new QPushButton("-", this);
    m_zoomIn = new QPushButton("+", this);
    m_left = new CMarkerButton("<", this);
    m_marker = new CEditWalkMarker(this);
    m_right = new CMarkerButton(">", this);
    m_marker->setMinimumWidth(110);
    m_markerBox = new QGroupBox("Marker", this);
    QGroupBox* marker = m_markerBox;
    auto* markerLayout = MarkerGroupLayout(marker, "Time[h:m:s:ms]", m_left, m_marker, m_right);
    const char* valueNames[4] = {"RF Level A[dBuV]", "RF Level B[dBuV]", "Sync Error", "Data Error"};
    // Read-out t shows trace t of the marker list, the order OnMarkerMoved and the Display group
    // also use.
    for (int t = 0; t < 4; ++t) {
        auto* caption = new QLabel(valueNames[t], marker);
        auto* value = new QLabel(marker);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(60);
        caption->setBuddy(value); // the caption labels the read-out, whose name is its value
        m_valueCaptions[static_cast<std::size_t>(t)] = caption;
        m_values[static_cast<std::size_t>(t)] = value;
        markerLayout->addWidget(caption, 2 + t, 0, 1, 2);
        markerLayout->addWidget(value, 2 + t, 2);
    }
    m_caution = new QLabel(kCautionText, this);
    m_caution->hide();
    m_save = new QPushButton("Sa&ve log", this);
    m_open = new QPushButton("&Open log", this);
    for (QPushButton* b : {m_startButton, m_stopButton, m_zoomOut, m_zoomIn, static_cast<QPushButton*>(m_left), static_cast<QPushButton*>(m_right), m_save, m_open})
        b->setAutoDefault(false); // Enter presses nothing
    // F5 starts and Shift+F5 stops; GiveShortcut adds each key to the button's tooltip.
    GiveShortcut(m_startButton, Qt::Key_F5);
    GiveShortcut(m_stopButton, Qt::SHIFT | Qt::Key_F5);
    GiveShortcut(m_save, QKeySequence::Save);
    GiveShortcut(m_open, QKeySequence::Open);
}

// The four traces, each with its box and its colour.
void CWalkDlg::BuildDisplayGroup()
{
    m_display = new QGroupBox("Display", this);
    const char* traceNames[4] = {"RF Level A", "RF Level B", "Sync Error", "Data Error"};
    auto* displayLayout = new QGridLayout(m_display);
    for (int t = 0; t < 4; ++t) {
        auto* box = new QCheckBox(traceNames[t], m_display);
        // The swatch for box t takes trace colour t, the same index the box's handler switches on
        // and off.
        auto* legend = new QLabel(LegendText(GraphColours::For(palette()).traces[static_cast<std::size_t>(t)]), m_display);
        legend->setTextFormat(Qt::RichText);
        legend->setAccessibleName(QString(traceNames[t]) + " trace colour");
        m_traceBoxes[static_cast<std::size_t>(t)] = box;
        m_legends[static_cast<std::size_t>(t)] = legend;
        displayLayout->addWidget(box, t, 0);
        displayLayout->addWidget(legend, t, 1);
        connect(box, &QCheckBox::toggled, this, [this, t](bool on) {
            // The flag is stored as 1 or 0 in the model; only a repaint is requested, not drawn at
            // once.
            m_graph->Model().visible[static_cast<std::size_t>(t)] = on ? 1 : 0;
            m_graph->RequestRepaint();
        });
    }
}

void CWalkDlg::LayOut()
{
    auto* zoom = new QHBoxLayout;
    zoom->addWidget(m_scroll, 1);
    zoom->addWidget(m_zoomOut);
    zoom->addWidget(m_zoomIn);
    auto* left = new QVBoxLayout;
    left->addWidget(m_graph, 1);
    left->addLayout(zoom);
    auto* runButtons = new QHBoxLayout;
    runButtons->addWidget(m_startButton);
    runButtons->addWidget(m_stopButton);
    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(m_save);
    logButtons->addWidget(m_open);
    auto* side = new QVBoxLayout;
    side->addLayout(runButtons);
    side->addWidget(m_display);
    side->addWidget(m_markerBox);
    side->addWidget(m_caution);
    // Only the background viewer builds the event list. Elsewhere m_events stays null, which
    // ShowFresh, ApplyPlayback and the tab order test for.
    if (m_kind == WalkWindow::BackgroundLogViewer) {
        // Beside the viewer's own controls: what went wrong, to jump to.
        auto* events = new QGroupBox("Events", this);
        auto* eventsLayout = new QVBoxLayout(events);
        m_events = new QListView(events);
        m_events->setModel(&m_eventRows);
        m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_events->setUniformItemSizes(true); // thousands of rows stay quick
        m_events->setMinimumWidth(260);
        eventsLayout->addWidget(m_events);
        side->addWidget(events, 1);
        // Moving the current row, by mouse or keyboard, jumps the graph to that event.
        connect(m_events->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { ChooseEvent(current.row()); });
    } else {
        side->addStretch(1); // the event list takes the room where there is one
    }
    side->addLayout(logButtons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
    ChainTabs({m_graph, m_zoomOut, m_zoomIn, m_startButton, m_stopButton, m_traceBoxes[0], m_traceBoxes[1], m_traceBoxes[2], m_traceBoxes[3], m_left, m_marker,
               m_right});
    // This chain starts at m_right, so it continues the first one rather than starting a new
    // order.
    if (m_events)
        ChainTabs({m_right, m_events, m_save, m_open});
    else
        ChainTabs({m_right, m_save, m_open});
}

void CWalkDlg::Wire()
{
    // The bar's range is the window's possible first points, which a zoom changes.
    m_window = std::make_unique<CGraphWindowControls>(m_graph, m_scroll, m_marker, [this] {
        // Called by the window controls after a zoom or scroll: the bar first, then the marker
        // limits to the new window.
        SyncScrollBar();
        SetMarkerRangeToWindow();
    });
    m_window->Wire(this, m_zoomIn, m_zoomOut, m_left, m_right);
    connect(m_startButton, &QPushButton::clicked, this, &CWalkDlg::Start);
    connect(m_stopButton, &QPushButton::clicked, this, &CWalkDlg::Stop);
    connect(m_save, &QPushButton::clicked, this, &CWalkDlg::SaveLog);
    connect(m_open, &QPushButton::clicked, this, &CWalkDlg::OpenLog);
    connect(m_marker, &CEditMarker::edited, this, &CWalkDlg::OnMarkerEdited);
    // The window title becomes the suggested file name, so a live window offers
    // "Walk_Test_RECEIVER_3.png".
    connect(m_graph, &CStaticRfGraph::saveImageRequested, this, [this] { SaveImageAs(this, m_graph->Image(), windowTitle()); });
    connect(m_graph, &CStaticRfGraph::markerMoved, this, &CWalkDlg::OnMarkerMoved);
    m_marker->setAccessibleName("Marker time [h:m:s:ms]");
    NameGraphAfterWindow(this, m_graph);
    connect(m_graph, &CStaticWalkGraph::rangeGrown, this, &CWalkDlg::SyncScrollBar);
    // The graph asks to keep its newest sample in view, which moves the window one step forward.
    connect(m_graph, &CStaticWalkGraph::followNewest, this, [this] { ScrollView(+1); });
    // Queued, as the graph's own notice: the stop follows the sample that hit the limit.
    connect(m_graph, &CStaticWalkGraph::graphFull, this, &CWalkDlg::OnTimeLimit, Qt::QueuedConnection);

}

// Traces A and B shown, the errors hidden, the walk set up; the viewers' look.
void CWalkDlg::ShowInitialState()
{
    // setChecked fires toggled, so these visibility flags are set through the same handler the
    // user's clicks use.
    m_traceBoxes[0]->setChecked(true);
    m_traceBoxes[1]->setChecked(true);
    m_graph->InitSettings();
    m_graph->Walk().SetupWalkTest();
    m_graph->Walk().style[0] = kStylePolyline;
    // Off until Reset, on the first start or load, enables it.
    m_scroll->setEnabled(false);
    m_graph->ResetData();
    // Places the marker on the first point, then sends its values to the read-outs.
    m_graph->Model().markerX = m_graph->Model().IndexToX(0);
    m_graph->RequestRepaint();
    m_graph->NotifyMarker(0);
    SetMarkerRangeToWindow();
    SetIdleLook(true);
    if (m_kind != WalkWindow::Live) {
        // Viewers only read logs: running and saving are hidden, and only Open log stays
        // (SetTimeDomainMode hides that too).
        for (QWidget* w : {static_cast<QWidget*>(m_startButton), static_cast<QWidget*>(m_stopButton), static_cast<QWidget*>(m_save)})
            w->hide();
        m_baseCaption = CaptionOfWindow(m_kind);
        setWindowTitle(m_baseCaption);
    }
    if (m_kind == WalkWindow::BackgroundLogViewer)
        m_caution->show();
    if (m_kind == WalkWindow::TimeDomainViewer)
        SetTimeDomainMode();
}

CWalkDlg::~CWalkDlg()
{
    // The load worker's closures capture this, so it is joined before the dialog's members are
    // destroyed.
    m_loader.Join();
}

void CWalkDlg::SetTimeDomainMode()
{
    m_open->hide();
    // The time-domain view has one trace, so the Display group and read-outs 1 to 3 go, and
    // read-out 0 is relabelled.
    for (QWidget* w : {static_cast<QWidget*>(m_display), static_cast<QWidget*>(m_values[1]), static_cast<QWidget*>(m_values[2]),
                       static_cast<QWidget*>(m_values[3]), static_cast<QWidget*>(m_valueCaptions[1]), static_cast<QWidget*>(m_valueCaptions[2]),
                       static_cast<QWidget*>(m_valueCaptions[3])})
        w->hide();
    m_graph->Walk().SetupTimeDomain();
    m_graph->ResetData();
    m_valueCaptions[0]->setText("RF Level [dBuV]");
    m_caution->show();
}

// ---- Showing, titles and the look --------------------------------------------

void CWalkDlg::ShowFresh()
{
    // Clears the graph, the log's state and any event rows before showing, so a reused window
    // shows nothing of its last use.
    m_graph->ClearData();
    Reset(0, 0);
    m_log.Forget();
    if (m_events)
        m_eventRows.SetEvents({});
    SetLiveTitle();
    show();
    raise();
}

void CWalkDlg::SetLiveTitle()
{
    QString title = m_baseCaption;
    if (m_kind == WalkWindow::Live)
        title += " > RECEIVER " + QString::number(Receiver() + 1);
    setWindowTitle(title);
}

void CWalkDlg::SetLoadedTitle(const std::string& path)
{
    const QString file = QFileInfo(PathText(path)).fileName();
    QString title = m_baseCaption;
    switch (m_kind) {
    case WalkWindow::Live:
        title += " (log) > RECEIVER" + QString::number(Receiver() + 1) + " > " + file;
        break;
    case WalkWindow::TimeDomainViewer:
        // Only a time-domain source in the opened-file state adds the file name; every time-domain
        // title ends with its frequency in MHz.
        if (m_sourceState == kLogStateOpened)
            title += " > " + file;
        title += " > " + FrequencyText(m_timeDomainKhz) + "MHz";
        break;
    default:
        title += " > " + file;
        break;
    }
    setWindowTitle(title);
    // Puts the caution text back for the other kinds; the time-domain viewer keeps what it has.
    if (m_kind != WalkWindow::TimeDomainViewer)
        m_caution->setText(kCautionText);
}

void CWalkDlg::SetIdleLook(bool idle)
{
    // Idle: Start, Save and Open on, Stop off; running is the reverse.
    m_startButton->setEnabled(idle);
    m_stopButton->setEnabled(!idle);
    m_save->setEnabled(idle);
    m_open->setEnabled(idle);
}

void CWalkDlg::DisableAll()
{
    for (QPushButton* b : {m_startButton, m_stopButton, m_save, m_open})
        b->setEnabled(false);
}

// ---- The graph's window, the scroll bar and the marker ------------------------

void CWalkDlg::Reset(int timeMode, int64_t calendarSeconds)
{
    m_graph->SetStartTime(timeMode, calendarSeconds);
    m_scroll->setEnabled(true);
    SyncScrollBar();
    SetMarkerRangeToWindow();
}

void CWalkDlg::SyncScrollBar()
{
    m_window->SyncBar();
}

void CWalkDlg::SetMarkerRangeToWindow()
{
    // The marker's typed value may range only over the points now in the window.
    m_marker->minimum = m_graph->Model().first;
    m_marker->maximum = m_graph->Model().last;
    m_marker->step = 1;
}

void CWalkDlg::OnMarkerMoved(const MarkerList& values)
{
    m_marker->setText(QString::fromStdString(WalkTimeText(values.points[0].index, m_msPerPoint)));
    // Marked unmodified so the text set here is not taken as the user's edit.
    m_marker->setModified(false);
    m_values[0]->setText(QString::number(values.points[0].value));
    m_values[1]->setText(QString::number(values.points[1].value));
    // The error traces hold 0 or 1: 0 reads "No", 1 "Yes", any other value "---".
    m_values[2]->setText(ErrorText(values.points[2].value));
    m_values[3]->setText(ErrorText(values.points[3].value));
    DescribeMarker(m_graph, m_marker->text(),
                   {{m_valueCaptions[0], m_values[0]}, {m_valueCaptions[1], m_values[1]}, {m_valueCaptions[2], m_values[2]}, {m_valueCaptions[3], m_values[3]}});
}

void CWalkDlg::OnMarkerEdited(int code)
{
    // When the window controls take the code themselves, the text is not read as a time.
    if (m_window->ScrollAtEdge(code))
        return;
    const int64_t typed = WalkTimeToIndex(m_marker->text().toStdString(), m_msPerPoint);
    // std::clamp needs low <= high, so max(0, ...) keeps the upper bound at 0 on an empty graph; a
    // typed time past the end lands on the last point.
    ShowPoint(static_cast<int>(std::clamp<int64_t>(typed, 0, std::max(0, m_graph->Model().pointCount - 1))));
}

void CWalkDlg::ShowPoint(int index)
{
    CRfGraphModel& m = m_graph->Model();
    // Same clamp as OnMarkerEdited, so a row or typed index past the data lands on the last point.
    const int i = std::clamp(index, 0, std::max(0, m.pointCount - 1));
    // A point beyond the window brings the window to it, the point in the middle.
    if (i < m.first || i > m.last) {
        // With first 100 and last 199, index 500 scrolls by 500 - 49 - 100 = 351, giving 451..550
        // with 500 near the middle.
        m_graph->ScrollBy(i - (m.last - m.first) / 2 - m.first);
        SyncScrollBar();
        SetMarkerRangeToWindow();
    }
    m.markerX = m.IndexToX(i);
    m_graph->RequestRepaint();
    m_graph->NotifyMarker(i);
}

// ---- The live test ------------------------------------------------------------

void CWalkDlg::Start()
{
    // A false answer about the current log cancels the start before the receiver is asked.
    if (!m_log.AskKeep(this))
        return;
    if (m_host)
        m_host->StartWalkTest(Receiver());
    SetLiveTitle();
    m_graph->ClearData();
    Reset(1, 0);
    // The writer is mid-append when it says so: the test stops after.
    m_log.Create(this, kLogWalk, Receiver(), [this] { m_uiQueue->PostTask([this] { OnTimeLimit(); }); }, nullptr,
                 m_host ? m_host->ReceiverName(Receiver()) : std::string());
    // Set only after the writer exists; OnPollReply adds graph samples only while this holds.
    m_running = true;
    SetIdleLook(false);
}

void CWalkDlg::Stop()
{
    if (m_host)
        m_host->StopWalkTest(Receiver());
    // Cleared before the writer closes; OnTimeLimit tests it, so a second limit notice does
    // nothing.
    m_running = false;
    SetIdleLook(true);
    m_log.CloseWriter(); // the file stays, its state as it was
}

void CWalkDlg::OnTimeLimit()
{
    if (!m_running)
        return; // a second notice of the same limit
    Stop();
    ShowMessage(this, "Time Limit Exceeded. Walk Test was stopped.");
}

void CWalkDlg::SaveLog()
{
    m_log.Save(this);
}

void CWalkDlg::OnPollReply(const ReceiverReply& r)
{
    // Only F1 replies matter, and only the live window takes them.
    if (r.kind != kF1 || m_kind != WalkWindow::Live)
        return;
    // Samples go on the graph only during a test; every F1 reply is handed to the log.
    if (m_running)
        m_graph->AddSample(WalkSampleOfF1(r.reply.data()), true, false);
    m_log.Append(DecodeF1(r.reply.data()));
}

void CWalkDlg::OnReceiverMode(int, int32_t mode)
{
    SetReceiverMode(mode);
}

void CWalkDlg::SetReceiverMode(int32_t mode)
{
    // The running test's own state (walk test) and an idle receiver leave the
    // running look alone: Stop must stay at hand.
    if (m_running && (mode == kModeIdle || mode == kModeWalkTest))
        return;
    // Not running and idle: the idle look returns.
    if (mode == kModeIdle) {
        SetIdleLook(true);
        return;
    }
    // While running, a channel scan or an unavailable receiver ends the test; other modes only
    // lock the buttons.
    if (m_running && (mode == kModeChannelScanRx || mode == kModeUnavailable)) {
        Stop();
        if (mode == kModeUnavailable) {
            // Set after Stop, so the log just closed is marked kept.
            m_log.state = kLogStateKept;
            ShowMessage(this, kStoppedOnError);
        } else {
            ShowMessage(this, "Walk Test was stopped due to Channel Scan");
        }
    }
    // Any mode that is neither idle nor the running test's own turns all four buttons off.
    DisableAll();
    if (m_running)
        m_stopButton->setEnabled(true); // a mode that does not end the test leaves the user a way to
}

void CWalkDlg::OnReceiverLost(int)
{
    if (m_kind != WalkWindow::Live)
        return;
    // m_log decides what to say and calls Stop only as it sees fit, given whether a test runs.
    m_log.EndOnLostReceiver(this, m_running, [this] { Stop(); }, kStoppedOnError);
    DisableAll();
    // A hide from code is not spontaneous, so hideEvent runs WindowGone and the host hears of it.
    hide();
}

bool CWalkDlg::MayClose()
{
    // A running test lets m_log ask before the window may close.
    return m_log.MayClose(this, m_running, "Walk Test is running.");
}

// ---- Logs opened from a file ----------------------------------------------------

void CWalkDlg::OpenLog()
{
    if (!m_log.AskKeep(this))
        return;
    // The extension follows the kind of log this window shows, giving a filter such as
    // "LogFile(*ext)".
    const QString extension = LogExtension(LogKindOfWalkWindow(m_kind));
    std::string folder;
    GetLogFolder(folder);
    const QString path = GetOpenFileName(this, QString::fromStdString(folder), "LogFile(*" + extension + ")");
    // A cancelled prompt gives an empty path and nothing loads; NativePath turns the choice into
    // the system's own bytes.
    if (!path.isEmpty())
        LoadLog(NativePath(path));
}

void CWalkDlg::ShowTimeDomain(int khz, int sourceState, const std::string& path)
{
    // One load at a time, each under its own frequency: a request while one
    // runs waits for its end (the newest request only), then loads. A worker
    // whose result is already applied is only finishing: it is joined, not
    // waited for, or the request would wait for an end that was already seen.
    if (m_loader.Running() && !m_loadApplied) {
        // A newer request replaces any older one still waiting.
        m_pendingTimeDomain = PendingTimeDomain{khz, sourceState, path};
        return;
    }
    // Joined before ShowFresh clears the window; the frequency and state are set before LoadLog,
    // which reads m_timeDomainKhz, and the apply step's title reads both.
    m_loader.Join();
    ShowFresh();
    m_sourceState = sourceState;
    m_timeDomainKhz = khz;
    LoadLog(path);
}

bool CWalkDlg::LoadLog(const std::string& path)
{
    // One load at a time: a second is refused and false returned.
    if (m_loader.Running())
        return false;
    m_loadPath = path;
    if (m_host)
        m_host->LoadingStarted(path, false); // small walk logs load without it
    // The graph is hidden and the children disabled for the load. The shared CDisabledChildren is
    // restored by the apply closure, or at once if the load never starts.
    m_graph->hide();
    auto disabled = std::make_shared<CDisabledChildren>(this);
    // Copies of path, kind and frequency go to the worker, so it never reads these members while
    // they may change.
    const std::string file = path;
    const WalkWindow window = m_kind;
    const int khz = m_timeDomainKhz;
    const bool started = m_loader.StartLoad([=, this]() -> std::function<void()> {
        // Progress is posted (blocks read so far): the loader never waits on the window.
        auto playback = std::make_shared<WalkPlayback>(PlayWalkLog(file, window, khz, [this](uint64_t blocks) {
            m_uiQueue->PostTask([this, blocks] {
                if (m_host)
                    m_host->LoadProgress(blocks);
            });
        }));
        // The worker returns this closure, and it is applied on this thread; result and playback
        // travel inside it.
        return [this, playback, path, disabled] {
            // Marks the result applied, so a ShowTimeDomain from here on joins the ending worker
            // instead of queueing.
            m_loadApplied = true;
            if (playback->result != kLogOpened)
                ShowMessage(this, LogOpenMessage(playback->result));
            else
                ApplyPlayback(*playback, path);
            disabled->Restore();
            m_graph->show();
            m_graph->RequestRepaint();
            if (m_host)
                m_host->LoadingEnded();
            if (m_pendingTimeDomain)
                QTimer::singleShot(0, this, [this] {
                    if (!m_pendingTimeDomain)
                        return;
                    // The pending request is emptied before ShowTimeDomain, which then queues it
                    // again only if another load is running.
                    const PendingTimeDomain next = *std::exchange(m_pendingTimeDomain, std::nullopt);
                    m_loader.Join(); // the worker is past this load's apply: it ends at once
                    ShowTimeDomain(next.khz, next.sourceState, next.path);
                });
        };
    });
    if (started) {
        // Set after StartLoad returns; the apply closure runs on this same thread later and sets
        // it true.
        m_loadApplied = false;
    } else {
        // The load did not start, so the hidden graph and disabled children are put back at once.
        disabled->Restore();
        m_graph->show();
    }
    return started;
}

void CWalkDlg::ApplyPlayback(WalkPlayback& playback, const std::string& path)
{
    if (m_kind == WalkWindow::TimeDomainViewer) {
        // The log's time step goes to the dialog, the graph model and the marker, which convert
        // marker times with it.
        m_msPerPoint = playback.msPerPoint;
        m_graph->Walk().msPerPoint = playback.msPerPoint;
        m_marker->msPerPoint = playback.msPerPoint;
    }
    // Calendar time on this thread: the C library's time zone state is not the loader's to touch.
    const int64_t start = playback.records > 0 ? CalendarSecondsOfFileTime(playback.firstTime) : 0;
    // Time mode 2 with a calendar start when the log has records, mode 0 otherwise.
    Reset(start != 0 ? 2 : 0, start);
    CWalkGraphModel& m = m_graph->Walk();
    m.traces = std::move(playback.traces);
    // Keeps the larger of the count already held and the log's count.
    m.pointCount = std::max(m.pointCount, playback.pointCount);
    SyncScrollBar();
    // Refreshes the read-outs for the point nearest the marker's current x.
    m_graph->NotifyMarker(m.NearestIndex(m.markerX).second);
    SetLoadedTitle(path);
    m_log.Opened(path);
    if (m_events) {
        m_eventRows.SetEvents(std::move(playback.events));
    }
}

void CWalkDlg::ChooseEvent(int row)
{
    const auto& events = m_eventRows.Events();
    // Row -1 comes with a cleared selection; out-of-range rows are ignored.
    if (row >= 0 && row < static_cast<int>(events.size()))
        ShowPoint(static_cast<int>(events[static_cast<std::size_t>(row)].firstRecord));
}

void CWalkDlg::changeEvent(QEvent* e)
{
    // A theme's palette: the legends follow the graph's colours.
    if (e->type() == QEvent::PaletteChange)
        for (std::size_t t = 0; t < m_legends.size(); ++t)
            if (m_legends[t])
                m_legends[t]->setText(LegendText(GraphColours::For(palette()).traces[t]));
    // The base class still handles every change, the palette one included.
    CToolWindow::changeEvent(e);
}

} // namespace zr
