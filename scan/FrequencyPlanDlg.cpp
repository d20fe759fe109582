/*
 * Provides a non-modal dialog that plans wireless carrier frequencies inside a band and shows the
 * plan as a table and a picture of the spectrum. An optional spectrum log is read on the worker
 * into a shared Occupancy, which marks busy and never-scanned frequencies. Calculate turns the
 * fields into a PlanRequest and runs SolvePlan, or SolveMixedPlan when groups are given, on the
 * same worker. Each worker job returns a closure that updates the widgets, and Running() plus
 * SetBusy keep a second job from starting meanwhile. Check and CheckFrequencies replace the table
 * with a list of conflicts, and the settings are remembered on each Calculate and recalled when
 * the dialog is built.
 */
#include "scan/FrequencyPlanDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <utility>
#include <QClipboard>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <cstring>

#include "coord/MixedPlan.h"
#include "coord/Profiles.h"
#include "coord/TvChannels.h"
#include "graph/PlanGraph.h"
#include "scan/PlanGroupsTable.h"
#include "link/ToolFacts.h"
#include "logs/SpectrumSet.h"
#include "logs/LogReader.h"
#include "platform/LogFolder.h"
#include "platform/Settings.h"
#include "platform/SafeFile.h"
#include "ui/FileDialog.h"
#include "ui/KeyboardAccess.h"
#include "ui/MessageBox.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"

