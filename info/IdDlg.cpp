#include "info/IdDlg.h"

#include "link/PollPacer.h"

namespace zr {

CIdDlg::CIdDlg(IToolRequests* host, QWidget* parent) : CListWindow(host, parent, "idDlg", "ID View", DialogKeys::Close)
{
    SetReceiver(kAllReceivers);
    m_list = new CListCtrlId(this);
    HoldList(m_list, kMaxReceivers, 280);
}

void CIdDlg::OnPollReply(const ReceiverReply& r)
{
    if (r.kind == kF6 && isVisible())
        SetId(r.reply.data(), r.recNo);
}

void CIdDlg::OnReceiverLost(int recNo)
{
    const uint8_t noId[10] = {'F', '6'};
    SetId(noId, recNo);
}

void CIdDlg::WindowGone()
{
    // Every way out ends the ID polling: close button, Escape, Enter, a hide.
    m_host->IdViewClosed();
}

} // namespace zr
