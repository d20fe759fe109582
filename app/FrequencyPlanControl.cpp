// The main view's side of the frequency plan and the service report: the
// windows on the logs the viewers show, and the check of the connected
// receivers' frequencies.
#include "app/MaintenanceView.h"
#include "logs/gui/ServiceReportDlg.h"
#include "link/Commands.h"
#include "link/ReplyFields.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/ScanSetDlg.h"
#include "ui/MessageBox.h"
#include "units/FrequencyText.h"
#include "scan/SpScanDlg.h"
#include "walk/WalkDlg.h"

namespace zr {

void CZRQ6930_MaintenanceView::ShowFrequencyPlan()
{
    // The log the viewer shows, unless a plan window already works on one.
    const std::string& shown = m_spLogViewer->LogPath();
    // A running plan keeps its log. An empty path means the viewer shows nothing, and an equal
    // path needs no reload, so only a new, non-empty log replaces the plan's.
    if (!m_planDlg->Running() && !shown.empty() && shown != m_planDlg->LogPath())
        m_planDlg->SetLog(shown);
    m_planDlg->show();
    m_planDlg->raise();
    m_planDlg->activateWindow();
}

void CZRQ6930_MaintenanceView::ShowScanNow(int startKhz, int stopKhz)
{
    // A scan set that is already running is only brought forward, and no second set is prepared
    // over it.
    if (m_scanSetDlg->IsRunning()) {
        m_scanSetDlg->raise();
        return;
    }
    if (m_recording) {
        ShowMessage(m_planDlg, "During Background Log recording, cannot start Spectrum Scan.");
        return;
    }
    // The guarded-window check applies only while the scan set window is hidden, so an open one
    // can be prepared again.
    if (!m_scanSetDlg->isVisible() && AnyGuardedDialogVisible()) {
        ShowMessage(m_planDlg, "Close the tool windows first: their receivers are in use.");
        return;
    }
    std::vector<ScanCandidate> candidates;
    // Only monitored receivers in idle mode can scan; each one becomes a candidate with its
    // number, a label and its band's limits.
    for (int recNo = 0; recNo < kMaxReceivers; ++recNo) {
        if (!IsMonitored(recNo) || ReceiverModeOf(recNo) != kModeIdle)
            continue;
        const auto [low, high] = m_controller->Band(recNo);
        const std::string name = ReceiverName(recNo);
        // Example: recNo 2 named Stage gives "Receiver 3" followed by "Stage" in quotes and then
        // its band in MHz; an unnamed receiver gets no quoted part.
        candidates.push_back({recNo,
                              QString("Receiver %1%2 (%3 - %4 MHz)")
                                  .arg(recNo + 1)
                                  .arg(name.empty() ? QString() : " \"" + QString::fromStdString(name) + "\"")
                                  .arg(QString::fromStdString(MhzText(low)), QString::fromStdString(MhzText(high))),
                              low, high});
    }
    if (candidates.empty()) {
        ShowMessage(m_planDlg, "No idle receiver to scan with: connect the receivers first.");
        return;
    }
    // The requested start and stop in kHz pass through unchanged, and the candidates are moved
    // rather than copied.
    m_scanSetDlg->Prepare(std::move(candidates), startKhz, stopKhz);
    m_scanSetDlg->show();
    m_scanSetDlg->raise();
}

void CZRQ6930_MaintenanceView::ShowServiceReport()
{
    // A running report keeps its list; otherwise it is offered the log each of the three viewers
    // shows: background, then walk-test, then spectrum.
    if (!m_reportDlg->Running())
        for (const std::string& shown : {m_bgLogViewer->LogPath(), m_walkLogViewer->LogPath(), m_spLogViewer->LogPath()})
            m_reportDlg->AddLog(shown);
    m_reportDlg->show();
    m_reportDlg->raise();
    m_reportDlg->activateWindow();
}

std::vector<std::pair<int, int>> CZRQ6930_MaintenanceView::ReceiverFrequencies() const
{
    std::vector<std::pair<int, int>> out;
    // Receivers are numbered from 1 here: recNo 0 gives the pair (1, its frequency in kHz).
    // Unmonitored receivers are left out, so the list may be empty.
    for (int recNo = 0; recNo < kMaxReceivers; ++recNo)
        if (IsMonitored(recNo))
            out.emplace_back(recNo + 1, m_controller->FrequencyKhz(recNo));
    return out;
}

void CZRQ6930_MaintenanceView::CheckReceiverFrequencies()
{
    // The plan window is shown first so the check's result has a window, with the viewer's log
    // taken under ShowFrequencyPlan's rules.
    ShowFrequencyPlan();
    m_planDlg->CheckFrequencies(ReceiverFrequencies());
}

} // namespace zr
