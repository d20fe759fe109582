// The main view's tool buttons and the selection they follow, and what the
// tool windows ask of the view.
#include "app/MaintenanceView.h"

#include "info/FbsDlg.h"
#include "logs/gui/LoadingFileDlg.h"
#include "ui/FileDialog.h"
#include "scan/ChScanDlg.h"
#include "scan/SpScanDlg.h"
#include "walk/WalkDlg.h"
#include "ui/MessageBox.h"

namespace zr {

// ---- Tool buttons and selection --------------------------------------------

void CZRQ6930_MaintenanceView::OnToolButton(int button)
{
    if (AnyGuardedDialogVisible())
        return;
    if (m_recording) {
        // The array is indexed from kIdWalkButton, so the button ids must run Walk, Channel Scan,
        // Spectrum Scan and then one more whose slot is nullptr; that last button is refused
        // silently while recording.
        static const char* const refusals[] = {"During Background Log recording, cannot start Walk Test.",
                                               "During Background Log recording, cannot start Channel Scan.",
                                               "During Background Log recording, cannot start Spectrum Scan.", nullptr};
        if (const char* text = refusals[button - kIdWalkButton])
            ShowMessage(this, text);
        return;
    }
    // With no row selected, recNo is -1, and IsMonitored decides for that case too.
    const int row = m_table->SelectedRow();
    const int recNo = row >= 0 ? m_table->ReceiverOfRow(row) : -1;
    if (!IsMonitored(recNo))
        return;
    if (button == kIdFbsButton) {
        OpenFbsDetail(recNo);
        return;
    }
    // The receiver is set before its mode, banks and graph are filled, because those steps work on
    // that receiver; raise brings an already open window forward.
    if (button == kIdChScanButton) {
        m_chScanDlg->SetReceiver(recNo);
        m_chScanDlg->OnScanState(ReceiverModeOf(recNo));
        m_chScanDlg->FillBanks();
        m_chScanDlg->InitGraph();
        m_chScanDlg->show();
        m_chScanDlg->raise();
        return;
    }
    if (button == kIdSpScanButton) {
        const int32_t mode = ReceiverModeOf(recNo);
        m_spScanDlg->SetReceiver(recNo);
        // A receiver already in channel-scan reception is shown to the spectrum scan as
        // unavailable, and the dialog's limits come from that receiver's band.
        m_spScanDlg->OnScanState(mode == kModeChannelScanRx ? kModeUnavailable : mode, false);
        const auto [lowest, highest] = m_controller->Band(recNo);
        m_spScanDlg->SetLimits(lowest, highest);
        m_spScanDlg->ShowFresh();
        return;
    }
    // Walk Test: only with every receiver idle.
    m_walkDlg->SetReceiver(recNo);
    // The dialog is offered the idle mode only when the controller reports no receiver busy, not
    // just the selected one.
    m_walkDlg->SetReceiverMode(m_controller->AnyReceiverBusy() ? kModeUnavailable : kModeIdle);
    m_walkDlg->ShowFresh();
}

void CZRQ6930_MaintenanceView::OnSelectionChanged()
{
    UpdateToolButtons();
}

void CZRQ6930_MaintenanceView::UpdateToolButtons()
{
    const int row = m_table->SelectedRow();
    // These are the same conditions under which OnToolButton goes ahead, so a disabled button
    // matches a refused click; recording disables every tool button at once.
    const bool enable = row >= 0 && IsMonitored(m_table->ReceiverOfRow(row)) && !m_recording;
    for (QPushButton* b : m_toolButtons)
        b->setEnabled(enable);
}

} // namespace zr

namespace zr {

// ---- What the tools ask ------------------------------------------------------
// A stop or a closed window may come from inside a reply's handling: those
// wait their turn behind the replies already queued, as they always have.

void CZRQ6930_MaintenanceView::StartChannelScan(int recNo, uint16_t bankCode)
{
    m_controller->StartChannelScan(recNo, bankCode);
}

void CZRQ6930_MaintenanceView::StartSpectrumScan(int recNo, const SpectrumRangeKhz& range)
{
    m_controller->StartSpectrumScan(recNo, range);
}

void CZRQ6930_MaintenanceView::StopChannelScan(int recNo)
{
    // The stop is posted to the UI queue rather than called directly, while starts go straight to
    // the controller.
    m_uiQueue->PostTask([this, recNo] { m_controller->StopChannelScan(recNo); });
}

void CZRQ6930_MaintenanceView::StopSpectrumScan(int recNo)
{
    m_uiQueue->PostTask([this, recNo] { m_controller->StopSpectrumScan(recNo); });
}

void CZRQ6930_MaintenanceView::StartWalkTest(int recNo)
{
    m_controller->StartWalk(recNo);
}

void CZRQ6930_MaintenanceView::StopWalkTest(int recNo)
{
    m_controller->StopWalk(recNo);
}

void CZRQ6930_MaintenanceView::FbsDetailClosed(int recNo)
{
    m_uiQueue->PostTask([this, recNo] {
        // The check is made when the posted task runs, because the receiver may have stopped being
        // monitored between the window closing and this turn.
        if (IsMonitored(recNo))
            m_controller->SetProgramme(recNo, kProgrammeIdle);
    });
}

void CZRQ6930_MaintenanceView::IdViewClosed()
{
    // Every receiver's programme is set to idle, not just one receiver's.
    m_uiQueue->PostTask([this] { m_controller->SetProgrammeOfAll(kProgrammeIdle); });
}

void CZRQ6930_MaintenanceView::LoadingStarted(const std::string& path, bool showProgress)
{
    m_loadingDlg->StartLoading(PathText(path), showProgress);
}

void CZRQ6930_MaintenanceView::LoadProgress(uint64_t blocksRead)
{
    m_loadingDlg->ReportBlocks(blocksRead);
}

void CZRQ6930_MaintenanceView::LoadingEnded()
{
    m_loadingDlg->EndLoading();
}

void CZRQ6930_MaintenanceView::ShowTimeDomain(int khz, int logState, const std::string& path)
{
    m_timeDomainViewer->ShowTimeDomain(khz, logState, path);
}

} // namespace zr
