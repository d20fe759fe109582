/*
 * Collects logs and site details for a service report and writes the report on a worker. The list
 * widget and m_logs hold the same paths row for row. Create asks where to save, and CreateAt
 * copies the paths and fields, stores the fields in the settings and starts m_worker. The worker's
 * function writes the report and returns another function that re-enables the dialog, shows the
 * outcome and, once a report is written, lets Open report show it.
 */
#include "logs/gui/ServiceReportDlg.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logs/LogConvert.h"
#include "logs/LogReader.h"
#include "logs/ServiceReport.h"
#include "platform/Settings.h"
#include "ui/FileDialog.h"
#include "ui/KeyboardAccess.h"

namespace zr {

namespace {

// Settings keys; each field starts with what was last saved under its key.
constexpr char kSiteKey[] = "report.site";
constexpr char kCustomerKey[] = "report.customer";
constexpr char kTechnicianKey[] = "report.technician";

QLineEdit* RememberedEdit(QWidget* parent, const char* key, const char* name)
{
    auto* edit = new QLineEdit(PathText(ReadSetting(key)), parent);
    edit->setAccessibleName(name);
    return edit;
}

} // namespace

CServiceReportDlg::CServiceReportDlg(QWidget* parent)
    : QDialog(parent), m_uiQueue(std::make_unique<CUiThreadQueue>(this)), m_worker(m_uiQueue.get())
{
    setObjectName("serviceReportDlg");
    setWindowTitle("Service Report");
    setModal(false);
    m_list = new QListWidget(this);
    m_list->setAccessibleName("Logs in the report");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_add = new QPushButton("&Add log...", this);
    m_remove = new QPushButton("&Remove", this);
    m_site = RememberedEdit(this, kSiteKey, "Site");
    m_customer = RememberedEdit(this, kCustomerKey, "Customer");
    m_technician = RememberedEdit(this, kTechnicianKey, "Technician");
    m_create = new QPushButton("&Create report...", this);
    m_open = new QPushButton("O&pen report", this);
    GiveShortcut(m_add, QKeySequence::Open);
    GiveShortcut(m_create, QKeySequence::Save);
    m_open->setEnabled(false);
    // No button is auto-default, so Enter in a field presses none of them.
    for (QPushButton* b : {m_add, m_remove, m_create, m_open})
        b->setAutoDefault(false);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0); // busy, without steps to count
    m_progress->hide();
    m_status = new QLabel("Add the logs of the visit: Background, Walk Test and Spectrum Scan logs.", this);
    m_status->setWordWrap(true);

    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(m_add);
    logButtons->addWidget(m_remove);
    logButtons->addStretch(1);
    auto* fields = new QFormLayout;
    fields->addRow("Site", m_site);
    fields->addRow("Customer", m_customer);
    fields->addRow("Technician", m_technician);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(m_open);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(logButtons);
    layout->addLayout(fields);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &CServiceReportDlg::AddLogs);
    connect(m_remove, &QPushButton::clicked, this, &CServiceReportDlg::RemoveSelected);
    connect(m_create, &QPushButton::clicked, this, &CServiceReportDlg::Create);
    connect(m_open, &QPushButton::clicked, this, &CServiceReportDlg::OpenReport);
    resize(560, 420);
}

CServiceReportDlg::~CServiceReportDlg()
{
    // The destructor waits for a running report, whose result function refers to this dialog.
    m_worker.Join();
}

void CServiceReportDlg::AddLog(const std::string& path)
{
    // Empty paths and exact duplicates are ignored, which keeps m_logs and the list row for row.
    if (path.empty() || std::find(m_logs.begin(), m_logs.end(), path) != m_logs.end())
        return;
    m_logs.push_back(path);
    m_list->addItem(PathText(path));
}

void CServiceReportDlg::AddLogs()
{
    const QString file = GetOpenFileName(this, {}, "Logs (*.nlg *.wlg *.slg);;All files (*)");
    if (!file.isEmpty())
        AddLog(NativePath(file));
}

void CServiceReportDlg::RemoveSelected()
{
    // Each item's row is looked up again after the earlier removals, so the list and m_logs lose
    // the same entry.
    for (QListWidgetItem* item : m_list->selectedItems()) {
        const int row = m_list->row(item);
        m_logs.erase(m_logs.begin() + row);
        delete m_list->takeItem(row);
    }
}

void CServiceReportDlg::RememberFields()
{
    const std::pair<const char*, QLineEdit*> fields[] = {{kSiteKey, m_site}, {kCustomerKey, m_customer}, {kTechnicianKey, m_technician}};
    // The fields are trimmed the same way CreateAt uses them.
    for (const auto& [key, edit] : fields)
        WriteSetting(key, NativePath(edit->text().trimmed())); // a settings file that cannot be written costs only the memory
}

void CServiceReportDlg::SetBusy(bool busy)
{
    m_progress->setVisible(busy);
    // m_open is not in this list: CreateAt disables it at the start, and the result function
    // enables it only on success.
    for (QWidget* w : std::initializer_list<QWidget*>{m_add, m_remove, m_create, m_site, m_customer, m_technician})
        w->setEnabled(!busy);
}

void CServiceReportDlg::Create()
{
    // The save dialog does not open until at least one log is listed.
    if (m_logs.empty()) {
        m_status->setText("Add at least one log first.");
        return;
    }
    const QString output = GetSaveFileName(this, "service-report.html", "Web page (*.html)");
    if (!output.isEmpty())
        CreateAt(NativePath(output));
}

void CServiceReportDlg::CreateAt(const std::string& output)
{
    // A second report does not start while one is running; Create's empty check is repeated for
    // callers of CreateAt.
    if (Running() || m_logs.empty())
        return;
    RememberFields();
    ReportOptions options;
    options.site = NativePath(m_site->text().trimmed());
    options.customer = NativePath(m_customer->text().trimmed());
    options.technician = NativePath(m_technician->text().trimmed());
    // The worker gets copies of the paths and fields, so later edits in the dialog do not reach a
    // running report.
    const std::vector<std::string> logs = m_logs;
    SetBusy(true);
    m_open->setEnabled(false);
    m_status->setText("Building the report...");
    m_worker.StartLoad([this, logs, options, output]() -> std::function<void()> {
        // As the command line writes it: never over one of the logs, whole or not at all.
        const ReportWriteResult result = WriteServiceReport(logs, options, output);
        QString text;
        const bool written = result.Written();
        // Only the first failure in this order is reported: the output refused, then an import
        // error, then a log that would not open (naming the first log when no bad file is given),
        // then a failed write.
        if (result.refused != kConvertCompleted)
            text = QString::fromStdString(ConvertResultMessage(result.refused, output));
        else if (!result.importError.empty())
            text = QString::fromStdString(result.importError);
        else if (result.logResult != kLogOpened)
            text = PathText(result.badFile.empty() ? logs.front() : result.badFile) + ": " + LogOpenMessage(result.logResult);
        else if (!written)
            text = "Cannot write " + PathText(output) + ": " + QString::fromLocal8Bit(std::strerror(result.writeError));
        else
            text = "Report written: " + PathText(output);
        // The returned function does the widget work; only a written report becomes m_reportPath
        // and enables Open report.
        return [this, text, written, output] {
            SetBusy(false);
            m_status->setText(text);
            if (written)
                m_reportPath = output;
            m_open->setEnabled(written);
        };
    });
}

void CServiceReportDlg::OpenReport()
{
    // Nothing opens until a report has been written; the page is handed to the desktop's handler
    // for local files.
    if (!m_reportPath.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(m_reportPath)));
}

} // namespace zr