namespace zr {

namespace {

// Resolution of the progress bar: a fraction of the work from 0 to 1 is shown as 0 to 1000.
constexpr int kProgressSteps = 1000;

// INT32_MAX is the sentinel margin and prints as a dash; the table and the clipboard both use
// this, so they read alike.
QString MarginText(int khz)
{
    return khz == INT32_MAX ? QString("-") : QString::number(khz);
}

// Serves the percent, dBuV and seconds boxes as well; only the suffix changes, and the range
// always starts at 0.
QSpinBox* KhzBox(QWidget* parent, int value, int maximum, const QString& suffix = " kHz")
{
    auto* box = new QSpinBox(parent);
    box->setRange(0, maximum);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// Three decimals with a 0.025 MHz step; values leave as kHz through lround(value * 1000), so
// 606.025 becomes 606025.
QDoubleSpinBox* MhzBox(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(3);
    box->setRange(1, 9999.975);
    box->setSingleStep(0.025);
    box->setSuffix(" MHz");
    return box;
}

} // namespace

// The worker is handed the queue this dialog owns. BuildResultArea runs before BuildButtons, which
// gives shortcuts to m_open and m_scanNow. Wire runs before Recall, so restored values fire the
// connected slots, such as the one that disables Count.
CFrequencyPlanDlg::CFrequencyPlanDlg(QWidget* parent)
    : QDialog(parent), m_uiQueue(std::make_unique<CUiThreadQueue>(this)), m_worker(m_uiQueue.get())
{
    setObjectName("frequencyPlanDlg");
    setWindowTitle("Frequency Plan");
    setModal(false);

    BuildResultArea();
    QGroupBox* range = BuildBandGroup();
    QGroupBox* carriers = BuildCarrierGroup();
    QGroupBox* rules = BuildRulesGroup();
    BuildButtons();
    LayOut({range, carriers, rules});
    Wire();
    Recall();
    resize(1000, 720);
}

// The log chosen, the picture, the table of carriers and the conflicts.
void CFrequencyPlanDlg::BuildResultArea()
{
    // Without a log nothing is busy, and SetLog puts this text back when given an empty path.
    m_logLabel = new QLabel("No spectrum log: nothing counts as busy.", this);
    m_open = new QPushButton("&Open log...", this);
    m_scanNow = new QPushButton("Scan &now...", this);
    m_scanNow->setToolTip("Scan the range with the idle receivers at once, then plan from what they saw.");
    m_graph = new CPlanGraph(this);
    m_table = new QTableWidget(0, 6, this);
    m_table->setHorizontalHeaderLabels({"Freq.[MHz]", "Kept", "Nearest product [kHz]", "Nearest busy [kHz]", "TV ch.", "Group"});
    m_table->setColumnHidden(4, true); // shown with a TV country
    m_table->setColumnHidden(5, true); // shown with groups
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    // The cells are read-only, and Copy and Save work from m_rows rather than from the cells.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_conflicts = new QListWidget(this);
    m_conflicts->hide(); // shown by a check
}

QGroupBox* CFrequencyPlanDlg::BuildBandGroup()
{
    auto* range = new QGroupBox("Band", this);
    m_start = MhzBox(range), m_stop = MhzBox(range);
    // Default band of 606 to 636 MHz; a log that is read replaces it with the log's own span.
    m_start->setValue(606), m_stop->setValue(636);
    m_tvCountry = new QLineEdit(range);
    m_tvCountry->setPlaceholderText("none; e.g. DE, GB, US, JP");
    m_tvCountry->setToolTip("Its TV channels name each row's channel; the bands its regulator keeps from microphones are left out.");
    m_tvOccupied = new QLineEdit(range);
    m_tvOccupied->setPlaceholderText("channels on air, e.g. 21,24-26");
    m_exclude = new QLineEdit(range);
    m_exclude->setPlaceholderText("MHz ranges, e.g. 606-608,612.5-613");
    auto* rangeLayout = new QFormLayout(range);
    rangeLayout->addRow("Start", m_start);
    rangeLayout->addRow("Stop", m_stop);
    rangeLayout->addRow("TV country", m_tvCountry);
    rangeLayout->addRow("TV occupied", m_tvOccupied);
    rangeLayout->addRow("Exclude", m_exclude);
    return range;
}

QGroupBox* CFrequencyPlanDlg::BuildCarrierGroup()
{
    auto* carriers = new QGroupBox("Carriers", this);
    m_count = new QSpinBox(carriers);
    // Ignored while "As many as fit" is checked, because RequestOfFields then sends a count of 0.
    m_count->setRange(1, 1000);
    m_count->setValue(8);
    m_max = new QCheckBox("As many as fit", carriers);
    m_keep = new QLineEdit(carriers);
    m_keep->setPlaceholderText("MHz, comma-separated");
    m_checkKeep = new QPushButton("C&heck", carriers);
    m_checkKeep->setToolTip("List every conflict of the frequencies in Keep (with groups, each judged by its group's rules).");
    // Not auto-default, so pressing Enter in Keep does not press Check.
    m_checkKeep->setAutoDefault(false);
    m_backups = new QSpinBox(carriers);
    m_backups->setRange(0, 100);
    m_backups->setToolTip("Spare frequencies, each able to stand in for any one carrier and leave the plan clean; listed after the carriers.");
    m_groups = new CPlanGroupsTable(carriers);
    m_groups->setMinimumHeight(m_groups->fontMetrics().height() * 8);
    auto* carrierLayout = new QFormLayout(carriers);
    carrierLayout->addRow("Count", m_count);
    carrierLayout->addRow("", m_max);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(m_keep, 1);
    keepRow->addWidget(m_checkKeep);
    carrierLayout->addRow("Keep", keepRow);
    // The row label is tied to the line edit rather than to the row layout, which cannot take
    // focus.
    if (auto* label = qobject_cast<QLabel*>(carrierLayout->labelForField(keepRow)))
        label->setBuddy(m_keep);
    carrierLayout->addRow("Backups", m_backups);
    carrierLayout->addRow("Groups", m_groups);
    return carriers;
}

QGroupBox* CFrequencyPlanDlg::BuildRulesGroup()
{
    auto* rules = new QGroupBox("Rules", this);
    m_profile = new QComboBox(rules);
    m_profile->addItem("Custom (the values below)");
    // Item i from 1 on is BuiltInProfiles()[i - 1], with item 0 as Custom; Rules and ApplyProfile
    // both depend on this mapping, and Recall finds an item by its "name:tier" text.
    for (const EquipmentProfile& p : BuiltInProfiles())
        m_profile->addItem(QString::fromStdString(p.name + ":" + p.tier));
    m_profile->setToolTip("An equipment profile and tier fills the spacing and guards below; a value changed after it overrides the profile's.");
    // The box defaults come from a default-built PlanRules, so the dialog starts with the same
    // rules as a plain request.
    const PlanRules defaults;
    m_spacing = KhzBox(rules, defaults.carrierSpacingKhz, 100000);
    m_imGuard = KhzBox(rules, defaults.imGuardKhz, 100000);
    m_im3Guard = KhzBox(rules, defaults.im3GuardKhz, 100000);
    m_im5 = new QCheckBox("Fifth order (3f1 - 2f2)", rules);
    m_busyGuard = KhzBox(rules, defaults.busyGuardKhz, 100000);
    m_busyShare = KhzBox(rules, 1, 100, " %");
    // The level in dBuV at which a sweep counts a frequency as busy; a change forces Calculate to
    // read the log again.
    m_threshold = KhzBox(rules, kBusyLevelDbuv, 255, " dBuV");
    m_seconds = KhzBox(rules, 60, 3600, " s"); // an outer limit: the work budget ends a search first
    // At least one second, because ShowProgress divides the elapsed time by this budget.
    m_seconds->setMinimum(1);
    m_allowUnscanned = new QCheckBox("Plan where no scan looked", rules);
    m_allowUnscanned->setToolTip("Unscanned spectrum (hatched) is unknown, not clean: left out unless this is checked.");
    auto* rulesLayout = new QFormLayout(rules);
    rulesLayout->addRow("Equipment", m_profile);
    rulesLayout->addRow("Carrier spacing", m_spacing);
    rulesLayout->addRow("Two-tone guard", m_imGuard);
    rulesLayout->addRow("Three-tone guard", m_im3Guard);
    rulesLayout->addRow("", m_im5);
    rulesLayout->addRow("Busy guard", m_busyGuard);
    rulesLayout->addRow("Busy above", m_busyShare);
    rulesLayout->addRow("Threshold", m_threshold);
    rulesLayout->addRow("Time limit", m_seconds);
    rulesLayout->addRow("", m_allowUnscanned);
    return rules;
}

// Calculate, Cancel, Copy, Save, the progress and the status line.
void CFrequencyPlanDlg::BuildButtons()
{
    m_calculate = new QPushButton("&Calculate", this);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setEnabled(false);
    m_copy = new QPushButton("Cop&y", this);
    m_save = new QPushButton("Save as CS&V...", this);
    GiveShortcut(m_calculate, Qt::Key_F5);
    GiveShortcut(m_open, QKeySequence::Open);
    GiveShortcut(m_save, QKeySequence::Save);
    // None of these buttons is auto-default, so Enter in a field never starts a job.
    for (QPushButton* b : {m_open, m_scanNow, m_calculate, m_cancel, m_copy, m_save})
        b->setAutoDefault(false);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, kProgressSteps);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
}

// The results on the left; the settings' groups and the buttons beside them.
void CFrequencyPlanDlg::LayOut(std::initializer_list<QGroupBox*> groups)
{
    // Names the colours and marks that CPlanGraph draws for occupancy, carriers and products.
    auto* legend = new QLabel("Grey: busy share of the sweeps.  Hatched: never scanned.  Blue: chosen.  Green: kept.  Orange ticks: products.", this);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(m_logLabel, 1);
    logRow->addWidget(m_open);
    logRow->addWidget(m_scanNow);
    auto* left = new QVBoxLayout;
    left->addLayout(logRow);
    left->addWidget(m_graph, 2);
    left->addWidget(legend);
    left->addWidget(m_table, 1);
    left->addWidget(m_conflicts, 1);
    left->addWidget(m_progress);
    left->addWidget(m_status);
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_calculate, 0, 0);
    buttons->addWidget(m_cancel, 0, 1);
    buttons->addWidget(m_copy, 1, 0);
    buttons->addWidget(m_save, 1, 1);
    auto* side = new QVBoxLayout;
    for (QGroupBox* group : groups)
        side->addWidget(group);
    side->addLayout(buttons);
    side->addStretch(1);
    // Only the left column takes the extra width; the settings side keeps its natural width.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
}

