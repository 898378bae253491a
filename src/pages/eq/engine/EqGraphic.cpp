// The graphic EQ in its four styles and the final curve of a channel.
//
// Styles 0..2 add precomputed complex band shapes: one peaking filter centred between the ends
// of the grid is evaluated once per style and gain step on a grid three times finer than the
// display, and every band reads it shifted to its own centre. Adding the shapes (H - 1) of all
// boosting bands and, apart, of all cutting bands, and taking boost over cut, makes neighbouring
// bands combine in amplitude rather than in dB. Style 3 adds the dB curves of 29 independent
// peaking filters whose Q grows with the gain.
#include "pages/eq/engine/EqEngineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace eqengine;

namespace {

// Three points of a gain-to-Q curve, joined by two straight lines that are also extended past the
// outer points.
struct QBreakpoints {
    double x0, x1, x2;  // gain, dB
    double y0, y1, y2;  // Q
};

// Indexed by style. The middle two rows hold Q nearly constant, while the first and last let it
// rise with the gain.
constexpr QBreakpoints kStyleQ[4] = {
    {2.6401, 5.8212, 12.0307, 2.005, 2.6516, 4.817},
    {2.384, 4.3038, 8.9268, 3.1151, 3.1109, 3.1127},
    {3.15427, 5.76849, 10.9815, 6.158, 6.1537, 6.1545},
    {3.03698, 5.41127, 11.5887, 2.0188, 3.2929, 8.8334},
};

constexpr double kMinBandQ = 2.0;
constexpr double kMaxBandQ = 10.0;
constexpr int32_t kUnity = 4096;  // fixed-point 1.0 of the shapes and accumulators

bool SummedStyle(int style) { return style >= 0 && style < kSummedStyles; }

// Finds for each band where its shifted copy of the shape starts and which display points it
// covers. Display point j reads sub-point offset + 3 * (j - first), and every placement must keep
// that index inside the 3 * n sub-points.
void BuildPlacements(Prototype& proto, double centreHz, int n)
{
    const double f1 = EqGrid_Frequency(proto.first);
    const double f2 = EqGrid_Frequency(proto.last);
    const int decadeSpan = static_cast<int>(1000.0 * std::log10(f2 / f1));
    // Display points per decade, from a span counted in whole thousandths of a decade: 61 points
    // over 3000 thousandths give 60 * 1000 / 3000 = 20. A zero span leaves every band unshifted
    // instead of dividing by zero.
    const double perDecade = decadeSpan != 0 ? static_cast<double>((n - 1) * 1000) / decadeSpan : 0.0;
    const int subPoints = 3 * n;
    for (int b = 0; b < kGraphicEqBands; ++b) {
        const double hz = GraphicEq_BandFrequency(b);
        const int shift = static_cast<int>(3 * perDecade * std::log10(hz / centreHz) + 0.5);
        const double t = shift / 3.0;
        GraphicEqPlacement place{0, 0, n - 1};
        if (t < 0) {
            // A band below the centre starts reading further into the shape. With n = 61 there are
            // 183 sub-points; a shift of -30 gives offset 30, m = 151 / 3 = 50 and last = 49,
            // whose read is at 30 + 147 = 177.
            place.offset = static_cast<int>(0.5 - 3 * t);
            const int m = (subPoints - 2 - place.offset) / 3;
            place.first = 0;
            place.last = static_cast<int>(m - 0.5);
        } else if (t > 0) {
            // A band above the centre is anchored at the right end: e is the sub-point that the
            // last display point reads. With n = 61 and a shift of 31, e = 149, m = 49, offset = 2
            // and first = 11, so point 60 reads 2 + 3 * 49 = 149.
            const int e = static_cast<int>((subPoints - 3.0) - 3 * t + 0.5);
            const int m = e / 3;
            place.offset = e - 3 * m;
            place.first = n - 1 - m;
            place.last = n - 1;
        }
        // A band shifted further than the shapes reach covers fewer points (or none) rather than
        // reading outside them.
        if (place.offset < 0) {
            // The number of display points to drop until the offset is no longer negative, rounded
            // up: an offset of -1 drops one point and becomes 2.
            const int skip = (-place.offset + 2) / 3;
            place.first += skip;
            place.offset += 3 * skip;
        }
        place.first = std::max(place.first, 0);
        place.last = std::min(place.last, n - 1);
        if (place.last >= place.first) {
            // The last display point whose read still falls on or before sub-point subPoints - 1.
            const int lastReadable = place.first + (subPoints - 1 - place.offset) / 3;
            place.last = std::min(place.last, lastReadable);
        }
        if (place.offset >= subPoints || place.last < place.first) {
            // last below first marks an empty placement, over which the loop in AddBandShape does
            // not run.
            place = {0, 0, -1};
        }
        proto.placement[b] = place;
    }
}

// The logarithms of the stale points of one accumulator's |value|², into db.
void RefreshDb(const Complex32* acc, int32_t* db, PointRange& stale, int n)
{
    const int first = std::max(stale.first, 0);
    const int last = std::min(stale.last, n - 1);
    // Cleared before the early return, so the range counts as handled in either case.
    stale = {0, -1};
    if (last < first) {
        return;
    }
    const int count = last - first + 1;
    double square[kEqMaxPoints];
    for (int j = first; j <= last; ++j) {
        // Widened before squaring: an accumulator of twelve times unity is 49152, whose square of
        // about 2.4e9 does not fit in 32 bits.
        const int64_t re = acc[j].re;
        const int64_t im = acc[j].im;
        // The fixed-point scale stays in as a factor of 4096². It adds the same amount to the
        // boost and the cut logarithms and drops out when RebuildSummedCurve subtracts them.
        square[j - first] = static_cast<double>(re * re + im * im);
    }
    Eq_PowerToCentiDbSpan({square, size_t(count)}, {db + first, size_t(count)});
}

// The graphic curve as |boost|² over |cut|² in hundredths of a dB; only the stale points'
// logarithms are taken again.
void RebuildSummedCurve(GraphicChannel& g, int n)
{
    RefreshDb(g.boost, g.boostDb, g.boostStale, n);
    RefreshDb(g.cut, g.cutDb, g.cutStale, n);
    for (int j = 0; j < n; ++j) {
        g.curve[j] = g.boostDb[j] - g.cutDb[j];
    }
}

// Widens the range to cover both the old and the new points, including any gap between them; an
// empty new range changes nothing.
void MarkStale(PointRange& stale, int first, int last)
{
    if (last < first) {
        return;
    }
    if (stale.last < stale.first) {
        stale = {first, last};
        return;
    }
    stale = {std::min(stale.first, first), std::max(stale.last, last)};
}

// Adds (sign 1) or takes out (sign -1) band b's shape at gain in the style; the points it
// changes become stale. Integer sums: taking a shape out leaves exactly the sum without it.
void AddBandShape(GraphicChannel& g, const Prototype& proto, int style, int b, int gain, int sign)
{
    // Gain 0 must add nothing, but row 0 of the shapes holds unity rather than zero, so it may not
    // reach the sum.
    if (gain == 0) {
        return;
    }
    // Boosts and cuts of one size share a row; the sign only selects the accumulator. The index
    // stays in range because GraphicEqResponse clamps the gains it stores.
    const Complex32* row = proto.shape[style][std::abs(gain)];
    Complex32* acc = gain > 0 ? g.boost : g.cut;
    PointRange& stale = gain > 0 ? g.boostStale : g.cutStale;
    const GraphicEqPlacement& place = proto.placement[b];
    // Starts as an empty range, so a shape that is zero at every covered point marks nothing
    // stale.
    int first = place.last + 1;
    int last = place.first - 1;
    for (int j = place.first; j <= place.last; ++j) {
        const Complex32 v = row[place.offset + 3 * (j - place.first)];
        if (v.re != 0 || v.im != 0) {
            acc[j].re += sign * v.re;
            acc[j].im += sign * v.im;
            first = std::min(first, j);
            last = j;
        }
    }
    MarkStale(stale, first, last);
}

// Chooses the curve's source by style: the accumulators, the tapered bands' sum, or a flat 0 if
// there is no style or the shapes are not computed yet.
void RebuildGraphicCurve(int ch)
{
    State& s = TheState();
    GraphicChannel& g = s.graphic[ch];
    if (SummedStyle(g.style) && s.prototype.computed) {
        RebuildSummedCurve(g, s.prototype.n);
    } else {
        if (g.style == kGraphicEqStyleTapered) {
            std::copy_n(s.graphicBands[ch].sum, kEqMaxPoints, g.curve);
        } else {
            std::fill_n(g.curve, kEqMaxPoints, 0);
        }
    }
    g.rebuild = false;
}

}  // namespace

