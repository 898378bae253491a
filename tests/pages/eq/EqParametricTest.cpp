/*
 * Checks the parametric bands, their per-channel sums and the low cut. ParametricBandResponse
 * evaluates one band into its cache, ParametricEq_SumBands brings the channel's stored sum up to
 * date, and the tests compare both with curves evaluated afresh. Band settings are written as gain
 * in quarter dBs, frequency table index, Q index and type. Sums are integers, so an incremental
 * update must equal a full one exactly, whatever other channels do in between.
 */
#include "EqTestSupport.h"

#include <algorithm>
#include <random>

namespace {

using EqParametric = EqEngineTest;

// An empty vector also counts as all equal, so a caller that needs points has to know that there
// are some.
bool AllEqual(const std::vector<int32_t>& c, int32_t v)
{
    return std::all_of(c.begin(), c.end(), [v](int32_t x) { return x == v; });
}

TEST_F(EqParametric, GainZeroIsFlatForEveryTypeButTheNotch)
{
    for (int type : {kEqTypeLowShelf, kEqTypeOff, kEqTypeShelf, kEqTypePeak}) {
        EXPECT_TRUE(AllEqual(Curve({0, 272, 10, type}), 0)) << type;
    }
    EXPECT_TRUE(AllEqual(Curve({48, 272, 10, kEqTypeOff}), 0));
    // A notch ignores its gain, so zero gain still cuts to the floor at its centre while both ends
    // of the graph stay at 0.
    const auto notch = Curve({0, 272, 10, kEqTypeNotch});
    EXPECT_EQ(*std::min_element(notch.begin(), notch.end()), kEqNotchFloor);
    EXPECT_EQ(notch.front(), 0);
    EXPECT_EQ(notch.back(), 0);
    // Gain and Q do not shape a notch.
    EXPECT_EQ(Curve({-96, 272, 0, kEqTypeNotch}), notch);
}

TEST_F(EqParametric, PeakReachesItsGainOnItsCentrePointAndCutMirrorsIt)
{
    for (int i : {0, 40, 153, 200, 284}) {
        // Takes the table index of a display point so that the centre falls exactly on a value
        // that can be read.
        const int g = EqGrid_PointIndex(i);
        for (int q : {0, 14, 31}) {
            const auto boost = Curve({48, g, q, kEqTypePeak});
            const auto cut = Curve({-48, g, q, kEqTypePeak});
            EXPECT_EQ(boost[i], 1200) << "point " << i << " q " << q;
            EXPECT_EQ(*std::max_element(boost.begin(), boost.end()), 1200);
            for (int j = 0; j < kEqGridPoints; ++j) {
                ASSERT_NEAR(cut[j], -boost[j], 1) << j;  // truncation toward zero either side
            }
            EXPECT_EQ(cut[i], -1200);
        }
    }
    // 96 quarter dBs are 24 dB, the largest gain of a band.
    const auto full = Curve({96, EqGrid_PointIndex(153), 22, kEqTypePeak});
    EXPECT_EQ(full[153], 2400);
}

TEST_F(EqParametric, NotchCutsToTheFloorOnItsPoint)
{
    const int i = 120;
    const int g = EqGrid_PointIndex(i);
    const double step = EqGrid_Step();
    // A notch moves to the display point this formula gives. Point 120 has table index 218, and
    // 191 / 1.6035 + 1.5 = 120.6 leads back to 120.
    const int chosen = static_cast<int>((g - kEqGridFirst) / step + 1.5);
    const auto notch = Curve({0, g, 0, kEqTypeNotch});
    EXPECT_EQ(notch[chosen], kEqNotchFloor);
    EXPECT_GT(notch[chosen - 3], kEqNotchFloor);
    EXPECT_GT(notch[chosen + 3], kEqNotchFloor);
}

TEST_F(EqParametric, NotchesBeyondTheGridSitOnItsEndPoints)
{
    // Indexes 0 and 509 lie below and above the displayed points; the notch takes the nearest
    // end point instead of reading outside the point table.
    for (int band = 1; band <= 4; ++band) {
        // Even bands get the notch below the graph and odd bands the one above, so each end is
        // tried on two bands.
        ParametricBandResponse(0, band, {0, band % 2 == 0 ? 0 : 509, 5, kEqTypeNotch});
    }
    const auto low = Curve({0, 0, 5, kEqTypeNotch});
    const auto high = Curve({0, 509, 5, kEqTypeNotch});
    EXPECT_EQ(low[0], kEqNotchFloor);
    EXPECT_EQ(high[284], kEqNotchFloor);
    // Index 22 is also below the first point, so it ends on point 0 and must give the same curve
    // as index 0. Index 490 does the same at the top.
    EXPECT_EQ(low, Curve({0, 22, 5, kEqTypeNotch}));
    EXPECT_EQ(high, Curve({0, 490, 5, kEqTypeNotch}));
    EXPECT_EQ(ToVector(ParametricEq_BandCache(0, 2)), low);
    EXPECT_EQ(ToVector(ParametricEq_BandCache(0, 1)), high);
}

TEST_F(EqParametric, ShelfOnBandZeroIsLowAndOnBandThreeHigh)
{
    const PeqBand shelf{48, 272, 0, kEqTypeShelf};
    ParametricBandResponse(1, 0, shelf);
    // The settings are identical to those of band 0. The band number alone decides which way the
    // shelf faces, whereas a direct evaluation of kEqTypeShelf gives the high one.
    ParametricBandResponse(1, 3, shelf);
    const auto low = ToVector(ParametricEq_BandCache(1, 0));
    const auto high = ToVector(ParametricEq_BandCache(1, 3));
    EXPECT_EQ(low, Curve({48, 272, 0, kEqTypeLowShelf}));
    EXPECT_EQ(high, Curve(shelf));
    // Low end near the gain, high end near 0 dB, and the other way round.
    EXPECT_EQ(low.front(), 1199);
    EXPECT_EQ(low.back(), 15);
    EXPECT_EQ(high.front(), 5);
    EXPECT_EQ(high.back(), 1199);
    for (int j = 1; j < kEqGridPoints; ++j) {
        // Equality is allowed because neighbouring points can truncate to the same integer.
        ASSERT_LE(low[j], low[j - 1]);
        ASSERT_GE(high[j], high[j - 1]);
    }
    const auto highCut = Curve({-48, 272, 0, kEqTypeShelf});
    EXPECT_EQ(highCut.front(), -5);
    EXPECT_EQ(highCut.back(), -1199);
    const auto lowCut = Curve({-48, 272, 0, kEqTypeLowShelf});
    EXPECT_EQ(lowCut.front(), -1199);
    EXPECT_EQ(lowCut.back(), -15);
}

TEST_F(EqParametric, AnUnknownTypeKeepsTheBandsPreviousCurve)
{
    ParametricBandResponse(7, 4, {40, 300, 12, kEqTypePeak});
    const auto before = ToVector(ParametricEq_BandCache(7, 4));
    for (int type : {-2, 4, 100, -1000}) {
        // Gain, frequency and Q differ from the cached band as well, so any evaluation at all
        // would show up as a changed curve.
        ParametricBandResponse(7, 4, {-40, 100, 3, type});
        EXPECT_EQ(ToVector(ParametricEq_BandCache(7, 4)), before) << type;
        auto cache = Curve({20, 100, 3, kEqTypePeak});
        const auto kept = cache;
        // The direct evaluation follows the same rule and leaves the caller's buffer as it was.
        ParametricBandCurve({-40, 100, 3, type}, cache);
        EXPECT_EQ(cache, kept);
    }
    ParametricEq_SumBands(7, {});
    EXPECT_EQ(ToVector(ParametricEq_Sum(7)), before);
}

TEST_F(EqParametric, ChannelsAndBandsOutsideTheirRangesChangeNothing)
{
    for (int ch : {-1, 64, 1000}) {
        ParametricBandResponse(ch, 0, {48, 100, 3, kEqTypePeak});
        ParametricEq_SumBands(ch, {});
        LowCutResponse(ch, 100);
        // A channel that does not exist has an empty sum, so a loop over it simply does nothing.
        EXPECT_TRUE(ParametricEq_Sum(ch).empty());
    }
    for (int band : {-1, 6}) {
        ParametricBandResponse(0, band, {48, 100, 3, kEqTypePeak});
    }
    ParametricEq_SumBands(0, {});
    // Channel 0 has had no valid change, so anything other than zero would come from the bands -1
    // and 6 or from a wrong channel.
    EXPECT_TRUE(AllEqual(ToVector(ParametricEq_Sum(0)), 0));
}

TEST_F(EqParametric, SumInDbIsTheIntegerSumTimesOneHundredth)
{
    ParametricBandResponse(3, 1, {30, 200, 10, kEqTypePeak});
    ParametricBandResponse(3, 5, {-20, 400, 0, kEqTypeShelf});
    std::vector<double> out(kEqMaxPoints, -999.0);
    ParametricEq_SumBands(3, out);
    const auto sum = ToVector(ParametricEq_Sum(3));
    for (int j = 0; j < kEqGridPoints; ++j) {
        EXPECT_EQ(out[j], sum[j] * 0.01);
    }
    EXPECT_EQ(out[kEqGridPoints], -999.0);  // nothing past the points
    std::vector<double> small(10, -999.0);
    // The output length limits what is written, so ten points are filled here although the channel
    // has 285.
    ParametricEq_SumBands(3, small);  // a short output takes what fits
    EXPECT_EQ(small[9], sum[9] * 0.01);
}

// A peer changes a band of another channel between a local change and its sum (the pages
// recompute a band on every notification but sum only the shown channel): each channel's next
// sum must still hold all of its own changes.
TEST_F(EqParametric, ChangesOfAnotherChannelDoNotLeakIntoAnIncrementalSum)
{
    ParametricBandResponse(0, 1, {40, 200, 10, kEqTypePeak});
    ParametricBandResponse(1, 2, {-40, 300, 10, kEqTypePeak});
    // Sums channel 1 while the change to band 1 of channel 0 is still waiting. If the engine kept
    // one shared note of the last change, this call would use it up and channel 0 would later miss
    // that band.
    ParametricEq_SumBands(1, {});
    ParametricBandResponse(0, 3, {20, 400, 10, kEqTypePeak});
    ParametricEq_SumBands(0, {});
    const auto b1 = Curve({40, 200, 10, kEqTypePeak});
    const auto b3 = Curve({20, 400, 10, kEqTypePeak});
    const auto sum0 = ToVector(ParametricEq_Sum(0));
    for (int j = 0; j < kEqGridPoints; ++j) {
        // Both changes to channel 0 must be included, the one before and the one after the sum of
        // channel 1.
        ASSERT_EQ(sum0[j], b1[j] + b3[j]) << j;
    }
    EXPECT_EQ(ToVector(ParametricEq_Sum(1)), Curve({-40, 300, 10, kEqTypePeak}));
}

// Random edits across channels, with sums in between after one or several band changes, and a
// sum of every band's cache checked each time: the incremental path must be exact, also when
// other channels' bands change between a band change and its sum.
TEST_F(EqParametric, IncrementalSumsEqualFullSumsOverRandomEdits)
{
    std::mt19937 rng(20261217);
    // Types 4 and 5 are unknown and keep the band's curve, so some edits change nothing, and the
    // sum must cope with that too.
    std::uniform_int_distribution<int> chan(0, 3), band(0, 5), gain(-96, 96), freq(0, 509), q(0, 31), type(-1, 5),
        edits(0, 3);
    const int channels[4] = {0, 1, 2, 63};
    int incremental = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = edits(rng);
        for (int e = 0; e < n; ++e) {
            const int ch = channels[chan(rng)];
            // The integer division makes later edits of a round smaller: up to 96, then 48, then
            // 32. The order in which the band and its settings are drawn may vary between
            // compilers, but the checks do not depend on it.
            ParametricBandResponse(ch, band(rng), {gain(rng) / (e + 1), freq(rng), q(rng), type(rng)});
        }
        // The summed channel is drawn separately from the edited ones, so it may have no change
        // waiting or several from earlier rounds.
        const int ch = channels[chan(rng)];
        if (n == 1) {
            ++incremental;
        }
        ParametricEq_SumBands(ch, {});
        const auto sum = ToVector(ParametricEq_Sum(ch));
        for (int j = 0; j < kEqGridPoints; ++j) {
            int32_t full = 0;
            for (int b = 0; b < kEqParametricBands; ++b) {
                full += ParametricEq_BandCache(ch, b)[j];
            }
            ASSERT_EQ(sum[j], full) << "round " << round << " channel " << ch << " point " << j;
        }
    }
    // A round has exactly one edit in about one case out of four, so some 750 are expected. This
    // makes sure that single changes were really covered.
    EXPECT_GT(incremental, 500);
}

