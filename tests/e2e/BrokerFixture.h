#pragma once
// A broker of a test's own on 127.0.0.1 and a subscriber to everything the
// programs publish, for the end-to-end tests of live publishing and alerts.
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zr::test {

using Clock = std::chrono::steady_clock;

inline int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool Listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// mosquitto on 127.0.0.1 at `port`, started and stopped at will.
class CTestBroker {
public:
    // With `config`, the broker reads it (and listens where it says, on `port`).
    explicit CTestBroker(int port, std::string config = {}) : m_port(port), m_config(std::move(config)) {}
    ~CTestBroker() { Stop(); }
    bool Start()
    {
        const std::string port = std::to_string(m_port);
        const char* plain[] = {"mosquitto", "-p", port.c_str(), nullptr};
        const char* configured[] = {"mosquitto", "-c", m_config.c_str(), nullptr};
        const char* const* argv = m_config.empty() ? plain : configured;
        // Debian puts the broker in /usr/sbin, which a user's PATH may lack.
        const char* broker = ::access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto";
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, broker, &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            return false;
        for (int i = 0; i < 100; ++i) {
            if (Listening(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL); // as a broker that dies, not one that says goodbye
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    int m_port;
    std::string m_config;
    pid_t m_pid = -1;
};

struct Arrival {
    std::string topic, payload;
    Clock::time_point at;
};

// Everything under zrq6930/#, subscribed again after every reconnection.
class CSubscriber {
public:
    // `caFile` given: over TLS to "localhost", as `user` with `password`.
    explicit CSubscriber(int port, const std::string& caFile = {}, const std::string& user = {}, const std::string& password = {})
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(nullptr, true, this);
        if (!caFile.empty()) {
            mosquitto_tls_set(m_mosq, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
            mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());
        }
        mosquitto_connect_callback_set(m_mosq, [](mosquitto* m, void*, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, "zrq6930/#", 0);
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* s = static_cast<CSubscriber*>(self);
            std::lock_guard<std::mutex> lock(s->m_mutex);
            s->m_arrivals.push_back({msg->topic, std::string(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen)), Clock::now()});
        });
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_connect_async(m_mosq, caFile.empty() ? "127.0.0.1" : "localhost", port, 30);
        mosquitto_loop_start(m_mosq);
    }
    ~CSubscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }
    std::vector<Arrival> Arrivals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrivals;
    }

private:
    mosquitto* m_mosq;
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};

} // namespace zr::test
