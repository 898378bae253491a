// The EQ graph: the dB-to-row mapping, columns of grid indexes, the curve's segments at and beyond
// the range, the fill's columns and the band markers, recorded as the painter receives them.
#include "pages/eq/EqGraph.h"

#include "panel/object/ParamModel.h"
#include "panel/widgets/ScreenPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// One paint request reduced to what the tests compare. For the line and fill tests word is the
// colour, for images it is the image id. v holds x0, y0, x1, y1 for a line and x, y, w, h
// otherwise.
struct Request {
    int code;
    int64_t word;
    std::array<int32_t, 4> v;  // line ends or rectangle
};

// The list lives outside the fixture because RecordProc is a plain function with no fixture to
// reach. It outlasts each test, so SetUp has to clear it.
std::vector<Request>& Requests()
{
    static std::vector<Request> r;
    return r;
}

// Stands in for the painter: it stores each request that carries geometry and answers 1, and
// answers 0 to other messages and to requests whose c is null.
intptr_t RecordProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg != UiMsg_Paint || c == 0) {
        return 0;
    }
    // A batch is its items as single requests of the same colour.
    if (a == PaintReq_Lines || a == PaintReq_Fills) {
        const auto* batch = reinterpret_cast<const PaintBatch*>(c);
        for (int32_t k = 0; k < batch->count; ++k) {
            const int32_t* w = batch->items + 4 * k;
            // Splitting a batch lets the tests count segments and columns however the graph groups
            // them: a batch of 284 lines counts the same as 284 single lines.
            Requests().push_back(
                Request{a == PaintReq_Lines ? PaintReq_Line : PaintReq_Fill, b, {w[0], w[1], w[2], w[3]}});
        }
        return 1;
    }
    Request q{static_cast<int>(a), b, {}};
    if (a == PaintReq_Line) {
        const auto* w = reinterpret_cast<const int32_t*>(c);
        q.v = {w[0], w[1], w[2], w[3]};
    } else {
        const auto* r = reinterpret_cast<const UiRect*>(c);
        q.v = {r->x, r->y, r->w, r->h};
    }
    Requests().push_back(q);
    return 1;
}

class EqGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EqResponseEngine_Reset();
        EqGraphs_ResetForTest();
        EqGraphs_Setup();
        ScreenPainter_ResetForTest();
        UiObject_Init(&recorder, &RecordProc, nullptr, nullptr);
        ScreenPainter_SetPointer(&recorder);
        // Cleared last, so requests left by an earlier test or made during this setup do not reach
        // the counts.
        Requests().clear();
    }
    void TearDown() override
    {
        ScreenPainter_ResetForTest();
        EqGraphs_ResetForTest();
        EqResponseEngine_Reset();
    }
    // Copies the requests of one kind in the order they arrived, so back() is the last one drawn.
    // The order between different kinds is lost.
    static std::vector<Request> Of(int code)
    {
        std::vector<Request> out;
        for (const Request& r : Requests()) {
            if (r.code == code) {
                out.push_back(r);
            }
        }
        return out;
    }
    UiObject recorder{};
};

// Rows count down from the top of the plot. The parametric values fit 4 rows per dB with +12 dB at
// row 0, so 0 dB is row 48 and +6 dB is row 24.
TEST_F(EqGraphTest, ZeroDbRowAndClampedRowsOfEachGraph)
{
    EXPECT_EQ(EqGraph_DbToY(&ParEqGraph, 0.0), 48);
    EXPECT_EQ(EqGraph_DbToY(&FinalResponseGraph, 0.0), 24);
    EXPECT_EQ(EqGraph_DbToY(&GraEqGraph, 0.0), 60);
    EXPECT_EQ(EqGraph_DbToY(&ParEqGraph, 12.0), 0);
    EXPECT_EQ(EqGraph_DbToY(&ParEqGraph, 20.0), -31);  // not limited; -31.5 truncates toward zero
    // Row 120 is already one below a plot of 120 rows, which is why the clamped form gives 119 for
    // the same level.
    EXPECT_EQ(EqGraph_DbToY(&ParEqGraph, -18.0), 120);
    EXPECT_EQ(EqGraph_DbToYClamped(&ParEqGraph, 20.0), 0);
    EXPECT_EQ(EqGraph_DbToYClamped(&ParEqGraph, -18.0), 119);
    EXPECT_EQ(EqGraph_DbToYClamped(&ParEqGraph, -40.0), 119);
    EXPECT_EQ(EqGraph_DbToYClamped(&ParEqGraph, 6.0), 24);
    EXPECT_EQ(ParEqGraph.colour, 0x6B6Du);
    EXPECT_EQ(GraEqGraph.colour, 0x4FFEu);
    EXPECT_EQ(FinalResponseGraph.colour, 0x630Cu);
}

