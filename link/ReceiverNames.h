#pragma once
// Names for receivers ("Lead vocal"), kept in the settings per adapter, so
// that naming adds nothing to the wire: keyed by the adapter's USB serial
// number; where it has none, or shares it with another adapter present (as
// clones do), by the USB socket it is plugged into (with a warning: the name
// then follows the socket); a port listed in ZRQ6930_PORTS by its path.
#include <map>
#include <string>

#include "link/UsbSerialFtdi.h"

namespace zr {

struct AdapterKey {
    std::string key;     // the settings key of its name ("" when none can be had)
    std::string id;      // what it is known by, as `list` shows it
    std::string warning; // why the key is weaker than a serial number ("" when it is not)
};

AdapterKey NameKeyOf(const CUSBSerialFTDI::deviceInfo_t& adapter, const CUSBSerialFTDI::DeviceList& all);
// The key of the adapter on `port` among those present now.
AdapterKey NameKeyOfPort(const std::string& port);

// Every present adapter's name, by port (those without a name are left out).
std::map<std::string, std::string> ReceiverNamesByPort();
// Names the receiver on `port` (an empty name removes it); false with why.
// `warning`: why its key is weaker than a serial number ("" when it is not).
bool SetReceiverName(const std::string& port, const std::string& name, std::string& error, std::string& warning);

} // namespace zr
