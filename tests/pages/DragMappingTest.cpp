// Where a desktop drag lands on the EQ graphs: the pages own the mapping from panel pixels to bars,
// gains and frequency indexes, and the window asks them through PagesProgram.
#include "pages/PagesProgram.h"
#include "pages/eq/EqGraph.h"
#include "pages/geq/GeqGraph.h"
#include "pages/peq/PeqBuildHooks.h"

#include <iterator>

#include <gtest/gtest.h>

namespace {

TEST(DragMapping, GraphCoordinatesOfTheGraphicAndParametricGraphs)
{
    const struct {
        int got;
        int expected;
    } cases[] = {
        {GeqBar_AtX(22), -1},
        {GeqBar_AtX(23), 0},
        {GeqBar_AtX(29), 0},
        {GeqBar_AtX(30), -1},  // the gap between two bars
        {GeqBar_AtX(23 + 280 + 6), 28},
        {GeqBar_AtX(23 + 290), -1},
        {GeqBar_GainAtY(37), -100},
        {GeqBar_GainAtY(38), 48},
        {GeqBar_GainAtY(134), -48},
        {ParEqGraph_FreqAtX(6), -1},
        {ParEqGraph_FreqAtX(8), 1},
        {ParEqGraph_FreqAtX(307), 480},
        {ParEqGraph_FreqAtX(308), -1},
        {ParEqGraph_GainAtY(26), -100},
        {ParEqGraph_GainAtY(27), 49},  // a row above the plot reaches its top, +12 dB
        // The rows the graph draws its markers on: 0 dB on row 76, the lines of +6, -6, -12 dB.
        {ParEqGraph_GainAtY(76), 0},
        {ParEqGraph_GainAtY(52), 24},
        {ParEqGraph_GainAtY(100), -24},
        {ParEqGraph_GainAtY(124), -48},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
    }
}

// A press meets a band's marker on the row the graph draws it: every gain the graph shows maps
// back to itself.
TEST(DragMapping, TheParametricGraphsMarkerRowsMapBackToTheirGains)
{
    for (int32_t gain = -71; gain <= 48; ++gain) {
        const int32_t row = EqGraph_MarkerRowOn(kParEqPlot, kParEqDbMin, kParEqDbMax, gain * 0.25);
        EXPECT_EQ(ParEqGraph_GainAtY(row), gain) << "row " << row;
    }
}

TEST(DragMapping, ADragSetsOnlyWhatTheGraphAndTheBandTake)
{
    int band = -1;
    int gain = 0;
    ASSERT_TRUE(PagesProgram_GeqDragAt(76, 60, &band, &gain));
    EXPECT_EQ(band, 5);
    EXPECT_EQ(gain, 26);
    EXPECT_FALSE(PagesProgram_GeqDragAt(76, 135, &band, &gain));  // below -12 dB
    EXPECT_FALSE(PagesProgram_GeqDragAt(81, 60, &band, &gain));   // between two bars

    // The marker of +2 dB is drawn over rows 66..70: a press on any of them picks it.
    EXPECT_TRUE(PagesProgram_PeqPicks(70, 66, 103, 8));
    EXPECT_TRUE(PagesProgram_PeqPicks(70, 70, 103, 8));
    EXPECT_FALSE(PagesProgram_PeqPicks(70, 65, 103, 8));
    EXPECT_FALSE(PagesProgram_PeqPicks(70, 71, 103, 8));

    int32_t frequency = 0;
    int32_t peqGain = 0;
    ASSERT_TRUE(PagesProgram_PeqDragTo(0, 307, 27, &frequency, &peqGain));
    EXPECT_EQ(frequency, 349);  // the lowest band stops at its own top
    EXPECT_EQ(peqGain, 49);
    ASSERT_TRUE(PagesProgram_PeqDragTo(5, 8, 200, &frequency, &peqGain));
    EXPECT_EQ(frequency, 272);  // the highest band at its own bottom
    EXPECT_EQ(peqGain, -96);
    EXPECT_FALSE(PagesProgram_PeqDragTo(2, 6, 60, &frequency, &peqGain));
}

}  // namespace
