/*
 * Checks the graphic EQ half of the response engine against exact integers in hundredths of a dB.
 * Gains in quarter-dB steps go in band by band for one channel, EqResponse_Combine turns them into
 * a curve in dB, and GraphicCurve scales that back to integers and compares it with the engine's
 * stored curve. The engine keeps its state per channel between calls, so many tests reuse a
 * channel on purpose to cover changes from one style or gain set to another, while others use a
 * second channel as an independent reference. Styles 0 to 2 are summed from precomputed shapes,
 * and style 3 adds one peak curve per band.
 */
#include "EqTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using EqGraphic = EqEngineTest;

// Feeds the 29 gains the way the pages do, band 28 last, and combines without the parametric EQ.
std::vector<int32_t> GraphicCurve(int ch, const std::array<int, kGraphicEqBands>& gains, int style)
{
    for (int b = 0; b < kGraphicEqBands; ++b) {
        GraphicEqResponse(ch, b, gains[b], style);
    }
    // The buffer has room for the largest grid, but just the first kEqGridPoints entries are read
    // back below.
    std::array<double, kEqMaxPoints> out{};
    EqResponse_Combine(ch, out, 0);
    std::vector<int32_t> c(kEqGridPoints);
    for (int j = 0; j < kEqGridPoints; ++j) {
        // Combine returns integers multiplied by 0.01, which a double cannot hold exactly.
        // Rounding gets the integer back, whereas a plain cast could turn 1482 into 1481 when the
        // product lands just below it.
        c[j] = static_cast<int32_t>(std::lround(out[j] * 100.0));
    }
    // Every caller gets this cross-check of the stored curve against the combined output. It holds
    // because the parametric EQ is left out and these tests set no low cut on their channels.
    // Begin and end come from two separate calls, so GraphicEq_Curve has to view the same storage
    // both times.
    EXPECT_EQ(c, std::vector<int32_t>(GraphicEq_Curve(ch).begin(), GraphicEq_Curve(ch).end()));
    return c;
}

// A gain counts quarter dBs, so 48 is +12 dB and shows up as 1200 in a curve.
std::array<int, kGraphicEqBands> Gains(int value)
{
    std::array<int, kGraphicEqBands> g{};
    g.fill(value);
    return g;
}

std::array<int, kGraphicEqBands> MixedGains()
{
    std::array<int, kGraphicEqBands> g{};
    for (int b = 0; b < kGraphicEqBands; ++b) {
        // Gives 29 different gains of both signs, none of them zero. Band 0 gets -48, band 13 gets
        // 91 - 48 = 43, and band 14 wraps round to 98 % 97 - 48 = -47. The highest is 44 on band
        // 27, so nothing here reaches the clamping at 48.
        g[b] = (b * 7) % 97 - 48;
    }
    return g;
}

TEST(GraphicEqBandQ, ValuesOnTheStyleLines)
{
    struct Case {
        int style;
        double gainDb;
        double q;
        // A tolerance of 0.0 demands the exact value, which is possible where the Q has been
        // limited to 2.0.
        double tolerance;
    };
    for (const Case& c : {
             Case{3, 0.0, 2.0, 0.0},  // about 0.39 on the line, limited
             Case{3, 11.5887, 8.8334, 1e-9},
             Case{3, 5.41127, 3.2929, 1e-9},
             Case{3, 12.0, 9.2023, 1e-4},  // extrapolated past the last breakpoint
             Case{0, 0.0, 2.0, 0.0},
             Case{0, 6.0, 2.714, 1e-3},
             Case{0, 12.0, 4.8063, 1e-4},
             Case{1, 0.0, 3.1203, 1e-4},
             Case{1, 6.0, 3.1116, 1e-4},
             Case{1, 12.0, 3.1139, 1e-4},
             Case{2, 0.0, 6.1632, 1e-4},
             Case{2, 12.0, 6.1547, 1e-4},
         }) {
        EXPECT_NEAR(GraphicEqBandQ(c.style, c.gainDb), c.q, c.tolerance) << c.style << " " << c.gainDb;
    }
    // A step of 0.25 is exact in binary, so the loop really reaches 12.0 and visits every gain
    // magnitude a band can have.
    for (double g = 0.0; g <= 12.0; g += 0.25) {
        EXPECT_NEAR(GraphicEqBandQ(1, g), 3.11, 0.015) << g;
        for (int s = 0; s < 4; ++s) {
            EXPECT_GE(GraphicEqBandQ(s, g), 2.0);
            EXPECT_LE(GraphicEqBandQ(s, g), 10.0);
        }
    }
    // At 40 dB the line is extrapolated far beyond the limit, so the upper bound of 10 must come
    // back exactly.
    EXPECT_EQ(GraphicEqBandQ(3, 40.0), 10.0);
    // For the Q, a style outside 0 to 3 takes the nearest valid one. This differs from the curve
    // itself, which goes flat for such a style.
    EXPECT_EQ(GraphicEqBandQ(9, 6.0), GraphicEqBandQ(3, 6.0));
    EXPECT_EQ(GraphicEqBandQ(-4, 6.0), GraphicEqBandQ(0, 6.0));
}