void CFrequencyPlanDlg::Wire()
{
    connect(m_open, &QPushButton::clicked, this, &CFrequencyPlanDlg::OpenLog);
    // activated fires only on a choice by the user and not on setCurrentIndex, so Recall restores
    // the profile without overwriting the restored boxes.
    connect(m_profile, qOverload<int>(&QComboBox::activated), this, &CFrequencyPlanDlg::ApplyProfile);
    connect(m_scanNow, &QPushButton::clicked, this, [this] {
        // Band edges in kHz, rounded as in MhzBox; ScanRequested carries kHz and is emitted only
        // for a band that is not empty.
        const int start = static_cast<int>(std::lround(m_start->value() * 1000)), stop = static_cast<int>(std::lround(m_stop->value() * 1000));
        if (stop <= start)
            ShowMessage(this, "Stop must be above Start.");
        else
            emit ScanRequested(start, stop);
    });
    connect(m_calculate, &QPushButton::clicked, this, &CFrequencyPlanDlg::Calculate);
    connect(m_cancel, &QPushButton::clicked, this, &CFrequencyPlanDlg::Cancel);
    connect(m_copy, &QPushButton::clicked, this, &CFrequencyPlanDlg::CopyList);
    connect(m_checkKeep, &QPushButton::clicked, this, &CFrequencyPlanDlg::CheckKeep);
    connect(m_save, &QPushButton::clicked, this, &CFrequencyPlanDlg::SaveCsv);
    // "As many as fit" greys out Count, and SetBusy repeats this when it enables the widgets
    // again.
    connect(m_max, &QCheckBox::toggled, m_count, &QWidget::setDisabled);
    // The picture's band follows the Start and Stop boxes; it is called once here so the graph
    // matches the initial 606 to 636 MHz.
    const auto band = [this] { m_graph->SetBand(static_cast<int>(std::lround(m_start->value() * 1000)), static_cast<int>(std::lround(m_stop->value() * 1000))); };
    connect(m_start, qOverload<double>(&QDoubleSpinBox::valueChanged), this, band);
    connect(m_stop, qOverload<double>(&QDoubleSpinBox::valueChanged), this, band);
    band();
}

CFrequencyPlanDlg::~CFrequencyPlanDlg()
{
    // This is the flag that a running search polls through request.cancel; the join then waits for
    // the worker, whose jobs capture this.
    m_cancelRequested = true;
    m_worker.Join();
}

void CFrequencyPlanDlg::closeEvent(QCloseEvent* e)
{
    // Cancel only raises the flag that a search polls, so a log read that is under way is not
    // stopped here.
    Cancel(); // a search nobody sees is not kept running
    QDialog::closeEvent(e);
}

// Runs on the worker. The path and threshold are recorded so that Calculate reuses this read only
// while both still match. A failed read still returns an object, with result not equal to
// kLogOpened and Failure() giving the text.
std::shared_ptr<const CFrequencyPlanDlg::Occupancy> CFrequencyPlanDlg::ReadOccupancy(const std::string& path, int threshold)
{
    auto o = std::make_shared<Occupancy>();
    o->path = path, o->threshold = threshold;
    ImportOptions options; // another tool's scan is read as the command line reads it
    options.thresholdDbuv = threshold;
    o->result = ReadAnySpectrum(path, options, o->data, &o->badPart, o->importError);
    return o;
}

// The flag is set after SetLog, because SetLog clears it; the closure of the read sees the flag
// and calculates.
void CFrequencyPlanDlg::PlanFromLog(const std::string& path)
{
    if (Running())
        return;
    SetLog(path);
    m_planWhenRead = true;
}

// When the read's closure runs, the worker still counts as running, so a direct Calculate would
// return at once; this retries every 10 ms until the worker is idle.
void CFrequencyPlanDlg::CalculateOnceIdle()
{
    // The read's worker ends just after handing its result over.
    if (Running())
        QTimer::singleShot(10, this, &CFrequencyPlanDlg::CalculateOnceIdle);
    else
        Calculate();
}

// Drops the old occupancy and clears the picture before reading, so busy marks from the previous
// log are not shown with the new label. The threshold is taken now, on the UI thread, because the
// read runs on the worker.
void CFrequencyPlanDlg::SetLog(const std::string& path)
{
    if (Running())
        return;
    m_planWhenRead = false;
    m_logPath = path;
    m_occupancy.reset();
    m_graph->SetOccupancy({}, {});
    m_graph->SetUnscanned({});
    if (path.empty()) {
        m_logLabel->setText("No spectrum log: nothing counts as busy.");
        return;
    }
    m_logLabel->setText((IsScanSetFolder(path) ? "Scan set: " : "Log: ") + QFileInfo(PathText(path)).fileName());
    SetBusy(true);
    m_status->setText("Reading the log...");
    m_progress->setRange(0, 0); // a read has no known end
    const int threshold = m_threshold->value();
    // The outer lambda runs on the worker and returns the closure that later updates the widgets.
    m_worker.StartLoad([this, path, threshold]() -> std::function<void()> {
        auto occupancy = ReadOccupancy(path, threshold);
        return [this, occupancy] {
            SetBusy(false);
            m_progress->setRange(0, kProgressSteps);
            m_progress->setValue(0);
            // On failure m_occupancy stays empty, so Calculate reads the log again instead of
            // reusing a failed read.
            if (occupancy->result != kLogOpened) {
                m_status->setText(occupancy->Failure());
                ShowMessage(this, occupancy->Failure());
                return;
            }
            m_occupancy = occupancy;
            // Setting Start and Stop to the log's span also moves the picture's band through the
            // valueChanged connections.
            m_start->setValue(occupancy->data.startKhz / 1000.0);
            m_stop->setValue(occupancy->data.stopKhz / 1000.0);
            // ShowOccupancy refills m_busy, which the status text on the next line counts.
            ShowOccupancy(occupancy->data);
            m_status->setText(QString("%1 frequencies, %2 of them busy.").arg(occupancy->data.points.size()).arg(m_busy.size()));
            // std::exchange reads the flag and clears it in one step, so one read triggers at most
            // one plan.
            if (std::exchange(m_planWhenRead, false))
                CalculateOnceIdle();
        };
    });
}

