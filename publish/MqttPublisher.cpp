/*
 * Holds the publisher's parts that run outside the connection loop. PutState and PutEvent are
 * called from other threads: under m_mutex they prefix the topic with topicBase and put it into
 * the queue, then Wake the loop thread once the lock is released. GetStats copies the loop's stats
 * under the same lock and adds the queue's dropped count. It also builds the payloads of the
 * online topic and checks names used as topic levels. The destructor stops the thread without
 * waiting to flush.
 */
#include "publish/MqttPublisher.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/JsonText.h"
#include "platform/Process.h"
#include "publish/LiveFeed.h"
#include "units/Levels.h"


namespace zr {

// A steady clock, so back-off and due times do not jump when the wall clock is set.
int64_t CMqttPublisher::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An empty host name becomes "unknown". For example, "a/b" becomes "a_b".
std::string TopicHostName()
{
    std::string name = HostName();
    if (name.empty())
        name = "unknown";
    for (char& c : name)
        if (c == '/' || c == '+' || c == '#')
            c = '_';
    return name;
}

// Checked in order: empty, then the reserved characters, then more than 200 bytes.
bool ValidTopicLevel(const std::string& name, std::string& error)
{
    if (name.empty()) {
        error = "is empty";
        return false;
    }
    if (name.find_first_of("/+#") != std::string::npos) {
        error = "holds '/', '+' or '#', which MQTT keeps for topics";
        return false;
    }
    if (name.size() > 200) {
        error = "is longer than 200 characters";
        return false;
    }
    return true;
}

CMqttPublisher::CMqttPublisher(PublishOptions options) : m_options(std::move(options)) {}

CMqttPublisher::~CMqttPublisher()
{
    Stop(0);
}

// since_ms is the wall-clock time Start recorded.
std::string CMqttPublisher::OnlinePayload() const
{
    // The page judges low RF by the same level as the logs: it learns it here.
    return "{\"online\": true, \"program\": " + JsonString(m_options.program) + ", \"since_ms\": " + std::to_string(m_startedMs) +
           ", \"low_rf_dbuv\": " + std::to_string(kLowRfDbuv) + "}";
}

std::string CMqttPublisher::StoppedPayload()
{
    return "{\"online\": false, \"stopped\": true}";
}

std::string CMqttPublisher::OfflinePayload()
{
    return "{\"online\": false}";
}

// The payload is copied for "recording" before it is moved into the queue.
void CMqttPublisher::PutState(const std::string& topic, std::string payload)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (topic == "recording")
            m_recordingPayload = payload;
        m_queue.PutState(m_options.topicBase + topic, std::move(payload), SteadyMs());
    }
    Wake();
}

void CMqttPublisher::PutEvent(const std::string& topic, std::string payload)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.PutEvent(m_options.topicBase + topic, std::move(payload));
    }
    Wake();
}

CMqttPublisher::Stats CMqttPublisher::GetStats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Stats s = m_stats;
    s.dropped = m_queue.Dropped();
    return s;
}

void CMqttPublisher::Notice(const std::string& text)
{
    if (m_notice)
        m_notice(text);
}


} // namespace zr
