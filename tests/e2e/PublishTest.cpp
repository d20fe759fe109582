// Live publishing end to end: a broker of the test's own on 127.0.0.1, a
// subscriber, `zrq6930 record --publish` with simulated receivers; the broker
// stopped mid-recording and started again. What arrived matches the log
// records, publishing resumes, the drops are told, and the log misses nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "BrokerFixture.h"
#include "CliRun.h"
#include "logs/LogExport.h"
#include "logs/LogFormat.h"
#include "sim/Simulator.h"
#include "units/Levels.h"

extern char** environ;

namespace zr::test {
namespace {

namespace fs = std::filesystem;

long JsonNumber(const std::string& json, const std::string& key)
{
    std::smatch m;
    const std::regex re("\"" + key + "\": (-?[0-9]+)");
    return std::regex_search(json, m, re) ? std::stol(m[1]) : -1;
}

std::string JsonText(const std::string& json, const std::string& key)
{
    std::smatch m;
    const std::regex re("\"" + key + "\": \"([^\"]*)\"");
    return std::regex_search(json, m, re) ? m[1].str() : std::string();
}

std::vector<LogRecord> ReadRecords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<LogRecord> records;
    for (std::size_t at = kLogHeaderSize; at + kLogRecordSize <= bytes.size(); at += kLogRecordSize)
        records.push_back(ParseLogRecord(bytes.data() + at));
    return records;
}

TEST(Publish, RecordingRidesOutABrokerThatDiesAndComesBack)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(2));
    const int port = FreePort();
    CTestBroker broker(port);
    ASSERT_TRUE(broker.Start()) << "mosquitto did not start";
    CSubscriber subscriber(port);
    CTempDir logs;

    CommandResult result;
    std::thread record([&] {
        result = RunCli("record --hours 0.0025 --publish mqtt://127.0.0.1:" + std::to_string(port) + " --site e2e", // 9 s
                        "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path());
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    broker.Stop();
    const auto down = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(broker.Start());
    const auto up = Clock::now();
    record.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The log: no record lost to the broker's absence (no pause of a second).
    std::map<int, std::vector<LogRecord>> records; // receiver number -> records
    for (const auto& e : fs::directory_iterator(logs.Path()))
        if (e.path().extension() == ".nlg")
            records[std::stoi(e.path().filename().string())] = ReadRecords(e.path().string());
    ASSERT_EQ(records.size(), 2u);
    for (const auto& [no, recs] : records) {
        ASSERT_GT(recs.size(), 60u) << "receiver " << no;
        for (std::size_t i = 1; i < recs.size(); ++i)
            EXPECT_LT(recs[i].time - recs[i - 1].time, 5000000) << "a half-second pause in receiver " << no << "'s log at record " << i;
    }

    // Every row that arrived with a record carries that record's values.
    std::size_t matched = 0, afterRestart = 0;
    std::map<int, long> highest;
    for (const Arrival& a : subscriber.Arrivals()) {
        std::smatch m;
        static const std::regex rowTopic("zrq6930/e2e/[^/]+/rx/([0-9]+)");
        if (!std::regex_match(a.topic, m, rowTopic) || a.payload.empty())
            continue;
        const int no = std::stoi(m[1]);
        const long index = JsonNumber(a.payload, "record");
        if (index < 0)
            continue;
        ASSERT_TRUE(records.count(no)) << a.payload;
        ASSERT_LE(static_cast<std::size_t>(index), records[no].size()) << a.payload;
        const LogRecord& r = records[no][static_cast<std::size_t>(index - 1)];
        EXPECT_EQ(JsonNumber(a.payload, "rf_a"), r.row[7]) << a.payload;
        EXPECT_EQ(JsonNumber(a.payload, "rf_b"), r.row[6]) << a.payload;
        EXPECT_EQ(a.payload.find((r.row[2] & 0x40) ? "\"sync_error\": true" : "\"sync_error\": false") != std::string::npos, true) << a.payload;
        EXPECT_EQ(JsonText(a.payload, "record_time"), IsoTime(r.time)) << a.payload;
        ++matched;
        afterRestart += a.at > up;
        highest[no] = std::max(highest[no], index);
    }
    EXPECT_GT(matched, 60u);
    EXPECT_GT(afterRestart, 10u) << "publishing did not resume after the broker came back";
    for (const auto& [no, recs] : records)
        EXPECT_GE(highest[no] + 10, static_cast<long>(recs.size())) << "receiver " << no << "'s last second did not arrive";

    // Told: the loss, the return with what was dropped, the count at the end.
    EXPECT_NE(result.err.find("Publishing: lost mqtt://127.0.0.1:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("reached again"), std::string::npos) << result.err;
    std::smatch dropped;
    ASSERT_TRUE(std::regex_search(result.err, dropped, std::regex("Publishing: ([0-9]+) messages sent, ([0-9]+) dropped"))) << result.err;
    EXPECT_GT(std::stoul(dropped[2]), 0u) << "two seconds without a broker dropped nothing";
    // The recording PC said goodbye itself (retained offline) at the end.
    const auto arrivals = subscriber.Arrivals();
    const auto online = std::find_if(arrivals.rbegin(), arrivals.rend(), [](const Arrival& a) { return a.topic.ends_with("/online"); });
    ASSERT_NE(online, arrivals.rend());
    EXPECT_EQ(online->payload, "{\"online\": false, \"stopped\": true}");
    (void)down;
}

// A PC that dies without a word: its will says offline.
TEST(Publish, APcThatDiesIsShownOfflineByItsWill)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    const int port = FreePort();
    CTestBroker broker(port);
    ASSERT_TRUE(broker.Start());
    CSubscriber subscriber(port);
    CTempDir dir;
    std::system(("( ZRQ6930_PORTS=" + sims.PortList() + " " + kCli + " monitor --publish mqtt://127.0.0.1:" + std::to_string(port) +
                 " --site will >/dev/null 2>&1 & echo $! >" + dir.File("pid") + " )")
                    .c_str());
    auto seen = [&](const std::string& payload) {
        for (const Arrival& a : subscriber.Arrivals())
            if (a.topic.ends_with("/online") && a.payload.find(payload) != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 100 && !seen("\"online\": true"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(seen("\"online\": true"));
    EXPECT_TRUE(seen("\"low_rf_dbuv\": " + std::to_string(kLowRfDbuv))); // the page judges low RF by it
    const pid_t pid = std::stoi(Slurp(dir.File("pid")));
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 100 && !seen("\"online\": false"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(seen("\"online\": false"));
}

// A retained "offline" or "recording" forged for a PC that publishes is said
// again by the PC at once: nobody can dim its receivers or fake its state.
TEST(Publish, AForgedOwnStateIsSaidAgainAtOnce)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    const int port = FreePort();
    CTestBroker broker(port);
    ASSERT_TRUE(broker.Start());
    CSubscriber subscriber(port);
    CommandResult result;
    std::thread monitor([&] {
        result = RunCli("monitor --seconds 6 --publish mqtt://127.0.0.1:" + std::to_string(port) + " --site forged", "ZRQ6930_PORTS=" + sims.PortList());
    });
    const auto latest = [&](const std::string& suffix) {
        std::string payload, topic;
        for (const Arrival& a : subscriber.Arrivals())
            if (a.topic.rfind("zrq6930/forged/", 0) == 0 && a.topic.ends_with(suffix))
                payload = a.payload, topic = a.topic;
        return std::make_pair(topic, payload);
    };
    ASSERT_TRUE(WaitUntil([&] { return latest("/online").second.find("\"online\": true") != std::string::npos && !latest("/recording").first.empty(); }));
    const std::string online = latest("/online").first, recording = latest("/recording").first, ownRecording = latest("/recording").second;
    RunShell("mosquitto_pub -p " + std::to_string(port) + " -r -t '" + online + "' -m '{\"online\": false}'");
    RunShell("mosquitto_pub -p " + std::to_string(port) + " -r -t '" + recording + "' -m '{\"recording\": true, \"receivers\": [9]}'");
    EXPECT_TRUE(WaitUntil([&] { return latest("/online").second.find("\"online\": true") != std::string::npos && latest("/recording").second == ownRecording; },
                          std::chrono::seconds(3)))
        << latest("/online").second << " " << latest("/recording").second;
    monitor.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// mqtts:// with a CA of the site's own and a password from the environment:
// published, and the password never printed; a wrong one is told and refused.
TEST(Publish, OverTlsWithAPasswordFromTheEnvironmentOrAFile)
{
    CTempDir dir;
    const std::string d = dir.Path();
    // The broker drops root for its own user: what it reads must be readable to all.
    const CommandResult certs = RunShell("cd " + d + " && chmod 755 . && "
                                         "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj '/CN=zrq6930 test CA' && "
                                         "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' && "
                                         "printf 'subjectAltName=DNS:localhost' > ext && "
                                         "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 -extfile ext && "
                                         "mosquitto_passwd -b -c passwords tech 's3c:r@t' && chmod 644 *");
    if (certs.exitCode != 0)
        GTEST_SKIP() << "openssl or mosquitto_passwd is not to be had: " << certs.err;
    const int port = FreePort();
    std::ofstream(dir.File("broker.conf")) << "listener " << port << " 127.0.0.1\nallow_anonymous false\npassword_file " << dir.File("passwords")
                                           << "\ncafile " << dir.File("ca.crt") << "\ncertfile " << dir.File("server.crt") << "\nkeyfile "
                                           << dir.File("server.key") << "\n";
    CTestBroker broker(port, dir.File("broker.conf"));
    ASSERT_TRUE(broker.Start());
    CSubscriber subscriber(port, dir.File("ca.crt"), "tech", "s3c:r@t");
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    const std::string address = "mqtts://tech@localhost:" + std::to_string(port);
    const std::string ports = "ZRQ6930_PORTS=" + sims.PortList();

    CommandResult r = RunCli("monitor --seconds 2 --publish " + address + " --ca-file " + dir.File("ca.crt"), ports + " ZRQ6930_MQTT_PASSWORD='s3c:r@t'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Publishing to " + address), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("s3c:r@t"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool row = false;
    for (const Arrival& a : subscriber.Arrivals())
        row = row || (a.topic.ends_with("/rx/1") && a.payload.find("\"answering\": true") != std::string::npos);
    EXPECT_TRUE(row) << "no row arrived over TLS";

    r = RunCli("monitor --seconds 1 --publish " + address + " --ca-file " + dir.File("ca.crt"), ports + " ZRQ6930_MQTT_PASSWORD=wrong");
    EXPECT_NE(r.err.find("not authorised"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("0 messages sent"), std::string::npos) << r.err;

    // A broker whose certificate the given CAs did not sign is refused, and OpenSSL's reason told.
    r = RunCli("monitor --seconds 1 --publish " + address + " --ca-file /etc/ssl/certs/ca-certificates.crt", ports + " ZRQ6930_MQTT_PASSWORD='s3c:r@t'");
    EXPECT_NE(r.err.find("certificate verify failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 0 messages sent"), std::string::npos) << r.err;

    // The file's first line, before the environment's.
    std::ofstream(dir.File("password")) << "s3c:r@t\nthe rest is not read\n";
    r = RunCli("monitor --seconds 1 --publish " + address + " --ca-file " + dir.File("ca.crt") + " --password-file " + dir.File("password"),
               ports + " ZRQ6930_MQTT_PASSWORD=wrong");
    EXPECT_EQ(r.err.find("not authorised"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" 0 messages sent"), std::string::npos) << r.err;
}

// What the user types wrong is told before anything is opened.
TEST(Publish, BadAddressesAndNamesAreRefused)
{
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"monitor --seconds 0 --publish http://host", "starts with mqtt:// or mqtts://"},
        {"monitor --seconds 0 --publish mqtt://host:99999", "port is a number from 1 to 65535"},
        {"record --hours 0 --publish mqtt://host --site a/b", "the site name holds '/'"},
        {"record --hours 0 --site x", "--site, --ca-file and --password-file go with --publish"},
        {"monitor --seconds 0 --publish mqtt://host --ca-file /etc/hosts", "--ca-file is for mqtts://"},
        {"monitor --seconds 0 --publish", "--publish needs a value"},
        {"monitor --seconds 0 --publish mqtt://tech@host --password-file /nonexistent", "--password-file /nonexistent: cannot be read"},
        {"monitor --seconds 0 --publish mqtt://tech:pw@host --password-file /etc/hostname", "--password-file goes with a user and no password"},
        {"monitor --seconds 0 --publish mqtt://tech@host --password-file /dev/null", "cannot be read"},
    };
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    for (const auto& c : cases) {
        const CommandResult r = RunCli(c.args, "ZRQ6930_PORTS=" + sims.PortList());
        EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // A password is used, never shown.
    const CommandResult r = RunCli("monitor --seconds 1 --publish mqtt://tech:s3cret@127.0.0.1:" + std::to_string(FreePort()), "ZRQ6930_PORTS=" + sims.PortList());
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mqtt://tech@127.0.0.1:"), std::string::npos) << r.err;
    // ... and the process list shows it: said, with the way round it.
    EXPECT_NE(r.err.find("the password in the address shows in the process list"), std::string::npos) << r.err;
    const CommandResult fromEnvironment = RunCli("monitor --seconds 0.5 --publish mqtt://tech@127.0.0.1:" + std::to_string(FreePort()),
                                                 "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_MQTT_PASSWORD=s3cret");
    EXPECT_EQ(fromEnvironment.err.find("process list"), std::string::npos) << fromEnvironment.err;
}

// A TLS broker that is not there is backed off from as a plain one is: the
// publisher waits for its next attempt instead of polling a dead socket
// (it spun at most of a core). The CPU it used over 3 s, with a wide margin.
TEST(Publish, AnUnreachableTlsBrokerIsBackedOffFromNotSpunOn)
{
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    const CommandResult r = RunShell("bash -c \"TIMEFORMAT='cpu %U %S'; time (ZRQ6930_PORTS=" + sims.PortList() + " " + kCli +
                                     " monitor --seconds 3 --publish mqtts://127.0.0.1:" + std::to_string(FreePort()) + " >/dev/null 2>&1)\"");
    const std::size_t at = r.err.rfind("cpu ");
    ASSERT_NE(at, std::string::npos) << r.err;
    double user = 99, system = 99;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "cpu %lf %lf", &user, &system), 2) << r.err;
    EXPECT_LT(user + system, 1.0) << r.err;
}

// A "broker" that accepts every connection, says CONNACK and hangs up at
// once: the publisher backs off from it as from one that refuses, and says
// so at growing intervals, not twice a round (it printed 418 lines in 180 s).
TEST(Publish, ABrokerThatClosesAtOnceIsToldOfAtGrowingIntervals)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread broker([&] {
        while (!stop) {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++accepted;
            char connect[256];
            [[maybe_unused]] const auto got = ::read(client, connect, sizeof connect);
            const unsigned char connack[4] = {0x20, 0x02, 0x00, 0x00};
            [[maybe_unused]] const auto sent = ::write(client, connack, sizeof connack);
            ::close(client);
        }
    });
    sim::CSimulator sims;
    ASSERT_TRUE(sims.Start(1));
    const CommandResult r =
        RunCli("monitor --seconds 6 --publish mqtt://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "ZRQ6930_PORTS=" + sims.PortList());
    stop = true;
    broker.join();
    ::close(listener);
    int told = 0;
    for (const std::string& line : Lines(r.err))
        told += line.rfind("Publishing:", 0) == 0 && line.find("messages sent") == std::string::npos;
    EXPECT_GE(accepted.load(), 2) << r.err;
    EXPECT_LE(accepted.load(), 8) << "backed off, as from a broker that refuses";
    EXPECT_LE(told, 5) << r.err;
    EXPECT_NE(r.err.find("closed the connection at once"), std::string::npos) << r.err;
}

// The live page's broker on this machine only: both listeners bound to the
// loopback (the WebSocket one by interface, since it ignores an address),
// so nothing of it is open to the network without --lan.
TEST(Publish, TheDashboardListensOnThisMachineOnly)
{
    const int mqtt = FreePort(), http = FreePort();
    CTempDir dir;
    const CommandResult r = RunShell("ZRQ6930_DASHBOARD_DIR=" + dir.File("accounts") + " timeout 60 " + std::string(ZR_SOURCE_DIR) + "/scripts/dashboard --mqtt-port " +
                                     std::to_string(mqtt) + " --http-port " + std::to_string(http) + " >" + dir.File("out") + " 2>&1 & pid=$!; " +
                                     "for i in $(seq 300); do ss -ltnH | grep -q ':" + std::to_string(http) + " ' && break; sleep 0.1; done; " +
                                     "ss -ltnH; kill $pid; wait $pid 2>/dev/null; true");
    std::vector<std::string> bound;
    for (const std::string& line : Lines(r.out))
        for (int port : {mqtt, http})
            if (line.find(":" + std::to_string(port) + " ") != std::string::npos)
                bound.push_back(line);
    ASSERT_GE(bound.size(), 2u) << r.out << Slurp(dir.File("out"));
    for (const std::string& line : bound)
        EXPECT_TRUE(line.find("127.0.0.1") != std::string::npos || line.find("[::1]") != std::string::npos) << line; // not * nor 0.0.0.0
}

} // namespace
} // namespace zr::test