// Splits the points into parallel kHz and busy-share vectors for the graph. The unscanned ranges
// are the band's grid minus the ScannedRanges. m_busy keeps the frequencies whose busy share
// reaches the percentage in the Busy above box.
void CFrequencyPlanDlg::ShowOccupancy(const SpectrumOccupancy& occupancy)
{
    std::vector<int> khz;
    std::vector<double> share;
    for (const FrequencyOccupancy& f : occupancy.points)
        khz.push_back(f.khz), share.push_back(f.BusyShare());
    m_graph->SetOccupancy(std::move(khz), std::move(share));
    m_graph->SetUnscanned(UnscannedRanges(occupancy.startKhz, occupancy.stopKhz, occupancy.stepKhz, ScannedRanges(occupancy)));
    m_busy = BusyFrequencies(occupancy, m_busyShare->value());
}

void CFrequencyPlanDlg::OpenLog()
{
    std::string folder;
    GetLogFolder(folder);
    // The dialog starts in the log folder; NativePath converts the chosen path before SetLog.
    const QString path = GetOpenFileName(this, QString::fromStdString(folder), "Spectrum logs and scans (*.slg *.csv *.txt);;All files (*)");
    if (!path.isEmpty())
        SetLog(NativePath(path));
}

// The rules the boxes hold: with a profile chosen, its rules (an order it
// turns off stays off) with any value changed since overriding its own.
PlanRules CFrequencyPlanDlg::Rules() const
{
    PlanRules r;
    const int index = m_profile->currentIndex();
    const EquipmentProfile* p = index > 0 ? &BuiltInProfiles()[static_cast<std::size_t>(index - 1)] : nullptr;
    if (p)
        r = RulesOf(*p);
    bool changed = false;
    // With a profile, a box that still shows the profile's value leaves the profile's rule alone;
    // a different value wins, marks the rules as changed and turns its order on. Example: a
    // profile spacing of 400 kHz with 350 in the box gives carrierSpacingKhz 350. With Custom,
    // every box is taken, so both orders are on.
    const auto take = [&](int& field, QSpinBox* box, int profileValue, bool* order) {
        if (p && box->value() == profileValue)
            return;
        field = box->value();
        changed = true;
        if (order)
            *order = true;
    };
    take(r.carrierSpacingKhz, m_spacing, p ? p->spacingKhz : 0, nullptr);
    take(r.imGuardKhz, m_imGuard, p ? p->im3TwoTxGuardKhz : 0, &r.twoTone);
    take(r.im3GuardKhz, m_im3Guard, p ? p->im3ThreeTxGuardKhz : 0, &r.threeTone);
    // The fifth-order check counts only when it differs from the profile, that is, when it is
    // checked for a profile with no fifth-order guard or unchecked for one that has such a guard.
    // With Custom it is always taken.
    if (!p || m_im5->isChecked() != (p->im5GuardKhz > 0)) {
        r.im5 = m_im5->isChecked();
        r.im5GuardKhz = r.im5 && p && p->im5GuardKhz > 0 ? p->im5GuardKhz : -1;
        // A change counts toward the owner's note only when a profile was chosen.
        changed = changed || p;
    }
    if (p && changed)
        r.owner += " as changed here";
    // The busy guard always comes from its box; it is not a profile value and does not mark the
    // rules as changed.
    r.busyGuardKhz = m_busyGuard->value();
    return r;
}

// The TV country's occupied channels and regulator's bands and the user's
// exclusions into the request; false after saying what is wrong.
bool CFrequencyPlanDlg::WhereNot(PlanRequest& request, const TvTable*& tv)
{
    // Spaces are removed from the occupied channels, so "21, 24 - 26" is parsed as "21,24-26".
    const std::string country = m_tvCountry->text().trimmed().toStdString(), occupied = m_tvOccupied->text().simplified().remove(' ').toStdString();
    tv = country.empty() ? nullptr : TvTableOf(country);
    if (!country.empty() && !tv) {
        ShowMessage(this, "TV country takes a country code with a TV table: an EU member, GB, NO, CH (Europe), US, CA, MX, or JP.");
        return false;
    }
    if (!tv && !occupied.empty()) {
        ShowMessage(this, "TV occupied needs a TV country.");
        return false;
    }
    std::vector<int> channels;
    std::string why;
    if (tv && !occupied.empty() && !ParseTvChannels(*tv, occupied, channels, why)) {
        ShowMessage(this, "TV occupied: " + QString::fromStdString(why) + ".");
        return false;
    }
    if (tv) {
        // With no channels on air, the list is empty and only the regulator's bands are excluded.
        const auto excluded = TvExcluded(*tv, channels, {});
        request.excludedKhz.insert(request.excludedKhz.end(), excluded.begin(), excluded.end());
    }
    const QString exclude = m_exclude->text().simplified().remove(' ');
    for (const QString& range : exclude.split(',', Qt::SkipEmptyParts)) {
        // A range that fails to parse leaves a half-filled entry behind, but every caller drops
        // the request when this returns false.
        if (!ParseMhzRange(range.toStdString(), request.excludedKhz.emplace_back())) {
            ShowMessage(this, "Exclude takes ranges in MHz, comma-separated (606-608,612.5-613): \"" + range + "\" is none.");
            return false;
        }
    }
    return true;
}

