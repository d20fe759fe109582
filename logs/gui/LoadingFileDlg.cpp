/*
 * A non-modal progress dialog for loading a log. StartLoading sizes the work from file sizes and
 * shows the dialog only when asked to or when the load is large. A 50 ms timer then moves the bar
 * from a counter that ApplyProgress reads atomically, and EndLoading applies the last count and
 * hides the dialog.
 */
#include "logs/gui/LoadingFileDlg.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "logs/LogReader.h"
#include "logs/SpectrumSet.h"
#include "platform/Utf8Path.h"
#include "ui/FileDialog.h"

namespace zr {

CLoadingFileDlg::CLoadingFileDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("loadingFileDlg");
    setWindowTitle("Loading file...");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please wait... Loading file is in progress.", this));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    setModal(false);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &CLoadingFileDlg::ApplyProgress);
}

void CLoadingFileDlg::StartLoading(const QString& path, bool always)
{
    std::error_code ec;
    // A folder has no file size, so that error leads to summing the sizes of every daily part of
    // every log in the set instead.
    uint64_t size = std::filesystem::file_size(PathFromUtf8(NativePath(path)), ec);
    if (ec && IsScanSetFolder(NativePath(path))) { // a set: its logs together
        size = 0, ec.clear();
        for (const std::string& log : ScanSetLogs(NativePath(path)))
            for (const std::string& part : LogSetParts(log))
                size += std::filesystem::file_size(PathFromUtf8(part), ec);
    }
    // If a size error is left over, the progress starts with a size of 0.
    m_progress.Start(ec ? 0 : size);
    m_reported = 0;
    m_applied = 0;
    m_bar->setRange(0, m_progress.RangeMaximum());
    m_bar->setValue(0);
    // Small loads stay hidden unless always is set, and the timer runs only while the dialog
    // shows.
    if (always || size > kWalkLoadingThreshold) {
        show();
        m_timer.start();
    }
}

void CLoadingFileDlg::ApplyProgress()
{
    // Only the count past m_applied is handed to Steps, and the bar is moved only when Steps
    // returns true; m_applied never decreases here.
    const uint64_t now = m_reported.load(std::memory_order_relaxed);
    if (now > m_applied && m_progress.Steps(now - m_applied))
        m_bar->setValue(m_progress.Position());
    m_applied = std::max(m_applied, now);
}

void CLoadingFileDlg::EndLoading()
{
    // The last count is applied before the timer stops, so the bar ends where the load ended.
    ApplyProgress();
    m_timer.stop();
    hide();
    m_bar->setValue(0);
}

void CLoadingFileDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return; // Enter and Escape do not close it
    QDialog::keyPressEvent(e);
}

} // namespace zr
