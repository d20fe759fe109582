// The publisher's connection loop on libmosquitto (loaded when publishing
// starts): connect, back off, hand over what is due, keep the will.
#include "publish/MqttPublisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "publish/LiveFeed.h"
#include "publish/MosquittoApi.h"

namespace zr {

namespace {

// The keep-alive goes to the first connect. The retry delay starts at 500 ms and doubles after
// each failure up to 10 s (500, 1000, 2000, 4000, 8000, 10000, 10000…). At most 64 messages are
// taken from the queue per lock.
constexpr int kKeepAliveSeconds = 30;
constexpr int64_t kFirstRetryMs = 500;
constexpr int64_t kLongestRetryMs = 10000;
constexpr std::size_t kBatch = 64;

// Set by the callbacks below, which libmosquitto runs inside the loop calls that Run makes on its
// own thread. `lost` tells Run to tear the connection down, and a nonzero `refusedCode` carries
// the broker's refusal reason into the notice.
struct Connection {
    bool connected = false;
    bool lost = false;
    int refusedCode = 0;
};

// A nonzero rc is a refusal. It is marked lost so Run disconnects and backs off, as for a dropped
// link.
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

// MOSQ_ERR_ERRNO means the real reason is in errno, so strerror gives the text.
std::string ErrorText(const MosquittoApi& api, int rc)
{
    return rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(api.mosquitto_strerror(rc));
}

} // namespace

// A second call while the thread runs returns true and does nothing. Each failing step returns
// false before the thread exists. Both pipe ends are made non-blocking so Wake never blocks and
// Run's drain loop ends once the pipe is empty.
bool CMqttPublisher::Start(std::string& error)
{
    if (m_thread.joinable())
        return true;
    m_api = LoadMosquitto(error);
    if (!m_api)
        return false;
    if (!m_options.caFile.empty() && ::access(m_options.caFile.c_str(), R_OK) != 0) {
        error = "cannot read the CA file " + m_options.caFile;
        return false;
    }
    if (::pipe(m_wake) != 0) {
        error = "cannot make a wake-up pipe";
        return false;
    }
    for (int fd : m_wake) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Becomes since_ms in the online payload, so it is set before the thread can publish it.
    m_startedMs = WallClockMs();
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// m_flushMs is written before the atomic m_stop, so the thread reads the right deadline once it
// sees the stop. Wake makes poll return now instead of after up to a second. The pipe is closed
// only after join, when Run no longer touches it.
void CMqttPublisher::Stop(int flushMs)
{
    if (!m_thread.joinable())
        return;
    m_flushMs = flushMs;
    m_stop = true;
    Wake();
    m_thread.join();
    for (int& fd : m_wake) {
        ::close(fd);
        fd = -1;
    }
}

// Only the first Wake since Run last drained the pipe writes a byte, because m_woken stays true
// until then. A failed write is ignored.
void CMqttPublisher::Wake()
{
    if (m_wake[1] >= 0 && !m_woken.exchange(true)) {
        const char b = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &b, 1);
    }
}

void CMqttPublisher::Run()
{
    const MosquittoApi& api = *m_api;
    Connection conn;
    // The process id keeps two copies on one host from sharing a client id. Only the first 40
    // characters of topicBase are used.
    const std::string clientId = "zrq6930-" + m_options.topicBase.substr(0, 40) + "-" + std::to_string(::getpid());
    mosquitto* mosq = api.mosquitto_new(clientId.c_str(), true, &conn);
    if (!mosq) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.lastError = "cannot make an MQTT client";
        return;
    }
    api.mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    api.mosquitto_connect_callback_set(mosq, OnConnect);
    api.mosquitto_disconnect_callback_set(mosq, OnDisconnect);
    const BrokerAddress& broker = m_options.broker;
    if (!broker.user.empty())
        api.mosquitto_username_pw_set(mosq, broker.user.c_str(), broker.password.empty() ? nullptr : broker.password.c_str());
    const std::string onlineTopic = m_options.topicBase + "online";
    const std::string offline = OfflinePayload();
    // The broker publishes this retained offline payload if the connection ends without a clean
    // disconnect.
    api.mosquitto_will_set(mosq, onlineTopic.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true);
    // With a CA file, only that file is used; without one, the certificates under /etc/ssl/certs
    // are used.
    if (broker.tls)
        api.mosquitto_tls_set(mosq, m_options.caFile.empty() ? nullptr : m_options.caFile.c_str(), m_options.caFile.empty() ? "/etc/ssl/certs" : nullptr,
                          nullptr, nullptr, nullptr);
    const std::string online = OnlinePayload();
    const std::string where = BrokerAddressText(broker);

