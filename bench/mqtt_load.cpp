// Live publishing under load, on this machine: 10 publishing PCs (processes'
// worth of publishers, each a connection of its own) of 16 receivers each,
// every receiver recording at 10 records a second, into one mosquitto; one
// subscriber reading everything, as the page does. Reported: messages lost
// between publisher and subscriber, latency from the moment the feed put a
// row to its arrival (median, p99), and the CPU of broker and publishers.
// Baseline in the same run: the least work of the same job, plain libmosquitto
// clients publishing rows of the same size at the same rate, nothing else.
// Then the tool's publishers as a venue on the network runs them, through
// scripts/dashboard: over TLS with accounts and their ACL, and through one
// bridge hop (the venue's broker to a central one over TLS), the subscriber
// reading at the central broker with a viewer's account.
//   mqtt_load [SECONDS]
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchTable.h"
#include "publish/LiveFeed.h"
#include "publish/MqttPublisher.h"

// The environment pointer is passed to posix_spawnp so that the spawned mosquitto and bash inherit
// this process's variables, including the ones added to a command line.
extern char** environ;

namespace {

using namespace zr;
// Together these give 10 × 16 = 160 rows every 100 ms, so 1600 rows a second from each phase's
// publishers.
constexpr int kPcs = 10;
constexpr int kReceivers = 16;
constexpr int kPeriodMs = 100;

int64_t MonoNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t); // one clock for every process of the machine
    // The value is seconds times 10^9 plus nanoseconds; because every process reads the same
    // clock, a stamp taken in a child and one taken in the parent subtract to a latency.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The command name in /proc/PID/stat sits in parentheses and may hold spaces, so fields are split