namespace eqengine {

void ClearGraphicChannels()
{
    State& s = TheState();
    // Zero bytes also mean gains of 0 and summedValid false, so the next summed style starts from
    // fresh accumulators.
    std::memset(s.graphic, 0, sizeof s.graphic);
    for (GraphicChannel& g : s.graphic) {
        g.style = kGraphicEqStyleNone;
        g.rebuild = true;
    }
}

}  // namespace eqengine

// Ten bands per decade: band 0 lies at 10^1.5, about 31.6 Hz, and band 15 at 1000 Hz.
double GraphicEq_BandFrequency(int b) { return std::pow(10.0, (b + 5) * 0.1 + 1.0); }

// Style 3 at 6 dB lies on the upper line and gives 3.2929 + 5.5405 * 0.5887 / 6.1774, about 3.82.
// At 0 dB the lower line falls to about 0.39, which the clamp raises to 2.
double GraphicEqBandQ(int style, double gainDb)
{
    const QBreakpoints& r = kStyleQ[std::clamp(style, 0, 3)];
    double q;
    if (gainDb >= r.x1) {
        q = r.y1 + (r.y2 - r.y1) * (gainDb - r.x1) / (r.x2 - r.x1);
    } else {
        q = r.y0 + (r.y1 - r.y0) * (gainDb - r.x0) / (r.x1 - r.x0);
    }
    return std::clamp(q, kMinBandQ, kMaxBandQ);
}

