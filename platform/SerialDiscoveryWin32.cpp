/*
 * Lists present devices with the COM-port interface through SetupAPI. For each one it reads the
 * friendly name, manufacturer, description and location as registry properties, the port name from
 * the device's registry key, and the USB serial from its instance ID. All text passes through
 * BufferText from fixed wide buffers. The device set is created once and destroyed after
 * enumeration.
 */
#include "platform/SerialDiscovery.h"

#include <windows.h>
#include <setupapi.h>

#include "platform/WinText.h"

namespace zr {

namespace {

// GUID_DEVINTERFACE_COMPORT
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Text of a wide buffer the system filled: up to its terminator or its end.
std::string BufferText(const wchar_t* text, std::size_t maxChars)
{
    std::size_t n = 0;
    // Stops at `maxChars` when the system left no terminator.
    while (n < maxChars && text[n] != L'\0')
        ++n;
    return WideToUtf8(text, n);
}

// A property read into a 256-byte buffer: a longer one (more than 127
// characters) does not fit and is "not available", as an absent one is.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t buffer[128];
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(buffer), sizeof buffer, nullptr))
        return "not available";
    // The property call takes the size in bytes; BufferText takes it in characters, here 128.
    return BufferText(buffer, sizeof buffer / sizeof buffer[0]);
}

std::string PortName(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t buffer[128];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    std::string name;
    // `size` comes back in bytes, so it is halved into characters. A value that is too long, or
    // not REG_SZ, leaves the name empty.
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS && type == REG_SZ)
        name = BufferText(buffer, size / sizeof buffer[0]);
    ::RegCloseKey(key);
    return name;
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t buffer[256];
    // Unlike the property call, this takes its size in characters; a failure yields an empty ID
    // and so no serial.
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, buffer, sizeof buffer / sizeof buffer[0], nullptr))
        return {};
    return BufferText(buffer, sizeof buffer / sizeof buffer[0]);
}

} // namespace

std::vector<SerialDeviceProperties> PresentSerialDevices()
{
    std::vector<SerialDeviceProperties> found;
    HDEVINFO set = ::SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return found;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        // SetupAPI requires cbSize to be set before the call.
        device.cbSize = sizeof device;
        // Ends when no device is left at this index, or on any other failure.
        if (!::SetupDiEnumDeviceInfo(set, index, &device))
            break;
        SerialDeviceProperties d;
        d.friendlyName = Property(set, device, SPDRP_FRIENDLYNAME);
        d.manufacturer = Property(set, device, SPDRP_MFG);
        d.deviceDesc = Property(set, device, SPDRP_DEVICEDESC);
        d.portName = PortName(set, device);
        d.serial = SerialOfInstanceId(InstanceId(set, device));
        const std::string location = Property(set, device, SPDRP_LOCATION_INFORMATION);
        // A location that cannot be read becomes empty, as the header's usbPath contract requires.
        d.usbPath = location == "not available" ? std::string() : location;
        found.push_back(std::move(d));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return found;
}

} // namespace zr
