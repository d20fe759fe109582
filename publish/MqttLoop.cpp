// The publisher's connection loop on libmosquitto (loaded when publishing
// starts, linked in on Windows): connect, back off, hand over what is due, keep the will.
#include "publish/MqttPublisher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/Utf8Path.h"
#include "publish/LiveFeed.h"
#include "publish/MosquittoApi.h"
#include "publish/SocketWait.h"
#include "publish/BrokerTls.h"

namespace zr {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int64_t kFirstRetryMs = 500;
constexpr int64_t kLongestRetryMs = 10000;
constexpr std::size_t kBatch = 64;
constexpr int64_t kOnlineAgainMs = 30000;
constexpr int64_t kGoodbyeMs = 1000; // at most this long for what is queued and the DISCONNECT at the end
constexpr int64_t kDrainMs = 300;    // reading what the broker still says before the goodbye, at most
constexpr int kQuietMs = 30;         // ... until it has been quiet this long
// A state someone else changed is said again at most this often: two programs
// publishing as one PC (a mistake) must not flood the broker answering each other.
constexpr int64_t kOwnStateAgainMs = 2000;
// A connection that lasts this long counts as reached: the back-off starts
// again from its first step. A broker that accepts and closes at once is
// backed off from as one that refuses, and said at growing intervals.
constexpr int64_t kSteadyMs = 1000;

bool PowerOfTwo(uint64_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

struct Connection {
    bool connected = false;
    bool lost = false;
    int refusedCode = 0;
    std::string topicBase;
    std::function<void(const std::string&, const std::string&)> inbound;
    // What the broker says this PC's own retained states are (online,
    // recording), as seen since the loop last looked.
    std::vector<std::pair<std::string, std::string>> ownStates;
    // What OpenSSL said of the last TLS failure, which the library passes
    // to its log only ("A TLS error occurred." says nothing of why).
    std::string tlsReason;
};

void OnLog(mosquitto*, void* obj, int level, const char* text)
{
    static constexpr char kPrefix[] = "OpenSSL Error";
    if (!(level & MOSQ_LOG_ERR) || !text || std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0)
        return;
    const char* reason = std::strstr(text, ": ");
    // The first error of a failure is its cause; the queue's later ones follow from it.
    auto* c = static_cast<Connection*>(obj);
    if (c->tlsReason.empty())
        c->tlsReason = std::string(reason ? reason + 2 : text).substr(0, 200);
}

void OnMessage(mosquitto*, void* obj, const mosquitto_message* message)
{
    auto* c = static_cast<Connection*>(obj);
    if (!message || !message->topic || message->payloadlen < 0 || message->payloadlen > CMqttPublisher::kLongestInbound)
        return;
    const std::string topic = message->topic;
    if (topic.rfind(c->topicBase, 0) != 0)
        return;
    std::string relative = topic.substr(c->topicBase.size());
    std::string payload(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
    if (relative == "online" || relative == "recording")
        c->ownStates.emplace_back(std::move(relative), std::move(payload));
    else if (c->inbound)
        c->inbound(relative, payload);
}

void OnConnect(mosquitto*, void* obj, int rc)
{
    auto* c = static_cast<Connection*>(obj);
    c->connected = rc == 0;
    c->lost = rc != 0;
    c->refusedCode = rc;
}

void OnDisconnect(mosquitto*, void* obj, int)
{
    auto* c = static_cast<Connection*>(obj);
    c->connected = false;
    c->lost = true;
}

// The library's words for `rc`, with OpenSSL's reason for a TLS failure
// (taken, so that the next failure gets its own).
std::string ErrorText(const MosquittoApi& api, int rc, Connection& c)
{
    std::string text = rc == MOSQ_ERR_ERRNO ? SocketErrorText(errno) : std::string(api.mosquitto_strerror(rc));
    if (rc == MOSQ_ERR_TLS && !c.tlsReason.empty())
        text += " (" + c.tlsReason + ")";
    c.tlsReason.clear();
    return text;
}

} // namespace

bool CMqttPublisher::Start(std::string& error)
{
    if (m_thread.joinable())
        return true;
    m_api = LoadMosquitto(error);
    if (!m_api)
        return false;
    if (!m_options.caFile.empty() && !std::ifstream(PathFromUtf8(m_options.caFile))) {
        error = "cannot read the CA file " + m_options.caFile;
        return false;
    }
    if (!m_wake.Open(error))
        return false;
    m_startedMs = WallClockMs();
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CMqttPublisher::Stop(int flushMs)
{
    if (!m_thread.joinable())
        return;
    m_flushMs = flushMs;
    m_stop = true;
    Wake();
    m_thread.join();
    m_wake.Close();
}

void CMqttPublisher::Wake()
{
    if (!m_woken.exchange(true))
        m_wake.Signal();
}

// One connection's state and steps, as mosquitto's own client loop has them:
// connect, back off, hand over, read and write, notice.
class CMqttPublisher::Loop {
public:
    explicit Loop(CMqttPublisher& publisher)
        : m_p(publisher), m_api(*publisher.m_api), m_broker(publisher.m_options.broker), m_onlineTopic(publisher.m_options.topicBase + "online"),
          m_online(publisher.OnlinePayload()), m_offline(OfflinePayload()), m_where(BrokerAddressText(m_broker))
    {
    }
    ~Loop() { Close(); }

    bool Open();
    // The socket to wait on; none while the connection is down (a socket the
    // library keeps after a failed TLS connect is not waited on again).
    int Socket() const { return m_down ? -1 : m_api.mosquitto_socket(m_mosq); }
    // Stopping: "offline" said once, then the rest sent for at most the flush time.
    bool Finished(int64_t now);
    void ConnectIfDue(int64_t now);
    // What is due, as long as the socket takes it: a slow broker leaves it in
    // the queue (where it is bounded), not in memory.
    void HandOverDue(int sock);
    // Until the socket, the wake-up, the next message or attempt; the
    // socket's SocketEvents.
    unsigned WaitForWork(int sock);
    // Reads, writes and keeps the connection alive; false when it was lost.
    bool Service(int sock, unsigned events);
    // Reached: says this PC is here before anything else, then every state
    // again (a broker that restarted kept nothing).
    void OnReached();
    // While connected, "online" is said again now and then: a retained
    // "offline" that someone else put there does not stand for long.
    void ReassertOnline(int64_t now);
    // The broker showed this PC's online or recording state changed by
    // someone else: said again at once.
    void ReassertOwnStates(int64_t now);

private:
    // The connection is down (with why); true when it had been up.
    bool Lose(const std::string& why);
    void Publish(const std::string& topic, const std::string& payload, int qos, bool retain)
    {
        m_api.mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
    }
    void Close();

    CMqttPublisher& m_p;
    const MosquittoApi& m_api;
    const BrokerAddress& m_broker;
    const std::string m_onlineTopic, m_online, m_offline, m_where;
    Connection m_conn;
    mosquitto* m_mosq = nullptr;
    bool m_everConnected = false, m_wasConnected = false, m_started = false, m_toldDown = false, m_down = false;
    int64_t m_retryMs = kFirstRetryMs, m_nextAttempt = 0, m_stopBy = 0, m_onlineSaidMs = 0, m_reachedMs = 0;
    std::set<std::string> m_forged;                  // own states someone else changed
    std::map<std::string, int64_t> m_ownStateSaidMs; // when each was said again
    uint64_t m_shortLived = 0; // connections in a row that ended before they were steady
    uint64_t m_droppedAtLoss = 0;
};

bool CMqttPublisher::Loop::Open()
{
    // Random, so nobody who knows the site and host can take the session over.
    std::random_device random;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    const std::string clientId = std::string("zrq6930-") + suffix;
    m_mosq = m_api.mosquitto_new(clientId.c_str(), true, &m_conn);
    if (!m_mosq) {
        std::lock_guard<std::mutex> lock(m_p.m_mutex);
        m_p.m_stats.lastError = "cannot make an MQTT client";
        return false;
    }
    m_api.mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    m_api.mosquitto_connect_callback_set(m_mosq, OnConnect);
    m_api.mosquitto_disconnect_callback_set(m_mosq, OnDisconnect);
    m_conn.topicBase = m_p.m_options.topicBase;
    m_conn.inbound = m_p.m_inbound;
    m_api.mosquitto_message_callback_set(m_mosq, OnMessage);
    m_api.mosquitto_log_callback_set(m_mosq, OnLog);
    if (!m_broker.user.empty())
        m_api.mosquitto_username_pw_set(m_mosq, m_broker.user.c_str(), m_broker.password.empty() ? nullptr : m_broker.password.c_str());
    m_api.mosquitto_will_set(m_mosq, m_onlineTopic.c_str(), static_cast<int>(m_offline.size()), m_offline.data(), 1, true);
    std::string why;
    if (m_broker.tls && !SetUpBrokerTls(m_api, m_mosq, m_broker.host, m_p.m_options.caFile, why)) {
        {
            std::lock_guard<std::mutex> lock(m_p.m_mutex);
            m_p.m_stats.lastError = "TLS: " + why;
        }
        m_p.Notice("Publishing: cannot set up TLS (" + why + ")");
        return false;
    }
    return true;
}

void CMqttPublisher::Loop::Close()
{
    if (!m_mosq)
        return;
    const int sock = m_api.mosquitto_socket(m_mosq);
    if (sock >= 0) {
        // The goodbye must reach the broker behind whatever is still queued:
        // a connection closed without it fires the will, and the page would
        // read a PC that stopped on purpose as one that died.
        // What the broker sent and nobody read would turn the close into a
        // reset that loses the goodbye: read first.
        // (the acknowledgements of the last messages come just behind them:
        // read until the broker has been quiet a moment).
        for (const int64_t drainUntil = SteadyMs() + kDrainMs; SteadyMs() < drainUntil;) {
            if (!SocketReady(sock, false, kQuietMs) || m_api.mosquitto_loop_read(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
        m_api.mosquitto_disconnect(m_mosq);
        const int64_t until = SteadyMs() + kGoodbyeMs;
        do {
            SocketReady(sock, true, 50);
            if (m_api.mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
        } while (m_api.mosquitto_want_write(m_mosq) && SteadyMs() < until);
    }
    m_api.mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    std::lock_guard<std::mutex> lock(m_p.m_mutex);
    m_p.m_stats.connected = false;
}

bool CMqttPublisher::Loop::Lose(const std::string& why)
{
    m_conn.connected = false;
    m_conn.lost = false;
    const int64_t now = SteadyMs();
    if (m_wasConnected && now - m_reachedMs >= kSteadyMs) {
        m_retryMs = kFirstRetryMs;
        m_shortLived = 0;
    } else if (m_wasConnected) {
        ++m_shortLived;
    }
    m_nextAttempt = now + m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
    std::lock_guard<std::mutex> lock(m_p.m_mutex);
    m_p.m_stats.lastError = why;
    if (m_wasConnected) {
        m_p.m_queue.SetConnected(false);
        m_p.m_stats.connected = false;
        m_droppedAtLoss = m_p.m_queue.Dropped();
    }
    return m_wasConnected;
}

bool CMqttPublisher::Loop::Finished(int64_t now)
{
    if (!m_p.m_stop)
        return false;
    if (m_stopBy == 0) {
        m_stopBy = now + m_p.m_flushMs;
        if (m_conn.connected) {
            // Its own states are no longer read back: the broker would echo the
            // goodbye into a socket about to close.
            for (const char* own : {"online", "recording"})
                m_api.mosquitto_unsubscribe(m_mosq, nullptr, (m_p.m_options.topicBase + own).c_str());
            Publish(m_onlineTopic, StoppedPayload(), 1, true);
        }
    }
    bool empty = true;
    {
        std::lock_guard<std::mutex> lock(m_p.m_mutex);
        empty = m_p.m_queue.Empty();
    }
    return !m_conn.connected || now >= m_stopBy || (empty && !m_api.mosquitto_want_write(m_mosq));
}

void CMqttPublisher::Loop::ConnectIfDue(int64_t now)
{
    if (Socket() >= 0 || m_p.m_stop || now < m_nextAttempt)
        return;
    const int rc = m_started ? m_api.mosquitto_reconnect_async(m_mosq) : m_api.mosquitto_connect_async(m_mosq, m_broker.host.c_str(), m_broker.port, kKeepAliveSeconds);
    m_started = true;
    m_down = false;
    if (rc == MOSQ_ERR_SUCCESS)
        return;
    const std::string why = ErrorText(m_api, rc, m_conn);
    Lose(why);
    if (!m_toldDown) {
        m_p.Notice("Publishing: cannot reach " + m_where + " (" + why + "); trying again");
        m_toldDown = true;
    }
}

void CMqttPublisher::Loop::HandOverDue(int sock)
{
    if (!m_conn.connected || sock < 0)
        return;
    while (!m_api.mosquitto_want_write(m_mosq)) {
        std::vector<OutMessage> batch;
        {
            std::lock_guard<std::mutex> lock(m_p.m_mutex);
            batch = m_p.m_queue.TakeDue(SteadyMs(), kBatch);
        }
        if (batch.empty())
            break;
        uint64_t sent = 0, failed = 0;
        for (const OutMessage& m : batch) {
            const int rc = m_api.mosquitto_publish(m_mosq, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.data(), 0, m.retain);
            (rc == MOSQ_ERR_SUCCESS ? sent : failed)++;
        }
        std::lock_guard<std::mutex> lock(m_p.m_mutex);
        m_p.m_stats.sent += sent;
        m_p.m_queue.CountDropped(failed);
    }
}

unsigned CMqttPublisher::Loop::WaitForWork(int sock)
{
    int64_t wait = 1000;
    {
        std::lock_guard<std::mutex> lock(m_p.m_mutex);
        const int64_t due = m_p.m_queue.NextDueInMs(SteadyMs());
        if (due >= 0)
            wait = std::min(wait, std::max<int64_t>(due, 1));
    }
    if (sock < 0 && !m_p.m_stop)
        wait = std::min(wait, std::max<int64_t>(m_nextAttempt - SteadyMs(), 1));
    if (m_p.m_stop)
        wait = std::min<int64_t>(wait, 20);
    bool woken = false;
    const unsigned events = WaitForSocket(m_p.m_wake, sock, m_api.mosquitto_want_write(m_mosq), static_cast<int>(wait), woken);
    if (woken) {
        m_p.m_wake.Drain();
        m_p.m_woken = false;
    }
    return events;
}

bool CMqttPublisher::Loop::Service(int sock, unsigned events)
{
    int rc = MOSQ_ERR_SUCCESS;
    if (events & (kSocketReadable | kSocketFailed))
        rc = m_api.mosquitto_loop_read(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && (events & kSocketWritable))
        rc = m_api.mosquitto_loop_write(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = m_api.mosquitto_loop_misc(m_mosq);
    // A socket in error is lost whatever the library says: over TLS it
    // reports success on a refused connection, and the loop would poll and
    // write to it without end instead of backing off.
    if (rc == MOSQ_ERR_SUCCESS && (events & kSocketFailed)) {
        const int error = PendingSocketError(sock);
        errno = error;
        rc = error != 0 ? MOSQ_ERR_ERRNO : MOSQ_ERR_CONN_LOST;
    }
    if (rc == MOSQ_ERR_SUCCESS && !m_conn.lost)
        return true;
    const std::string why = m_conn.refusedCode ? m_api.mosquitto_connack_string(m_conn.refusedCode) : ErrorText(m_api, rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc, m_conn);
    m_conn.refusedCode = 0;
    if (m_api.mosquitto_socket(m_mosq) >= 0)
        m_api.mosquitto_disconnect(m_mosq);
    m_down = true; // until the next attempt, whatever socket the library keeps
    if (Lose(why)) {
        if (m_shortLived == 0)
            m_p.Notice("Publishing: lost " + m_where + " (" + why + "); trying again");
        else if (PowerOfTwo(m_shortLived))
            m_p.Notice("Publishing: " + m_where + " closed the connection at once " + std::to_string(m_shortLived) + " times in a row (" + why +
                       "); trying again, less often");
    } else if (!m_toldDown)
        m_p.Notice("Publishing: cannot reach " + m_where + " (" + why + "); trying again");
    m_toldDown = true;
    m_wasConnected = false;
    return false;
}

void CMqttPublisher::Loop::OnReached()
{
    if (!m_conn.connected || m_wasConnected)
        return;
    m_wasConnected = true;
    m_toldDown = false;
    m_reachedMs = SteadyMs();
    Publish(m_onlineTopic, m_online, 1, true);
    m_onlineSaidMs = m_reachedMs;
    for (const std::string& topic : m_p.m_subscriptions)
        m_api.mosquitto_subscribe(m_mosq, nullptr, (m_p.m_options.topicBase + topic).c_str(), 1);
    // Its own retained states, to say them again when someone else changed them.
    for (const char* own : {"online", "recording"})
        m_api.mosquitto_subscribe(m_mosq, nullptr, (m_p.m_options.topicBase + own).c_str(), 1);
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_p.m_mutex);
        m_p.m_queue.SetConnected(true);
        m_p.m_stats.connected = true;
        m_p.m_stats.lastError.clear();
        dropped = m_p.m_queue.Dropped();
    }
    if (!m_everConnected)
        m_p.Notice("Publishing to " + m_where + " under " + m_p.m_options.topicBase);
    else if (m_shortLived == 0) // a broker closing at once is told of when it closes, not at every return
        m_p.Notice("Publishing: " + m_where + " reached again; " + std::to_string(dropped - m_droppedAtLoss) + " messages dropped while away, " +
                   std::to_string(dropped) + " in all");
    m_everConnected = true;
}

void CMqttPublisher::Loop::ReassertOwnStates(int64_t now)
{
    std::string recording;
    {
        std::lock_guard<std::mutex> lock(m_p.m_mutex);
        recording = m_p.m_recordingPayload;
    }
    // What someone else put in place of this PC's own states waits here.
    for (auto& [topic, payload] : m_conn.ownStates) {
        const std::string& own = topic == "online" ? m_online : recording;
        if (!own.empty() && payload != own)
            m_forged.insert(topic);
        else
            m_forged.erase(topic); // the broker holds this PC's own again
    }
    m_conn.ownStates.clear();
    if (!m_conn.connected || !m_wasConnected || m_p.m_stop)
        return;
    for (auto it = m_forged.begin(); it != m_forged.end();) {
        // A forged "offline" or "not recording" must not hide this PC's receivers.
        int64_t& said = m_ownStateSaidMs[*it];
        if (now - said < kOwnStateAgainMs) {
            ++it;
            continue;
        }
        said = now;
        if (*it == "online") {
            Publish(m_onlineTopic, m_online, 1, true);
            m_onlineSaidMs = now;
        } else {
            Publish(m_p.m_options.topicBase + *it, recording, 1, true);
        }
        it = m_forged.erase(it);
    }
}

void CMqttPublisher::Loop::ReassertOnline(int64_t now)
{
    if (!m_conn.connected || !m_wasConnected || m_p.m_stop || now - m_onlineSaidMs < kOnlineAgainMs)
        return;
    Publish(m_onlineTopic, m_online, 1, true);
    m_onlineSaidMs = now;
}

void CMqttPublisher::Run()
{
    Loop loop(*this);
    if (!loop.Open())
        return;
    for (;;) {
        const int64_t now = SteadyMs();
        if (loop.Finished(now))
            break;
        loop.ConnectIfDue(now);
        const int sock = loop.Socket();
        loop.HandOverDue(sock);
        const unsigned events = loop.WaitForWork(sock);
        if (sock >= 0 && !loop.Service(sock, events))
            continue;
        loop.OnReached();
        loop.ReassertOnline(SteadyMs());
        loop.ReassertOwnStates(SteadyMs());
    }
}

} // namespace zr