// The centres follow 1000 · 10^((b - 15) / 10) Hz: band 0 gives 10^1.5 = 31.62 and band 28 gives
// 10^4.3 = 19952.6.
TEST(GraphicEqBands, CentresATenthOfADecadeApart)
{
    EXPECT_NEAR(GraphicEq_BandFrequency(0), 31.6227766, 1e-6);
    EXPECT_DOUBLE_EQ(GraphicEq_BandFrequency(15), 1000.0);
    EXPECT_NEAR(GraphicEq_BandFrequency(28), 19952.6231, 1e-3);
}

TEST_F(EqGraphic, AllGainsZeroIsFlatInEveryStyle)
{
    for (int style : {0, 1, 2, 3}) {
        // The same channel runs through all four styles, so each pass also covers a change of
        // style on a channel that already holds a curve.
        const auto c = GraphicCurve(2, Gains(0), style);
        EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](int32_t v) { return v == 0; })) << style;
        EXPECT_EQ(GraphicEq_Style(2), style);
    }
}

TEST_F(EqGraphic, BandPlacementsOnTheFineGrid)
{
    // Shift of each band against the shapes' centre, from 3·P·log10(Hz/Fm) with P real.
    const GraphicEqPlacement expected[kGraphicEqBands] = {
        {415, 0, 145}, {385, 0, 155}, {356, 0, 164}, {326, 0, 174}, {296, 0, 184}, {266, 0, 194},
        {236, 0, 204}, {206, 0, 214}, {177, 0, 224}, {147, 0, 234}, {117, 0, 244}, {87, 0, 254},
        {57, 0, 264},  {28, 0, 274},  {2, 1, 284},   {2, 11, 284},  {2, 21, 284},  {2, 31, 284},
        {2, 41, 284},  {0, 50, 284},  {0, 60, 284},  {0, 70, 284},  {0, 80, 284},  {0, 90, 284},
        {0, 100, 284}, {1, 110, 284}, {1, 120, 284}, {1, 130, 284}, {1, 140, 284},
    };
    // A band covers the display points first to last and moves three fine steps through its shape
    // for each point. Neighbouring centres lie about 29.6 fine steps apart, which is why the
    // offsets fall by 29 or 30, and why first rises by 10 once a band starts inside the graph.
    for (int b = 0; b < kGraphicEqBands; ++b) {
        const GraphicEqPlacement p = GraphicEq_Placement(b);
        EXPECT_EQ(p.offset, expected[b].offset) << b;
        EXPECT_EQ(p.first, expected[b].first) << b;
        EXPECT_EQ(p.last, expected[b].last) << b;
        // This bounds the highest shape index a band reads. Band 0 ends at 415 + 3 · 145 = 850,
        // inside the 855 entries of a shape. A wrong offset or last point would read beyond the
        // shape.
        EXPECT_LT(p.offset + 3 * (p.last - p.first), 3 * kEqGridPoints) << b;
    }
    // There is no band 29, and a last point of -1 says that it covers no points.
    EXPECT_EQ(GraphicEq_Placement(29).last, -1);
}

