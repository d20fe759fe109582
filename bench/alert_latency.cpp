// Alarm latency as a user meets it: 16 simulated receivers recorded by
// `zrq6930 record` at 100 ms polls, each losing its RF once (2.5 s, one
// receiver every 4 s), with a broker and a mail server of our own. From the
// fault on the wire to the raise (and from its end to the clear) on stderr,
// on MQTT and accepted by the mail server, past the delay; the baseline is the
// same fault reaching the broker in a receiver's row, without any rule. Then
// the poll period at the receivers with a mail server that never answers,
// beside a run without mail.
//   alert_latency ZRQ6930 [SECONDS]
#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../tests/e2e/BrokerFixture.h"
#include "../tests/e2e/SmtpSink.h"
#include "../tests/TestUtil.h"
#include "BenchTable.h"
#include "sim/Simulator.h"

namespace {

using zr::test::Clock;
constexpr int kReceivers = 16;
constexpr int kDelayMs = 2000;
constexpr int kFirstFaultMs = 4000, kFaultEveryMs = 4000, kFaultForMs = 2500;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

struct Line {
    std::string text;
    Clock::time_point at;
};

// Runs `command`, its stderr read line by line with the time each arrived.
std::vector<Line> RunReadingStderr(const std::string& command)
{
    std::vector<Line> lines;
    FILE* p = ::popen((command + " 2>&1 >/dev/null").c_str(), "r");
    if (!p)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p))
        lines.push_back({buffer, Clock::now()});
    ::pclose(p);
    return lines;
}

std::vector<zr::sim::SimReceiverConfig> FaultyReceivers()
{
    std::vector<zr::sim::SimReceiverConfig> configs;
    for (int i = 0; i < kReceivers; ++i) {
        configs.push_back(zr::sim::DefaultConfig(i));
        std::string error;
        zr::sim::ParseFaults("rf=" + std::to_string(kFirstFaultMs + i * kFaultEveryMs) + ":" + std::to_string(kFaultForMs) + ":10", configs.back(), error);
    }
    return configs;
}

// The p99 of every receiver's F4 intervals at the simulator, in ms.
double PollPeriodP99(zr::sim::CSimulator& sims)
{
    std::vector<double> gaps;
    for (std::size_t i = 0; i < sims.Size(); ++i) {
        const auto times = sims.Receiver(i).RequestTimes("F4");
        for (std::size_t k = 1; k < times.size(); ++k)
            gaps.push_back(Ms(times[k] - times[k - 1]));
    }
    return Percentile(gaps, 0.99);
}

