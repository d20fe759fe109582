// Alerts end to end: simulated receivers that lose RF, flag errors, jam,
// fall silent and are retuned, one that stays healthy; `zrq6930 record` with
// a broker and a mail server of the test's own. Each alarm is raised once
// and cleared once, on stderr, in the event log, in the mail and retained
// for the live view; an acknowledgement from the broker empties the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "BrokerFixture.h"
#include "CliRun.h"
#include "SmtpSink.h"
#include "sim/Simulator.h"
#include "units/FrequencyText.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

struct Faulty {
    const char* fault;
    std::set<std::string> alarms; // what it must raise and clear
};

// The receiver numbers by port, from record's "Receiver N (PORT): LOG" lines.
std::map<std::string, int> NumbersByPort(const std::string& out)
{
    std::map<std::string, int> numbers;
    static const std::regex line("Receiver ([0-9]+) \\(([^)]+)\\): .*");
    for (const std::string& l : Lines(out)) {
        std::smatch m;
        if (std::regex_match(l, m, line))
            numbers[m[2]] = std::stoi(m[1]);
    }
    return numbers;
}

// (receiver, alarm) -> how many raises and clears a text tells.
std::map<std::pair<int, std::string>, std::pair<int, int>> Told(const std::string& text)
{
    std::map<std::pair<int, std::string>, std::pair<int, int>> told;
    static const std::regex line("Receiver ([0-9]+)[^:]*: ([a-z-]+) (raised|cleared)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        auto& counts = told[{std::stoi((*it)[1]), (*it)[2]}];
        ((*it)[3] == "raised" ? counts.first : counts.second)++;
    }
    return told;
}