// Computes all shapes and placements for one grid and returns at once if they already belong to
// it. A real recomputation also wipes the gains of every channel, so they have to be sent again
// afterwards.
void GraphicEqPrecompute(double sampleRate, int first, int last, int n)
{
    // The shapes and the sub-point buffer have room for at most 3 * kEqMaxPoints entries.
    n = std::clamp(n, 1, kEqMaxPoints);
    if (!(sampleRate > 0.0)) {
        sampleRate = kEqSampleRate;
    }
    State& s = TheState();
    // The prototype keeps its own copy of the grid it was computed for: it is computed apart from
    // the grid, whenever another grid asks for it.
    Prototype& proto = s.prototype;
    if (proto.computed && proto.sampleRate == sampleRate && proto.first == first && proto.last == last &&
        proto.n == n) {
        return;
    }
    proto.computed = true;
    proto.sampleRate = sampleRate;
    proto.first = first;
    proto.last = last;
    proto.n = n;

    const double f1 = EqGrid_Frequency(first);
    const double f2 = EqGrid_Frequency(last);
    // The geometric mean is the middle of the range on a logarithmic axis, which leaves the shape
    // equal room to be shifted either way.
    const double centreHz = std::sqrt(f1 * f2);
    const double wm = kTwoPi * centreHz / sampleRate;
    const int span = last - first;
    const int subPoints = 3 * n;
    static double subOmega[kMaxSubPoints];
    for (int k = 0; k < subPoints; ++k) {
        const int g = static_cast<int>(first + static_cast<double>(k * span) / subPoints - 0.5);
        subOmega[k] = kTwoPi * EqGrid_Frequency(g) / sampleRate;
    }
    for (int style = 0; style < kSummedStyles; ++style) {
        for (int k = 0; k < kMaxSubPoints; ++k) {
            proto.shape[style][0][k] = {kUnity, 0};
        }
        for (int q = 1; q < kGainSteps; ++q) {
            const double gainDb = q * 0.25;
            const double bandQ = GraphicEqBandQ(style, gainDb);
            const double a = std::pow(10.0, gainDb * 0.05);
            // With H the peaking filter of amplitude a at its centre, H - 1 is j * cw / (d + j *
            // bw). Multiplying by the conjugate gives the real part cw * bw / den and the
            // imaginary part cw * d / den. At the centre only a - 1 remains: 6 dB gives 0.995,
            // stored as 4076.
            const double c = (a - 1) * wm / bandQ;
            const double b = wm / bandQ;
            Complex32* row = proto.shape[style][q];
            for (int k = 0; k < subPoints; ++k) {
                const double wk = subOmega[k];
                const double d = wm * wm - wk * wk;
                const double bw = b * wk;
                const double cw = c * wk;
                const double den = bw * bw + d * d;
                row[k].re = static_cast<int32_t>(4096 * cw * bw / den);
                row[k].im = static_cast<int32_t>(4096 * cw * d / den);
            }
            std::fill(row + subPoints, row + kMaxSubPoints, Complex32{0, 0});
        }
    }
    BuildPlacements(proto, centreHz, n);
    // The accumulators were summed from the previous shapes; taking a band out of them with the
    // new ones would leave a remainder.
    ClearGraphicChannels();
}