// Start, Stop and Keep are not among these, so they are not carried over from one session to the
// next.
std::vector<std::pair<const char*, QWidget*>> CFrequencyPlanDlg::RememberedFields() const
{
    // The profile before the boxes it fills, so that values changed after it come back too.
    return {{"plan.count", m_count},         {"plan.max", m_max},           {"plan.backups", m_backups},        {"plan.profile", m_profile},
            {"plan.spacing", m_spacing},     {"plan.im-guard", m_imGuard},  {"plan.im3-guard", m_im3Guard},     {"plan.im5", m_im5},
            {"plan.busy-guard", m_busyGuard}, {"plan.busy-share", m_busyShare}, {"plan.threshold", m_threshold}, {"plan.seconds", m_seconds},
            {"plan.allow-unscanned", m_allowUnscanned}, {"plan.tv-country", m_tvCountry}, {"plan.tv-occupied", m_tvOccupied}, {"plan.exclude", m_exclude}, {"plan.groups", m_groups}};
}

// Picks the value's form by widget type. The combo box is stored by its text rather than its
// index, and Recall looks the text up again.
void CFrequencyPlanDlg::Remember() const
{
    for (const auto& [key, widget] : RememberedFields()) {
        QString value;
        if (auto* spin = qobject_cast<QSpinBox*>(widget))
            value = QString::number(spin->value());
        else if (auto* check = qobject_cast<QCheckBox*>(widget))
            value = check->isChecked() ? "1" : "0";
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            value = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            value = combo->currentText();
        else if (auto* groups = qobject_cast<CPlanGroupsTable*>(widget))
            value = groups->Text();
        // Called from Calculate only after the fields have been accepted, so settings are saved
        // only when they make a valid request.
        WriteSetting(key, value.toStdString()); // a settings file that cannot be written costs only the memory
    }
}

// Keys that are missing and numbers that do not parse leave the built-in default. Profile text
// that is not found selects Custom, because findText returns -1. Text is cut to 200 characters, or
// 2000 for the groups.
void CFrequencyPlanDlg::Recall()
{
    const std::map<std::string, std::string> saved = ReadSettings();
    for (const auto& [key, widget] : RememberedFields()) {
        const auto it = saved.find(key);
        if (it == saved.end())
            continue;
        const QString value = QString::fromStdString(it->second);
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            bool ok = false;
            if (const int number = value.toInt(&ok); ok)
                spin->setValue(number); // clamped to the box's range
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            check->setChecked(value == "1");
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(value.left(200));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            combo->setCurrentIndex(std::max(0, combo->findText(value)));
        } else if (auto* groups = qobject_cast<CPlanGroupsTable*>(widget)) {
            groups->SetText(value.left(2000));
        }
    }
}

// The groups table: each group's profile, count and range (the band when it
// names none, its edges rounded inward onto the grid), and the kept
// frequencies in their groups; false after saying what is wrong.
bool CFrequencyPlanDlg::GroupsOf(const PlanRequest& request, const std::vector<std::string>& keepGroups, std::vector<PlanGroup>& groups, std::vector<GroupCarrier>& kept)
{
    // Shows the message and yields false, so each error can be a single return statement.
    const auto refuse = [this](const QString& text) {
        ShowMessage(this, text);
        return false;
    };
    // Groups are separated by ';' and spaces are ignored.
    for (const QString& item : m_groups->Text().remove(' ').split(';', Qt::SkipEmptyParts)) {
        GroupAsked asked;
        std::string why;
        if (!ParseGroupAsked(item.toStdString(), asked, why))
            return refuse("Groups: \"" + item + "\" " + QString::fromStdString(why) + ".");
        const EquipmentProfile* p = FindProfile(BuiltInProfiles(), asked.profile);
        if (!p)
            return refuse("Groups: no profile " + QString::fromStdString(asked.profile) + " (the Equipment list names them).");
        // Names must be unique, because kept frequencies are assigned to groups by name.
        if (std::any_of(groups.begin(), groups.end(), [&](const PlanGroup& g) { return g.name == asked.name; }))
            return refuse("Groups: two groups are named " + QString::fromStdString(asked.name) + ".");
        // A group with no stop of its own takes the whole band.
        const int start = asked.stopKhz ? asked.startKhz : request.startKhz, stop = asked.stopKhz ? asked.stopKhz : request.stopKhz, step = kTuningStepKhz;
        PlanRules rules = RulesOf(*p);
        // Each group takes its profile's rules, but the busy guard is the dialog's, the same for
        // every group.
        rules.busyGuardKhz = request.rules.busyGuardKhz;
        // The start rounds up to the step and the stop rounds down, so the range stays inside what
        // was asked. With a 25 kHz step, 606010 to 611990 becomes 606025 to 611975.
        groups.push_back({asked.name, p->name, p->tier, rules, asked.count, (start + step - 1) / step * step, stop / step * step});
    }
    const bool named = std::any_of(keepGroups.begin(), keepGroups.end(), [](const std::string& g) { return !g.empty(); });
    // With no groups this succeeds, unless a Keep entry named a group; then refuse reports it and
    // returns false.
    if (groups.empty())
        return !named || refuse("Keep names a group (MHZ@GROUP), but there are no groups.");
    std::string why;
    if (!AssignGroups(request.keepKhz, keepGroups, groups, kept, why))
        return refuse("Keep: " + QString::fromStdString(why) + ".");
    return true;
}

// A profile chosen: its values into the boxes.
void CFrequencyPlanDlg::ApplyProfile(int index)
{
    // Custom (index 0) leaves the boxes as they are; the busy guard is never touched.
    if (index <= 0)
        return;
    const EquipmentProfile& p = BuiltInProfiles()[static_cast<std::size_t>(index - 1)];
    m_spacing->setValue(p.spacingKhz);
    m_imGuard->setValue(p.im3TwoTxGuardKhz);
    m_im3Guard->setValue(p.im3ThreeTxGuardKhz);
    m_im5->setChecked(p.im5GuardKhz > 0);
}