    // everConnected picks the first or the "reached again" notice. wasConnected records that the
    // current connection was announced. started chooses connect or reconnect. toldDown keeps
    // "cannot reach" from repeating until a connection succeeds.
    bool everConnected = false, wasConnected = false, started = false, toldDown = false;
    int64_t retryMs = kFirstRetryMs, nextAttempt = 0, stopBy = 0;
    uint64_t droppedAtLoss = 0;
    // Schedules the next attempt after the current delay, then doubles the delay. It returns
    // whether a live connection was lost. It snapshots the dropped count so the next connect can
    // report how many went while away.
    auto lose = [&](const std::string& why) {
        conn.connected = false;
        conn.lost = false;
        const int64_t now = SteadyMs();
        nextAttempt = now + retryMs;
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.lastError = why;
        if (wasConnected) {
            m_queue.SetConnected(false);
            m_stats.connected = false;
            droppedAtLoss = m_queue.Dropped();
        }
        return wasConnected;
    };
    for (;;) {
        const int64_t now = SteadyMs();
        // Only on the first pass after Stop: set the deadline once and say offline while the link
        // is still up.
        if (m_stop && stopBy == 0) {
            stopBy = now + m_flushMs;
            if (conn.connected)
                api.mosquitto_publish(mosq, nullptr, onlineTopic.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true);
        }
        if (m_stop) {
            bool empty = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                empty = m_queue.Empty();
            }
            // The loop leaves when the link is down, when the deadline passes, or when the queue
            // is empty and libmosquitto has nothing left to write. With flushMs 0, stopBy equals
            // now, so it leaves at once.
            if (!conn.connected || now >= stopBy || (empty && !api.mosquitto_want_write(mosq)))
                break;
        }
        // Connect, or connect again after the back-off.
        if (api.mosquitto_socket(mosq) < 0 && !m_stop && now >= nextAttempt) {
            // Later attempts reuse the host and port given to the first connect. A failure
            // schedules the next try through lose.
            const int rc = started ? api.mosquitto_reconnect_async(mosq) : api.mosquitto_connect_async(mosq, broker.host.c_str(), broker.port, kKeepAliveSeconds);
            started = true;
            if (rc != MOSQ_ERR_SUCCESS) {
                const std::string why = ErrorText(api, rc);
                lose(why);
                if (!toldDown) {
                    Notice("Publishing: cannot reach " + where + " (" + why + "); trying again");
                    toldDown = true;
                }
            }
        }
        const int sock = api.mosquitto_socket(mosq);
        // Hand over what is due, as long as the socket takes it: a slow
        // broker leaves it in the queue (where it is bounded), not in memory.
        if (conn.connected && sock >= 0) {
            // want_write turns true once libmosquitto holds unsent bytes. From then on nothing
            // more is taken, so a backlog stays in the bounded queue. Queued messages go at QoS 0,
            // and a failed publish counts as dropped.
            while (!api.mosquitto_want_write(mosq)) {
                std::vector<OutMessage> batch;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    batch = m_queue.TakeDue(SteadyMs(), kBatch);
                }
                if (batch.empty())
                    break;
                uint64_t sent = 0, failed = 0;
                for (const OutMessage& m : batch) {
                    const int rc = api.mosquitto_publish(mosq, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.data(), 0, m.retain);
                    (rc == MOSQ_ERR_SUCCESS ? sent : failed)++;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stats.sent += sent;
                m_queue.CountDropped(failed);
            }
        }
        // Sleep at most a second. The wait is shorter when a state comes due, but never 0 ms (a
        // due of 0 waits 1 ms). While unconnected, it wakes at the next attempt. While stopping,
        // it wakes every 20 ms to check the deadline.
        int64_t wait = 1000;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int64_t due = m_queue.NextDueInMs(SteadyMs());
            if (due >= 0)
                wait = std::min(wait, std::max<int64_t>(due, 1));
        }
        if (sock < 0 && !m_stop)
            wait = std::min(wait, std::max<int64_t>(nextAttempt - SteadyMs(), 1));
        if (m_stop)
            wait = std::min<int64_t>(wait, 20);
        // With no socket, only the wake pipe is polled. POLLOUT is asked for only when there are
        // bytes to write.
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {sock, static_cast<short>(POLLIN | (api.mosquitto_want_write(mosq) ? POLLOUT : 0)), 0}};
        ::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(wait));
        // Drain every byte before clearing m_woken, so the next Wake writes a fresh one.
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            m_woken = false;
        }
        if (sock >= 0) {
            // Read, then write, then the periodic work (keep-alive), each only if the previous
            // step succeeded.
            int rc = MOSQ_ERR_SUCCESS;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                rc = api.mosquitto_loop_read(mosq, 1);
            if (rc == MOSQ_ERR_SUCCESS && (fds[1].revents & POLLOUT))
                rc = api.mosquitto_loop_write(mosq, 1);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = api.mosquitto_loop_misc(mosq);
            if (rc != MOSQ_ERR_SUCCESS || conn.lost) {
                // A refusal reports the broker's reason. A loss seen only through the callback
                // reports MOSQ_ERR_CONN_LOST.
                const std::string why = conn.refusedCode ? api.mosquitto_connack_string(conn.refusedCode) : ErrorText(api, rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc);
                conn.refusedCode = 0;
                // Closing the socket makes the next pass see no socket and reconnect after the
                // back-off. continue skips the connected handling below.
                if (api.mosquitto_socket(mosq) >= 0)
                    api.mosquitto_disconnect(mosq);
                if (lose(why))
                    Notice("Publishing: lost " + where + " (" + why + "); trying again");
                else if (!toldDown)
                    Notice("Publishing: cannot reach " + where + " (" + why + "); trying again");
                toldDown = true;
                wasConnected = false;
                continue;
            }
        }
        // The online payload is published before SetConnected lets TakeDue hand anything out, so
        // it goes first. SetConnected marks every state pending. Example: 12 dropped at the loss
        // and 30 now gives "18 messages dropped while away, 30 in all".
        if (conn.connected && !wasConnected) {
            // Reached: say this PC is here before anything else, then every
            // state again (a broker that restarted kept nothing).
            wasConnected = true;
            toldDown = false;
            retryMs = kFirstRetryMs;
            api.mosquitto_publish(mosq, nullptr, onlineTopic.c_str(), static_cast<int>(online.size()), online.data(), 1, true);
            uint64_t dropped = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_queue.SetConnected(true);
                m_stats.connected = true;
                m_stats.lastError.clear();
                dropped = m_queue.Dropped();
            }
            if (!everConnected)
                Notice("Publishing to " + where + " under " + m_options.topicBase);
            else
                Notice("Publishing: " + where + " reached again; " + std::to_string(dropped - droppedAtLoss) + " messages dropped while away, " +
                       std::to_string(dropped) + " in all");
            everConnected = true;
        }
    }
    // A clean disconnect, with one write to send it, means the broker does not publish the will.
    if (api.mosquitto_socket(mosq) >= 0) {
        api.mosquitto_disconnect(mosq);
        api.mosquitto_loop_write(mosq, 1);
    }
    api.mosquitto_destroy(mosq);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.connected = false;
}

} // namespace zr
