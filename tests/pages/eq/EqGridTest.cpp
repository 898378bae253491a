/*
 * Checks the frequency grid under all the EQ curves and the conversion from power ratios to
 * hundredths of a dB. A fixed table maps an index to a frequency, and EqGrid_Setup picks display
 * points out of it, so a table index and a point number are different things and EqGrid_PointIndex
 * leads from point to index. The band and low cut caches hold one value per display point.
 * Repeating the same set-up must therefore keep them, while a different grid must clear them
 * together with their sums.
 */
#include "EqTestSupport.h"

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

using EqGrid = EqEngineTest;

TEST_F(EqGrid, FrequenciesOfTheDecadeAnchors)
{
    struct Case {
        int g;
        double hz;
    };
    for (const Case& c :
         {Case{0, 20.0}, Case{26, 28.8}, Case{27, 29.3}, Case{112, 100.0}, Case{237, 600.0}, Case{272, 1000.0},
          Case{349, 3010.0}, Case{432, 10000.0}, Case{480, 20000.0}, Case{484, 21100.0}, Case{509, 30100.0}}) {
        EXPECT_DOUBLE_EQ(EqGrid_Frequency(c.g), c.hz) << c.g;
    }
    // Indexes outside the table are held at its ends instead of reading past it.
    EXPECT_DOUBLE_EQ(EqGrid_Frequency(-1), 20.0);
    EXPECT_DOUBLE_EQ(EqGrid_Frequency(-1000), 20.0);
    // 511 is the last entry, since the table holds kEqMaxPoints frequencies.
    EXPECT_DOUBLE_EQ(EqGrid_Frequency(100000), EqGrid_Frequency(511));
}

TEST_F(EqGrid, FrequenciesRiseStrictlyOverTheWholeTable)
{
    for (int g = 1; g < kEqMaxPoints; ++g) {
        EXPECT_GT(EqGrid_Frequency(g), EqGrid_Frequency(g - 1)) << g;
    }
}

TEST_F(EqGrid, DisplayPointsSpanTheGraphWithoutRepeats)
{
    ASSERT_EQ(EqGrid_PointCount(), 285);
    // The step is about 1.6035 table entries per point. Being above 1, it keeps two neighbouring
    // points from landing on the same entry.
    EXPECT_DOUBLE_EQ(EqGrid_Step(), 457.0 / 285.0);
    EXPECT_EQ(EqGrid_PointIndex(0), 26);
    // The first point sits on entry 26, and 26 + 284 · 1.6035 = 481.39 truncates to 481.
    EXPECT_EQ(EqGrid_PointIndex(284), 481);
    for (int i = 1; i < 285; ++i) {
        EXPECT_GT(EqGrid_PointIndex(i), EqGrid_PointIndex(i - 1)) << i;
        const double w = 6.28318530717959 * EqGrid_Frequency(EqGrid_PointIndex(i)) / 48000.0;
        // The comparison is exact, so the value of 2π and the order of the operations matter down
        // to the last bit.
        EXPECT_EQ(EqGrid_Omega(i), w) << i;
    }
    // Outside the points nothing is read.
    EXPECT_EQ(EqGrid_PointIndex(285), 0);
    // Zero is returned for points outside the grid on both sides. For EqGrid_PointIndex that is
    // also a real table entry, so callers cannot recognise a bad point from it.
    EXPECT_EQ(EqGrid_Omega(-1), 0.0);
}

TEST_F(EqGrid, ASpanNarrowerThanThePointsUsesTheInnerStep)
{
    EqGrid_Setup(48000.0, 100, 150, 60);
    // 50 entries over 60 points would be a step below 1, so the step becomes (50 - 1) / (60 - 1).
    EXPECT_DOUBLE_EQ(EqGrid_Step(), 49.0 / 59.0);
    EXPECT_EQ(EqGrid_PointIndex(0), 99);
    // With a single point the divisor of the inner step would be zero, yet point 0 must still land
    // on entry 99.
    EqGrid_Setup(48000.0, 100, 100, 1);
    EXPECT_EQ(EqGrid_PointCount(), 1);
    EXPECT_EQ(EqGrid_PointIndex(0), 99);
}

