// The pieces of live publishing that need no broker: addresses, the queue
// between the threads, and what the feed says when.
#include <gtest/gtest.h>

#include <map>

#include "link/ReplyFields.h"
#include "publish/BrokerAddress.h"
#include "publish/LiveFeed.h"
#include "publish/PublishQueue.h"

namespace zr {
namespace {

TEST(BrokerAddress, ParsesWhatUsersTypeAndNeverShowsThePassword)
{
    const struct {
        const char* text;
        bool tls;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* shown;
    } good[] = {
        {"mqtt://broker", false, "broker", 1883, "", "", "mqtt://broker:1883"},
        {"mqtts://broker.example/", true, "broker.example", 8883, "", "", "mqtts://broker.example:8883"},
        {"mqtt://tech:pa%40ss@10.0.0.2:1999", false, "10.0.0.2", 1999, "tech", "pa@ss", "mqtt://tech@10.0.0.2:1999"},
        {"mqtt://tech:p@ss@host", false, "host", 1883, "tech", "p@ss", "mqtt://tech@host:1883"},
        {"mqtt://[::1]:1884", false, "::1", 1884, "", "", "mqtt://[::1]:1884"},
        {"mqtt://tech@host", false, "host", 1883, "tech", "", "mqtt://tech@host:1883"},
    };
    for (const auto& g : good) {
        BrokerAddress a;
        std::string error;
        ASSERT_TRUE(ParseBrokerAddress(g.text, a, error)) << g.text << ": " << error;
        EXPECT_EQ(a.tls, g.tls) << g.text;
        EXPECT_EQ(a.host, g.host) << g.text;
        EXPECT_EQ(a.port, g.port) << g.text;
        EXPECT_EQ(a.user, g.user) << g.text;
        EXPECT_EQ(a.password, g.password) << g.text;
        EXPECT_EQ(BrokerAddressText(a), g.shown) << g.text;
    }
    const std::string longUser = "mqtt://" + std::string(100000, 'u') + ":secret@host";
    const std::string longHost = "mqtt://" + std::string(100000, 'h');
    for (const std::string& bad : {std::string("broker:1883"), std::string("http://broker"), std::string("mqtt://"), std::string("mqtt://host:0"),
                                   std::string("mqtt://host:"), std::string("mqtt://host:12x"), std::string("mqtt://host/topic"),
                                   std::string("mqtt://:secret@host"), std::string("mqtt://[::1"), std::string("mqtt://u:%4@host"),
                                   std::string("mqtt://my host"), std::string("mqtt://u:se%00cret@host"), longUser, longHost}) {
        BrokerAddress a;
        std::string error;
        EXPECT_FALSE(ParseBrokerAddress(bad, a, error)) << bad.substr(0, 40);
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
        EXPECT_LT(error.size(), 200u) << "never echoed whole";
    }
}

TEST(PublishQueue, KeepsTheLatestStatePacesEachTopicAndCountsWhatABrokerAwayCost)
{
    CPublishQueue q(100, 2);
    q.PutState("rx/1", "a", 0);
    EXPECT_TRUE(q.TakeDue(0, 10).empty()) << "nothing goes before the broker is reached";
    q.PutState("rx/1", "b", 50); // folded in: no drop within the interval
    EXPECT_EQ(q.Dropped(), 0u);
    q.PutState("rx/1", "c", 500); // waited a whole interval for nothing: dropped
    EXPECT_EQ(q.Dropped(), 1u);
    q.SetConnected(true);
    auto out = q.TakeDue(1000, 10);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, "c");
    EXPECT_TRUE(out[0].retain);
    q.PutState("rx/1", "d", 1010);
    EXPECT_TRUE(q.TakeDue(1050, 10).empty()) << "at most one a tenth of a second per topic";
    EXPECT_EQ(q.NextDueInMs(1050), 50);
    EXPECT_EQ(q.TakeDue(1100, 10).at(0).payload, "d");
    // A send that came late (1230 for the slot at 1200) does not move the
    // slots after it: the next goes at 1300, not 1330.
    q.PutState("rx/1", "e", 1190);
    EXPECT_EQ(q.TakeDue(1230, 10).at(0).payload, "e");
    q.PutState("rx/1", "f", 1290);
    EXPECT_EQ(q.NextDueInMs(1290), 10);
    EXPECT_EQ(q.TakeDue(1300, 10).at(0).payload, "f");
    // Idle a while: the next goes at once, the one after a whole interval later.
    q.PutState("rx/1", "g", 5000);
    EXPECT_EQ(q.TakeDue(5000, 10).size(), 1u);
    q.PutState("rx/1", "h", 5001);
    EXPECT_EQ(q.NextDueInMs(5001), 99);
    q.TakeDue(5100, 10);
    // Events wait in a bounded line, first in first out, not retained.
    q.PutEvent("e", "1");
    q.PutEvent("e", "2");
    q.PutEvent("e", "3");
    EXPECT_EQ(q.Dropped(), 2u);
    out = q.TakeDue(5200, 10);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].payload, "1");
    EXPECT_FALSE(out[0].retain);
    // Reached again: every state once more, for a broker that lost them.
    q.SetConnected(false);
    q.SetConnected(true);
    EXPECT_EQ(q.TakeDue(5210, 10).size(), 1u);
    EXPECT_TRUE(q.Empty());
    // Nothing over the broker's packet limit is ever sent: dropped, counted.
    const uint64_t before = q.Dropped();
    q.PutState("rx/2", std::string(CPublishQueue::kLargestMessage, 'x'), 6000);
    q.PutEvent("rx/2/event", std::string(CPublishQueue::kLargestMessage, 'x'));
    EXPECT_EQ(q.Dropped(), before + 2);
    EXPECT_TRUE(q.TakeDue(7000, 10).empty());
}