void CFrequencyPlanDlg::SetBusy(bool busy)
{
    // Every input is disabled while the worker runs, so the values the job captured cannot drift
    // from what is shown.
    for (QWidget* w : std::initializer_list<QWidget*>{m_calculate, m_open, m_scanNow, m_copy, m_save, m_start, m_stop, m_count, m_max, m_keep, m_spacing, m_imGuard,
                                                      m_im3Guard, m_im5, m_busyGuard, m_busyShare, m_threshold, m_seconds, m_allowUnscanned, m_profile, m_backups, m_tvCountry, m_tvOccupied, m_exclude, m_groups, m_checkKeep})
        w->setEnabled(!busy);
    // Enabling everything would also enable Count, even with "As many as fit" checked.
    if (!busy)
        m_count->setEnabled(!m_max->isChecked());
    m_cancel->setEnabled(busy);
}

// The request the fields make; false after saying what is wrong.
bool CFrequencyPlanDlg::RequestOfFields(PlanRequest& request, std::vector<PlanGroup>& groups, std::vector<GroupCarrier>& kept)
{
    // Rules() is read before the band is checked; nothing here changes the widgets, so the order
    // of these steps has no effect on them.
    request.startKhz = static_cast<int>(std::lround(m_start->value() * 1000));
    request.stopKhz = static_cast<int>(std::lround(m_stop->value() * 1000));
    request.stepKhz = kTuningStepKhz;
    request.count = m_max->isChecked() ? 0 : m_count->value();
    request.seconds = m_seconds->value();
    request.rules = Rules();
    if (request.stopKhz <= request.startKhz) {
        ShowMessage(this, "Stop must be above Start.");
        return false;
    }
    std::string why;
    std::vector<std::string> keepGroups;
    if (const QString keep = m_keep->text().simplified().remove(' ');
        !keep.isEmpty() && !ParseTaggedMhzList(keep.toStdString(), request.keepKhz, keepGroups, why)) {
        ShowMessage(this, "Keep takes frequencies in MHz, comma-separated (606.500,612.250; with groups 606.500@mics): " + QString::fromStdString(why) + ".");
        return false;
    }
    const TvTable* tv = nullptr;
    // GroupsOf runs before WhereNot, so a group without its own range gets the band as given,
    // before the exclusions are added.
    if (!GroupsOf(request, keepGroups, groups, kept) || !WhereNot(request, tv))
        return false;
    // Set only for an accepted request, so ShowResult and Save use the TV table of the last valid
    // fields.
    m_tvShown = tv;
    return true;
}

void CFrequencyPlanDlg::Calculate()
{
    PlanRequest request;
    std::vector<PlanGroup> groups;
    std::vector<GroupCarrier> kept;
    if (Running() || !RequestOfFields(request, groups, kept))
        return;
    Remember();
    m_cancelRequested = false;
    m_conflicts->hide();
    m_table->show();
    SetBusy(true);
    m_progress->setValue(0);
    m_status->setText("Calculating...");
    // All field values are copied on the UI thread before the job starts, so the worker never
    // reads a widget.
    const std::string log = m_logPath;
    const int threshold = m_threshold->value(), busyShare = m_busyShare->value();
    const bool allowUnscanned = m_allowUnscanned->isChecked();
    std::shared_ptr<const Occupancy> cached = m_occupancy;
    const double budget = request.seconds;
    const int backups = m_backups->value();
    m_worker.StartLoad([this, request, log, threshold, busyShare, allowUnscanned, cached, budget, backups, groups, kept]() mutable -> std::function<void()> {
        std::shared_ptr<const Occupancy> occupancy = cached;
        // The cached read is reused only for the same path and threshold; a change of busy share
        // needs no new read, because BusyFrequencies runs again below.
        if (!log.empty() && (!occupancy || occupancy->threshold != threshold || occupancy->path != log))
            occupancy = ReadOccupancy(log, threshold);
        if (occupancy && occupancy->result != kLogOpened)
            return [this, occupancy] {
                SetBusy(false);
                m_status->setText(occupancy->Failure());
                ShowMessage(this, occupancy->Failure());
            };
        // Without a log the request has no busy or scanned ranges and keeps its default for
        // onlyScanned.
        if (occupancy) {
            request.busyKhz = BusyBesideCarriers(BusyFrequencies(occupancy->data, busyShare), request.keepKhz); // a kept carrier's own signal is no conflict
            request.scannedKhz = ScannedRanges(occupancy->data); // unknown spectrum is not planned
            request.onlyScanned = !allowUnscanned;
        }
        // The search polls this member to stop early, which is why the destructor raises it before
        // joining.
        request.cancel = &m_cancelRequested;
        // Progress reaches the window queued: the search never waits on it,
        // and a window gone meanwhile takes none.
        request.progress = [this, budget](const PlanProgress& p) {
            QMetaObject::invokeMethod(this, [this, p, budget] { ShowProgress(p, budget); }, Qt::QueuedConnection);
        };
        PlanResult result;
        std::vector<PlanRow> rows;
        PlanRules drawn = request.rules; // the orders whose products are drawn
        if (groups.empty()) {
            result = SolvePlan(request);
            // Rows, including backups, are built only for a complete plan, so an incomplete one
            // clears the table.
            if (result.complete)
                rows = PlanRowsWithBackups(request, result, backups);
        } else {
            MixedPlanRequest mixed;
            mixed.base = request;
            mixed.groups = groups;
            mixed.kept = kept;
            const MixedPlanResult found = SolveMixedPlan(mixed);
            result = found.plan;
            if (result.complete)
                rows = MixedPlanRows(mixed, found, backups);
            drawn = DrawnRules(drawn, groups);
        }
        // Cleared before the request is copied into the closure, so the copy that is shown holds
        // no callback and no pointer into the dialog.
        request.progress = nullptr;
        request.cancel = nullptr;
        return [this, request, result, occupancy, rows, drawn, backups, groups = groups.size()] {
            SetBusy(false);
            if (occupancy) {
                m_occupancy = occupancy;
                ShowOccupancy(occupancy->data);
            }
            // Backups are asked for per group: 2 backups with 3 groups means 6 are expected, and
            // with no groups the multiplier is 1.
            ShowResult(request, result, rows, drawn, backups * static_cast<int>(std::max<std::size_t>(groups, 1)));
        };
    });
}