TEST_F(EqGrid, PowerToCentiDbTruncatesTowardZero)
{
    EXPECT_EQ(Eq_PowerToCentiDb(1.0), 0);
    EXPECT_EQ(Eq_PowerToCentiDb(2.0), 301);   // 301.03
    EXPECT_EQ(Eq_PowerToCentiDb(0.5), -301);  // -301.03, not -302
    EXPECT_EQ(Eq_PowerToCentiDb(10.0), 1000);
    EXPECT_EQ(Eq_PowerToCentiDb(0.0001), -4000);
    // 2^24 is 72.247 dB, which truncates to 7224.
    EXPECT_EQ(Eq_PowerToCentiDb(16777216.0), 7224);
    // Nothing undefined for ratios the formulas never give.
    EXPECT_EQ(Eq_PowerToCentiDb(0.0), kEqNotchFloor);
    EXPECT_EQ(Eq_PowerToCentiDb(-1.0), kEqNotchFloor);
    EXPECT_EQ(Eq_PowerToCentiDb(std::nan("")), kEqNotchFloor);
    // Infinity is held at the largest finite double, for which 1000 · log10 is about 308254.7.
    EXPECT_EQ(Eq_PowerToCentiDb(HUGE_VAL), 308254);
}

// The curve conversion gives the library logarithm's integer for every ratio: random ratios
// over the whole range the formulas give and far beyond, every exact power 10^(k/1000) with its
// neighbouring doubles (where truncation turns), the ends of the double range and what is no
// ratio at all, in spans of odd and even lengths.
TEST_F(EqGrid, CurveConversionGivesTheLibraryLogarithmsIntegerEverywhere)
{
    std::vector<double> ratios;
    // The seed is fixed so that a failure can be repeated with the same library.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    for (int i = 0; i < 1000000; ++i) {
        ratios.push_back(std::pow(10.0, exponent(random)));
    }
    for (int k = -20000; k <= 20000; ++k) {
        double p = std::pow(10.0, k / 1000.0);
        // Goes four doubles down, and the next loop then takes nine going up: four below the
        // power, the power itself and four above. Around k = 301 the result changes between 300
        // and 301 within these neighbours.
        for (int step = 0; step < 4; ++step) {
            p = std::nextafter(p, 0.0);
        }
        for (int step = 0; step < 9; ++step, p = std::nextafter(p, HUGE_VAL)) {
            ratios.push_back(p);
        }
    }
    for (double p : {DBL_MIN, DBL_MAX, DBL_TRUE_MIN, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0),
                     1.4142135623730951, 0.0, -0.0, -1.0, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        ratios.push_back(p);
    }
    // One extra element holds a marker, and the span passed below stops just before it.
    std::vector<int32_t> out(ratios.size() + 1, 12345);
    Eq_PowerToCentiDbSpan(ratios, {out.data(), ratios.size()});
    for (size_t i = 0; i < ratios.size(); ++i) {
        ASSERT_EQ(out[i], Eq_PowerToCentiDb(ratios[i])) << std::hexfloat << ratios[i];
    }
    EXPECT_EQ(out.back(), 12345) << "nothing written past the span";
    // An odd count ends with the one-at-a-time path.
    std::vector<int32_t> three(3);
    // The full list has an even length, 1,000,000 + 40,001 · 9 + 13 = 1,360,022, so an odd count
    // needs a call of its own. Its last entry is the NaN.
    Eq_PowerToCentiDbSpan(std::span<const double>(ratios).last(3), three);
    EXPECT_EQ(three[2], Eq_PowerToCentiDb(ratios.back()));
}