bool GraphicEq_IsPrecomputed() { return TheState().prototype.computed; }

GraphicEqPlacement GraphicEq_Placement(int band)
{
    const Prototype& proto = TheState().prototype;
    if (!proto.computed || band < 0 || band >= kGraphicEqBands) {
        return {0, 0, -1};
    }
    return proto.placement[band];
}

GraphicEqShape GraphicEq_Prototype(int style, int gainStep, int subPoint)
{
    const Prototype& proto = TheState().prototype;
    if (!proto.computed || !SummedStyle(style) || gainStep < 0 || gainStep >= kGainSteps || subPoint < 0 ||
        subPoint >= 3 * proto.n) {
        return {0, 0};
    }
    const Complex32 v = proto.shape[style][gainStep][subPoint];
    return {v.re, v.im};
}

// Sums the channel's stored gains from scratch. Without computed shapes n is 0, nothing is summed
// and summedValid stays false, so the next attempt starts over.
void GraphicEq_AccumulateStyle(int ch, int style)
{
    State& s = TheState();
    if (!ValidChannel(ch) || !SummedStyle(style)) {
        return;
    }
    GraphicChannel& g = s.graphic[ch];
    const Prototype& proto = s.prototype;
    const int n = proto.computed ? proto.n : 0;
    for (int j = 0; j < n; ++j) {
        // Both sums start at 1 because the shapes are H - 1: a single band then yields H itself,
        // and no bands yield 0 dB.
        g.boost[j] = {kUnity, 0};
        g.cut[j] = {kUnity, 0};
    }
    for (int b = 0; b < kGraphicEqBands && n > 0; ++b) {
        AddBandShape(g, proto, style, b, g.gains[b], 1);
        g.summedGains[b] = g.gains[b];
    }
    g.summedValid = n > 0;
    g.summedStyle = style;
    // AddBandShape marks only the points it changes, but the reset above touched all of them, so
    // every logarithm is out of date.
    MarkStale(g.boostStale, 0, n - 1);
    MarkStale(g.cutStale, 0, n - 1);
}

namespace {

// The summed style's accumulators brought to the channel's gains: only the bands whose gain
// changed since the last sum are taken out and added again, else everything is summed anew.
void AccumulateChanged(int ch, int style)
{
    State& s = TheState();
    GraphicChannel& g = s.graphic[ch];
    if (!g.summedValid || g.summedStyle != style || !s.prototype.computed) {
        GraphicEq_AccumulateStyle(ch, style);
        return;
    }
    for (int b = 0; b < kGraphicEqBands; ++b) {
        if (g.gains[b] != g.summedGains[b]) {
            // The old shape is removed using the gain it was added with. A change from 8 to -4
            // takes row 8 out of the boost sum and adds row 4 to the cut sum.
            AddBandShape(g, s.prototype, style, b, g.summedGains[b], -1);
            AddBandShape(g, s.prototype, style, b, g.gains[b], 1);
            g.summedGains[b] = g.gains[b];
        }
    }
}

}  // namespace

