// TV channel tables at their band edges, channel lists and ranges.
#include <gtest/gtest.h>

#include "coord/TvChannels.h"

namespace zr {
namespace {

// Country codes match in either case ("de", "mx"), several countries share one table (compared
// here by pointer), and an unknown code gives nullptr.
TEST(TvChannels, TablesByCountryAndTheirEdges)
{
    const TvTable* europe = TvTableOf("de");
    ASSERT_NE(europe, nullptr);
    EXPECT_EQ(TvTableOf("GB"), europe);
    EXPECT_EQ(TvTableOf("NO"), europe);
    EXPECT_EQ(TvTableOf("XX"), nullptr);
    const TvTable* americas = TvTableOf("US");
    ASSERT_NE(americas, nullptr);
    EXPECT_EQ(TvTableOf("mx"), americas);
    const TvTable* japan = TvTableOf("JP");
    ASSERT_NE(japan, nullptr);
    struct Case {
        const TvTable* table;
        int khz, channel;
    };
    // Channels are half-open: Europe's 21 spans 470000 to 477999 kHz and 478000 begins 22. A
    // frequency outside the table's band, as 469999 or 862000, gives channel 0. American channels
    // are 6 MHz wide, so 608000 is 37 and 614000 begins 38.
    const Case cases[] = {{europe, 469999, 0}, {europe, 470000, 21}, {europe, 477999, 21}, {europe, 478000, 22}, {europe, 861999, 69}, {europe, 862000, 0},
                          {americas, 470000, 14}, {americas, 476000, 15}, {americas, 608000, 37}, {americas, 613999, 37}, {americas, 614000, 38},
                          {japan, 470000, 13}, {japan, 475999, 13}, {japan, 476000, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(TvChannelAt(*c.table, c.khz), c.channel) << c.table->name << " " << c.khz;
    // The range's stop is the next channel's start, matching the half-open lookup above.
    EXPECT_EQ(TvChannelRange(*europe, 21), (std::pair<int, int>{470000, 478000}));
    EXPECT_EQ(TvChannelRange(*americas, 37), (std::pair<int, int>{608000, 614000}));
    // The American table keeps channel 37 and the 600 MHz service band from microphones.
    ASSERT_EQ(americas->exclusions.size(), 3u);
    // Exclusions are read by index, so their order in the table matters here.
    EXPECT_EQ(americas->exclusions[1].startKhz, 617000);
    EXPECT_EQ(americas->exclusions[2].stopKhz, 698000);
}

TEST(TvChannels, ListsAndRanges)
{
    const TvTable& europe = *TvTableOf("FR");
    std::vector<int> channels;
    std::string error;
    ASSERT_TRUE(ParseTvChannels(europe, "21,24-26", channels, error)) << error;
    EXPECT_EQ(channels, (std::vector<int>{21, 24, 25, 26}));
    // Every refusal, whatever its cause, must name the table's valid span.
    for (const char* bad : {"20", "26-24", "x", "21,", "70", "21-"}) {
        std::vector<int> none;
        EXPECT_FALSE(ParseTvChannels(europe, bad, none, error)) << bad;
        EXPECT_NE(error.find("21 to 69 (Europe)"), std::string::npos) << error;
    }
    std::pair<int, int> range;
    // MHz text becomes kHz; a reversed range, a lone value or trailing text is refused.
    ASSERT_TRUE(ParseMhzRange("606.5-614", range));
    EXPECT_EQ(range, (std::pair<int, int>{606500, 614000}));
    for (const char* bad : {"614-606", "606", "-606-614", "606-614x", "a-b"})
        EXPECT_FALSE(ParseMhzRange(bad, range)) << bad;
}

} // namespace
} // namespace zr