// only after the last ')'; fields[0] is then the state, fields[11] utime and fields[12] stime,
// both in clock ticks. An unreadable file gives 0.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    // This skips the ") " that follows the command name.
    std::size_t at = close + 2;
    while (at < text.size()) {
        const auto end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        // The last field has no trailing space: find gives npos, substr takes the rest, and the
        // loop stops.
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // For example, utime 250 plus stime 50 at 100 ticks a second gives 3.0 s. Fewer than 13 fields
    // gives 0.
    return fields.size() > 12 ? (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0;
}

// RUSAGE_SELF covers every thread of this process, so publisher threads count too. For example,
// user 1 s 300000 µs plus system 0 s 200000 µs gives 1.5 s.
double OwnCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Binding port 0 lets the kernel pick a free loopback port; the port is read back and the socket
// closed, so the port is only handed out as a number.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Stamps each row with the moment the feed put it.
struct StampingSink : ILiveSink {
    // This is the publisher of one simulated PC; the sink only forwards to it.
    CMqttPublisher& publisher;
    // The counter is shared by all sinks of one RunTool call, so it ends as the total of stamped
    // rows.
    std::atomic<uint64_t>& rows;
    StampingSink(CMqttPublisher& p, std::atomic<uint64_t>& r) : publisher(p), rows(r) {}
    // Only payloads that end in '}' and contain a "record" key are stamped: the brace is dropped
    // and the stamp appended, so {"record": 5} becomes {"record": 5, "sent_ns": 123}. The stamp is
    // taken before the publisher queues the message, so latency includes that queue.
    void PutState(const std::string& topic, std::string payload) override
    {
        if (!payload.empty() && payload.back() == '}' && payload.find("\"record\"") != std::string::npos) {
            payload.pop_back();
            payload += ", \"sent_ns\": " + std::to_string(MonoNs()) + "}";
            ++rows;
        }
        publisher.PutState(topic, std::move(payload));
    }
    // Events pass through unstamped and uncounted.
    void PutEvent(const std::string& topic, std::string payload) override { publisher.PutEvent(topic, std::move(payload)); }
};

struct PhaseResult {
    // produced counts rows put, sent and dropped come from the publishers' stats, and cpu is this
    // process's CPU seconds from after connecting until the publishers stop.
    uint64_t produced = 0, sent = 0, dropped = 0;
    double cpu = 0;
};

// The tool's own path: feeds, publishers, their threads.
PhaseResult RunTool(const BrokerAddress& broker, const std::string& caFile, const std::string& base, double seconds)
{
    std::atomic<uint64_t> rows{0};
    std::vector<std::unique_ptr<CMqttPublisher>> publishers;
    std::vector<std::unique_ptr<StampingSink>> sinks;
    std::vector<std::unique_ptr<CLiveFeed>> feeds;
    // Each simulated PC gets its own publisher, topic base, sink and feed, with all 16 receivers
    // marked as recording.
    for (int pc = 0; pc < kPcs; ++pc) {
        PublishOptions o;
        o.broker = broker;
        o.caFile = caFile;
        o.topicBase = "zrq6930/" + base + "/pc" + std::to_string(pc) + "/";
        o.program = "mqtt_load";
        publishers.push_back(std::make_unique<CMqttPublisher>(o));
        std::string error;
        publishers.back()->Start(error);
        sinks.push_back(std::make_unique<StampingSink>(*publishers.back(), rows));
        feeds.push_back(std::make_unique<CLiveFeed>(*sinks.back()));
        std::vector<int> all;
        for (int n = 0; n < kReceivers; ++n)
            all.push_back(n);
        feeds.back()->RecordingStarted(all);
    }
    // Because cpu0 is read after this wait, connecting and the TLS handshakes are not counted as
    // publishing CPU.
    std::this_thread::sleep_for(std::chrono::milliseconds(broker.tls ? 1500 : 300)); // connected
    const double cpu0 = OwnCpuSeconds();
    // The fixed seed gives the same random values in every run.
    std::mt19937 rng(7);
    StateRecord row{};
    const char text[] = "3136061250212";
    std::memcpy(row.data() + 2, text, 13);
    int64_t fileTime = 134000000000000000LL;
    // Ticks are scheduled from start rather than from now, so time spent producing does not
    // stretch the period. A late tick makes sleep_until return at once and the following ticks
    // catch up.
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        for (int pc = 0; pc < kPcs; ++pc)
            for (int n = 0; n < kReceivers; ++n) {
                DataRow r{};
                // Both bytes are drawn from 40 to 79.
                r[7] = static_cast<uint8_t>(40 + rng() % 40);
                r[6] = static_cast<uint8_t>(40 + rng() % 40);
                // For every receiver the state row goes first, then its record; only the record's
                // payload is expected to carry the stamp.
                feeds[static_cast<std::size_t>(pc)]->Row(n, "/dev/ttyUSB" + std::to_string(n), row);
                feeds[static_cast<std::size_t>(pc)]->Record(n, fileTime, r);
            }
        // fileTime moves by 10000 per millisecond of period, which is 1,000,000 per tick.
        fileTime += kPeriodMs * 10000;
        next += std::chrono::milliseconds(kPeriodMs);
        std::this_thread::sleep_until(next);
    }
    PhaseResult result;
    // Each publisher is stopped, waiting up to 2000 ms, before CPU and stats are read, so the
    // stop's work is counted and the stats are final.
    for (auto& p : publishers)
        p->Stop(2000);
    result.cpu = OwnCpuSeconds() - cpu0;
    for (auto& p : publishers) {
        const auto s = p->GetStats();
        result.sent += s.sent;
        result.dropped += s.dropped;
    }
    result.produced = rows;
    // The feeds go first because they hold references to the sinks, which hold references to the
    // publishers. The remaining vectors are then destroyed in reverse order of declaration, sinks
    // before publishers.
    feeds.clear();
    return result;
}