void CFrequencyPlanDlg::Cancel()
{
    // The search stops at its next poll, and whatever it returns is still shown through the normal
    // closure.
    m_cancelRequested = true;
}

void CFrequencyPlanDlg::ShowProgress(const PlanProgress& progress, double budget)
{
    // Queued progress can arrive after the result; dropping it keeps the bar at full.
    if (!Running())
        return;
    // Progress is the larger of the share of time used and the share of the node budget used. With
    // a 60 s budget, 15 s gone and half the nodes tried, the share is 0.5 and the bar shows 500.
    const double share = std::max(progress.seconds / std::max(budget, 0.001), static_cast<double>(progress.nodes) / kDefaultPlanNodes);
    m_progress->setValue(static_cast<int>(std::min<double>(kProgressSteps, share * kProgressSteps)));
    m_status->setText(QString("Calculating... %1 carriers found so far, %2 million sets tried.").arg(progress.found).arg(progress.nodes / 1e6, 0, 'f', 1));
}

void CFrequencyPlanDlg::ShowResult(const PlanRequest& request, const PlanResult& result, const std::vector<PlanRow>& rows, const PlanRules& drawn, int backupsAsked)
{
    m_progress->setValue(kProgressSteps);
    // The busy list the plan used, with kept carriers' own signals removed, replaces the one from
    // the log.
    m_busy = request.busyKhz;
    // The rows are copied so that each can be given its TV channel for the table, Copy and Save.
    m_rows = rows;
    const bool groups = std::any_of(m_rows.begin(), m_rows.end(), [](const PlanRow& r) { return !r.group.empty(); });
    m_table->setRowCount(static_cast<int>(m_rows.size()));
    m_table->setColumnHidden(4, m_tvShown == nullptr);
    m_table->setColumnHidden(5, !groups);
    std::vector<int> chosen, kept, all;
    std::map<std::string, int> perGroup;
    int spares = 0;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        PlanRow& r = m_rows[static_cast<std::size_t>(i)];
        r.tvChannel = m_tvShown ? TvChannelAt(*m_tvShown, r.khz) : 0;
        const QString cells[] = {QString::fromStdString(MhzText(r.khz)), r.kept ? "yes" : r.backup ? "backup" : "", MarginText(r.margins.productKhz),
                                 MarginText(r.margins.busyKhz), r.tvChannel ? QString::number(r.tvChannel) : QString("-"), QString::fromStdString(r.group)};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 1 || c == 5 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(i, c, item);
        }
        // A backup is listed in the table but is not added to the carriers drawn or to the
        // products.
        if (r.backup) {
            ++spares;
            continue; // spares are not on the air: no products of theirs
        }
        all.push_back(r.khz);
        (r.kept ? kept : chosen).push_back(r.khz);
        // Only chosen carriers are counted per group; kept ones appear once in the "besides"
        // count.
        if (!r.kept)
            ++perGroup[r.group];
    }
    m_graph->SetCarriers(chosen, kept);
    m_graph->SetProducts(ProductFrequencies(all, drawn));
    // An incomplete plan still updates the table and the picture, now empty, and the reason is
    // shown as the status.
    if (!result.complete) {
        m_status->setText(QString::fromStdString(result.reason));
        return;
    }
    QString text = QString("%1 frequencies chosen").arg(chosen.size());
    if (groups) {
        QStringList counts;
        for (const auto& [group, count] : perGroup)
            counts << QString::fromStdString(group) + " " + QString::number(count);
        text += " (" + counts.join(", ") + ")";
    }
    text += (kept.empty() ? QString() : QString(" besides %1 kept").arg(kept.size())) + "; ";
    // PlanEndText gets true only for "as many as fit" without groups.
    text += QString::fromStdString(PlanEndText(result, request.count == 0 && !groups)) + ".";
    if (spares < backupsAsked)
        text += QString(" Only %1 of %2 backups fit.").arg(spares).arg(backupsAsked);
    // The never-scanned count is reported only when unscanned spectrum was left out.
    if (request.onlyScanned)
        if (const int unknown = UnscannedPoints(request.startKhz, request.stopKhz, request.stepKhz, request.scannedKhz); unknown > 0)
            text += QString(" %1 frequencies were never scanned and were left out.").arg(unknown);
    m_status->setText(text);
}

QString CFrequencyPlanDlg::StatusText() const
{
    return m_status->text();
}

namespace {
// Passed as the per-carrier limit to each check call below.
constexpr std::size_t kShownPerCarrier = 50;
}

// The orders whose products a picture draws: with groups, every order some group counts.
PlanRules CFrequencyPlanDlg::DrawnRules(PlanRules rules, const std::vector<PlanGroup>& groups)
{
    if (groups.empty())
        return rules;
    rules.twoTone = rules.threeTone = true;
    rules.im5 = std::any_of(groups.begin(), groups.end(), [](const PlanGroup& g) { return g.rules.im5; });
    return rules;
}

