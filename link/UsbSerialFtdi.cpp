/*
 * Lists the adapters the receivers are reached through: serial devices whose manufacturer reads
 * exactly "FTDI", followed by the paths in ZRQ6930_PORTS. The two EnumerateDevices overloads
 * differ only in where the devices and the port list come from. Both append to the list and never
 * clear it.
 */
#include "link/UsbSerialFtdi.h"

#include <cstdlib>

namespace zr {

namespace {

std::string Property(const std::string& value)
{
    // A value of 128 or more characters becomes kNotAvailable; one of 127 passes unchanged.
    return value.size() > kMaxPropertyLength ? kNotAvailable : value;
}

std::string ListedPorts()
{
    const char* ports = std::getenv("ZRQ6930_PORTS");
    // An unset variable is treated like an empty list.
    return ports ? ports : "";
}

} // namespace

void CUSBSerialFTDI::EnumerateDevices(DeviceList& list)
{
    AppendFtdiAdapters(list, PresentSerialDevices());
    AppendListedPorts(list, ListedPorts());
}

void CUSBSerialFTDI::EnumerateDevices(DeviceList& list, const std::string& sysRoot, const std::string& devRoot, const std::string& portList)
{
    AppendFtdiAdapters(list, UsbSerialDevices(sysRoot, devRoot));
    AppendListedPorts(list, portList);
}

void CUSBSerialFTDI::AppendFtdiAdapters(DeviceList& list, const std::vector<SerialDeviceProperties>& devices)
{
    for (const SerialDeviceProperties& device : devices) {
        const std::string manufacturer = Property(device.manufacturer);
        // The comparison comes after Property, so an over-long manufacturer reads "not available"
        // and is skipped.
        if (manufacturer != "FTDI")
            continue;
        // Only the descriptive properties are passed through Property; portName, serial and
        // usbPath are kept whole.
        list.push_back({Property(device.deviceDesc), manufacturer, Property(device.friendlyName), device.portName, device.serial, device.usbPath});
    }
}

void CUSBSerialFTDI::AppendListedPorts(DeviceList& list, const std::string& portList)
{
    for (const std::string& path : SplitPortList(portList))
        list.push_back({"Listed serial port", "FTDI", Property(path), path, "", ""});
}

} // namespace zr
