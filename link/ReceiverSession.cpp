/*
 * Keeps the receivers of one connection and takes each one's link through opening, identification,
 * numbering and closing. OpenAll adds an entry per enumerated port and starts identification on
 * those that open. The owner feeds OnIdentifyDone and OnLinkClosed from its link event queue;
 * IdentifyAll runs that loop itself. Number gives receiver numbers once identification has ended.
 * An entry outlives its link so that Reopen can put a new link in its place, and entries without a
 * link are dropped at the next OpenAll. Lookups go by link id and match only links still owned.
 */
#include "link/ReceiverSession.h"

#include <algorithm>
#include <chrono>

#include "link/Commands.h"
#include "link/PollPacer.h"
#include "link/ReplyFields.h"
#include "link/UsbSerialFtdi.h"

namespace zr {

int CReceiverSession::OpenAll()
{
    // Entries whose link is gone are dropped. Those still closing stay, marked stale so that
    // Number and LinkOf pass over them until their LinkClosed is handled.
    std::erase_if(m_receivers, [](const SessionReceiver& r) { return !r.link; });
    for (auto& r : m_receivers)
        r.stale = true;
    CUSBSerialFTDI::DeviceList devices;
    CUSBSerialFTDI::EnumerateDevices(devices);
    int opened = 0;
    for (const auto& d : devices) {
        SessionReceiver r;
        r.port = d.portName;
        // Every port gets an entry, even one that will not open, so its error can be shown.
        auto link = std::make_unique<CReceiverLink>(m_events, *m_reader);
        if (link->Open(d.portName) == 0) {
            r.link = std::move(link);
            r.identifying = true;
            r.link->StartIdentification();
            ++opened;
        } else {
            r.error = link->LastError();
        }
        m_receivers.push_back(std::move(r));
    }
    return opened;
}

int CReceiverSession::PendingIdentifications() const
{
    return static_cast<int>(std::count_if(m_receivers.begin(), m_receivers.end(), [](const SessionReceiver& r) { return r.identifying; }));
}

bool CReceiverSession::OnIdentifyDone(LinkId link, bool identified)
{
    SessionReceiver* r = Find(link);
    // A late or repeated IdentifyDone, for a link no longer identifying, changes nothing.
    if (!r || !r->identifying)
        return false;
    // The identification is joined before its result flags and error are read.
    r->link->JoinIdentification();
    r->identifying = false;
    // The event's verdict and the link's own flag must both say identified.
    r->identified = identified && r->link->Identified;
    if (!r->identified) {
        r->error = r->link->LastError();
        r->link->Close(); // its reader lets it go and LinkClosed follows
    }
    return PendingIdentifications() == 0;
}

std::vector<StateRecord> CReceiverSession::Number()
{
    std::vector<SessionReceiver*> who;
    std::vector<StateRecord> records;
    // Only identified, non-stale receivers with a link take part, in list order; who[i] and
    // records[i] stay paired for positions[i].
    for (auto& r : m_receivers) {
        if (r.stale || !r.identified || !r.link)
            continue;
        StateRecord rec{};
        r.link->CopyReply(rec.data(), kF0);
        who.push_back(&r);
        records.push_back(rec);
    }
    const std::vector<int> positions = NumberReceivers(records);
    std::vector<StateRecord> ordered(records.size());
    for (std::size_t i = 0; i < who.size(); ++i) {
        // The positions must cover 0..size-1 for every slot of ordered to be filled.
        ordered[static_cast<std::size_t>(positions[i])] = records[i];
        if (positions[i] >= kMaxReceivers) {
            // A closed receiver keeps recNo -1, so LinkOf never finds it.
            who[i]->link->Close(); // beyond the 16 numbers: not served, port not kept open
            continue;
        }
        who[i]->recNo = positions[i];
        who[i]->link->RecNo = positions[i];
    }
    return ordered;
}

void CReceiverSession::OnLinkClosed(LinkId link)
{
    if (SessionReceiver* r = Find(link)) {
        // The read thread is joined before the link is destroyed.
        r->link->JoinReadThread();
        r->identifying = false;
        r->link.reset(); // joins whatever else the link ran
    }
}

bool CReceiverSession::Reopen(SessionReceiver& r, const std::string& port)
{
    // Refused while the old link is still open or identifying; Tick in the recovery asks again
    // later.
    if (r.link || r.identifying)
        return false;
    auto link = std::make_unique<CReceiverLink>(m_events, *m_reader);
    // Cleared before opening, so a failed open also leaves the receiver unidentified.
    r.identified = false;
    if (link->Open(port) != 0) {
        r.error = link->LastError();
        return false;
    }
    // The port changes only after a successful open; a failure keeps the old one.
    r.port = port;
    r.error.clear();
    r.link = std::move(link);
    r.identifying = true;
    r.link->StartIdentification();
    return true;
}

int CReceiverSession::IdentifyAll(CLinkEventQueue& queue)
{
    while (PendingIdentifications() > 0) {
        // Each take waits at most a second; an empty one just loops and rechecks the count.
        auto e = queue.Take(std::chrono::milliseconds(1000));
        if (!e)
            continue; // identification always ends: every wait is bounded
        if (e->type == LinkEventType::IdentifyDone)
            OnIdentifyDone(e->link, e->ok);
        else if (e->type == LinkEventType::LinkClosed)
            OnLinkClosed(e->link);
    }
    // Counts every record Number returns, including receivers closed for lying beyond
    // kMaxReceivers.
    return static_cast<int>(Number().size());
}

void CReceiverSession::CloseAll()
{
    // Entries stay; each link is reset when its LinkClosed is handled.
    for (auto& r : m_receivers)
        if (r.link)
            r.link->Close(); // only aborts a link still identifying
}

void CReceiverSession::DestroyAll()
{
    CloseAll();
    // Reset after CloseAll, so each link has been told to close before its threads are joined.
    for (auto& r : m_receivers)
        r.link.reset(); // joins every thread of the link
    m_receivers.clear();
}

SessionReceiver* CReceiverSession::Find(LinkId link)
{
    // An event may outlive its link: only links still owned count.
    for (auto& r : m_receivers)
        if (r.link && r.link->Id() == link)
            return &r;
    return nullptr;
}

CReceiverLink* CReceiverSession::FindLink(LinkId link)
{
    SessionReceiver* r = Find(link);
    return r ? r->link.get() : nullptr;
}

CReceiverLink* CReceiverSession::LinkOf(int recNo) const
{
    for (const auto& r : m_receivers)
        if (r.link && !r.stale && r.link->RecNo == recNo)
            return r.link.get();
    return nullptr;
}

bool CReceiverSession::AnyReceiverBusy() const
{
    for (int n = 0; n < kMaxReceivers; ++n)
        if (const CReceiverLink* link = LinkOf(n); link && ReceiverModeFromState(ReplyChar(link->Reply(kF0).data(), F0Field::State)) != kModeIdle)
            return true;
    return false;
}

std::size_t CReceiverSession::LinkCount() const
{
    return static_cast<std::size_t>(std::count_if(m_receivers.begin(), m_receivers.end(), [](const SessionReceiver& r) { return r.link != nullptr; }));
}

} // namespace zr
