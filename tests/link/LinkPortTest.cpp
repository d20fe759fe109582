/*
 * Checks how a link handles its serial port: the result codes of Open and Close, the form and log
 * text of each write, how fast Close ends a blocked read, whether replies that fail validation are
 * kept, and the uniqueness of link ids. Each fixture test opens a link on one simulated receiver,
 * and the link's events are read back from the fixture's queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkFixture.h"

namespace zr::test {
namespace {

using LinkPort = LinkFixture;

TEST_F(LinkPort, OpenCloseResultCodes)
{
    StartLink();
    // Open on a link already open returns 2. A first Close returns 0, and any Close after that, or
    // on a link never opened, returns 2.
    EXPECT_EQ(m_link->Open(m_sim->PortPath()), 2);
    EXPECT_EQ(m_link->Close(), 0);
    EXPECT_EQ(m_link->Close(), 2);
    Expect(LinkEventType::LinkClosed);

    CReceiverLink missing(&m_queue, *m_reader);
    // A path that does not exist and a device that is not a terminal both make Open return 1.
    EXPECT_EQ(missing.Open("/dev/zrq6930-no-such-port"), 1);
    EXPECT_EQ(missing.Close(), 2);
    CReceiverLink notTty(&m_queue, *m_reader);
    EXPECT_EQ(notTty.Open("/dev/null"), 1);
}

TEST_F(LinkPort, EveryWriteIsA32ByteBlockAndIsLogged)
{
    StartLink();
    CommandDesc f5 = MakeF5(3);
    EXPECT_EQ(m_link->SendRequest(f5), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_sim->RequestCount("F5") == 1; }));
    uint8_t frame[kRequestBufferSize] = {};
    // BuildRequest gives the request's own length, 6 here. The log reports that length as Write,
    // and the count actually written as Written: 32, or 0 when the count is -1.
    const int length = BuildRequest(f5, frame);
    EXPECT_EQ(SendLogText(-1, frame, length, 32), "No.-1 Send: F53 (Write=6 Written=32)\n");
    EXPECT_EQ(SendLogText(2, frame, length, -1), "No.2 Send: F53 (Write=6 Written=0)\n");
    // The simulator saw one F5 request and nothing from the zero padding.
    EXPECT_EQ(m_sim->RequestLog(), (std::vector<std::string>{"F53"}));

    m_link->Close();
    Expect(LinkEventType::LinkClosed);
    // After the close, SendRequest returns 1.
    EXPECT_EQ(m_link->SendRequest(f5), 1);
}

TEST_F(LinkPort, CloseWakesABlockedReaderAtOnce)
{
    StartLink();
    const auto start = std::chrono::steady_clock::now();
    // The read thread must end well within 2 s of Close, not wait for a read timeout.
    m_link->Close();
    Expect(LinkEventType::LinkClosed, std::chrono::seconds(5));
    m_link->JoinReadThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(LinkPort, FramesThatFailValidationAreStillStored)
{
    sim::SimReceiverConfig cfg = sim::DefaultConfig(0);
    cfg.faults.corruptChecksum = true;
    StartLink(cfg);
    EXPECT_EQ(m_link->SendRequest(MakeCommand(kF0)), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_link->LastHeader().kind == kF0; }));
    // With a corrupt checksum the header's status is 1, yet the reply slot was still overwritten.
    EXPECT_EQ(m_link->LastHeader().status, 1);
    EXPECT_EQ(m_link->Reply(kF0)[0], 'F'); // overwritten whatever the status
}

// A link's messages name it by an id no later link takes, even one made at
// the same address once it is gone.
TEST(LinkId, NoTwoLinksOfAProcessShareTheirId)
{
    CLinkEventQueue queue;
    const auto reader = MakeLinkReader();
    std::vector<uintptr_t> ids;
    // Each link is destroyed before the next is made, so the same address can be reused while the
    // ids still differ.
    for (int i = 0; i < 3; ++i) {
        auto link = std::make_unique<CReceiverLink>(&queue, *reader);
        ids.push_back(link->Id());
    }
    std::sort(ids.begin(), ids.end());
    // After sorting, std::unique returns end only when no two ids are equal. Zero is never an id.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_NE(ids.front(), 0u);
}

} // namespace
} // namespace zr::test
