/*
 * Scans one range with several receivers at once, in rounds. Start makes the set's folder and the
 * merged spectrum, and StartRound splits the range over the pooled receivers' tuning limits and
 * asks the host to start each part. Start and stop answers come to OnOneShot, points to
 * OnPollReply and losses to OnReceiverLost. When every part is done or lost, EndRound asks the
 * receivers to stop. Once all have answered, AfterStops starts the next stretch still owed or
 * calls Finish, which writes the summary and hands the folder on.
 */
#include "scan/ScanSetDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "link/Commands.h"
#include "logs/SpectrumSet.h"
#include "ui/FileDialog.h"
#include "ui/KeyboardAccess.h"
#include "units/FrequencyText.h"
#include "units/Levels.h"

namespace zr {

namespace {
// The bar's scale: a fraction done of 0.25 shows as 250.
constexpr int kProgressSteps = 1000;

QString Mhz(int khz)
{
    return QString::fromStdString(MhzText(khz));
}
} // namespace

CScanSetDlg::CScanSetDlg(IToolRequests* host, QWidget* parent) : CToolWindow(parent, "scanSetDlg", "Scan Now", DialogKeys::Ignored), m_host(host)
{
    m_intro = new QLabel(this);
    m_intro->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setAccessibleName("Receivers that scan");
    m_sweeps = new QSpinBox(this);
    m_sweeps->setRange(1, 100);
    m_sweeps->setValue(2);
    m_sweeps->setAccessibleName("Sweeps");
    m_start = new QPushButton("&Scan", this);
    m_cancel = new QPushButton("Cancel", this);
    for (QPushButton* b : {m_start, m_cancel})
        b->setAutoDefault(false);
    GiveShortcut(m_start, Qt::Key_F5);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, kProgressSteps);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* sweeps = new QHBoxLayout;
    auto* sweepsLabel = new QLabel("&Sweeps", this);
    sweepsLabel->setBuddy(m_sweeps);
    sweeps->addWidget(sweepsLabel);
    sweeps->addWidget(m_sweeps);
    sweeps->addStretch(1);
    sweeps->addWidget(m_start);
    sweeps->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addWidget(m_list, 1);
    layout->addLayout(sweeps);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    resize(460, 420);
    connect(m_start, &QPushButton::clicked, this, &CScanSetDlg::Start);
    // One button serves as Cancel while a scan runs and as Close otherwise; its text changes in
    // Prepare, Start and Finish to match.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_running ? Cancel() : hide(); });
}

CScanSetDlg::~CScanSetDlg() = default;