TEST_F(EqGraphic, ShapesAreFixedPointPeaksMinusOne)
{
    // Only the three summed styles have shapes. The second argument runs from 0 to 48, the same
    // span as the size of a gain.
    for (int s = 0; s < 3; ++s) {
        const GraphicEqShape zero = GraphicEq_Prototype(s, 0, 100);
        EXPECT_EQ(zero.re, 4096);
        EXPECT_EQ(zero.im, 0);
        // At the far ends the shape of H - 1 is nearly nothing; the real part is never negative.
        for (int q = 1; q <= 48; ++q) {
            for (int k = 0; k < 3 * kEqGridPoints; k += 7) {
                EXPECT_GE(GraphicEq_Prototype(s, q, k).re, 0);
            }
            EXPECT_LE(std::abs(GraphicEq_Prototype(s, q, 0).re), 4);
        }
    }
    // One step past either range, at 49 or at index 855 = 3 · 285, the answer is zero instead of a
    // read outside the table.
    EXPECT_EQ(GraphicEq_Prototype(0, 49, 0).re, 0);
    EXPECT_EQ(GraphicEq_Prototype(0, 1, 855).re, 0);
}

TEST_F(EqGraphic, OneBandAtFullBoostReachesTwelveDbOnItsCentre)
{
    auto gains = Gains(0);
    // Band 15 is centred on 1 kHz. Its placement has offset 2 and first point 11, so point 153
    // reads shape index 2 + 3 · 142 = 428, next to the middle of the 855 entries. That is why the
    // summed styles peak exactly there.
    gains[15] = 48;
    for (int style : {0, 1, 2}) {
        const auto c = GraphicCurve(0, gains, style);
        EXPECT_EQ(*std::max_element(c.begin(), c.end()), 1200) << style;
        EXPECT_EQ(c[153], 1200) << style;
    }
    // The tapered style evaluates the band at 1 kHz itself, which falls between points 153
    // (987 Hz) and 154 (1010 Hz), so its peak on the points stays just below 12 dB.
    const auto c = GraphicCurve(0, gains, 3);
    const auto peak = std::max_element(c.begin(), c.end());
    // max_element returns the first of equal maxima, so the distance from the beginning is a
    // definite point number.
    EXPECT_EQ(peak - c.begin(), 154);
    EXPECT_GT(*peak, 1150);
    EXPECT_LT(*peak, 1200);
}

// Values of the summed styles computed apart from the engine, from the same formulas.
TEST_F(EqGraphic, SummedStylesMatchIndependentlyComputedValues)
{
    // Includes both ends of the graph and the 1 kHz point 153. The minimum and maximum stored with
    // each case catch errors at the points in between.
    const int points[8] = {0, 37, 100, 142, 153, 200, 250, 284};
    struct Case {
        int style;
        std::array<int, kGraphicEqBands> gains;
        int values[8];
        int min;
        int max;
    };
    auto band15 = Gains(0);
    band15[15] = 48;
    // With every band at +12 dB the ripple between centres grows with the Q of the style. Style 1
    // (Q about 3.1) spans 1740 - 1652 = 88, style 0 (about 4.8) spans 253 and style 2 (about 6.2)
    // spans 388.
    const Case cases[] = {
        {0, Gains(48), {1420, 1335, 1329, 1455, 1482, 1334, 1386, 1546}, 1297, 1550},
        {1, Gains(48), {1656, 1667, 1666, 1698, 1706, 1654, 1687, 1730}, 1652, 1740},
        {2, Gains(48), {1274, 1136, 1126, 1343, 1391, 1149, 1214, 1455}, 1075, 1463},
        {0, band15, {0, 1, 28, 459, 1200, 40, 3, 1}, 0, 1200},
        {1, band15, {0, 3, 63, 682, 1200, 89, 8, 2}, 0, 1200},
        {2, band15, {0, 1, 17, 343, 1200, 25, 2, 0}, 0, 1200},
        {0, MixedGains(), {-1224, -933, 814, -490, -818, -451, 993, -322}, -1390, 1063},
        {1, MixedGains(), {-1340, -998, 782, -410, -789, -475, 992, -204}, -1436, 1012},
        {2, MixedGains(), {-1037, -699, 535, -658, -897, -258, 761, -572}, -1300, 951},
    };
    for (const Case& c : cases) {
        // All nine cases run on channel 11 in turn, so anything left over from the previous gains
        // or style would break the exact match.
        const auto curve = GraphicCurve(11, c.gains, c.style);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(curve[points[i]], c.values[i]) << "style " << c.style << " point " << points[i];
        }
        EXPECT_EQ(*std::min_element(curve.begin(), curve.end()), c.min) << c.style;
        EXPECT_EQ(*std::max_element(curve.begin(), curve.end()), c.max) << c.style;
    }
}

