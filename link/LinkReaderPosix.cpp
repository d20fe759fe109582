// The reader of systems that wait on many ports at once: one thread reads
// every link's port and runs their polls. Sixteen receivers polled ten times
// a second then cost a wake-up of one thread for the replies that came
// together, not two wake-ups of each link's own thread per poll.
#include "link/LinkReader.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "link/LinkEventBatch.h"
#include "link/ReceiverLink.h"
#include "platform/Process.h"

namespace zr {

namespace {

constexpr int kMaxReady = 32;

class CEpollLinkReader final : public ILinkReader {
public:
    CEpollLinkReader();
    ~CEpollLinkReader() override;

    bool Add(CReceiverLink& link, std::string& error) override;
    void Wake(const std::vector<CReceiverLink*>& links) override;
    void WaitReleased(const CReceiverLink& link) override;

private:
    void Run();
    void WakeLoop();
    // The nearest deadline of a poll under way; at once for a stop or a drain.
    static int NextTimeout(const std::vector<CReceiverLink*>& links);
    // Reads until a read comes back short: what is left (more bytes, the
    // hang-up) the next wait reports. False when the line hung up.
    static bool ReadWhatIsThere(CReceiverLink& link);
    void ServeReady(const epoll_event& ready);
    // The loop's thread: the link's port is no longer waited on.
    void Forget(CReceiverLink& link);
    void Release(CReceiverLink& link, CLinkEventBatch& events);

    std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<CReceiverLink*> m_links;
    std::thread m_thread;
    bool m_stop = false;
    int m_wakeFd = -1;
    // The ports with a line, and the wake: asked what is ready without
    // going through every port at every wake-up.
    int m_epollFd = -1;
};

CEpollLinkReader::CEpollLinkReader() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_epollFd(::epoll_create1(EPOLL_CLOEXEC))
{
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.ptr = nullptr;
    if (m_wakeFd >= 0 && m_epollFd >= 0 && ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) != 0) {
        ::close(m_epollFd);
        m_epollFd = -1;
    }
}

CEpollLinkReader::~CEpollLinkReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    WakeLoop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_epollFd >= 0)
        ::close(m_epollFd);
}

bool CEpollLinkReader::Add(CReceiverLink& link, std::string& error)
{
    {
        std::lock_guard lock(m_mutex);
        epoll_event port{};
        port.events = EPOLLIN;
        port.data.ptr = &link;
        if (m_wakeFd < 0 || m_epollFd < 0 || ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, link.Port().Descriptor(), &port) != 0) {
            error = "cannot start reading: no event descriptor to be had";
            return false;
        }
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error& e) {
                error = std::string("cannot start a thread: ") + e.code().message();
                ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, link.Port().Descriptor(), nullptr);
                return false;
            }
        }
        m_links.push_back(&link);
    }
    WakeLoop();
    return true;
}

void CEpollLinkReader::Wake(const std::vector<CReceiverLink*>& links)
{
    if (!links.empty())
        WakeLoop(); // one loop serves them all
}

void CEpollLinkReader::WakeLoop()
{
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

void CEpollLinkReader::WaitReleased(const CReceiverLink& link)
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return std::find(m_links.begin(), m_links.end(), &link) == m_links.end(); });
}

void CEpollLinkReader::Forget(CReceiverLink& link)
{
    if (!link.LineIsGone())
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, link.Port().Descriptor(), nullptr);
}

int CEpollLinkReader::NextTimeout(const std::vector<CReceiverLink*>& links)
{
    int timeout = -1;
    for (const CReceiverLink* link : links) {
        const int wait = link->StopAsked() || link->WantsDrain() ? 0 : link->ReadWaitMs();
        if (wait >= 0 && (timeout < 0 || wait < timeout))
            timeout = wait;
    }
    return timeout;
}

bool CEpollLinkReader::ReadWhatIsThere(CReceiverLink& link)
{
    uint8_t buf[1024];
    std::size_t got = 0;
    CSerialPort::ReadResult r;
    do {
        r = link.Port().ReadAvailable(buf, sizeof buf, got);
        if (r == CSerialPort::kReadData)
            link.FeedBytes(buf, got);
    } while (r == CSerialPort::kReadData && got == sizeof buf);
    return r != CSerialPort::kReadHangUp; // bytes still there are read before the hang-up counts
}

void CEpollLinkReader::ServeReady(const epoll_event& ready)
{
    auto* link = static_cast<CReceiverLink*>(ready.data.ptr);
    if (!link) {
        uint64_t wakes;
        (void)!::read(m_wakeFd, &wakes, sizeof wakes);
        return;
    }
    if (link->LineIsGone())
        return;
    bool gone = (ready.events & (EPOLLHUP | EPOLLERR)) != 0;
    if (ready.events & EPOLLIN)
        gone = !ReadWhatIsThere(*link);
    if (gone) {
        Forget(*link);
        link->LineGone();
    }
}

void CEpollLinkReader::Release(CReceiverLink& link, CLinkEventBatch& events)
{
    Forget(link);
    link.FinishReading();
    // Its LinkClosed posted, notification and all, before a join can return
    // and the owner let its queue go.
    events.Flush();
    {
        std::lock_guard lock(m_mutex);
        m_links.erase(std::remove(m_links.begin(), m_links.end(), &link), m_links.end());
    }
    m_released.notify_all();
}

void CEpollLinkReader::Run()
{
    RunAheadOfTheLoad(); // replies time out in 30 ms: a busy PC must not take them for silence
    std::vector<CReceiverLink*> links;
    CLinkEventBatch events;
    epoll_event ready[kMaxReady];
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            links = m_links;
        }
        const int count = ::epoll_wait(m_epollFd, ready, kMaxReady, NextTimeout(links));
        // A link in `ready` is served still: none goes before this loop lets it go.
        for (int i = 0; i < count; ++i)
            ServeReady(ready[i]);
        for (CReceiverLink* link : links) {
            if (link->StopAsked()) {
                Release(*link, events);
                continue;
            }
            if (link->WantsDrain()) {
                // The reply may have come while this thread waited for the
                // processor: it is read, not counted as missing.
                if (!link->LineIsGone() && !ReadWhatIsThere(*link)) {
                    Forget(*link);
                    link->LineGone();
                }
                link->DrainDone();
            }
            link->ServeReader();
        }
        events.Flush();
    }
}

} // namespace

std::unique_ptr<ILinkReader> MakeLinkReader()
{
    return std::make_unique<CEpollLinkReader>();
}

} // namespace zr