// Index 27 falls on the plot's left column, 22. Index 272 lies 245 steps further: 245 * 285 / 457
// = 152.8, cut to 152.
TEST_F(EqGraphTest, GridIndexesMapOntoThePlotColumns)
{
    EXPECT_DOUBLE_EQ(ParEqGraph.pointFactor, 285.0 / 457.0);
    EXPECT_EQ(EqGraph_Column(&ParEqGraph, 27), 22);
    EXPECT_EQ(EqGraph_Column(&ParEqGraph, 484), 22 + 285);
    EXPECT_EQ(EqGraph_Column(&ParEqGraph, 272), 22 + 152);
    // The factor is a ratio of steps, not of points: 10 and 20 count as 9 and 19.
    EXPECT_DOUBLE_EQ(EqGraph_PointFactor(0, 10, 20), 19.0 / 9.0);
}

// 285 curve points give 284 segments, each one column wide. Row 76 is the plot's top, 28, plus the
// zero row, 48.
TEST_F(EqGraphTest, FlatCurveIsOneRowOfSegments)
{
    EqGraph_DrawCurve(&ParEqGraph, 3);
    const auto lines = Of(PaintReq_Line);
    ASSERT_EQ(lines.size(), 284u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].v, (std::array<int32_t, 4>{int32_t(22 + i), 76, int32_t(23 + i), 76}));
        EXPECT_EQ(lines[i].word, 0x6B6D);
    }
}

TEST_F(EqGraphTest, CurveLeavingTheRangeIsDrawnToTheEdgeAndResumes)
{
    // The curve is a view of the graph's own values, so writing to c changes what the next draw
    // shows.
    auto c = EqGraph_Curve(&ParEqGraph, 0);
    c[10] = 30.0;   // above: the segment from point 9 ends on the top edge
    c[11] = 40.0;   // still above: nothing between 10 and 11
    c[20] = -30.0;  // below
    c[21] = -25.0;  // below: nothing
    EqGraph_DrawCurve(&ParEqGraph, 0);
    const auto lines = Of(PaintReq_Line);
    ASSERT_EQ(lines.size(), 284u - 2u);
    // Finds a segment by its starting column; -1 in the first place means that none starts there.
    auto find = [&](int x0) {
        for (const Request& r : lines) {
            if (r.v[0] == x0) {
                return r.v;
            }
        }
        return std::array<int32_t, 4>{-1, -1, -1, -1};
    };
    EXPECT_EQ(find(22 + 9), (std::array<int32_t, 4>{31, 76, 32, 28}));
    EXPECT_EQ(find(22 + 10)[0], -1);
    EXPECT_EQ(find(22 + 11), (std::array<int32_t, 4>{33, 28, 34, 76}));  // back in range from the edge
    // The lower edge for segments is 148, the plot's top at 28 plus 120, one row below the clamped
    // row 119.
    EXPECT_EQ(find(22 + 19), (std::array<int32_t, 4>{41, 76, 42, 148}));
    EXPECT_EQ(find(22 + 20)[0], -1);
    EXPECT_EQ(find(22 + 21), (std::array<int32_t, 4>{43, 148, 44, 76}));
}

// Each column includes both the zero row, 24, and the curve's row. At 2 rows per dB, +6 dB is row
// 12, so rows 12 to 24 make a height of 13, and a curve at 0 dB still fills one row.
TEST_F(EqGraphTest, FillColumnsSpanFromZeroToTheCurve)
{
    auto c = EqGraph_Curve(&FinalResponseGraph, 1);
    c[0] = 6.0;
    c[1] = -6.0;
    c[2] = 50.0;
    c[3] = -50.0;
    EqGraph_FillCurve(&FinalResponseGraph, 1);
    const auto fills = Of(PaintReq_Fill);
    ASSERT_EQ(fills.size(), 285u);
    EXPECT_EQ(fills[0].v, (std::array<int32_t, 4>{22, 33 + 12, 1, 13}));
    EXPECT_EQ(fills[1].v, (std::array<int32_t, 4>{23, 33 + 24, 1, 13}));
    EXPECT_EQ(fills[2].v, (std::array<int32_t, 4>{24, 33, 1, 25}));
    // -50 dB stops at the last row, 59: rows 24 to 59 are 36 high.
    EXPECT_EQ(fills[3].v, (std::array<int32_t, 4>{25, 33 + 24, 1, 36}));
    EXPECT_EQ(fills[4].v, (std::array<int32_t, 4>{26, 33 + 24, 1, 1}));
}

