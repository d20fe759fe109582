// Every form a frequency is typed or shown in, by both rules.
#include <gtest/gtest.h>

#include "units/FrequencyText.h"

namespace zr {
namespace {

TEST(FrequencyText, BothRulesAcceptAndRefuseWhatTheySay)
{
    struct Case {
        const char* text;
        int window;      // kHz by the window's rule (0: no frequency)
        int commandLine; // kHz by the command line's (-1: refused)
        const char* why; // the command line's reason
    };
    const Case cases[] = {
        {"606.125", 606125, 606125, ""},
        {"606", 0, 606000, ""},                  // a whole MHz: no frequency in a window's box
        {"606.5", 606005, 606500, ""},           // the box reads kHz digits; the command line decimal MHz
        {"606.1", 606001, 606100, ""},           // decimal noise does not push it off the grid
        {"606.050", 606050, 606050, ""},
        {"006.125", 6125, 6125, ""},
        {"606.010", 606010, -1, "is not on the 25 kHz grid"},
        {"606.0125", 606125, -1, "is not on the 25 kHz grid"},
        {"606.125x", 606125, -1, "is not a frequency in MHz"}, // the box's rule reads up to the junk
        {"", 0, -1, "is not a frequency in MHz"},
        {"abc", 0, -1, "is not a frequency in MHz"},
        {"-606.125", -605875, -1, "is not a frequency in MHz"},
        {"0", 0, -1, "is not a frequency in MHz"},
        {"99999", 0, -1, "is not a frequency in MHz"},
        {"nan", 0, -1, "is not a frequency in MHz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseMhz(c.text, MhzRule::Window), c.window) << c.text;
        std::string why;
        EXPECT_EQ(ParseMhz(c.text, MhzRule::CommandLine, &why), c.commandLine) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }

    std::vector<int> list;
    std::string why;
    EXPECT_TRUE(ParseMhzList("606.5,612.250", list, &why));
    EXPECT_EQ(list, (std::vector<int>{606500, 612250}));
    EXPECT_FALSE(ParseMhzList("606.5,,612", list, &why));
    EXPECT_EQ(why, "\"\" is not a frequency in MHz");
    EXPECT_FALSE(ParseMhzList("606.5,612.01", list, &why));
    EXPECT_EQ(why, "\"612.01\" is not on the 25 kHz grid");
}

TEST(FrequencyText, ShownWithThreeDecimalsAndTheBoxesWithThreeDigitsBefore)
{
    struct Case {
        int64_t khz;
        const char* text;
        const char* box;
    };
    const Case cases[] = {{606125, "606.125", "606.125"}, {6125, "6.125", "006.125"}, {0, "0.000", "000.000"},
                          {-500, "-0.500", "000.000"},    {-1500, "-1.500", "000.000"}, {1000000, "1000.000", "1000.000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(MhzText(c.khz), c.text) << c.khz;
        EXPECT_EQ(MhzBoxText(static_cast<int>(c.khz)), c.box) << c.khz;
    }
}

} // namespace
} // namespace zr