// The least work: ten plain clients, rows of the same size, the same rate.
PhaseResult RunPlain(int port, const std::string& base, double seconds)
{
    mosquitto_lib_init();
    std::vector<mosquitto*> clients;
    for (int pc = 0; pc < kPcs; ++pc) {
        // Each client gets a generated id and a clean session, with no user data.
        mosquitto* m = mosquitto_new(nullptr, true, nullptr);
        mosquitto_connect(m, "127.0.0.1", port, 30);
        clients.push_back(m);
    }
    const std::string filler(330, 'x'); // the size of a recording row
    // cpu0 is taken after connecting, as in RunTool.
    const double cpu0 = OwnCpuSeconds();
    PhaseResult result;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        for (int pc = 0; pc < kPcs; ++pc)
            for (int n = 0; n < kReceivers; ++n) {
                // Receivers are numbered from 1 in the topic, so n = 0 publishes to …/rx/1.
                const std::string topic = "zrq6930/" + base + "/pc" + std::to_string(pc) + "/rx/" + std::to_string(n + 1);
                // The payload carries "record" and "sent_ns" just like the tool's stamped rows, so
                // OnMessage measures both phases the same way.
                const std::string payload = "{\"f\": \"" + filler + "\", \"record\": 1, \"sent_ns\": " + std::to_string(MonoNs()) + "}";
                // Messages go out at QoS 0 with retain set. Only a return of 0 counts as sent,
                // while produced counts every attempt.
                if (mosquitto_publish(clients[static_cast<std::size_t>(pc)], nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0, true) == 0)
                    ++result.sent;
                ++result.produced;
            }
        next += std::chrono::milliseconds(kPeriodMs);
        // There is no network thread here: between ticks this thread drives each client with a 1
        // ms timeout and one packet per call until the next tick is due.
        while (std::chrono::steady_clock::now() < next)
            for (mosquitto* m : clients)
                mosquitto_loop(m, 1, 1);
    }
    // One last 10 ms loop per client gives queued packets a chance to leave before the client is
    // disconnected.
    for (mosquitto* m : clients) {
        mosquitto_loop(m, 10, 1);
        mosquitto_disconnect(m);
        mosquitto_destroy(m);
    }
    result.cpu = OwnCpuSeconds() - cpu0;
    return result;
}

struct Subscriber {
    // The mutex is shared between the libmosquitto network thread, which runs OnMessage, and
    // RunPhase, which resets and reads the results.
    std::mutex mutex;
    std::string prefix;
    uint64_t received = 0;
    std::vector<double> latenciesMs;
};

void OnMessage(mosquitto*, void* obj, const mosquitto_message* msg)
{
    // The arrival time is taken before the lock, so waiting for the mutex does not add to the
    // latency.
    const int64_t now = MonoNs();
    auto* s = static_cast<Subscriber*>(obj);
    std::lock_guard<std::mutex> lock(s->mutex);
    // Only the current phase's prefix counts, and topics containing "/online" are skipped.
    // Messages left over from an earlier phase are dropped here.
    if (std::strncmp(msg->topic, s->prefix.c_str(), s->prefix.size()) != 0 || std::strstr(msg->topic, "/online"))
        return;
    ++s->received;
    const std::string payload(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen));
    const auto at = payload.find("\"sent_ns\": ");
    if (at != std::string::npos)
        s->latenciesMs.push_back(static_cast<double>(now - std::stoll(payload.substr(at + 11))) / 1e6);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    // The index is floor(p·n), capped at n−1. With 200 values, p = 0.99 gives index 198 and p =
    // 0.5 gives 100. An empty vector gives −1.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

