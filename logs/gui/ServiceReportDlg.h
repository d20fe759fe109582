#pragma once
// "Service Report": the customer's page (what `zrq6930 log report` writes)
// from the logs chosen here, headed by the site, customer and technician,
// which are remembered for the next visit. Built on a worker thread; the
// page opens in the browser when asked.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiThreadQueue.h"
#include "ui/WindowWorker.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace zr {

class CServiceReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CServiceReportDlg(QWidget* parent);
    ~CServiceReportDlg() override;

    // Adds a log to the report (the Add button asks for one).
    void AddLog(const std::string& path);
    void AddLogs();
    void RemoveSelected();
    // Asks where to write, then builds and writes the page on the worker.
    void Create();
    // The same with the output named (what Create does after asking).
    void CreateAt(const std::string& output);
    void OpenReport();

    bool Running() const { return m_worker.Running(); }
    const std::vector<std::string>& Logs() const { return m_logs; }
    QLabel* Status() const { return m_status; }
    QLineEdit* SiteEdit() const { return m_site; }
    QLineEdit* CustomerEdit() const { return m_customer; }
    QLineEdit* TechnicianEdit() const { return m_technician; }
    QPushButton* CreateButton() const { return m_create; }
    QPushButton* OpenButton() const { return m_open; }
    const std::string& ReportPath() const { return m_reportPath; }

private:
    void RememberFields();
    void SetBusy(bool busy);

    std::unique_ptr<CUiThreadQueue> m_uiQueue;
    CWindowWorker m_worker;
    std::vector<std::string> m_logs;
    std::string m_reportPath;
    QListWidget* m_list;
    QLineEdit* m_site;
    QLineEdit* m_customer;
    QLineEdit* m_technician;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_create;
    QPushButton* m_open;
    QProgressBar* m_progress;
    QLabel* m_status;
};

} // namespace zr
