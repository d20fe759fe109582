/*
 * Provides the device list outside Windows by scanning /sys and /dev.
 */
#include "platform/SerialDiscovery.h"

namespace zr {

std::vector<SerialDeviceProperties> PresentSerialDevices()
{
    return UsbSerialDevices("/sys", "/dev");
}

} // namespace zr