bool Listening(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The connect succeeds only if something accepts on that loopback port.
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// A broker as scripts/dashboard starts it, its accounts in a folder of its own.
struct Dashboard {
    std::string dir;
    // All five ports are chosen once, when the object is constructed.
    int mqtt = FreePort(), http = FreePort(), mqtts = FreePort(), https = FreePort(), wss = FreePort();
    pid_t pid = -1;
    Dashboard()
    {
        char name[] = "/tmp/zrq6930-load-XXXXXX";
        // mkdtemp replaces the X's of name in place.
        dir = mkdtemp(name) ? name : "/tmp";
    }
    ~Dashboard()
    {
        // The pid belongs to the dashboard itself because Start uses exec, so SIGTERM reaches it
        // and waitpid reaps it.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::system(("rm -rf " + dir).c_str());
    }
    // The trailing space lets the assignment be placed directly before another assignment or a
    // command.
    std::string Env() const { return "ZRQ6930_DASHBOARD_DIR=" + dir + "/accounts "; }
    bool AddUser(const std::string& name, const std::string& role, const std::string& password) const
    {
        // The password reaches the script on standard input; the result is true only on exit
        // status 0.
        return std::system(("echo " + password + " | " + Env() + ZR_SOURCE_DIR "/scripts/dashboard --add-user " + name + " --role " + role + " >/dev/null").c_str()) == 0;
    }
    bool Start(const std::string& options, const std::string& env)
    {
        // exec makes bash replace itself with env, so pid names the dashboard process that the
        // destructor stops.
        const std::string line = "exec env " + Env() + env + ZR_SOURCE_DIR "/scripts/dashboard --lan-address 127.0.0.1 --mqtt-port " + std::to_string(mqtt) +
                                 " --http-port " + std::to_string(http) + " --mqtts-port " + std::to_string(mqtts) + " --https-port " + std::to_string(https) +
                                 " --wss-port " + std::to_string(wss) + " " + options + " >/dev/null 2>&1";
        const char* args[] = {"bash", "-c", line.c_str(), nullptr};
        if (posix_spawnp(&pid, "bash", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
            return false;
        // The port is polled up to 300 times, 100 ms apart, for at most 30 s; the first check
        // happens immediately. With "--lan" the TLS port is awaited, otherwise the plain one.
        for (int i = 0; i < 300; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
            if (Listening(options.find("--lan") != std::string::npos ? mqtts : mqtt))
                return true;
        return false;
    }
    // The server certificate is used as the CA file by the clients that connect over TLS.
    std::string Cert() const { return dir + "/accounts/server.crt"; }
};

// The page's subscriber: everything under zrq6930/, on a plain port or over
// TLS with an account.
mosquitto* Subscribe(Subscriber& sub, int port, const char* user = nullptr, const char* password = nullptr, const std::string& caFile = "")
{
    // The Subscriber is passed as user data, which OnMessage receives as obj.
    mosquitto* m = mosquitto_new(nullptr, true, &sub);
    mosquitto_message_callback_set(m, OnMessage);
    if (!caFile.empty())
        mosquitto_tls_set(m, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (user)
        mosquitto_username_pw_set(m, user, password);
    // On a failed connect the client is destroyed and nullptr returned, so callers must check the
    // result.
    if (mosquitto_connect(m, "127.0.0.1", port, 30) != 0) {
        mosquitto_destroy(m);
        return nullptr;
    }
    mosquitto_subscribe(m, nullptr, "zrq6930/#", 0);
    mosquitto_loop_start(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // subscribed
    return m;
}

// The force flag lets loop_stop join the network thread even though disconnect was called first.
void Unsubscribe(mosquitto* m)
{
    mosquitto_disconnect(m);
    mosquitto_loop_stop(m, true);
    mosquitto_destroy(m);
}

struct Row {
    std::string kind;
    PhaseResult pub;
    // brokerCpu stays −1 when no broker pid is known, as in the network phases.
    double brokerCpu = -1, median = 0, p99 = 0;
    uint64_t received = 0;
};

// One phase: the publishers `command` starts as a process of their own, the
// subscriber counting what arrives under zrq6930/load-KIND/.
Row RunPhase(const char* kind, const std::string& name, const std::string& command, Subscriber& sub, pid_t broker, double seconds)
{
    {
        // Resetting under the lock keeps the network thread from adding to the counts while they
        // are cleared.
        std::lock_guard<std::mutex> lock(sub.mutex);
        sub.prefix = "zrq6930/load-" + std::string(kind) + "/";
        sub.received = 0;
        sub.latenciesMs.clear();
    }
    const double broker0 = broker > 0 ? CpuSeconds(broker) : 0;
    // fscanf blocks until the child prints its single line at the end, so the phase lasts exactly
    // as long as the child. Anything other than four values ends the whole program.
    FILE* out = popen(command.c_str(), "r");
    unsigned long long produced = 0, sent = 0, dropped = 0;
    double cpu = 0;
    if (!out || std::fscanf(out, "%llu %llu %llu %lf", &produced, &sent, &dropped, &cpu) != 4) {
        std::fprintf(stderr, "mqtt_load: the %s publishers failed\n", name.c_str());
        std::exit(1);
    }
    pclose(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the last messages arrive
    Row r;
    r.kind = name;
    r.pub = {produced, sent, dropped, cpu};
    if (broker > 0)
        r.brokerCpu = CpuSeconds(broker) - broker0;
    std::lock_guard<std::mutex> lock(sub.mutex);
    r.received = sub.received;
    r.median = Percentile(sub.latenciesMs, 0.5);
    r.p99 = Percentile(sub.latenciesMs, 0.99);
    // Lost is computed signed, so receiving more than was sent prints a negative number instead of
    // wrapping. CPU is shown as a share of one core: 3 s over 20 s is 15 %.
    std::printf("%-6s: %llu rows put, %llu messages published, %llu dropped, %llu received, %lld lost; latency median %.2f ms, p99 %.2f ms; "
                "publisher CPU %.1f %% of a core",
                name.c_str(), produced, sent, dropped, static_cast<unsigned long long>(r.received),
                static_cast<long long>(sent) - static_cast<long long>(r.received), r.median, r.p99, 100 * cpu / seconds);
    if (broker > 0)
        std::printf(", broker %.1f %%", 100 * r.brokerCpu / seconds);
    std::printf("\n");
    return r;
}

// The tool's publishers as a venue on the network runs them: over TLS with a
// publisher's account to a broker with accounts and ACL ("tls"), and to the
// venue's own broker bridged over TLS to a central one ("bridge"); the
// subscriber at the central broker with a viewer's account. Rows as above.
std::vector<Row> RunNetworkPhases(const char* self, double seconds)
{
    std::vector<Row> rows;
    Dashboard central, venue;
    // The central broker gets a publisher account for the venue and a viewer account for the page,
    // and it listens on TLS.
    if (!central.AddUser("venue", "publisher", "load-venue") || !central.AddUser("page", "viewer", "load-page") || !central.Start("--lan", "")) {
        std::fprintf(stderr, "mqtt_load: cannot start the central broker with scripts/dashboard\n");
        return rows;
    }
    // The venue's broker bridges to the central TLS port as user venue, with the password passed
    // in its environment and the central certificate as CA.
    if (!venue.Start("--bridge mqtts://venue@127.0.0.1:" + std::to_string(central.mqtts) + " --ca-file " + central.Cert(), "ZRQ6930_MQTT_PASSWORD=load-venue ")) {
        std::fprintf(stderr, "mqtt_load: cannot start the venue's broker with scripts/dashboard\n");
        return rows;
    }
    Subscriber sub;
    mosquitto* m = Subscribe(sub, central.mqtts, "page", "load-page", central.Cert());
    if (!m) {
        std::fprintf(stderr, "mqtt_load: the viewer cannot reach the central broker\n");
        return rows;
    }
    const std::string head = std::string(self) + " " + std::to_string(seconds) + " ";
    // With seven arguments after the program name, the child publishes over TLS directly to the
    // central broker as venue.
    rows.push_back(RunPhase("tls", "tls", head + std::to_string(central.mqtts) + " tool load-tls venue load-venue " + central.Cert(), sub, -1, seconds));
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the bridge is up and idle
    // Here the child publishes in plain text to the venue's broker with no account; its messages
    // reach the subscriber only through the bridge.
    rows.push_back(RunPhase("bridge", "bridge", head + std::to_string(venue.mqtt) + " tool load-bridge", sub, -1, seconds));
    Unsubscribe(m);
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    const bool child = argc > 3;
    // argv[4] is the topic base, so the child's topics fall under the zrq6930/load-KIND/ prefix
    // that RunPhase sets. More than seven arguments turns on TLS with user, password and CA file.
    if (child) { // mqtt_load SECONDS PORT tool|plain BASE [USER PASSWORD CAFILE]: one phase's publishers, as a process of their own
        const int port = std::atoi(argv[2]);
        BrokerAddress broker{argc > 7, "127.0.0.1", port, argc > 7 ? argv[5] : "", argc > 7 ? argv[6] : ""};
        const PhaseResult r = std::string(argv[3]) == "tool" ? RunTool(broker, argc > 7 ? argv[7] : "", argv[4], seconds) : RunPlain(port, argv[4], seconds);
        // This one line is exactly what RunPhase reads back with fscanf.
        std::printf("%llu %llu %llu %.3f\n", static_cast<unsigned long long>(r.produced), static_cast<unsigned long long>(r.sent),
                    static_cast<unsigned long long>(r.dropped), r.cpu);
        return 0;
    }
    const int port = FreePort();
    const std::string portText = std::to_string(port);
    pid_t broker = -1;
    const char* brokerArgs[] = {"mosquitto", "-p", portText.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only the broker's standard error goes to /dev/null.
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const char* brokerPath = access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto"; // Debian's, off a user's PATH
    if (posix_spawnp(&broker, brokerPath, &quiet, nullptr, const_cast<char**>(brokerArgs), environ) != 0) {
        std::fprintf(stderr, "mqtt_load: cannot start mosquitto\n");
        return 1;
    }
    // This gives mosquitto time to listen before the subscriber connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    mosquitto_lib_init();
    Subscriber sub;
    mosquitto* m = mosquitto_new(nullptr, true, &sub);
    mosquitto_message_callback_set(m, OnMessage);
    if (mosquitto_connect(m, "127.0.0.1", port, 30) != 0) {
        std::fprintf(stderr, "mqtt_load: cannot reach the broker\n");
        kill(broker, SIGTERM);
        return 1;
    }
    mosquitto_subscribe(m, nullptr, "zrq6930/#", 0);
    mosquitto_loop_start(m);

    std::vector<Row> rows;
    // Each kind runs as a child process of this same program against the local broker, plain first
    // and then tool.
    for (const char* kind : {"plain", "tool"})
        rows.push_back(RunPhase(kind, kind, std::string(argv[0]) + " " + std::to_string(seconds) + " " + portText + " " + kind + " load-" + kind, sub, broker,
                                seconds));
    mosquitto_disconnect(m);
    mosquitto_loop_stop(m, true);
    mosquitto_destroy(m);
    // The local broker is stopped before the network phases, which start brokers of their own.
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);

    const std::vector<Row> network = RunNetworkPhases(argv[0], seconds);
    // Both rows exist here, because RunPhase exits the program on failure.
    const Row& plain = rows[0];
    const Row& tool = rows[1];
    const double perSecond = static_cast<double>(tool.pub.sent) / seconds;
    using zr::bench::TableRow;
    // std::min floors the loss at 0, so 32000 sent against 32010 received gives 0 instead of an
    // unsigned wraparound.
    TableRow("MQTT load 10x16 rx at 10/s: messages lost", static_cast<double>(tool.pub.sent - std::min(tool.pub.sent, tool.received)), "msgs",
             "plain clients", static_cast<double>(plain.pub.sent - std::min(plain.pub.sent, plain.received)), "0");
    TableRow("MQTT load: latency median", tool.median, "ms", "plain clients", plain.median, "-");
    TableRow("MQTT load: latency p99", tool.p99, "ms", "plain clients", plain.p99, "-");
    TableRow("MQTT load: publisher CPU", 100 * tool.pub.cpu / seconds, "% core", "plain clients", 100 * plain.pub.cpu / seconds, "-");
    TableRow("MQTT load: broker CPU", 100 * tool.brokerCpu / seconds, "% core", "plain clients", 100 * plain.brokerCpu / seconds, "-");
    // network is empty or short when a broker or the viewer failed to start, and then fewer rows
    // are printed.
    for (const Row& r : network) {
        const std::string label = r.kind == "tls" ? "MQTT load over TLS, accounts, ACL" : "MQTT load through a bridge hop (TLS)";
        TableRow((label + ": messages lost").c_str(), static_cast<double>(r.pub.sent - std::min(r.pub.sent, r.received)), "msgs", "plain local", 0, "0");
        TableRow((label + ": latency p99").c_str(), r.p99, "ms", "plain local tool", tool.p99, "-");
    }
    // For example, 32000 messages sent over 20 s gives 1600 a second.
    std::printf("(%.0f messages a second through the broker from the tool's publishers)\n", perSecond);
    return 0;
}
