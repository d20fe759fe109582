// A build without libmosquitto says so when asked to publish.
#include "publish/MqttPublisher.h"

namespace zr {

bool CMqttPublisher::Start(std::string& error)
{
    error = "this copy was built without MQTT publishing (libmosquitto)";
    return false;
}

void CMqttPublisher::Stop(int) {}
void CMqttPublisher::Wake() {}
void CMqttPublisher::Run() {}

} // namespace zr
