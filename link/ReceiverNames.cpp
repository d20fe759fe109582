/*
 * Looks up and stores receiver names in the settings, keyed per adapter. NameKeyOf picks the
 * strongest key an adapter allows among those present now: its serial number when no other adapter
 * shares it, else its USB socket, else a listed port's path. NameKeyOfPort and ReceiverNamesByPort
 * enumerate the adapters afresh on each call and pass them through NameKeyOf, and SetReceiverName
 * writes the name under the chosen key. The warning travels with the key, so callers can say why a
 * name may follow a socket rather than the adapter.
 */
#include "link/ReceiverNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Settings.h"

namespace zr {

AdapterKey NameKeyOf(const CUSBSerialFTDI::deviceInfo_t& adapter, const CUSBSerialFTDI::DeviceList& all)
{
    // The count includes the adapter itself, so "shared" means at least one other present adapter
    // reports the same serial: two clones both reporting "A1" count 2.
    const bool shared = !adapter.serial.empty() &&
                        std::count_if(all.begin(), all.end(), [&](const auto& other) { return other.serial == adapter.serial; }) > 1;
    if (!adapter.serial.empty() && !shared)
        return {"name.serial." + adapter.serial, adapter.serial, ""};
    if (!adapter.usbPath.empty())
        return {"name.usb." + adapter.usbPath, "usb " + adapter.usbPath,
                adapter.portName + (shared ? ": its adapter shares serial number " + adapter.serial + " with another" : ": its adapter has no serial number") +
                    ", so its name follows the USB socket " + adapter.usbPath};
    // Reached only without a usbPath, so an empty serial here is a port from ZRQ6930_PORTS, which
    // EnumerateDevices lists with neither.
    if (adapter.serial.empty())
        return {"name.port." + adapter.portName, adapter.portName, ""}; // a listed port: its path is all there is
    // The key is empty because a shared serial without a socket cannot tell the adapters apart, so
    // SetReceiverName refuses to name it.
    return {"", adapter.serial, adapter.portName + ": its adapter shares serial number " + adapter.serial + " with another and its USB socket is unknown"};
}

AdapterKey NameKeyOfPort(const std::string& port)
{
    CUSBSerialFTDI::DeviceList all;
    CUSBSerialFTDI::EnumerateDevices(all);
    for (const auto& adapter : all)
        if (adapter.portName == port)
            return NameKeyOf(adapter, all);
    // The empty key makes SetReceiverName refuse, with this line as its error.
    return {"", "", port + ": no adapter there now"};
}

std::map<std::string, std::string> ReceiverNamesByPort()
{
    CUSBSerialFTDI::DeviceList all;
    CUSBSerialFTDI::EnumerateDevices(all);
    const std::map<std::string, std::string> settings = ReadSettings();
    std::map<std::string, std::string> names;
    for (const auto& adapter : all) {
        const AdapterKey k = NameKeyOf(adapter, all);
        // An adapter without a usable key is skipped, even if the settings happen to hold an empty
        // key.
        if (const auto it = settings.find(k.key); !k.key.empty() && it != settings.end())
            names[adapter.portName] = it->second;
    }
    return names;
}

bool SetReceiverName(const std::string& port, const std::string& name, std::string& error, std::string& warning)
{
    const AdapterKey k = NameKeyOfPort(port);
    if (k.key.empty()) {
        error = k.warning;
        return false;
    }
    warning = k.warning;
    if (!WriteSetting(k.key, name)) {
        // strerror(errno) reports whatever errno holds after the failed write.
        error = "cannot write the settings file " + SettingsPath() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace zr