TEST(Alerts, EachFaultRaisedAndClearedOnceEverywhereAndAcknowledgedFromTheBroker)
{
    // Faults from 1.5 s after the simulator starts, for 3 s; the retune at 3 s
    // brings receiver 4 onto the frequency it is expected on.
    std::vector<sim::SimReceiverConfig> configs;
    for (int i = 0; i < 6; ++i)
        configs.push_back(sim::DefaultConfig(i));
    sim::SimReceiverConfig& retuned = configs[3];
    const int expectedKhz = retuned.frequencyKhz + 250;
    const std::string retune = "retune=3000:" + std::to_string(retuned.bank) + ":" + std::to_string(retuned.channel) + ":" + std::to_string(expectedKhz);
    const std::vector<Faulty> faults = {
        {"rf=1500:3000:10", {"low-rf"}},       {"flags=1500:3000:data", {"errors"}}, {"flags=1500:3000:jam", {"errors", "jamming"}},
        {retune.c_str(), {"changed"}},         {"silence=1500:3000", {"lost"}},      {"", {}},
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        std::string error;
        ASSERT_TRUE(sim::ParseFaults(faults[i].fault, configs[i], error)) << error;
    }
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(configs));
    const int port = FreePort();
    CTestBroker broker(port);
    ASSERT_TRUE(broker.Start()) << "mosquitto did not start";
    CSubscriber subscriber(port);
    CSmtpSink mail;
    CTempDir logs;
    const std::string expect = logs.File("expected.txt");
    std::ofstream(expect) << "# adapter,MHz\n" << sims.PortPaths()[3] << "," << MhzText(expectedKhz) << "\n";

    CommandResult result;
    std::thread record([&] {
        result = RunCli("record --hours 0.0035 --alert-delay 1 --expect " + expect + " --publish mqtt://127.0.0.1:" + std::to_string(port) +
                            " --site alerts --alert-mail smtp://127.0.0.1:" + std::to_string(mail.Port()) + " --alert-to tech@example.com --alert-mail-every 0",
                        "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path()); // 12.6 s
    });
    // Once every raised alarm has cleared (none is listed as active), the
    // technician acknowledges them all from afar.
    const auto lists = [&] {
        std::map<std::string, std::string> last; // topic -> its latest alarms list
        for (const Arrival& a : subscriber.Arrivals())
            if (a.topic.ends_with("/alarms"))
                last[a.topic] = a.payload;
        return last;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(11);
    std::map<std::string, std::string> listed;
    for (;;) {
        listed = lists();
        int cleared = 0, active = 0;
        for (const auto& [topic, payload] : listed) {
            cleared += payload.find("\"state\":\"cleared\"") != std::string::npos;
            active += payload.find("\"until_ms\":null") != std::string::npos;
        }
        if ((cleared >= 5 && active == 0) || Clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto& [topic, payload] : listed)
        if (!payload.empty() && payload != "[]")
            RunShell("mosquitto_pub -p " + std::to_string(port) + " -t '" + topic.substr(0, topic.size() - 6) + "ack' -m all");
    record.join();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::map<std::string, int> numbers = NumbersByPort(result.out);
    ASSERT_EQ(numbers.size(), 6u) << result.out;
    const auto onStderr = Told(result.err);
    std::string mailed;
    for (const SunkMail& m : mail.Mails())
        mailed += m.data;
    const auto inMail = Told(mailed);
    std::string eventLog;
    for (const auto& e : fs::directory_iterator(logs.Path()))
        if (e.path().filename().string().rfind("record_", 0) == 0)
            eventLog += Slurp(e.path().string());
    const auto inLog = Told(eventLog);
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const int no = numbers.at(sims.PortPaths()[i]);
        for (const char* alarm : {"low-rf", "errors", "jamming", "changed", "lost"}) {
            const bool expected = faults[i].alarms.count(alarm) > 0;
            // A healthy receiver may be lost to a starved machine; nothing else may be said of it.
            if (!expected && std::string(alarm) == "lost")
                continue;
            const std::pair<int, int> once = expected ? std::make_pair(1, 1) : std::make_pair(0, 0);
            const auto count = [&](const auto& told) {
                const auto it = told.find({no, alarm});
                return it == told.end() ? std::make_pair(0, 0) : it->second;
            };
            EXPECT_EQ(count(onStderr), once) << "receiver " << no << " " << alarm << " on stderr:\n" << result.err;
            EXPECT_EQ(count(inLog), once) << "receiver " << no << " " << alarm << " in the event log:\n" << eventLog;
            EXPECT_EQ(count(inMail), once) << "receiver " << no << " " << alarm << " by mail:\n" << mailed;
        }
    }
    // Acknowledged from the broker: said, and every list left empty; at the
    // end the lists go (nobody judges the alarms any more).
    EXPECT_NE(result.err.find("acknowledged"), std::string::npos) << result.err;
    std::map<std::string, std::string> lastList, last;
    for (const Arrival& a : subscriber.Arrivals())
        if (a.topic.ends_with("/alarms")) {
            last[a.topic] = a.payload;
            if (!a.payload.empty())
                lastList[a.topic] = a.payload;
        }
    EXPECT_EQ(lastList.size(), 6u);
    for (const auto& [topic, payload] : lastList)
        EXPECT_EQ(payload, "[]") << topic;
    for (const auto& [topic, payload] : last)
        EXPECT_EQ(payload, "") << topic;
    // The rules the page judges by went out with them.
    bool config = false;
    for (const Arrival& a : subscriber.Arrivals())
        config |= a.topic.ends_with("/config") && a.payload.find("\"low_rf_dbuv\": 20") != std::string::npos &&
                  a.payload.find("\"alert_delay_ms\": 1000") != std::string::npos;
    EXPECT_TRUE(config);
}

// Someone retunes a receiver while it is away: watched by monitor, it is
// taken back on its own adapter and the alarm says it changed; a recording
// keeps it out of the log (it cannot be told from another receiver).
TEST(Alerts, AReceiverBackRetunedIsTakenBackAndRaisesChanged)
{
    for (const bool recording : {false, true}) {
        std::vector<sim::SimReceiverConfig> configs = {sim::DefaultConfig(0)};
        const sim::SimReceiverConfig& c = configs[0];
        std::string error;
        ASSERT_TRUE(sim::ParseFaults("silence=1000:2500,retune=2000:" + std::to_string(c.bank) + ":" + std::to_string(c.channel + 1) + ":" +
                                         std::to_string(c.frequencyKhz + 125),
                                     configs[0], error));
        sim::CSimulator sims;
        ASSERT_TRUE(sims.Start(configs));
        CTempDir logs;
        const CommandResult r = RunCli(std::string(recording ? "record --hours 0.0019" : "monitor --seconds 6.8") + " --alert-delay 0.5",
                                       "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path());
        if (!recording) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("answers again, retuned to bank"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("changed raised"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("another receiver answers here"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("changed raised"), std::string::npos) << r.err;
        }
    }
}

TEST(Alerts, BadOptionsAreRefusedWithWhy)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    CTempDir dir;
    std::ofstream(dir.File("bad.txt")) << "/dev/ttyUSB0 606.250\n";
    const std::string ports = "ZRQ6930_PORTS=" + sims.PortList();
    const struct {
        std::string args, says;
    } cases[] = {
        {"monitor --seconds 0 --alert-delay -1", "--alert-delay takes a number of seconds from 0 to 3600"},
        {"monitor --seconds 0 --alert-rx 17", "--alert-rx takes a receiver number from 1 to 16"},
        {"monitor --seconds 0 --alert-rx 0", "--alert-rx takes a receiver number from 1 to 16"},
        {"monitor --seconds 0 --alert-mail smtp://127.0.0.1", "--alert-mail needs at least one --alert-to ADDRESS"},
        {"monitor --seconds 0 --alert-mail http://x --alert-to a@b", "smtp://HOST[:PORT] or smtps://HOST[:PORT]"},
        {"monitor --seconds 0 --alert-mail smtp://u:secret@x --alert-to a@b", "ZRQ6930_SMTP_PASSWORD"},
        {"monitor --seconds 0 --alert-mail smtp://x --alert-to nobody", "not an e-mail address to mail to: \"nobody\""},
        {"monitor --seconds 0 --expect " + dir.File("bad.txt"), "line 1: not ADAPTER,MHz"},
        {"monitor --seconds 0 --expect " + dir.File("none.txt"), "cannot read"},
        {"record --hours 0 --expect " + dir.File("bad.txt"), "line 1: not ADAPTER,MHz"},
    };
    for (const auto& c : cases) {
        const CommandResult r = RunCli(c.args, ports + " ZRQ6930_LOG_DIR=" + dir.Path());
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ":\n" << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << c.args;
    }
}

} // namespace
} // namespace zr::test