TEST_F(EqGrid, NotchPointFollowsThePointFormulaAndStopsAtTheEnds)
{
    const double step = 457.0 / 285.0;
    for (int g = 0; g < 512; ++g) {
        // For g = 272 this is 245 / 1.6035 + 1.5 = 154.3, so point 154, whose table entry is 272.
        // For g = 0 it is negative and for g = 509 it is 302, and both are held at an end.
        const int raw = static_cast<int>((g - 27) / step + 1.5);
        const int p = raw < 0 ? 0 : raw > 284 ? 284 : raw;
        EXPECT_EQ(EqGrid_PointOmega(g), EqGrid_Omega(p)) << g;
    }
    EXPECT_EQ(EqGrid_PointOmega(0), EqGrid_Omega(0));
    EXPECT_EQ(EqGrid_PointOmega(509), EqGrid_Omega(284));
}

TEST_F(EqGrid, SettingUpTheSameGridAgainKeepsTheCachedCurves)
{
    ParametricBandResponse(5, 2, {48, 272, 22, kEqTypePeak});
    ParametricEq_SumBands(5, {});
    LowCutResponse(5, 112);
    const auto sum = ToVector(ParametricEq_Sum(5));
    const auto lowCut = ToVector(LowCut_Cache(5));
    // Guards against an empty proof: had the sum been zero, a cleared cache would pass the
    // comparisons below.
    ASSERT_NE(sum[153], 0);

    EqGrid_Setup(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    EXPECT_EQ(ToVector(ParametricEq_Sum(5)), sum);
    EXPECT_EQ(ToVector(LowCut_Cache(5)), lowCut);
    // Band 2 is the only band set on this channel, so its cache equals the sum.
    EXPECT_EQ(ToVector(ParametricEq_BandCache(5, 2)), sum);
}

TEST_F(EqGrid, ANewGridClearsEveryCurveAndSumConsistently)
{
    ParametricBandResponse(5, 2, {48, 272, 22, kEqTypePeak});
    ParametricEq_SumBands(5, {});
    LowCutResponse(5, 112);
    for (int b = 0; b < kGraphicEqBands; ++b) {
        GraphicEqResponse(5, b, b - 14, kGraphicEqStyleTapered);
    }
    ASSERT_NE(Final(5, 1)[100], 0.0);

    // Fewer points over another span: cached values per point would no longer belong to the right
    // frequencies.
    EqGrid_Setup(kEqSampleRate, 0, 400, 200);
    // No curve of the old grid survives, the tapered graphic curve included.
    const auto cleared = Final(5, 1);
    for (int j = 0; j < 200; ++j) {
        ASSERT_EQ(cleared[j], 0.0) << j;
    }
    for (int v : ParametricEq_Sum(5)) {
        ASSERT_EQ(v, 0);
    }
    for (int v : LowCut_Cache(5)) {
        ASSERT_EQ(v, 0);
    }
    // The next single-band change is summed against zeros, so the sum equals that band alone,
    // evaluated on the new grid.
    ParametricBandResponse(5, 2, {48, 272, 22, kEqTypePeak});
    // If the band caches had been cleared but not the sum, or the other way round, an incremental
    // update would carry the old difference along for good.
    ParametricEq_SumBands(5, {});
    EXPECT_EQ(ToVector(ParametricEq_Sum(5)), ToVector(ParametricEq_BandCache(5, 2)));
    std::vector<int32_t> onNewGrid(200);
    ParametricBandCurve({48, 272, 22, kEqTypePeak}, onNewGrid);
    EXPECT_EQ(ToVector(ParametricEq_BandCache(5, 2)), onNewGrid);
}

TEST(EqGridBeforeSetUp, NothingIsComputedOrWritten)
{
    EqResponseEngine_Reset();
    EXPECT_FALSE(EqGrid_IsSetUp());
    EXPECT_EQ(EqGrid_PointCount(), 0);
    ParametricBandResponse(0, 0, {48, 100, 3, kEqTypePeak});
    LowCutResponse(0, 100);
    GraphicEqResponse(0, 28, 10, 0);
    // The array is far shorter than a normal grid and filled with a marker. With no points set up,
    // neither the sum nor Combine may touch it.
    std::array<double, 4> out{7.0, 7.0, 7.0, 7.0};
    ParametricEq_SumBands(0, out);
    EqResponse_Combine(0, out, 1);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(EqGrid_PointOmega(100), 0.0);
}

}  // namespace
