// The dynamic-EQ page group and its 2-band page in a built panel over the real device model: the
// band regions of the graph against a reference written from the drawing rules (clipped to the
// graph), the 14-field focus walk, the second encoder, the page switch on a type change, the unit
// lock, the meters' ids and clicks.
#include "PeqFixture.h"

#include "pages/channel/MeterBars.h"
#include "pages/peq/DynEqPage.h"
#include "pages/peq/DynGraph.h"
#include "pages/peq/FullEqPage.h"
#include "panel/draw/Lcd.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace peqtest {
namespace {

// ---- Reference of the band regions ------------------------------------------------------------
// Written straight from the drawing rules, with the rows' columns set in a 285 x 33 grid; only
// what lies inside the grid counts (the clipping ruling).
using Grid = std::array<std::array<bool, 285>, 33>;

// Indexed by the ratio setting. The zeros at 0 and 22 stand for "Off" and "Inf."; Reference
// handles both before it divides, so neither is ever used as a divisor.
constexpr double kRatio[] = {0,   1.03, 1.06, 1.12, 1.18, 1.25, 1.32, 1.4,  1.5,  1.6,  1.7, 1.8,
                             1.9, 2.0,  2.5,  3.2,  4.0,  5.6,  8.0,  16.0, 32.0, 64.0, 0};
// Indexed by the width setting. Entry 0 is never read here, because width 0 selects the shelf
// shape, which returns before the table is used.
constexpr double kWidth[] = {4.0,  0.10, 0.12, 0.14, 0.16, 0.18, 0.20, 0.24, 0.28, 0.32, 0.36,
                             0.40, 0.45, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00, 1.12, 1.25, 1.40,
                             1.60, 1.80, 2.00, 2.20, 2.40, 2.60, 2.80, 3.10, 3.40, 3.70, 4.00};

// Start and width are truncated separately, not the end column: x0 10.7 with w 3.9 marks columns
// 10 to 12. A width below 1, negative ones included, marks nothing. Columns outside the grid are
// dropped one by one, so callers may pass shapes far wider than the graph.
void Mark(Grid& g, double x0, double w, int y)
{
    if (y < 0 || y >= 33) {
        return;
    }
    const long long from = static_cast<long long>(std::trunc(x0));
    const long long to = from + static_cast<long long>(std::trunc(w));
    for (long long x = from; x < to; ++x) {
        if (x >= 0 && x < 285) {
            g[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
        }
    }
}

// Builds the expected region row by row. Width 0 gives a shelf drawn from the top down, any other
// width a peak drawn from its tip up. The frequency index becomes a column by (f - 12) * 1.24, so
// f 100 gives column 109.
Grid Reference(int band, int thr, int r, int f, int w)
{
    Grid g{};
    // Both factors are single-precision values widened to double where used. Since the products
    // are truncated, changing their type could move a column or row by one.
    const float c = 1.2401747f;
    const float d = -0.66f;
    const int x = static_cast<int>(std::trunc((f - 12) * double(c)));
    // The depth in rows. Threshold -30 at ratio index 13 (2.0) gives 0.5 * 30 * 0.66 = 9.9, so 9;
    // threshold -90 at index 22 gives 59, deeper than the 33 rows, and Mark drops the surplus.
    int h = r == 0
                ? 0
                : (r == 22 ? int(std::trunc(thr * double(d))) : int(std::trunc((1 - 1 / kRatio[r]) * thr * double(d))));
    // The low shelf keeps its left end at 0 and loses two columns a row on the right: 109, 107,
    // 105. The high shelf moves its start right by two while its end stays at 285: start 109 with
    // width 176, then 111 with 174. The comparison uses the start already moved and the width
    // before the change.
    if (w == 0) {
        double x0 = band == 0 ? 0 : x;
        double width = band == 0 ? x : 285 - x;
        for (int y = 0; y < h; ++y) {
            Mark(g, x0, width, y);
            const double prev = width;
            if (x0 > 0) {
                x0 += 2.0;
                width -= (prev + x0 < 285) ? 4.0 : 2.0;
            } else if (x0 == 0 && prev + x0 < 285) {
                width -= 2.0;
            }
        }
        return g;
    }
    // Columns added on each side per row. A threshold closer to 0 spreads the peak faster: width
    // index 32 (4.00) gives 2 at -90 but 6 at -30. Threshold 0 uses the factor 1 to avoid dividing
    // by zero.
    double step = kWidth[w] * 0.5 * (thr != 0 ? -90.0 / thr : 1.0);
    double x0 = x;
    double width = 1;
    // Row 0 is included, so a peak of depth 0 still marks one pixel. When the tip lies below row
    // 32 the widening runs through the hidden rows too, so the lowest visible row is already
    // broad. Once the start has reached or passed the left edge it stays put and only the right
    // side grows.
    for (int y = h; y >= 0; --y) {
        Mark(g, x0, width, y);
        const double prev = width;
        if (x0 > 0) {
            x0 -= step;
            width += (prev + x0 < 285) ? 2 * step : step;
        } else if (prev + x0 < 285) {
            width += step;
        }
    }
    return g;
}

// Compares by covered pixels, so the order of the spans does not matter. Each span must be
// non-empty, inside the grid and free of overlap, which the grid comparison alone would not
// reveal.
Grid FromSpans(int band, int thr, int r, int f, int w)
{
    std::vector<DynSpan> spans;
    DynBandView_Spans(band, thr, r, f, w, &spans);
    Grid g{};
    for (const DynSpan& s : spans) {
        EXPECT_GE(s.x, 0);
        EXPECT_GT(s.width, 0);
        EXPECT_LE(s.x + s.width, 285);
        EXPECT_GE(s.y, 0);
        EXPECT_LT(s.y, 33);
        for (int x = s.x; x < s.x + s.width; ++x) {
            EXPECT_FALSE(g[size_t(s.y)][size_t(x)]) << "a pixel drawn twice";
            g[size_t(s.y)][size_t(x)] = true;
        }
    }
    return g;
}

int Count(const Grid& g)
{
    int n = 0;
    for (const auto& row : g) {
        for (bool b : row) {
            n += b ? 1 : 0;
        }
    }
    return n;
}

// Covers 2940 combinations, including both special ratios (0 and 22), threshold 0, and width 0 for
// the shelf shape.
TEST(DynBandSpans, MatchTheReferenceOverAGridOfThresholdRatioFrequencyAndWidth)
{
    for (int band = 0; band < 2; ++band) {
        for (int thr : {0, -1, -2, -7, -30, -61, -90}) {
            for (int r : {0, 1, 9, 13, 21, 22}) {
                for (int f : {56, 57, 100, 148, 200, 239, 240}) {
                    for (int w : {0, 1, 5, 17, 32}) {
                        ASSERT_EQ(FromSpans(band, thr, r, f, w), Reference(band, thr, r, f, w))
                            << "band " << band << " thr " << thr << " ratio " << r << " freq " << f << " width " << w;
                    }
                }
            }
        }
    }
}

TEST(DynBandSpans, EdgeCasesOfDepthAndTheClippingRuling)
{
    std::vector<DynSpan> spans;
    // Ratio "Off": nothing for a shelf, one pixel at the top for a peak.
    DynBandView_Spans(0, -40, 0, 100, 0, &spans);
    EXPECT_TRUE(spans.empty());
    DynBandView_Spans(1, -40, 0, 100, 5, &spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].y, 0);
    EXPECT_EQ(spans[0].width, 1);
    // Threshold 0: depth 0. -90 with "Inf.": depth 59, of which rows 0..32 are drawn.
    spans.clear();
    DynBandView_Spans(0, 0, 22, 100, 0, &spans);
    EXPECT_TRUE(spans.empty());
    spans.clear();
    DynBandView_Spans(0, -90, 22, 100, 0, &spans);
    ASSERT_EQ(spans.size(), 33u);
    EXPECT_EQ(spans.back().y, 32);
    spans.clear();
    DynBandView_Spans(1, -90, 22, 100, 32, &spans);
    // A peak's spans come deepest row first, while a shelf's start at the top, which is why the
    // shelf case above looks at the last span.
    EXPECT_EQ(spans.front().y, 32);
    // A threshold near 0 spreads a peak by thousands of columns a row: every row stays inside.
    spans.clear();
    DynBandView_Spans(0, -1, 22, 60, 32, &spans);
    for (const DynSpan& s : spans) {
        EXPECT_GE(s.x, 0);
        EXPECT_LE(s.x + s.width, 285);
    }
    // Worked through: the depth is 1 and the step 90, with the tip at column 59. Row 1 has one
    // pixel; row 0 runs from -31 to 149 and is cut to 0 to 149, which makes 151 pixels in all.
    EXPECT_EQ(Count(FromSpans(0, -2, 21, 60, 32)), Count(Reference(0, -2, 21, 60, 32)));
    // A high shelf at the top frequency leaves the picture's right edge; nothing passes it.
    spans.clear();
    // Frequency 240 starts at column 282, so the shelf has three columns, then one, then none,
    // although its depth is 59.
    DynBandView_Spans(1, -90, 22, 240, 0, &spans);
    for (const DynSpan& s : spans) {
        EXPECT_LE(s.x + s.width, 285);
    }
}

// ---- The page in a built panel ----------------------------------------------------------------

class DynEqPageTest : public PeqTest {
protected:
    void SetUp() override
    {
        PeqTest::SetUp();
        Key(PanelKey_Page0 + UiPage_DynEq);
    }
    static int Focused() { return ChildList_CurrentIndex(&DynEqPage.body.children); }
    static void Focus(int field) { Ui_Send(&DynEqPage.body.head, UiMsg_Set, UiProp_Focus, field, 0); }
    // The store is split by parameter first; channel and band together form the index inside it.
    static ParamModel& Band(int ch, int b, int k) { return EqParams.dynEqBand[k][DynEqIndex(ch, b)]; }
};

// Up and Down step by one and stop at 0 and 13. Right and Left cross between the two bands six
// fields apart, as 3 to 9 and back, and the outer moves lead to fields 12 and 13 or back to field
// 0.
TEST_F(DynEqPageTest, TheFocusWalksTheFourteenFields)
{
    struct Case {
        int from;
        int key;
        int to;
    };
    const Case cases[] = {
        {0, PanelKey_Right, 6},   {3, PanelKey_Right, 9},   {9, PanelKey_Left, 3},   {6, PanelKey_Right, 12},
        {7, PanelKey_Right, 13},  {11, PanelKey_Right, 13}, {4, PanelKey_Left, 0},   {1, PanelKey_Left, 0},
        {12, PanelKey_Right, 13}, {12, PanelKey_Left, 6},   {13, PanelKey_Left, 7},  {0, PanelKey_Up, 0},
        {5, PanelKey_Down, 6},    {11, PanelKey_Down, 12},  {13, PanelKey_Down, 13}, {12, PanelKey_Up, 11},
    };
    for (const Case& c : cases) {
        Focus(c.from);
        ASSERT_EQ(Focused(), c.from);
        Key(c.key);
        EXPECT_EQ(Focused(), c.to) << "from " << c.from << " key " << c.key;
    }
}

TEST_F(DynEqPageTest, TheSecondEncoderStepsTheFocusedBandsFrequency)
{
    Band(0, 0, DynEqParam_Freq).value = 100;
    Band(0, 1, DynEqParam_Freq).value = 150;
    // With this setting one step of the encoder moves the frequency by 3.
    EncoderSpeed_SetForTest(UiProp_Encoder2, 1001);
    Focus(0);  // band 1's threshold still steps band 1's frequency
    Ui_Send(Shown(), UiMsg_Adjust, UiProp_Encoder2, 1, 0);
    EXPECT_EQ(Band(0, 0, DynEqParam_Freq).value, 103);
    Focus(9);
    Ui_Send(Shown(), UiMsg_Adjust, UiProp_Encoder2, -1, 0);
    EXPECT_EQ(Band(0, 1, DynEqParam_Freq).value, 147);
    EXPECT_EQ(Device(DynEqId_Band(0, 1, DynEqParam_Freq)), 147);
    // These two fields belong to no band, so the second encoder must leave both frequencies alone.
    for (int field : {kDynEqDriveField, kDynEqTypeField}) {
        Focus(field);
        Ui_Send(Shown(), UiMsg_Adjust, UiProp_Encoder2, 1, 0);
    }
    EXPECT_EQ(Band(0, 0, DynEqParam_Freq).value, 103);
    EXPECT_EQ(Band(0, 1, DynEqParam_Freq).value, 147);
}

TEST_F(DynEqPageTest, FieldsEditTheStoresObjectsWithinTheirRanges)
{
    Focus(3);  // band 1 release: 1..16, index 0 never reached
    Band(0, 0, DynEqParam_Release).value = 2;
    Turn(-5);
    EXPECT_EQ(Band(0, 0, DynEqParam_Release).value, 1);
    Focus(kDynEqDriveField);
    Turn(200);
    EXPECT_EQ(EqParams.dynEqDrive[0].value, 72);
    EXPECT_EQ(Device(DynEqId_Drive(0)), 72);
    // The lookup must return the very object that the page edits, not an equal copy; the last
    // channel, 63, is tried as well.
    EXPECT_EQ(EqParamStore_Model(DynEqId_Band(5, 1, DynEqParam_Width)), &Band(5, 1, DynEqParam_Width));
    EXPECT_EQ(EqParamStore_Model(DynEqId_Drive(63)), &EqParams.dynEqDrive[63]);
}

TEST_F(DynEqPageTest, ChangingTheTypeSwitchesThePageUnlessLocked)
{
    Focus(kDynEqTypeField);
    // Under the lock the turn must change neither the value nor the page; the same turn after
    // unlocking does both.
    SetLockLevel(1);
    Turn(1);
    EXPECT_EQ(EqParams.dynEqType[0].value, 0);
    EXPECT_EQ(Shown(), &DynEqPage.page.head);
    SetLockLevel(0);
    Turn(1);
    EXPECT_EQ(Device(DynEqId_Type(0)), 1);
    EXPECT_EQ(Shown(), &FullEqPage.page.head);
    // A type that changes in the device re-opens the group on the matching page.
    Device(DynEqId_Type(0), 0);
    Ui_Send(Root(), UiMsg_Update, 0, 0, 0);
    EXPECT_EQ(Shown(), &DynEqPage.page.head);
    // So does a new current channel.
    Device(DynEqId_Type(3), 1);
    SetCurrentChannel(3);
    EXPECT_EQ(Shown(), &FullEqPage.page.head);
}

TEST_F(DynEqPageTest, TheBarsShowTheCurrentChannelsTwoBandMeters)
{
    SetCurrentChannel(10);
    // Bytes 4 and 5 carry the two bands' reductions as signed values, so -4 travels as 252 and
    // must come back as -4.
    const uint8_t bytes[kMeterValueBytes] = {0, 0, 0, 0, static_cast<uint8_t>(-4), static_cast<uint8_t>(-9), 0, 0, 0};
    MeterUi_ApplyMeterData(10, bytes);
    EXPECT_EQ(DynEqPage.bars[0].value, -4);
    EXPECT_EQ(DynEqPage.bars[1].value, -9);
    MeterUi_ApplyMeterData(11, bytes);
    EXPECT_EQ(MeterUi_Id(10, kMeterKDyn2), 0xD0A4);
}

TEST_F(DynEqPageTest, TheBarsStartEmptyOnEveryVisitUntilMeterDataArrive)
{
    const uint8_t bytes[kMeterValueBytes] = {0, 0, 0, 0, static_cast<uint8_t>(-6), static_cast<uint8_t>(-2), 0, 0, 0};
    // The second pass matters most: the first leaves the bars non-zero, and reopening the page
    // must clear them.
    for (int visit = 0; visit < 2; ++visit) {
        for (const BarMeter& bar : DynEqPage.bars) {
            EXPECT_EQ(bar.value, 0) << "visit " << visit;
            EXPECT_EQ(bar.bar.h, 0) << "visit " << visit << ": no reduction draws no bar";
        }
        MeterUi_ApplyMeterData(0, bytes);
        EXPECT_GT(DynEqPage.bars[0].bar.h, 0);
        Key(PanelKey_Page0 + UiPage_Channel);
        Key(PanelKey_Page0 + UiPage_DynEq);
    }
}

TEST_F(DynEqPageTest, ClicksFocusTheirFieldAndAClickOnTheFocusedFieldChangesNothing)
{
    Focus(0);
    // A hit test answers 1 when the click moved the focus; here field 0 already has it.
    EXPECT_EQ(DynEqPage_HitTest(67 + 5, 81 + 5), 0);
    EXPECT_EQ(DynEqPage_HitTest(133 + 61, 153 + 14), 1);
    EXPECT_EQ(Focused(), 10);
    EXPECT_EQ(PeqPages_HitTest(UiPage_DynEq, 260, 175), 1);
    EXPECT_EQ(Focused(), kDynEqTypeField);
    EXPECT_EQ(DynEqPage_HitTest(150, 40), 0);
}

TEST_F(DynEqPageTest, TheInOutObjectsAnswerTheirChannel)
{
    UiObject* on = &EqParams.dynEqOnOff[9].head;
    // Without an id the object answers its own channel. With an in/out id it answers that id's
    // channel, whichever object is asked, and -1 for an id that is not one.
    EXPECT_EQ(Ui_Send(on, UiMsg_Get, UiProp_Channel, 0, 0), 9);
    EXPECT_EQ(Ui_Send(on, UiMsg_Get, UiProp_Channel, DynEqId_OnOff(40), 0), 40);
    EXPECT_EQ(Ui_Send(on, UiMsg_Get, UiProp_Channel, DynEqId_OnOff(40) + 1, 0), -1);
}

// The reduction scale lies inside the graph, each number on its patch of the empty graph, and
// reads the same where a band's reduction covers it; nothing of it is left of the graph.
TEST_F(DynEqPageTest, TheReductionScaleReadsInsideTheGraphOverAnyReduction)
{
    const UiRect& a = kDynGraphArea;
    auto patches = [&] {
        std::vector<uint32_t> pixels;
        for (int k = 0; k < kDynScaleMarks; ++k) {
            const UiRect p = DynScale_Patch(k);
            for (int y = p.y; y < p.y + p.h; ++y) {
                for (int x = p.x; x < p.x + p.w; ++x) {
                    pixels.push_back(Lcd_GetPixel(a.x + x, a.y + y));
                }
            }
        }
        return pixels;
    };
    Paint();
    const uint32_t plot = Lcd_GetPixel(a.x + 40, a.y + 2);
    const std::vector<uint32_t> empty = patches();
    const uint32_t emptyLow = Lcd_GetPixel(a.x + 30, a.y + a.h - 3);
    for (int k = 0; k < kDynScaleMarks; ++k) {
        const UiRect p = DynScale_Patch(k);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(DynScale_Row(k), a.h) << "its line is inside the graph";
        int ink = 0;
        for (int y = p.y; y < p.y + p.h; ++y) {
            for (int x = p.x; x < p.x + p.w; ++x) {
                ink += Lcd_GetPixel(a.x + x, a.y + y) != plot ? 1 : 0;
            }
        }
        EXPECT_GE(ink, 12) << "mark " << k << " shows its number";
    }
    const uint32_t body = Lcd_GetPixel(2, a.y + a.h / 2);
    for (int y = a.y; y < a.y + a.h; ++y) {
        for (int x = 0; x < a.x - 1; ++x) {
            ASSERT_EQ(Lcd_GetPixel(x, y), body) << "left of the graph at " << x << ", " << y;
        }
    }
    // A deep low shelf covers the graph's left end down to its last row.
    Device(DynEqId_Band(0, 0, DynEqParam_Threshold), -80);
    // By the reference's rules ratio index 20 (32.0) gives depth 51, and the shelf is still 169
    // columns wide at row 32, so it reaches the sampled pixel at column 30.
    Device(DynEqId_Band(0, 0, DynEqParam_Ratio), 20);
    Device(DynEqId_Band(0, 0, DynEqParam_Freq), 200);
    Device(DynEqId_Band(0, 0, DynEqParam_Width), 0);
    Key(PanelKey_Page0);
    Key(PanelKey_Page0 + UiPage_DynEq);
    Paint();
    // Guards the comparison after it: were no shelf drawn, the patches would match without proving
    // anything.
    EXPECT_NE(Lcd_GetPixel(a.x + 30, a.y + a.h - 3), emptyLow) << "the shelf covers the left end";
    EXPECT_EQ(patches(), empty);
}

}  // namespace
}  // namespace peqtest