TEST_F(EqParametric, CachedBandsEqualAFreshEvaluation)
{
    std::mt19937 rng(7);
    // Band 0 is left out because it turns a shelf into the low one, which the fresh curve would
    // not do. Types stay within -1 to 3, since an unknown one would keep the curve of the previous
    // round.
    std::uniform_int_distribution<int> gain(-96, 96), freq(0, 509), q(0, 31), type(-1, 3), band(1, 5);
    for (int round = 0; round < 300; ++round) {
        const PeqBand p{gain(rng), freq(rng), q(rng), type(rng)};
        const int b = band(rng);
        ParametricBandResponse(9, b, p);
        ParametricBandResponse(9, b, p);  // unchanged: the cache stays what a fresh curve gives
        ASSERT_EQ(ToVector(ParametricEq_BandCache(9, b)), Curve(p)) << round;
    }
}

TEST_F(EqParametric, BandwidthFactorsOfTheQTable)
{
    EXPECT_EQ(ParametricEq_BandwidthFactor(0), 0.03125);
    EXPECT_EQ(ParametricEq_BandwidthFactor(22), 1.0);
    EXPECT_EQ(ParametricEq_BandwidthFactor(31), 5.0);
    EXPECT_EQ(ParametricEq_BandwidthFactor(15), 0.5555556);
    // Q indexes outside 0 to 31 take the factor at the nearer end.
    EXPECT_EQ(ParametricEq_BandwidthFactor(-5), 0.03125);
    EXPECT_EQ(ParametricEq_BandwidthFactor(40), 5.0);
    for (int q = 1; q < kEqQCount; ++q) {
        EXPECT_GT(ParametricEq_BandwidthFactor(q), ParametricEq_BandwidthFactor(q - 1));
    }
}

TEST_F(EqParametric, LowCutIsFlatWhenOffAndHalfPowerAtItsCorner)
{
    // Filled with a non-zero value so that the flat result proves the points were written and not
    // skipped.
    std::vector<int32_t> c(kEqGridPoints, 77);
    LowCutCurve(-1, c);
    EXPECT_TRUE(AllEqual(c, 0));
    for (int i : {0, 30, 100, 150}) {
        LowCutCurve(EqGrid_PointIndex(i), c);
        // Half power is -3.0103 dB, truncated to -301.
        EXPECT_EQ(c[i], -301) << i;
        EXPECT_EQ(c.back(), 0);
        for (int j = 1; j < kEqGridPoints; ++j) {
            ASSERT_GE(c[j], c[j - 1]);
        }
    }
    LowCutResponse(4, 112);
    // Switching off after a real curve shows that the cache is overwritten with zeros and not just
    // left as it was.
    LowCutResponse(4, -1);
    EXPECT_TRUE(AllEqual(ToVector(LowCut_Cache(4)), 0));
    LowCutResponse(4, -7);  // any negative index is off
    EXPECT_TRUE(AllEqual(ToVector(LowCut_Cache(4)), 0));
}

}  // namespace
