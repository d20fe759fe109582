// The live view's broker as scripts/dashboard starts it: accounts and their
// rights on the network's TLS listeners, --lan refused without an account,
// and a venue's broker bridged to a central one. Every listener is bound to
// 127.0.0.1 (the TLS ones through --lan-address).
#include <gtest/gtest.h>

#include <string>

#include "BrokerFixture.h"
#include "CliRun.h"

namespace zr::test {
namespace {

const std::string kScript = std::string(ZR_SOURCE_DIR) + "/scripts/dashboard";

// A dashboard of its own: its accounts in a temporary folder, free ports,
// stopped when the test ends.
class CDashboard {
public:
    CDashboard() = default;
    CDashboard(const CDashboard&) = delete;
    CDashboard& operator=(const CDashboard&) = delete;
    ~CDashboard()
    {
        if (m_started)
            RunShell("kill $(cat " + m_dir.File("pid") + ") 2>/dev/null; true");
    }
    std::string Env() const { return "ZRQ6930_DASHBOARD_DIR=" + m_dir.File("accounts") + " "; }
    std::string Ports() const
    {
        return " --mqtt-port " + std::to_string(mqtt) + " --http-port " + std::to_string(http) + " --mqtts-port " + std::to_string(mqtts) +
               " --https-port " + std::to_string(https) + " --wss-port " + std::to_string(wss) + " --lan-address 127.0.0.1";
    }
    void AddUser(const std::string& name, const std::string& role, const std::string& password) const
    {
        const CommandResult r = RunShell("echo '" + password + "' | " + Env() + kScript + " --add-user " + name + " --role " + role);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Starts it with `options`; true once `port` listens.
    bool Start(const std::string& options, int port, const std::string& env = "")
    {
        RunShell(Env() + env + "timeout 300 " + kScript + Ports() + " " + options + " >" + m_dir.File("out") + " 2>&1 & echo $! >" + m_dir.File("pid"));
        m_started = true;
        return WaitUntil([&] { return Listening(port); }, std::chrono::seconds(30));
    }
    std::string Output() const { return Slurp(m_dir.File("out")); }
    std::string Cert() const { return m_dir.File("accounts") + "/server.crt"; }

    const int mqtt = FreePort(), http = FreePort(), mqtts = FreePort(), https = FreePort(), wss = FreePort();

private:
    CTempDir m_dir;
    bool m_started = false;
};

struct Client {
    std::string user, password; // "" for anonymous
};

// mosquitto_sub/pub's connection options for `c` on a plain or TLS port.
std::string Connect(const Client& c, int port, const std::string& caFile)
{
    std::string options = " -h 127.0.0.1 -p " + std::to_string(port);
    if (!caFile.empty())
        options += " --cafile " + caFile;
    if (!c.user.empty())
        options += " -u " + c.user + " -P " + c.password;
    return options;
}

// True when what `publisher` sends to `topic` reaches `subscriber` (a
// broker drops a write it forbids without a word, so only delivery tells).
// The publisher sends now and then for a while: a bridge takes a moment.
bool Delivered(const std::string& subscriber, const std::string& publisher, const std::string& topic, int seconds = 4)
{
    const CommandResult r = RunShell("got=$(mktemp); mosquitto_sub -i zrq-sub-$$" + subscriber + " -t '" + topic + "' -C 1 -W " + std::to_string(seconds) +
                                     " >$got 2>/dev/null & s=$!; sleep 0.5; for i in $(seq " + std::to_string(seconds * 2) +
                                     "); do kill -0 $s 2>/dev/null || break; mosquitto_pub -i zrq-pub-$$" + publisher + " -t '" + topic +
                                     "' -m delivered 2>/dev/null; sleep 0.5; done; wait $s; cat $got; rm -f $got");
    return r.out.find("delivered") != std::string::npos;
}

TEST(Dashboard, AccountsHaveTheirRightsOnTheNetworkAndAnonymousNone)
{
    CDashboard d;
    const Client publisherA{"stageA", "pa55-A"}, viewer{"crew", "v1ew"}, viewerB{"clientB", "v1ewB"}, anonymous{};
    d.AddUser(publisherA.user, "publisher:A", publisherA.password);
    d.AddUser(viewer.user, "viewer", viewer.password);
    d.AddUser(viewerB.user, "viewer:B", viewerB.password);
    ASSERT_TRUE(d.Start("--lan", d.mqtts)) << d.Output();
    EXPECT_NE(d.Output().find("SHA-256"), std::string::npos) << d.Output();
    const auto tls = [&](const Client& c) { return Connect(c, d.mqtts, d.Cert()); };
    const std::string row = "zrq6930/A/pc1/rx/1", ack = "zrq6930/A/pc1/rx/1/ack";
    const struct {
        const char* what;
        std::string subscriber, publisher, topic;
        bool delivered;
    } cases[] = {
        {"a viewer reads the rows of site A's publisher", tls(viewer), tls(publisherA), row, true},
        {"site A's publisher writes under site B", tls(viewer), tls(publisherA), "zrq6930/B/pc1/rx/1", false},
        {"a publisher reads rows", tls(publisherA), tls(publisherA), row, false},
        {"a publisher reads its site's acknowledgements", tls(publisherA), tls(viewer), ack, true},
        {"a viewer publishes a row", tls(viewer), tls(viewer), row, false},
        {"site B's viewer reads site A", tls(viewerB), tls(publisherA), row, false},
        {"anonymous reads on the network", tls(anonymous), tls(publisherA), row, false},
        {"anonymous writes on the network", tls(viewer), tls(anonymous), row, false},
        {"anonymous on this machine", Connect(anonymous, d.mqtt, ""), Connect(anonymous, d.mqtt, ""), row, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Delivered(c.subscriber, c.publisher, c.topic, c.delivered ? 4 : 2), c.delivered) << c.what << "\n" << d.Output();
}

TEST(Dashboard, TheNetworkIsRefusedWithoutAnAccount)
{
    CDashboard d;
    const CommandResult r = RunShell(d.Env() + kScript + d.Ports() + " --lan");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--lan needs an account"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--add-user NAME --role viewer"), std::string::npos) << r.err;
}

// PCs -> the venue's broker -> the central broker -> a viewer: the venue's
// site goes out over TLS with the venue's account, acknowledgements come in.
TEST(Dashboard, AVenueIsBridgedToTheCentralBroker)
{
    CDashboard central, venue;
    const Client bridge{"venue1", "br1dge"}, viewer{"office", "0ff1ce"}, anonymous{};
    central.AddUser(bridge.user, "publisher:A", bridge.password);
    central.AddUser(viewer.user, "viewer", viewer.password);
    ASSERT_TRUE(central.Start("--lan", central.mqtts)) << central.Output();
    ASSERT_TRUE(venue.Start("--bridge mqtts://" + bridge.user + "@127.0.0.1:" + std::to_string(central.mqtts) + " --ca-file " + central.Cert() +
                                " --bridge-site A",
                            venue.mqtt, "ZRQ6930_MQTT_PASSWORD=" + bridge.password + " "))
        << venue.Output();
    const std::string atVenue = Connect(anonymous, venue.mqtt, ""), atCentral = Connect(viewer, central.mqtts, central.Cert());
    EXPECT_TRUE(Delivered(atCentral, atVenue, "zrq6930/A/pc1/rx/1", 15)) << venue.Output();
    EXPECT_TRUE(Delivered(atVenue, atCentral, "zrq6930/A/pc1/rx/1/ack", 15)) << venue.Output();
    EXPECT_FALSE(Delivered(atCentral, atVenue, "zrq6930/B/pc1/rx/1", 2)) << "another site stays at the venue";
}

} // namespace
} // namespace zr::test
