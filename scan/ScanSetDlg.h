#pragma once
// "Scan now" of the Frequency Plan window: the idle receivers that would
// stop receiving audio, each checked and free to be unchecked, asked once;
// then they scan the plan's range together into a scan set (one part each,
// a lost receiver's part shared among the others), with the progress, the
// time left and Cancel, and one summary at the end. The set goes to the plan.
#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "logs/ScanSetRound.h"
#include "ui/ToolRequests.h"
#include "ui/ToolWindow.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace zr {

// An idle receiver that can scan: its number, its label in the list and
// what it can tune.
struct ScanCandidate {
    int recNo = 0;
    QString label;
    int lowKhz = 0, highKhz = 0;
};

class CScanSetDlg : public CToolWindow {
    Q_OBJECT
public:
    CScanSetDlg(IToolRequests* host, QWidget* parent);
    ~CScanSetDlg() override;

    // The receivers to offer (all checked) and the range to scan.
    void Prepare(std::vector<ScanCandidate> candidates, int startKhz, int stopKhz);
    void Start();
    void Cancel();
    bool IsRunning() const override { return m_running; }

    QListWidget* ReceiverList() const { return m_list; }
    QSpinBox* SweepsBox() const { return m_sweeps; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Progress() const { return m_progress; }
    QString StatusText() const;
    const std::string& Folder() const { return m_folder; }

signals:
    // The scan ended with every part scanned: the set's folder, for the plan.
    void Scanned(const QString& folder);

protected:
    void OnPollReply(const ReceiverReply& reply) override;
    void OnOneShot(int recNo, int kind, bool acknowledged) override;
    void OnReceiverLost(int recNo) override;
    bool MayClose() override;
    void WindowGone() override;

private:
    // The next stretch owed, split over the receivers left; why not when
    // none can ("" when it started).
    QString StartRound(const ScanWork& work);
    // Every part done or lost: the receivers told to stop, then the next round.
    void EndRound();
    void AfterStops();
    // `recNo` acknowledged its stop (or is gone, or never started).
    void StopDone(int recNo);
    void Finish(const QString& why);
    void ShowProgress();
    const ScanCandidate* Candidate(int recNo) const;

    IToolRequests* m_host;
    QLabel* m_intro;
    QListWidget* m_list;
    QSpinBox* m_sweeps;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QProgressBar* m_progress;
    QLabel* m_status;

    std::vector<ScanCandidate> m_candidates;
    std::vector<int> m_pool; // receivers scanning, losses taken out
    int m_startKhz = 0, m_stopKhz = 0;
    std::string m_folder;
    std::unique_ptr<CSpectrumHighest> m_merged;
    std::unique_ptr<CScanSetRound> m_round;
    std::vector<ScanWork> m_left;
    // The round is ending: its receivers are told to stop (one whose start is
    // still unanswered once it answers), their acknowledgements awaited.
    bool m_ending = false;
    std::vector<int> m_stopping;
    QStringList m_lost;
    QElapsedTimer m_clock;
    int m_sweepsDone = 0, m_rounds = 0;
    uint64_t m_records = 0;
    bool m_running = false, m_cancelled = false;
};

} // namespace zr