// Channels run from 0 to 63, so 64 and -1 are the nearest values outside on either side.
TEST_F(EqGraphTest, ChannelsOutsideTheTableDrawNothing)
{
    EqGraph_DrawCurve(&ParEqGraph, 64);
    EqGraph_FillCurve(&ParEqGraph, -1);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(EqGraph_Curve(&ParEqGraph, 64).empty());
}

// Three parallel arrays indexed by band, since the marker call takes types, gains and frequencies
// as separate pointers.
struct Bands {
    std::array<ParamModel, 6> types{};
    std::array<ParamModel, 6> gains{};
    std::array<ParamModel, 6> freqs{};
    // Gain is in quarter dB (24 is +6 dB) and freq is a grid index, not Hz. b must be 0 to 5, as
    // it is not checked.
    void Set(int b, int type, int gain, int freq)
    {
        types[b].value = type;
        gains[b].value = gain;
        freqs[b].value = freq;
    }
};

TEST_F(EqGraphTest, BandMarkersDrawTheSelectedBandLastAndNotchDotsAtTheBottom)
{
    Bands bands;
    bands.Set(0, kEqTypePeak, 24, 112);   // +6 dB at 100 Hz
    bands.Set(1, kEqTypeNotch, 40, 272);  // a notch's dot sits at the bottom whatever its gain
    bands.Set(2, kEqTypePeak, 80, 300);   // +20 dB: above the range, no dot
    bands.Set(3, kEqTypePeak, 0, 5);      // left of the plot: neither line nor dot
    bands.Set(4, kEqTypePeak, -24, 400);
    bands.Set(5, kEqTypePeak, 0, 484);  // the right edge: line at the last column + 2
    EqGraph_DrawBandMarkers(&ParEqGraph, 6, 4, bands.types.data(), bands.gains.data(), bands.freqs.data());
    const auto images = Of(PaintReq_ImageAt);
    ASSERT_FALSE(images.empty());
    // The selected band comes last: its cursor line, then its focused dot.
    const int x4 = EqGraph_Column(&ParEqGraph, 400);
    EXPECT_EQ(images.back().word, kImageDotFocus);
    EXPECT_EQ(images.back().v[0], x4);
    // A gain of -24 is -6 dB, 24 rows below the zero row: 48 + 24 = 72. The dot's image starts two
    // rows above that.
    EXPECT_EQ(images.back().v[1], 28 + 72 - 2);
    EXPECT_EQ(images[images.size() - 2].word, kImageParEqCursor);
    EXPECT_EQ(images[images.size() - 2].v[0], x4 + 2);
    const int xNotch = EqGraph_Column(&ParEqGraph, 272);
    bool notchDot = false;
    for (const Request& r : images) {
        EXPECT_NE(r.v[0], EqGraph_Column(&ParEqGraph, 300)) << "a dot above the range is not drawn";
        EXPECT_NE(r.v[0], EqGraph_Column(&ParEqGraph, 5));
        if (r.word == kImageDot && r.v[0] == xNotch) {
            EXPECT_EQ(r.v[1], 28 + 120 - 3);
            notchDot = true;
        }
    }
    EXPECT_TRUE(notchDot);
    // Unselected lines restore their column and refill it, except past the last curve point.
    const auto restores = Of(PaintReq_RestoreBackground);
    // Bands 0, 1, 2 and 5. Band 3 is off the plot and band 4 is selected, while band 2 keeps its
    // line although its dot is out of range.
    ASSERT_EQ(restores.size(), 4u);
    EXPECT_EQ(restores.back().v, (std::array<int32_t, 4>{22 + 285 + 2, 28, 1, 120}));
    const auto fills = Of(PaintReq_Fill);
    // Curve points end at column 22 + 284, and band 5's line stands at 22 + 287, so only bands 0,
    // 1 and 2 refill.
    EXPECT_EQ(fills.size(), 3u) << "the column right of the last point has no curve value to refill";
}

}  // namespace
