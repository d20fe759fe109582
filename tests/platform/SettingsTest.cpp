#include <gtest/gtest.h>

#include <fstream>

#include "../TestUtil.h"
#include "platform/Settings.h"

namespace zr::test {
namespace {

// Keys and values of any text come back as they went in, whatever lines
// others left in the file, and writers keep each other's keys.
TEST(Settings, ValuesOfAnyTextComeBackAndWritersKeepEachOthersKeys)
{
    CTempDir dir;
    CEnvGuard file("ZRQ6930_SETTINGS", dir.File("sub/settings.ini"));
    EXPECT_TRUE(ReadSettings().empty()); // no file yet
    const std::pair<std::string, std::string> entries[] = {
        {"name.FT1234", "Lead vocal"}, {"report.site", "Hall = \"B\"\\ 2"}, {"a=b", "two\nlines\r"}, {"name.usb-1-2", "Gäste-Mikro"}};
    for (const auto& [key, value] : entries)
        ASSERT_TRUE(WriteSetting(key, value)) << key;
    for (const auto& [key, value] : entries)
        EXPECT_EQ(ReadSetting(key), value) << key;
    EXPECT_EQ(ReadSettings().size(), 4u);
    EXPECT_TRUE(WriteSetting("report.site", "")); // an empty value removes the key
    EXPECT_EQ(ReadSettings().count("report.site"), 0u);
    EXPECT_EQ(ReadSetting("name.FT1234"), "Lead vocal");

    // A hand-edited file: comments, sections, Windows line ends, junk.
    EXPECT_EQ(ParseSettings("# note\r\n[names]\r\nx=1\r\n=no key\r\njunk\r\ny=\r\n"), (std::map<std::string, std::string>{{"x", "1"}, {"y", ""}}));
}

} // namespace
} // namespace zr::test
