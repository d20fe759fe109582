#pragma once
// "Frequency Plan": which frequencies to use here, from the spectrum log
// shown. The rules as settings, Calculate on a worker thread with its
// progress and Cancel, the log's busy share with the chosen carriers and
// their products drawn over it, the list to copy or save as CSV; and a check
// of frequencies in use (the connected receivers') with every conflict listed.
#include <QDialog>
#include <QString>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coord/FrequencyPlan.h"
#include "coord/MixedPlan.h"
#include "logs/LogReader.h"
#include "logs/SpectrumOccupancy.h"
#include "ui/UiThreadQueue.h"
#include "ui/WindowWorker.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace zr {

class CPlanGraph;
class CPlanGroupsTable;
struct TvTable;

class CFrequencyPlanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFrequencyPlanDlg(QWidget* parent = nullptr);
    ~CFrequencyPlanDlg() override;

    // The log whose busy frequencies the plan avoids; its band becomes the
    // plan's. Read on the worker; "" plans without a log.
    void SetLog(const std::string& path);
    // SetLog, then Calculate once the log is read (a scan just made).
    void PlanFromLog(const std::string& path);
    void CalculateOnceIdle();
    const std::string& LogPath() const { return m_logPath; }
    void Calculate();
    void Cancel();
    // The conflicts of frequencies in use: (receiver number, kHz) pairs.
    void CheckFrequencies(const std::vector<std::pair<int, int>>& receivers);
    void CheckKeep();
    void CopyList();
    void SaveCsv();
    void OpenLog();

    bool Running() const { return m_worker.Running(); }
    const std::vector<PlanRow>& Rows() const { return m_rows; }
    const std::vector<int>& Busy() const { return m_busy; }
    QString StatusText() const;
    QTableWidget* Table() const { return m_table; }
    QListWidget* Conflicts() const { return m_conflicts; }
    CPlanGraph* Graph() const { return m_graph; }
    QSpinBox* CountBox() const { return m_count; }
    QCheckBox* MaxBox() const { return m_max; }
    QCheckBox* UnscannedBox() const { return m_allowUnscanned; }
    QLineEdit* KeepEdit() const { return m_keep; }
    QDoubleSpinBox* StartBox() const { return m_start; }
    QDoubleSpinBox* StopBox() const { return m_stop; }
    QSpinBox* SecondsBox() const { return m_seconds; }
    QComboBox* ProfileBox() const { return m_profile; }
    QSpinBox* SpacingBox() const { return m_spacing; }
    QSpinBox* BackupsBox() const { return m_backups; }
    QLineEdit* TvCountryEdit() const { return m_tvCountry; }
    QLineEdit* TvOccupiedEdit() const { return m_tvOccupied; }
    QLineEdit* ExcludeEdit() const { return m_exclude; }
    CPlanGroupsTable* GroupsTable() const { return m_groups; }
    QPushButton* CheckKeepButton() const { return m_checkKeep; }
    QPushButton* CalculateButton() const { return m_calculate; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ScanNowButton() const { return m_scanNow; }
    QProgressBar* Progress() const { return m_progress; }

signals:
    // "Scan now...": the plan's range, to be scanned by the idle receivers.
    void ScanRequested(int startKhz, int stopKhz);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildResultArea();
    QGroupBox* BuildBandGroup();
    QGroupBox* BuildCarrierGroup();
    QGroupBox* BuildRulesGroup();
    void BuildButtons();
    void LayOut(std::initializer_list<QGroupBox*> groups);
    void Wire();
    PlanRules Rules() const;
    bool WhereNot(PlanRequest& request, const TvTable*& tv);
    void ApplyProfile(int index);
    // The choices made once per site, kept between runs (not the range nor
    // the kept frequencies, which come with each log and plan).
    std::vector<std::pair<const char*, QWidget*>> RememberedFields() const;
    void Remember() const;
    void Recall();
    void SetBusy(bool busy);
    void ShowProgress(const PlanProgress& progress, double budget);
    void ShowResult(const PlanRequest& request, const PlanResult& result, const std::vector<PlanRow>& rows, const PlanRules& drawn, int backupsAsked);
    static PlanRules DrawnRules(PlanRules rules, const std::vector<PlanGroup>& groups);
    void ShowConflicts(const QString& header, const std::vector<int>& all, const std::vector<CarrierConflicts>& found, const PlanRules& drawn);
    bool RequestOfFields(PlanRequest& request, std::vector<PlanGroup>& groups, std::vector<GroupCarrier>& kept);
    bool GroupsOf(const PlanRequest& request, const std::vector<std::string>& keepGroups, std::vector<PlanGroup>& groups, std::vector<GroupCarrier>& kept);
    void ShowOccupancy(const SpectrumOccupancy& occupancy);
    // The occupancy of the log at the threshold set, computed once per log and threshold.
    struct Occupancy {
        std::string path;
        int threshold = -1;
        int result = 0;
        std::string badPart;
        std::string importError; // a text file that is no scan either: why
        SpectrumOccupancy data;
        // Why it could not be read, as the user is told.
        QString Failure() const { return importError.empty() ? QString(LogOpenMessage(result)) : QString::fromStdString(importError); }
    };
    static std::shared_ptr<const Occupancy> ReadOccupancy(const std::string& path, int threshold);

    std::unique_ptr<CUiThreadQueue> m_uiQueue;
    CWindowWorker m_worker;
    std::atomic<bool> m_cancelRequested{false};
    std::string m_logPath;
    std::shared_ptr<const Occupancy> m_occupancy;
    std::vector<PlanRow> m_rows;
    std::vector<int> m_busy;

    QLabel* m_logLabel;
    CPlanGraph* m_graph;
    QTableWidget* m_table;
    QListWidget* m_conflicts;
    QDoubleSpinBox* m_start;
    QDoubleSpinBox* m_stop;
    QSpinBox* m_count;
    QCheckBox* m_max;
    QLineEdit* m_keep;
    QSpinBox* m_spacing;
    QSpinBox* m_imGuard;
    QSpinBox* m_im3Guard;
    QCheckBox* m_im5;
    QCheckBox* m_allowUnscanned;
    QSpinBox* m_busyGuard;
    QSpinBox* m_busyShare;
    QSpinBox* m_threshold;
    QSpinBox* m_seconds;
    QComboBox* m_profile; // "Custom" or an equipment profile and tier, whose values fill the boxes
    QSpinBox* m_backups;
    QLineEdit* m_tvCountry;  // a country whose TV table names each row's channel
    QLineEdit* m_tvOccupied; // its channels on air here
    QLineEdit* m_exclude;    // the user's own ranges
    CPlanGroupsTable* m_groups; // several kinds of equipment, as plan --group takes them
    QPushButton* m_checkKeep; // the conflicts of the frequencies typed in Keep
    const TvTable* m_tvShown = nullptr; // the table of the plan shown
    QPushButton* m_calculate;
    QPushButton* m_cancel;
    QPushButton* m_copy;
    QPushButton* m_save;
    QPushButton* m_open;
    QPushButton* m_scanNow;
    bool m_planWhenRead = false;
    QProgressBar* m_progress;
    QLabel* m_status;
};

} // namespace zr