// A mail server that takes the connection and never says a word.
class CSilentServer {
public:
    CSilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(m_fd, 64);
        m_port = ntohs(a.sin_port);
    }
    ~CSilentServer() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: alert_latency ZRQ6930 [SECONDS]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : kFirstFaultMs / 1000 + kReceivers * kFaultEveryMs / 1000 + 4;
    zr::test::CTempDir logs;
    const int port = zr::test::FreePort();
    zr::test::CTestBroker broker(port);
    if (!broker.Start()) {
        std::fprintf(stderr, "alert_latency: mosquitto did not start\n");
        return 1;
    }
    zr::test::CSubscriber subscriber(port);
    zr::test::CSmtpSink mail;
    zr::sim::CSimulator sims;
    const auto born = Clock::now(); // the faults' times count from here (a little before each receiver's birth)
    if (!sims.Start(FaultyReceivers()))
        return 1;
    const std::string env = "ZRQ6930_PORTS=" + sims.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path() + " ";
    const std::vector<Line> lines = RunReadingStderr(env + cli + " record --hours " + std::to_string(seconds / 3600.0) + " --alert-delay " +
                                                     std::to_string(kDelayMs / 1000) + " --publish mqtt://127.0.0.1:" + std::to_string(port) +
                                                     " --site bench --alert-mail smtp://127.0.0.1:" + std::to_string(mail.Port()) +
                                                     " --alert-to tech@example.com --alert-mail-every 0");
    // Which receiver each number is: by bank and channel, as the rows say them.
    std::map<int, int> indexOfNumber; // receiver number -> simulator index
    std::vector<std::string> ports = sims.PortPaths();
    for (const auto& a : subscriber.Arrivals()) {
        std::smatch m;
        static const std::regex row("zrq6930/bench/[^/]+/rx/([0-9]+)");
        if (std::regex_match(a.topic, m, row))
            for (std::size_t i = 0; i < ports.size(); ++i)
                if (a.payload.find("\"port\": \"" + ports[i] + "\"") != std::string::npos)
                    indexOfNumber[std::stoi(m[1])] = static_cast<int>(i);
    }
    const auto onset = [&](int no, bool clear) {
        const int i = indexOfNumber.count(no) ? indexOfNumber[no] : -1;
        return born + std::chrono::milliseconds(kFirstFaultMs + i * kFaultEveryMs + (clear ? kFaultForMs : 0));
    };
    std::vector<double> onStderr, onMqtt, byMail, baseline;
    static const std::regex told("Receiver ([0-9]+)[^:]*: low-rf (raised|cleared)");
    for (const Line& l : lines) {
        if (std::getenv("ZR_BENCH_VERBOSE"))
            std::fputs(l.text.c_str(), stderr);
        std::smatch m;
        if (std::regex_search(l.text, m, told))
            onStderr.push_back(Ms(l.at - onset(std::stoi(m[1]), m[2] == "cleared")) - kDelayMs);
    }
    std::map<std::pair<int, bool>, bool> seenMqtt, seenRow;
    for (const auto& a : subscriber.Arrivals()) {
        std::smatch m;
        static const std::regex topic("zrq6930/bench/[^/]+/rx/([0-9]+)(/alarms)?");
        if (!std::regex_match(a.topic, m, topic))
            continue;
        const int no = std::stoi(m[1]);
        if (m[2].matched) {
            const bool raised = a.payload.find("\"until_ms\":null") != std::string::npos, cleared = a.payload.find("\"state\":\"cleared\"") != std::string::npos;
            for (const bool clear : {false, true})
                if ((clear ? cleared : raised) && !seenMqtt[{no, clear}]) {
                    seenMqtt[{no, clear}] = true;
                    onMqtt.push_back(Ms(a.at - onset(no, clear)) - kDelayMs);
                }
        } else if (std::regex_search(a.payload, m, std::regex("\"rf_a\": ([0-9]+)")) && std::stoi(m[1]) <= 10 && !seenRow[{no, false}]) {
            seenRow[{no, false}] = true;
            baseline.push_back(Ms(a.at - onset(no, false)));
        }
    }
    for (const zr::test::SunkMail& m : mail.Mails())
        for (auto it = std::sregex_iterator(m.data.begin(), m.data.end(), told); it != std::sregex_iterator(); ++it)
            byMail.push_back(Ms(m.at - onset(std::stoi((*it)[1]), (*it)[2] == "cleared")) - kDelayMs);
    std::printf("alarms past the %d ms delay (raises and clears of %d receivers): stderr %zu, MQTT %zu, mail %zu; the fault's row on MQTT %zu\n", kDelayMs,
                kReceivers, onStderr.size(), onMqtt.size(), byMail.size(), baseline.size());
    const double rowP99 = Percentile(baseline, 0.99);
    zr::bench::TableRow("alarm latency past the delay, stderr p99", Percentile(onStderr, 0.99), "ms", "the fault's row on MQTT p99", rowP99, "<= 300 ms");
    zr::bench::TableRow("alarm latency past the delay, MQTT p99", Percentile(onMqtt, 0.99), "ms", "the fault's row on MQTT p99", rowP99, "<= 300 ms");
    zr::bench::TableRow("alarm latency past the delay, mail accepted p99", Percentile(byMail, 0.99), "ms", "the fault's row on MQTT p99", rowP99, "<= 300 ms");
    sims.Stop();

    // The poll period, with no mail and with a mail server that never answers.
    double p99[2] = {0, 0};
    CSilentServer silent;
    for (int withMail = 0; withMail < 2; ++withMail) {
        zr::sim::CSimulator quiet;
        std::vector<zr::sim::SimReceiverConfig> configs = FaultyReceivers(); // alarms to mail
        if (!quiet.Start(configs))
            return 1;
        const std::string mailOptions = withMail ? " --alert-mail smtp://127.0.0.1:" + std::to_string(silent.Port()) + " --alert-to tech@example.com" : "";
        RunReadingStderr("ZRQ6930_PORTS=" + quiet.PortList() + " ZRQ6930_LOG_DIR=" + logs.Path() + " " + cli + " record --hours 0.006 --alert-delay 1" +
                         mailOptions);
        p99[withMail] = PollPeriodP99(quiet);
    }
    zr::bench::TableRow("poll period p99, mail server never answering", p99[1], "ms", "without mail", p99[0], "within 5 ms");
    return 0;
}