void CScanSetDlg::Prepare(std::vector<ScanCandidate> candidates, int startKhz, int stopKhz)
{
    // While a scan runs, its receivers and range stay as they are and Prepare is ignored.
    if (m_running)
        return;
    m_candidates = std::move(candidates);
    m_startKhz = startKhz, m_stopKhz = stopKhz;
    m_intro->setText(QString("These receivers stop receiving audio while they scan %1 - %2 MHz. Uncheck any that must keep receiving.")
                         .arg(Mhz(startKhz), Mhz(stopKhz)));
    m_list->clear();
    for (const ScanCandidate& c : m_candidates) {
        auto* item = new QListWidgetItem(c.label, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // The receiver number rides in UserRole, so Start can read it back from the checked rows.
        item->setData(Qt::UserRole, c.recNo);
    }
    m_progress->setValue(0);
    m_status->clear();
    m_list->setEnabled(true);
    m_sweeps->setEnabled(true);
    m_start->setEnabled(true);
    m_cancel->setText("Close");
}

const ScanCandidate* CScanSetDlg::Candidate(int recNo) const
{
    const auto it = std::find_if(m_candidates.begin(), m_candidates.end(), [&](const ScanCandidate& c) { return c.recNo == recNo; });
    return it == m_candidates.end() ? nullptr : &*it;
}

QString CScanSetDlg::StatusText() const
{
    return m_status->text();
}

void CScanSetDlg::Start()
{
    if (m_running)
        return;
    // The pool is the set of receivers checked when Scan is pressed; the list is disabled below,
    // so it cannot change during the scan.
    m_pool.clear();
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            m_pool.push_back(m_list->item(i)->data(Qt::UserRole).toInt());
    if (m_pool.empty()) {
        m_status->setText("Check at least one receiver.");
        return;
    }
    std::string why;
    // The folder is made before any receiver is touched, so a failure here leaves every receiver
    // receiving.
    if (!CreateScanSetFolder({}, m_folder, why)) {
        m_status->setText(QString::fromStdString(why));
        return;
    }
    const SpectrumLogRange range{0, m_startKhz, m_stopKhz, kTuningStepKhz};
    // One merged spectrum outlives the rounds, so later rounds add to what earlier ones measured.
    m_merged = std::make_unique<CSpectrumHighest>(range);
    m_left.clear();
    m_lost.clear();
    m_stopping.clear();
    m_ending = false;
    m_sweepsDone = 0, m_rounds = 0, m_records = 0;
    m_cancelled = false;
    m_running = true;
    m_clock.start();
    m_list->setEnabled(false);
    m_sweeps->setEnabled(false);
    m_start->setEnabled(false);
    m_cancel->setText("Cancel");
    SetReceiver(kAllReceivers); // every receiver's replies come here; the round keeps its own
    // A range that no receiver can cover ends the scan at once, with the reason.
    if (const QString why = StartRound({m_startKhz, m_stopKhz, m_sweeps->value()}); !why.isEmpty())
        Finish(why);
}

QString CScanSetDlg::StartRound(const ScanWork& work)
{
    std::vector<ReceiverTuning> tuning;
    for (int recNo : m_pool)
        if (const ScanCandidate* c = Candidate(recNo))
            tuning.push_back({recNo, c->lowKhz, c->highKhz});
    std::string why;
    const std::vector<SpectrumPart> parts = SplitSpectrumRange(work.startKhz, work.stopKhz, kTuningStepKhz, tuning, why);
    // An empty split without a reason means no receiver is left.
    if (parts.empty())
        return QString::fromStdString(why.empty() ? "No receiver is left to scan." : "Cannot scan: " + why + ".");
    m_round = std::make_unique<CScanSetRound>(m_folder, kTuningStepKhz, work, *m_merged);
    for (const SpectrumPart& p : parts) {
        m_round->Add(p);
        // With no host the parts are still recorded, but no receiver is asked to scan.
        if (m_host)
            m_host->StartSpectrumScan(p.recNo, {p.startKhz, p.stopKhz, kTuningStepKhz});
    }
    m_status->setText(QString("Scanning with %1 receivers...").arg(parts.size()));
    return {};
}

void CScanSetDlg::OnOneShot(int recNo, int kind, bool acknowledged)
{
    if (!m_round)
        return;
    // While ending, only receivers still awaited count. A start acknowledged late is answered with
    // a stop, and any other start or stop reply counts as that receiver's stop being done.
    if (m_ending) {
        const bool awaited = std::find(m_stopping.begin(), m_stopping.end(), recNo) != m_stopping.end();
        if (awaited && kind == kS1 && acknowledged && m_host) {
            m_host->StopSpectrumScan(recNo); // started after all: stopped now
            return;
        }
        if (awaited && (kind == kS0 || kind == kS1))
            StopDone(recNo);
        return;
    }
    // Otherwise only the first start reply of a receiver that is neither begun nor lost is
    // handled.
    if (kind != kS1 || !m_running || m_round->Begun(recNo) || m_round->Lost(recNo))
        return;
    const std::string name = m_host ? m_host->ReceiverName(recNo) : std::string();
    // A refused start and a log that could not be opened both lose the receiver. The
    // acknowledgement tells the two apart, and only the receiver that did start is told to stop.
    if (!acknowledged || !m_round->Begin(recNo, name, [] {})) {
        const bool logFailed = acknowledged;
        m_round->Lose(recNo);
        m_lost << QString("Receiver %1 %2.").arg(recNo + 1).arg(logFailed ? "could not write its log" : "did not start");
        // Taken out of the pool, so later rounds give it no part.
        m_pool.erase(std::remove(m_pool.begin(), m_pool.end(), recNo), m_pool.end());
        if (logFailed && m_host)
            m_host->StopSpectrumScan(recNo);
        if (m_round->AllDone())
            EndRound();
    }
}

void CScanSetDlg::OnPollReply(const ReceiverReply& reply)
{
    if (!m_running || !m_round || !m_round->Point(reply))
        return;
    ShowProgress();
    if (m_round->AllDone())
        EndRound();
}

void CScanSetDlg::OnReceiverLost(int recNo)
{
    // Receivers outside the pool, whether unchecked or already lost, are ignored.
    if (!m_running || !m_round || std::find(m_pool.begin(), m_pool.end(), recNo) == m_pool.end())
        return;
    m_pool.erase(std::remove(m_pool.begin(), m_pool.end(), recNo), m_pool.end());
    if (m_ending) { // one stop fewer to wait for
        StopDone(recNo);
        return;
    }
    m_round->Lose(recNo);
    m_lost << QString("Receiver %1 was lost; its part was shared among the others.").arg(recNo + 1);
    if (m_round->AllDone())
        EndRound();
}

void CScanSetDlg::ShowProgress()
{
    // At least 1, so the division below never divides by zero.
    const int wanted = std::max(1, m_round->Work().sweeps);
    // The first round is the whole range; later ones make up what was owed.
    const double done = m_rounds == 0 ? m_round->Slowest() / wanted : 1.0;
    // Slowest is in sweeps: with 2 sweeps wanted and Slowest at 0.5, done is 0.25 and the bar
    // shows 250.
    m_progress->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * kProgressSteps));
    const double elapsed = m_clock.elapsed() / 1000.0;
    // The sweep shown is the slowest receiver's current one, capped at the number wanted: Slowest
    // 1.3 of 2 shows Sweep 2 of 2.
    QString text = QString("Sweep %1 of %2").arg(std::min(wanted, static_cast<int>(m_round->Slowest()) + 1)).arg(wanted);
    // Time left is given only after 5% and one second, extrapolated linearly: after 10 s at 0.25
    // done, 10 × 0.75 / 0.25 gives 30 s.
    if (m_rounds > 0)
        text = "Scanning what a lost receiver left";
    else if (done > 0.05 && elapsed > 1)
        text += QString(", about %1 s left").arg(static_cast<int>(elapsed * (1 - done) / done + 0.5));
    m_status->setText(text + ".");
}

