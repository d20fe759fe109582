#include <gtest/gtest.h>

#include "link/ReceiverNames.h"
#include "platform/SerialDiscovery.h"

namespace zr {
namespace {

// A name follows the adapter by its serial number; without one, or shared
// with another adapter (clones), by its USB socket, with a warning; a listed
// port by its path.
TEST(ReceiverNames, KeyedBySerialNumberElseBySocketWithAWarning)
{
    const CUSBSerialFTDI::DeviceList all = {
        {"USB Serial Port", "FTDI", "", "/dev/ttyUSB0", "A50285BI", "1-1"},
        {"USB Serial Port", "FTDI", "", "/dev/ttyUSB1", "", "1-2"},
        {"USB Serial Port", "FTDI", "", "/dev/ttyUSB2", "FT000001", "1-3"},
        {"USB Serial Port", "FTDI", "", "/dev/ttyUSB3", "FT000001", "1-4"},
        {"Listed serial port", "FTDI", "", "/dev/pts/4", "", ""},
        {"USB Serial Port", "FTDI", "", "COM7", "FT000001", ""},
    };
    struct Case {
        std::string key, warning;
    };
    const Case expected[] = {
        {"name.serial.A50285BI", ""},
        {"name.usb.1-2", "/dev/ttyUSB1: its adapter has no serial number, so its name follows the USB socket 1-2"},
        {"name.usb.1-3", "/dev/ttyUSB2: its adapter shares serial number FT000001 with another, so its name follows the USB socket 1-3"},
        {"name.usb.1-4", "/dev/ttyUSB3: its adapter shares serial number FT000001 with another, so its name follows the USB socket 1-4"},
        {"name.port./dev/pts/4", ""},
        {"", "COM7: its adapter shares serial number FT000001 with another and its USB socket is unknown"},
    };
    std::size_t i = 0;
    for (const auto& adapter : all) {
        const AdapterKey k = NameKeyOf(adapter, all);
        EXPECT_EQ(k.key, expected[i].key) << adapter.portName;
        EXPECT_EQ(k.warning, expected[i].warning) << adapter.portName;
        ++i;
    }
    // Windows names the serial number in the device's instance ID.
    EXPECT_EQ(SerialOfInstanceId("FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"), "A50285BIA");
    EXPECT_EQ(SerialOfInstanceId("FTDIBUS\\VID_0403+PID_6001\\0000"), "");
    EXPECT_EQ(SerialOfInstanceId("ACPI\\PNP0501\\1"), "");
    EXPECT_EQ(SerialOfInstanceId(""), "");
}

} // namespace
} // namespace zr