TEST_F(EqGraphic, SummedStylesAreExactlyAntisymmetric)
{
    auto gains = MixedGains();
    auto negated = gains;
    for (int& g : negated) {
        g = -g;
    }
    // Style 3 is not in this list. It adds peak curves that are truncated toward zero, and for
    // such peaks a cut is held to mirror a boost just to within 1.
    for (int style : {0, 1, 2}) {
        const auto up = GraphicCurve(3, gains, style);
        // GraphicCurve returns a copy, so running the negated gains on the same channel leaves the
        // first result intact.
        const auto down = GraphicCurve(3, negated, style);
        for (int j = 0; j < kEqGridPoints; ++j) {
            ASSERT_EQ(down[j], -up[j]) << style << " " << j;
        }
    }
}

TEST_F(EqGraphic, TaperedStyleIsTheSumOfItsBandsPeakCurves)
{
    const auto gains = MixedGains();
    const auto c = GraphicCurve(5, gains, 3);
    std::vector<int32_t> expected(kEqGridPoints, 0), band(kEqGridPoints);
    for (int b = 0; b < kGraphicEqBands; ++b) {
        // The Q depends on the size of the gain alone, while the sign goes into the peak. Band 0
        // at -48 is 12 dB, which gives a Q of about 9.2 for both boost and cut.
        PeakCurve(gains[b], GraphicEq_BandFrequency(b), GraphicEqBandQ(3, std::abs(gains[b]) * 0.25), band);
        for (int j = 0; j < kEqGridPoints; ++j) {
            expected[j] += band[j];
        }
    }
    EXPECT_EQ(c, expected);
    // One band changed since the last sum: the incremental sum lands on the same integers.
    GraphicBandResponse(5, 7, 30, GraphicEq_BandFrequency(7), GraphicEqBandQ(3, 7.5));
    // Band 7 had gain 7 · 7 - 48 = 1 and now has 30, which is 7.5 dB. Nothing else changed, so the
    // stored sum can be brought up to date from that band alone.
    GraphicEq_SumBands(5);
    auto withBand7 = gains;
    withBand7[7] = 30;
    std::vector<int32_t> full(kEqGridPoints, 0);
    for (int b = 0; b < kGraphicEqBands; ++b) {
        for (int j = 0; j < kEqGridPoints; ++j) {
            full[j] += GraphicEq_BandCache(5, b)[j];
        }
    }
    EXPECT_EQ(std::vector<int32_t>(GraphicEq_Sum(5).begin(), GraphicEq_Sum(5).end()), full);
    // Feeding all 29 gains afresh must give the same integers as the single-band update, or the
    // curve would depend on how it was reached.
    EXPECT_EQ(GraphicCurve(5, withBand7, 3), full);
}

TEST_F(EqGraphic, GainsBeyondTheRangeAreHeldAtFullBoostOrCut)
{
    auto over = Gains(0);
    over[10] = 200;
    over[20] = -1000;
    auto held = Gains(0);
    held[10] = 48;
    held[20] = -48;
    for (int style : {0, 1, 2, 3}) {
        // Two channels are used so that the clamped result is compared with one computed
        // separately, not with the channel's own stored curve.
        EXPECT_EQ(GraphicCurve(6, over, style), GraphicCurve(7, held, style)) << style;
    }
}

TEST_F(EqGraphic, AStyleOutsideTheListShowsNoGraphicEq)
{
    // A valid style comes first so that there is a curve to lose. On an untouched channel a flat
    // result would prove nothing.
    GraphicCurve(8, MixedGains(), 1);
    for (int style : {-1, 4, 99}) {
        const auto c = GraphicCurve(8, MixedGains(), style);
        EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](int32_t v) { return v == 0; })) << style;
        EXPECT_EQ(GraphicEq_Style(8), kGraphicEqStyleNone);
    }
}