// Earlier bands only store their gain; the call for the last band does the summing and sets the
// style. A caller therefore has to send that band after the others, even if its own gain is
// unchanged.
void GraphicEqResponse(int ch, int band, int gain, int style)
{
    if (!ValidChannel(ch) || band < 0 || band >= kGraphicEqBands) {
        return;
    }
    GraphicChannel& g = TheState().graphic[ch];
    g.gains[band] = std::clamp(gain, -kGraphicEqMaxGain, kGraphicEqMaxGain);
    if (band == kGraphicEqBands - 1) {
        if (style == kGraphicEqStyleTapered) {
            int gains[kGraphicEqBands];
            double hz[kGraphicEqBands];
            double q[kGraphicEqBands];
            for (int b = 0; b < kGraphicEqBands; ++b) {
                gains[b] = g.gains[b];
                hz[b] = GraphicEq_BandFrequency(b);
                // Gains are quarter-dB steps, and a cut takes the same Q as the boost of its size.
                q[b] = GraphicEqBandQ(kGraphicEqStyleTapered, std::abs(g.gains[b]) * 0.25);
            }
            GraphicEqBands_ComputeAll(ch, gains, hz, q);
            GraphicEq_SumBands(ch);
        } else if (SummedStyle(style)) {
            AccumulateChanged(ch, style);
        } else {
            style = kGraphicEqStyleNone;
        }
        g.style = style;
    }
    g.rebuild = true;
}

// The curve as EqResponse_Combine last rebuilt it; a gain change still waiting for a rebuild does
// not show.
std::span<const int32_t> GraphicEq_Curve(int ch)
{
    if (!ValidChannel(ch)) {
        return {};
    }
    return {TheState().graphic[ch].curve, static_cast<size_t>(EqGrid_PointCount())};
}

int GraphicEq_Style(int ch) { return ValidChannel(ch) ? TheState().graphic[ch].style : kGraphicEqStyleNone; }

void EqCurve_AddLowCut(int ch, std::span<int32_t> curve)
{
    if (!ValidChannel(ch)) {
        return;
    }
    const int32_t* lowCut = TheState().lowCut[ch];
    const size_t n = std::min(curve.size(), static_cast<size_t>(EqGrid_PointCount()));
    for (size_t j = 0; j < n; ++j) {
        curve[j] += lowCut[j];
    }
}

// Uses the parametric sum as it stands, so ParametricEq_SumBands has to run after the last band
// change.
void EqCurve_AddParametricAndLowCut(int ch, std::span<int32_t> curve)
{
    if (!ValidChannel(ch)) {
        return;
    }
    const State& s = TheState();
    const int32_t* sum = s.parametric[ch].sum;
    const int32_t* lowCut = s.lowCut[ch];
    const size_t n = std::min(curve.size(), static_cast<size_t>(EqGrid_PointCount()));
    for (size_t j = 0; j < n; ++j) {
        curve[j] += sum[j] + lowCut[j];
    }
}

void EqResponse_Combine(int ch, std::span<double> out, int withParametric)
{
    if (!ValidChannel(ch)) {
        return;
    }
    State& s = TheState();
    if (s.graphic[ch].rebuild) {
        RebuildGraphicCurve(ch);
    }
    const int n = EqGrid_PointCount();
    // The additions go into a copy, since the cached graphic curve is reused by later calls and
    // would otherwise collect the other stages again and again.
    int32_t curve[kEqMaxPoints];
    std::copy_n(s.graphic[ch].curve, n, curve);
    // The low cut is part of the result either way; the flag only decides about the parametric
    // bands.
    if (withParametric != 0) {
        EqCurve_AddParametricAndLowCut(ch, {curve, static_cast<size_t>(n)});
    } else {
        EqCurve_AddLowCut(ch, {curve, static_cast<size_t>(n)});
    }
    const int count = std::min(n, static_cast<int>(out.size()));
    for (int j = 0; j < count; ++j) {
        out[j] = curve[j] * 0.01;
    }
}

void EqResponse_FinalCurve(int ch, std::span<const PeqBand> bands, std::span<const int> graphicGains, int graphicStyle,
                           int lowCut, std::span<double> out)
{
    for (int b = 0; b < kEqParametricBands; ++b) {
        // Bands missing from the span are switched off explicitly, or curves of an earlier call
        // would stay in the sum.
        const PeqBand band = static_cast<size_t>(b) < bands.size() ? bands[b] : PeqBand{0, 0, 0, kEqTypeOff};
        ParametricBandResponse(ch, b, band);
    }
    // The empty span refreshes the stored sum, which EqResponse_Combine reads below.
    ParametricEq_SumBands(ch, {});
    for (int b = 0; b < kGraphicEqBands; ++b) {
        const int gain = static_cast<size_t>(b) < graphicGains.size() ? graphicGains[b] : 0;
        GraphicEqResponse(ch, b, gain, graphicStyle);
    }
    LowCutResponse(ch, lowCut);
    EqResponse_Combine(ch, out, 1);
}
