// A link's reader is its owner's choice. Here: one the machine never runs
// in time. It sleeps through every arrival and reads only when the link's
// time is up (a poll's deadline, a worker's wait), as a reader starved of
// the processor would; the replies waiting on the port must still count.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../TestUtil.h"
#include "link/Commands.h"
#include "link/LinkEventQueue.h"
#include "link/ReceiverLink.h"
#include "sim/SimReceiver.h"

namespace zr {
namespace {

class CLateReader final : public ILinkReader {
public:
    ~CLateReader() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Add(CReceiverLink& link, std::string&) override
    {
        std::lock_guard lock(m_mutex);
        m_links.push_back(&link);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Wake(const std::vector<CReceiverLink*>&) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_wake.notify_all();
    }
    void WaitReleased(const CReceiverLink& link) override
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return std::find(m_links.begin(), m_links.end(), &link) == m_links.end(); });
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            for (CReceiverLink* link : std::vector<CReceiverLink*>(m_links)) {
                if (link->StopAsked()) {
                    link->FinishReading();
                    std::erase(m_links, link);
                    m_released.notify_all();
                    continue;
                }
                if (link->WantsDrain()) {
                    uint8_t buf[256];
                    std::size_t got = 0;
                    while (link->Port().ReadAvailable(buf, sizeof buf, got) == CSerialPort::kReadData)
                        link->FeedBytes(buf, got);
                    link->DrainDone();
                }
                link->ServeReader();
            }
            int wait = -1;
            for (CReceiverLink* link : m_links)
                if (const int w = link->WantsDrain() ? 0 : link->ReadWaitMs(); w >= 0 && (wait < 0 || w < wait))
                    wait = w;
            const auto woken = [this] { return m_woken || m_stop; };
            if (wait < 0)
                m_wake.wait(lock, woken);
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(wait), woken);
            m_woken = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_released;
    std::vector<CReceiverLink*> m_links;
    bool m_woken = false, m_stop = false;
    std::thread m_thread;
};

// Identification (worker waits) and polls (the reader's deadlines) both
// answered from what the port held when the time was up: no exchange
// retried, none failed.
TEST(LinkReader, RepliesThatWaitOnThePortWhenTheTimeIsUpCount)
{
    sim::CSimReceiver sim(sim::DefaultConfig(0));
    ASSERT_TRUE(sim.Start());
    CLinkEventQueue queue;
    CLateReader reader;
    CReceiverLink link(&queue, reader);
    ASSERT_EQ(link.Open(sim.PortPath()), 0);
    link.StartIdentification();
    auto done = queue.WaitFor([](const LinkEvent& e) { return e.type == LinkEventType::IdentifyDone; }, std::chrono::seconds(10));
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->ok);
    link.JoinIdentification();
    EXPECT_EQ(sim.RequestCount("M0"), 1);
    EXPECT_EQ(sim.RequestCount("V2"), 1);

    link.StartPolling();
    for (int i = 0; i < 3; ++i) {
        link.TriggerPoll();
        auto poll = queue.WaitFor([](const LinkEvent& e) { return e.type == LinkEventType::PollReply || e.type == LinkEventType::PollFailed; },
                                  std::chrono::seconds(5));
        ASSERT_TRUE(poll);
        EXPECT_EQ(poll->type, LinkEventType::PollReply);
    }
    EXPECT_EQ(sim.RequestCount("F0"), 4); // one in identification, one per poll
    EXPECT_EQ(link.Close(), 0);
    link.JoinReadThread();
    sim.Stop();
}

} // namespace
} // namespace zr