// Collects what the feed puts.
struct CollectingSink : ILiveSink {
    std::map<std::string, std::string> states;
    std::vector<std::pair<std::string, std::string>> events;
    int puts = 0;
    void PutState(const std::string& topic, std::string payload) override
    {
        states[topic] = std::move(payload);
        ++puts;
    }
    void PutEvent(const std::string& topic, std::string payload) override { events.emplace_back(topic, std::move(payload)); }
};

StateRecord IdleRow()
{
    StateRecord r{};
    const char text[] = "0136061250212"; // state, bank, channel, kHz, encryption, code, FBS, EQ
    for (int i = 0; i < 13; ++i)
        r[static_cast<std::size_t>(2 + i)] = static_cast<uint8_t>(text[i]);
    return r;
}

TEST(LiveFeed, RowsGoOnChangeOrOnceASecondAndRecordsCarryTheirValuesAndClosedRuns)
{
    CollectingSink sink;
    int64_t now = 1000;
    CLiveFeed feed(sink, [&] { return now; });
    EXPECT_EQ(sink.states["rx/16"], "") << "what an earlier run left is cleared";
    EXPECT_EQ(sink.states["recording"], "{\"recording\": false}");

    feed.Row(0, "/dev/ttyUSB0", IdleRow());
    const std::string first = sink.states["rx/1"];
    EXPECT_NE(first.find("\"no\": 1, \"port\": \"/dev/ttyUSB0\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"frequency_khz\": 606125"), std::string::npos) << first;
    EXPECT_NE(first.find("\"answering\": true"), std::string::npos) << first;
    const int puts = sink.puts;
    now += 500;
    feed.Row(0, "/dev/ttyUSB0", IdleRow());
    EXPECT_EQ(sink.puts, puts) << "an unchanged row within the second";
    now += 600;
    feed.Row(0, "/dev/ttyUSB0", IdleRow());
    EXPECT_EQ(sink.puts, puts + 1) << "a sign of life after a second";
    feed.Lost(0);
    EXPECT_NE(sink.states["rx/1"].find("\"answering\": false"), std::string::npos);

    feed.RecordingStarted({0});
    EXPECT_EQ(sink.states["recording"].find("\"recording\": true"), 1u);
    EXPECT_NE(sink.states["recording"].find("\"receivers\": [1]"), std::string::npos);
    DataRow good{};
    good[7] = 55;
    good[6] = 40;
    DataRow sync = good;
    sync[2] = 0x40;
    const int64_t t0 = 134000000000000000LL;
    feed.Record(0, t0, good);
    EXPECT_NE(sink.states["rx/1"].find("\"record\": 1, "), std::string::npos);
    EXPECT_NE(sink.states["rx/1"].find("\"rf_a\": 55, \"rf_b\": 40, \"sync_error\": false"), std::string::npos) << sink.states["rx/1"];
    feed.Record(0, t0 + 1000000, sync);
    feed.Record(0, t0 + 2000000, sync);
    EXPECT_TRUE(sink.events.empty()) << "a run is told when it closes";
    feed.Record(0, t0 + 3000000, good);
    feed.RecordingStopped();
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events[0].first, "rx/1/event");
    EXPECT_NE(sink.events[0].second.find("\"kind\": \"sync error\""), std::string::npos) << sink.events[0].second;
    EXPECT_NE(sink.events[0].second.find("\"records\": 2"), std::string::npos) << sink.events[0].second;
    EXPECT_EQ(sink.states["rx/1/events"].front(), '[');
    EXPECT_NE(sink.states["rx/1/events"].find("sync error"), std::string::npos);
    EXPECT_EQ(sink.states["recording"], "{\"recording\": false}");

    feed.RemovedAll();
    EXPECT_EQ(sink.states["rx/1"], "");
}

} // namespace
} // namespace zr