TEST_F(EqGraphic, PrecomputingAgainWithTheSameGridKeepsChannelState)
{
    const auto before = GraphicCurve(4, MixedGains(), 0);
    GraphicEqPrecompute(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    EXPECT_EQ(GraphicEq_Style(4), 0);
    std::array<double, kEqMaxPoints> out{};
    EqResponse_Combine(4, out, 0);
    // Point 0 is a good probe because these gains give -1224 there in style 0. A channel that had
    // been cleared would show 0.
    EXPECT_EQ(std::lround(out[0] * 100), before[0]);
}

TEST_F(EqGraphic, CombineGivesTheSameCurveHoweverOftenItRuns)
{
    ParametricBandResponse(12, 2, {40, 250, 12, kEqTypePeak});
    // The empty span means that the sum is stored for Combine to use and no dB values are written
    // out.
    ParametricEq_SumBands(12, {});
    for (int b = 0; b < kGraphicEqBands; ++b) {
        GraphicEqResponse(12, b, MixedGains()[b], 2);
    }
    LowCutResponse(12, 150);
    const auto first = Final(12, 1);
    // Without a graphic response in between the stored graphic curve is reused, never added to.
    EXPECT_EQ(Final(12, 1), first);
    EXPECT_EQ(Final(12, 1), first);
    const auto graphic = GraphicEq_Curve(12);
    const auto param = ParametricEq_Sum(12);
    const auto lowCut = LowCut_Cache(12);
    for (int j = 0; j < kEqGridPoints; ++j) {
        // The integers are added first and scaled once. Scaling each part and then adding could
        // differ in the last bit, and this comparison is exact.
        ASSERT_EQ(first[j], (graphic[j] + param[j] + lowCut[j]) * 0.01) << j;
    }
    EXPECT_EQ(first[kEqGridPoints], -999.0);
    const auto noParam = Final(12, 0);
    for (int j = 0; j < kEqGridPoints; ++j) {
        ASSERT_EQ(noParam[j], (graphic[j] + lowCut[j]) * 0.01) << j;
    }
}

TEST_F(EqGraphic, LowCutOffLeavesTheFinalCurveUnchangedAndHalvesPowerAtItsCorner)
{
    const PeqBand bands[6] = {{20, 100, 10, kEqTypeShelf}, {-30, 200, 15, kEqTypePeak}, {0, 300, 5, kEqTypeNotch},
                              {12, 350, 20, kEqTypePeak},  {0, 0, 0, kEqTypeOff},       {-8, 430, 0, kEqTypeShelf}};
    const auto gains = MixedGains();
    std::array<double, kEqMaxPoints> withoutLowCut{}, withLowCut{};
    // A low cut of -1 is off, so this curve is the graphic and parametric parts alone and serves
    // as the baseline.
    EqResponse_FinalCurve(13, bands, gains, 0, -1, withoutLowCut);
    const auto graphic = GraphicEq_Curve(13);
    const auto param = ParametricEq_Sum(13);
    for (int j = 0; j < kEqGridPoints; ++j) {
        ASSERT_EQ(withoutLowCut[j], (graphic[j] + param[j]) * 0.01) << j;
    }
    const int corner = 60;
    // The low cut takes a frequency index, not a display point. Converting point 60 puts the
    // corner exactly on a point that can be read.
    EqResponse_FinalCurve(13, bands, gains, 0, EqGrid_PointIndex(corner), withLowCut);
    // Half power is 10 · log10(0.5) = -3.0103 dB, truncated to -301. Rounding is needed because
    // the difference of two scaled doubles is not exact.
    EXPECT_EQ(std::lround((withLowCut[corner] - withoutLowCut[corner]) * 100), -301);
    EXPECT_EQ(withLowCut[284], withoutLowCut[284]);
}

TEST_F(EqGraphic, FinalCurveFollowsEachChangeOfAnyPart)
{
    PeqBand bands[6] = {};
    auto gains = Gains(0);
    std::array<double, kEqMaxPoints> out{};
    EqResponse_FinalCurve(20, bands, gains, 3, -1, out);
    EXPECT_EQ(*std::max_element(out.begin(), out.begin() + kEqGridPoints), 0.0);
    bands[4] = {48, EqGrid_PointIndex(200), 22, kEqTypePeak};
    EqResponse_FinalCurve(20, bands, gains, 3, -1, out);
    EXPECT_DOUBLE_EQ(out[200], 12.0);
    gains[15] = -48;
    EqResponse_FinalCurve(20, bands, gains, 0, -1, out);
    // The parametric band centred on point 200 still has some gain at point 153, so its cached
    // value there is added to the full cut of band 15.
    EXPECT_DOUBLE_EQ(out[153], (-1200 + ParametricEq_BandCache(20, 4)[153]) * 0.01);
    bands[4] = {};
    gains[15] = 0;
    EqResponse_FinalCurve(20, bands, gains, 1, -1, out);
    EXPECT_EQ(*std::max_element(out.begin(), out.begin() + kEqGridPoints), 0.0);
    // Maximum and minimum both at zero prove that every point is flat, so neither the removed peak
    // nor the removed cut has left a remainder.
    EXPECT_EQ(*std::min_element(out.begin(), out.begin() + kEqGridPoints), 0.0);
}

// A channel fed change after change (one band, several, a sign crossing, a style away and back)
// shows at every step exactly the curve of the same gains summed from nothing.
TEST_F(EqGraphic, ChangedBandsGiveTheCurveOfAWholeSum)
{
    auto gains = MixedGains();
    struct Step {
        int band;  // -1: several bands at once
        int gain;
        int style;
    };
    // The steps include repeated sign crossings on band 12, a new style with unchanged gains (band
    // 14 from style 2 to 3), and a gain that changes while style 4 shows nothing. That last change
    // must be present once style 0 returns.
    const Step steps[] = {{12, 20, 1}, {12, -20, 1}, {12, 20, 1}, {0, 48, 1},  {28, -48, 1}, {-1, 0, 1},
                          {5, 0, 1},   {5, 33, 2},   {14, -7, 2}, {14, -7, 3}, {14, 9, 3},   {20, -1, 2},
                          {20, 1, 0},  {-1, 17, 0},  {3, 0, 4},   {3, -30, 0}, {27, 48, 0},  {27, -48, 0}};
    for (const Step& step : steps) {
        if (step.band >= 0) {
            gains[step.band] = step.gain;
        } else {
            // Changes ten bands at once, 0 to 27 in threes. With a gain of 17 they become 17, 14
            // and so on down to -10.
            for (int b = 0; b < kGraphicEqBands; b += 3) {
                gains[b] = step.gain - b;
            }
        }
        const auto changed = GraphicCurve(7, gains, step.style);
        for (int b = 0; b < kGraphicEqBands; ++b) {
            GraphicEqResponse(8, b, gains[b], step.style);
        }
        // Channel 8 is the reference: its style is summed explicitly over all bands before
        // Combine, while channel 7 relies on what Combine does after a change.
        GraphicEq_AccumulateStyle(8, step.style);
        std::array<double, kEqMaxPoints> out{};
        EqResponse_Combine(8, out, 0);
        for (int j = 0; j < kEqGridPoints; ++j) {
            ASSERT_EQ(changed[j], std::lround(out[j] * 100.0)) << "point " << j << " style " << step.style;
        }
    }
}

TEST(EqGraphicBeforePrecompute, SummedStylesStayFlat)
{
    // The engine's state outlives a single test, so it is reset here. The grid is then set up
    // without GraphicEqPrecompute, leaving the shapes unavailable.
    EqResponseEngine_Reset();
    EqGrid_Setup(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    EXPECT_FALSE(GraphicEq_IsPrecomputed());
    for (int b = 0; b < kGraphicEqBands; ++b) {
        GraphicEqResponse(0, b, 48, 1);
    }
    std::array<double, kEqMaxPoints> out{};
    // The non-zero fill shows that Combine does write zeros here. With no grid at all it leaves
    // the output alone.
    out.fill(5.0);
    EqResponse_Combine(0, out, 0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[284], 0.0);
    EXPECT_EQ(GraphicEq_Placement(3).last, -1);
}

}  // namespace
