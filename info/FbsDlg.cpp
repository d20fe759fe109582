/*
 * One receiver's FBS filter window. Prepare sets the receiver and caption and resets the rows and
 * the `m_shown` cache. Each visible F5 reply then updates at most the one row that
 * NextChangedFbsFilter picks against that cache. Losing the receiver hides the window, and closing
 * it tells the host.
 */
#include "info/FbsDlg.h"

#include "link/Commands.h"
#include "link/ReplyFields.h"

namespace zr {

CFbsDlg::CFbsDlg(IToolRequests* host, QWidget* parent) : CListWindow(host, parent, "fbsDlg", "FBS Detail", DialogKeys::Ignored)
{
    // The plain caption is kept so that each Prepare builds "FBS Detail > RECEIVER 3" (for recNo
    // 2) from it, rather than adding to the last title.
    m_baseCaption = windowTitle();
    m_list = new CListCtrlFbsParam(this);
    HoldList(m_list, kFbsFilterCount, 420);
}

void CFbsDlg::Prepare(int recNo)
{
    SetReceiver(recNo);
    setWindowTitle(m_baseCaption + " > " + "RECEIVER" + " " + QString::number(recNo + 1));
    m_list->ResetRows();
    m_shown = {};
}

void CFbsDlg::OnPollReply(const ReceiverReply& r)
{
    if (r.kind != kF5 || !isVisible())
        return;
    const int row = NextChangedFbsFilter(r.filters, ReadReplyField(r.state.data(), F0Field::Fbs), m_shown);
    if (row >= 0)
        m_list->UpdateRow(m_shown[static_cast<std::size_t>(row)].data(), row);
}

void CFbsDlg::OnReceiverLost(int)
{
    hide();
}

void CFbsDlg::WindowGone()
{
    m_host->FbsDetailClosed(Receiver());
}

} // namespace zr