void CScanSetDlg::EndRound()
{
    // A second call while the round is ending does nothing, so Cancel during an ending waits for
    // the same stops.
    if (!m_round || m_ending)
        return;
    m_ending = true;
    // Every part whose receiver is not lost is awaited, but only a begun one is sent a stop now;
    // one not yet begun is stopped when its start reply arrives.
    for (const SpectrumPart& p : m_round->Parts()) {
        if (m_round->Lost(p.recNo))
            continue;
        m_stopping.push_back(p.recNo);
        if (m_round->Begun(p.recNo) && m_host)
            m_host->StopSpectrumScan(p.recNo);
    }
    // With no stop to wait for, the scan carries on at once.
    if (m_stopping.empty())
        AfterStops();
}

void CScanSetDlg::StopDone(int recNo)
{
    m_stopping.erase(std::remove(m_stopping.begin(), m_stopping.end(), recNo), m_stopping.end());
    if (m_stopping.empty())
        AfterStops();
}

void CScanSetDlg::AfterStops()
{
    m_ending = false;
    if (!m_round)
        return;
    m_records += m_round->Records();
    // End gathers the stretches still owed into m_left. Only the first round's sweep count is
    // kept, as later rounds only make up the parts that were lost.
    const int sweeps = m_round->End(m_left, m_startKhz, m_stopKhz);
    if (m_rounds++ == 0)
        m_sweepsDone = sweeps;
    // A cancel, or a scan that is no longer running, ends here with what has been logged.
    if (m_cancelled || !m_running) {
        Finish("Cancelled.");
        return;
    }
    if (m_left.empty()) {
        m_sweepsDone = m_sweeps->value(); // every part made up
        Finish({});
        return;
    }
    // The owed stretches are scanned one per round, in the order End gave them.
    const ScanWork next = m_left.front();
    m_left.erase(m_left.begin());
    if (const QString why = StartRound(next); !why.isEmpty())
        Finish(why);
}

void CScanSetDlg::Cancel()
{
    if (!m_running)
        return;
    // Set before EndRound, so AfterStops finishes with "Cancelled." instead of starting the next
    // round.
    m_cancelled = true;
    m_status->setText("Stopping the receivers...");
    EndRound();
}

void CScanSetDlg::Finish(const QString& why)
{
    // The scan is whole only with no error, nothing owed, no cancel, a round present and a
    // receiver still pooled.
    const bool whole = why.isEmpty() && m_left.empty() && !m_cancelled && m_round && !m_pool.empty();
    std::size_t measured = 0;
    const SpectrumLogRange range{0, m_startKhz, m_stopKhz, kTuningStepKhz};
    // Counts the points across the range that hold any measurement.
    for (std::size_t i = 0; m_merged && i < range.Points(); ++i)
        measured += m_merged->Measured(i) ? 1 : 0;
    QString text = why.isEmpty() ? QString() : why + " ";
    text += QString("%1 - %2 MHz: %3 of %4 points measured, %5 %6, %7 points logged in %8 s.")
                .arg(Mhz(m_startKhz), Mhz(m_stopKhz))
                .arg(measured)
                .arg(range.Points())
                .arg(m_sweepsDone)
                .arg(m_sweepsDone == 1 ? "sweep" : "sweeps")
                .arg(m_records)
                .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1);
    for (const QString& lost : m_lost)
        text += " " + lost;
    text += " Logs: " + PathText(m_folder);
    m_status->setText(text);
    // Only a whole scan fills the bar; otherwise it stays where it stopped.
    m_progress->setValue(whole ? kProgressSteps : m_progress->value());
    m_round.reset();
    m_running = false;
    // Undoes Start's kAllReceivers.
    SetReceiver(kNoReceiver);
    m_cancel->setText("Close");
    // The set goes on when it is whole, or when a scan that was not cancelled measured at least
    // one point, for example one cut short by an error in a later round.
    if (whole || (measured > 0 && !m_cancelled))
        emit Scanned(PathText(m_folder));
}

bool CScanSetDlg::MayClose()
{
    Cancel(); // the receivers are told to stop; the logs so far stay
    return true;
}

void CScanSetDlg::WindowGone()
{
    // Closing the window mid-scan stops the receivers too.
    Cancel();
}

} // namespace zr