// Each pair is a receiver number and its frequency in kHz. Keep frequencies are added when the
// whole field parses and are silently left out otherwise. The check uses the current boxes and the
// last busy list, with no groups.
void CFrequencyPlanDlg::CheckFrequencies(const std::vector<std::pair<int, int>>& receivers)
{
    if (Running())
        return;
    std::vector<int> all;
    QStringList inUse;
    for (const auto& [number, khz] : receivers) {
        all.push_back(khz);
        inUse << QString("Receiver %1: %2 MHz").arg(number).arg(QString::fromStdString(MhzText(khz)));
    }
    std::vector<int> keep;
    if (ParseMhzList(m_keep->text().simplified().remove(' ').toStdString(), keep))
        all.insert(all.end(), keep.begin(), keep.end());
    const auto found = CheckPlanByCarrier(all, BusyBesideCarriers(m_busy, all), Rules(), kShownPerCarrier);
    ShowConflicts(inUse.isEmpty() ? QString(kNoReceiverText) : inUse.join(", "), all, found, Rules());
}

// Check: the conflicts of the frequencies typed in Keep, each judged by its
// group's rules when there are groups.
void CFrequencyPlanDlg::CheckKeep()
{
    PlanRequest request;
    std::vector<PlanGroup> groups;
    std::vector<GroupCarrier> kept;
    // The full request is validated even though only Keep, the rules and the groups are used, so a
    // band with Stop not above Start also stops a check.
    if (Running() || !RequestOfFields(request, groups, kept))
        return;
    if (request.keepKhz.empty()) {
        ShowMessage(this, "Type the frequencies to check in Keep (606.500,612.250).");
        return;
    }
    const std::vector<int>& all = request.keepKhz;
    QStringList typed;
    for (int khz : all)
        typed << QString::fromStdString(MhzText(khz));
    if (groups.empty()) {
        ShowConflicts("Checked: " + typed.join(", ") + " MHz", all, CheckPlanByCarrier(all, BusyBesideCarriers(m_busy, all), request.rules, kShownPerCarrier),
                      request.rules);
        return;
    }
    MixedPlanRequest mixed;
    mixed.base = request;
    // Busy marks at the checked frequencies themselves are removed, as in Calculate, so a carrier
    // does not conflict with its own signal.
    mixed.base.busyKhz = BusyBesideCarriers(m_busy, all);
    mixed.groups = groups;
    ShowConflicts("Checked: " + typed.join(", ") + " MHz", all, CheckMixedPlanByCarrier(kept, mixed, kShownPerCarrier), DrawnRules(request.rules, groups));
}

// A check's findings in the list, its frequencies and their products drawn.
void CFrequencyPlanDlg::ShowConflicts(const QString& header, const std::vector<int>& all, const std::vector<CarrierConflicts>& found, const PlanRules& drawn)
{
    // The conflict list takes the table's place until the next Calculate shows the table again.
    m_table->hide();
    m_conflicts->show();
    m_conflicts->clear();
    m_conflicts->addItem(header);
    for (const CarrierConflicts& c : found)
        for (const PlanConflict& conflict : c.nearest)
            m_conflicts->addItem(QString::fromStdString(conflict.text));
    // The picture spans every frequency checked, wherever it lies.
    if (!all.empty()) {
        const auto [low, high] = std::minmax_element(all.begin(), all.end());
        // The margin is 1 MHz or 5% of the span, whichever is larger. Checking 600000 and 700000
        // kHz gives a margin of 5000 and a band of 595000 to 705000, but only when a frequency
        // lies outside the current band.
        const int margin = std::max(1000, (*high - *low) / 20);
        if (*low < m_graph->StartKhz() || *high > m_graph->StopKhz())
            m_graph->SetBand(*low - margin, *high + margin);
    }
    m_graph->SetCarriers(all, {});
    m_graph->SetProducts(ProductFrequencies(all, drawn));
    m_status->setText(QString::fromStdString(CheckSummaryText(all.size(), found)) + ".");
}

void CFrequencyPlanDlg::CopyList()
{
    QString text;
    // Copies whichever of the two views is shown; the table is rebuilt from m_rows with the same
    // columns, tab-separated.
    if (m_conflicts->isVisible()) {
        for (int i = 0; i < m_conflicts->count(); ++i)
            text += m_conflicts->item(i)->text() + "\n";
    } else {
        text = "Freq.[MHz]\tKept\tNearest product [kHz]\tNearest busy [kHz]\tTV ch.\tGroup\n";
        for (const PlanRow& r : m_rows)
            text += QString::fromStdString(MhzText(r.khz)) + "\t" + (r.kept ? "yes" : r.backup ? "backup" : "") + "\t" + MarginText(r.margins.productKhz) + "\t" +
                    MarginText(r.margins.busyKhz) + "\t" + (r.tvChannel ? QString::number(r.tvChannel) : QString("-")) + "\t" + QString::fromStdString(r.group) + "\n";
    }
    QApplication::clipboard()->setText(text);
}

void CFrequencyPlanDlg::SaveCsv()
{
    // m_rows holds the last calculated plan, so Save writes it even while a check's list is shown.
    if (m_rows.empty()) {
        ShowMessage(this, "No plan to save: Calculate one first.");
        return;
    }
    const QString path = GetSaveFileName(this, "plan.csv", "CSV(*.csv)");
    if (path.isEmpty())
        return;
    // Never over the log the plan was made from, by any name.
    if (!m_logPath.empty() && OutputIsAnInput(NativePath(path), {m_logPath})) {
        ShowMessage(this, QString("Cannot write %1: it is the log the plan comes from.").arg(path));
        return;
    }
    // The TV column is written when a TV table was in use, and the backup column when any row is a
    // backup.
    if (!WriteWholeFile(NativePath(path), PlanCsv(m_rows, m_tvShown != nullptr, false, std::any_of(m_rows.begin(), m_rows.end(), [](const PlanRow& r) { return r.backup; }))))
        ShowMessage(this, QString("Cannot write %1: %2").arg(path, errno == ENOSPC ? QString("the disk is full") : QString(std::strerror(errno ? errno : EIO))));
}

} // namespace zr
