/*
 * Finds USB serial ports in a sysfs tree. For each tty class entry with a device link, it resolves
 * the link and climbs toward the USB device directory, then reads the manufacturer, product and
 * serial strings there. Results are sorted naturally by tty name, and UsbSerialDevices reshapes
 * them into SerialDeviceProperties. The roots are parameters, so any tree laid out the same way
 * can be scanned. SerialOfInstanceId parses Windows instance IDs, and SplitPortList splits port
 * lists.
 */
#include "platform/SerialDiscovery.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace zr {

namespace {

// Reads a one-line sysfs attribute; a missing or unreadable one gives `ok` false.
std::string ReadAttribute(const fs::path& file, bool& ok)
{
    std::ifstream in(file);
    std::string line;
    // An empty file also gives false, since getline extracts nothing.
    ok = static_cast<bool>(in) && static_cast<bool>(std::getline(in, line));
    // getline has already removed '\n'; this removes a trailing '\r'.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// ttyUSB2 before ttyUSB10: compare the stem, then the trailing number.
bool NaturalLess(const std::string& a, const std::string& b)
{
    // "ttyUSB10" splits into ("ttyUSB", "10"); a name without trailing digits has an empty number.
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        return std::make_pair(s.substr(0, i), s.substr(i));
    };
    auto [sa, na] = split(a);
    auto [sb, nb] = split(b);
    if (sa != sb)
        return sa < sb;
    // The shorter digit string sorts first, so "2" comes before "10"; equal lengths compare as
    // text.
    if (na.size() != nb.size())
        return na.size() < nb.size();
    return na < nb;
}

} // namespace

std::vector<SerialPortInfo> ScanUsbSerialPorts(const std::string& sysRoot, const std::string& devRoot)
{
    std::vector<SerialPortInfo> found;
    std::error_code ec;
    fs::path ttyClass = fs::path(sysRoot) / "class" / "tty";
    // When the directory is missing, `ec` is set and the loop runs zero times, giving an empty
    // list.
    for (const auto& entry : fs::directory_iterator(ttyClass, ec)) {
        fs::path device = entry.path() / "device";
        // Entries without a device link, such as virtual consoles, are skipped.
        if (!fs::exists(device, ec))
            continue;
        fs::path dir = fs::canonical(device, ec);
        if (ec)
            continue;
        // Walk up from the interface to the USB device, the first level that
        // carries a manufacturer or an idVendor file.
        bool isUsb = false;
        // At most six levels, stopping at the root. `break` skips the step to the parent, so after
        // a match `dir` is the matching directory.
        for (int depth = 0; depth < 6 && !dir.empty() && dir != dir.root_path(); ++depth, dir = dir.parent_path()) {
            if (fs::exists(dir / "idVendor", ec) || fs::exists(dir / "manufacturer", ec)) {
                isUsb = true;
                break;
            }
        }
        if (!isUsb)
            continue;
        SerialPortInfo info;
        info.ttyName = entry.path().filename().string();
        info.path = (fs::path(devRoot) / info.ttyName).string();
        bool ok;
        // Missing manufacturer and product read "not available", but a missing serial is empty, as
        // the header promises.
        info.manufacturer = ReadAttribute(dir / "manufacturer", ok);
        if (!ok)
            info.manufacturer = "not available";
        info.product = ReadAttribute(dir / "product", ok);
        if (!ok)
            info.product = "not available";
        info.serial = ReadAttribute(dir / "serial", ok);
        if (!ok)
            info.serial.clear();
        info.usbPath = dir.filename().string();
        found.push_back(std::move(info));
    }
    // Sorted afterwards because directory iteration order is unspecified.
    std::sort(found.begin(), found.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) { return NaturalLess(a.ttyName, b.ttyName); });
    return found;
}

std::vector<SerialDeviceProperties> UsbSerialDevices(const std::string& sysRoot, const std::string& devRoot)
{
    std::vector<SerialDeviceProperties> devices;
    for (const SerialPortInfo& p : ScanUsbSerialPorts(sysRoot, devRoot))
        devices.push_back({p.product, p.manufacturer, p.product + " (" + p.ttyName + ")", p.path, p.serial, p.usbPath});
    return devices;
}

std::string SerialOfInstanceId(const std::string& instanceId)
{
    // BUS\VID_vvvv+PID_pppp+SERIAL\instance: the part after the last '+' of the second field.
    const std::size_t first = instanceId.find('\\');
    if (first == std::string::npos)
        return {};
    const std::size_t second = instanceId.find('\\', first + 1);
    const std::string hardware = instanceId.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    const std::size_t plus = hardware.rfind('+');
    // "BUS\VID_1234+PID_5678+ABC\0000" gives the field "VID_1234+PID_5678+ABC" and serial "ABC".
    // Without a backslash, a '+' or a leading "VID_", the result is empty.
    if (plus == std::string::npos || hardware.compare(0, 4, "VID_") != 0)
        return {};
    const std::string serial = hardware.substr(plus + 1);
    // "VID_1234+PID_5678" leaves "PID_5678", which means the ID has no serial.
    return serial.compare(0, 4, "PID_") == 0 ? std::string() : serial;
}

std::vector<std::string> SplitPortList(const std::string& list, char separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // `<=` lets the last item, ended by the string's end, be read. "a;;b;" yields "a" and "b"; an
    // empty list yields nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace zr
