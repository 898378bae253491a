// Parametric bands, the low cut and the peaking curve of the tapered graphic style, each cached
// per channel, and the sums of the band caches.
#include "pages/eq/engine/EqEngineState.h"

#include <algorithm>
#include <cmath>

using namespace eqengine;

namespace {

// 1/Q for the 32 Q settings of a parametric band.
constexpr double kBandwidth[kEqQCount] = {
    0.03125,   0.0416667, 0.05, 0.0625,    0.0714286, 0.0833333, 0.1,       0.125,     0.1666667, 0.2,       0.25,
    0.2857143, 0.3333333, 0.4,  0.5,       0.5555556, 0.625,     0.6666667, 0.7142857, 0.7692308, 0.8333333, 0.9090909,
    1.0,       1.1111111, 1.25, 1.4285714, 1.6666667, 2.0,       2.5,       3.3333333, 4.0,       5.0,
};

// The corner of the shelf's matching is never taken above this angular frequency.
constexpr double kShelfCornerLimit = 62831.853071795864;
// The notch's bandwidth as a fraction of its centre frequency, which makes its Q about 4.4 at
// every centre.
constexpr double kNotchWidth = 0.2272727;
constexpr double kButterworthDamping = 1.4142135623730951;
constexpr double kNotchFloorRatio = 0.0001;

// The number of points to write: the shorter of the cache and the grid, so a short span receives
// only its leading points.
int PointCount(std::span<int32_t> cache)
{
    return static_cast<int>(std::min<size_t>(cache.size(), static_cast<size_t>(EqGrid_PointCount())));
}

// Peak (boost) or dip (cut) of a second-order peaking filter centred at w0. The bandwidth term
// is k * w0 for a parametric band and w / Q for a graphic band; it is passed as its two factors
// (k, scale) with a * k premultiplied, so each product is formed in the order the formula reads:
// (A·k·w0·W)² and (k·w0·W)², or (A·(w/Q)·W)² and ((w/Q)·W)² with a scale of exactly 1.
void PeakOverGrid(double ak, double k, double scale, double w0, bool cut, std::span<int32_t> cache)
{
    const Grid& grid = TheState().grid;
    const int n = PointCount(cache);
    double ratios[kEqMaxPoints];
    for (int i = 0; i < n; ++i) {
        const double w = grid.omega[i];
        const double d = w0 * w0 - grid.omega2[i];
        const double num = ak * scale * w;
        const double den = k * scale * w;
        // At the centre d is 0 and the quotient is (ak / k)², the squared amplitude gain, whatever
        // the bandwidth. Far from the centre d * d dominates both sums and the quotient tends to
        // 1, which is 0 dB.
        const double p = (d * d + num * num) / (d * d + den * den);
        // A cut is the reciprocal of the boost of the same size, so equal and opposite gains give
        // mirrored dB curves.
        ratios[i] = cut ? 1.0 / p : p;
    }
    Eq_PowerToCentiDbSpan({ratios, size_t(n)}, cache);
}

// The gain and Q of a band play no part here. The ratio falls to 0 where a grid point meets the
// centre, and 0 has no finite logarithm, so the points near the centre are overwritten after the
// conversion.
void NotchOverGrid(int freq, std::span<int32_t> cache)
{
    const Grid& grid = TheState().grid;
    const double wn = EqGrid_PointOmega(freq);
    const double b = kNotchWidth * wn;
    const int n = PointCount(cache);
    double ratios[kEqMaxPoints];
    for (int i = 0; i < n; ++i) {
        const double d = wn * wn - grid.omega2[i];
        const double bw = b * grid.omega[i];
        ratios[i] = d * d / (d * d + bw * bw);
    }
    Eq_PowerToCentiDbSpan({ratios, size_t(n)}, cache);
    for (int i = 0; i < n; ++i) {
        // A power ratio of 0.0001 is -40 dB; deeper points all take the same floor value instead
        // of their own logarithm.
        if (ratios[i] < kNotchFloorRatio) {
            cache[i] = kEqNotchFloor;
        }
    }
}

// First-order shelf matched to the analogue prototype: its high-frequency asymptote M comes from
// the corners with the Nyquist term, its corner Wp from the level at the band's frequency.
void ShelfOverGrid(int gain, double w0, bool low, std::span<int32_t> cache)
{
    const Grid& grid = TheState().grid;
    const double sr = grid.sampleRate;
    const double nyquist = sr * kPi;
    // The gain keeps its sign here, so a is below 1 for a cut. The shelf's power gain is a * a,
    // which makes one gain step a quarter of a dB.
    const double a = std::pow(10.0, gain * 0.0125);
    double g1, h, k, p, z;
    // g1 is the prototype's power level far above the corner, h its level at zero frequency and k
    // the square root of h. The pole p and zero z are a factor a apart and are chosen so that g1 *
    // z² / p² equals h: for a high shelf with a = 2 the zero is w0 / 2 and 4 * (1/4) gives 1.
    if (!low) {
        g1 = a * a;
        h = 1.0;
        k = 1.0;
        if (a > 1.0) {
            p = w0;
            z = w0 / a;
        } else {
            p = w0 * a;
            z = w0;
        }
    } else {
        g1 = 1.0;
        h = a * a;
        k = a;
        if (a > 1.0) {
            p = w0;
            z = w0 * a;
        } else {
            p = w0 / a;
            z = w0;
        }
    }
    const double m = g1 * (z * z + nyquist * nyquist) / (p * p + nyquist * nyquist);
    const double wc = std::min(w0, kShelfCornerLimit);
    const double nc = g1 * (wc * wc + z * z) / (wc * wc + p * p);
    // This solves (m * w² + h * wp²) / (w² + wp²) = nc for wp / w. Gain 0 would make m, nc and h
    // equal and the quotient 0 / 0, so ParametricBandCurve has to return before a shelf is
    // evaluated with that gain.
    const double r = std::sqrt((m - nc) / (nc - h));
    const double wp = r * 2.0 * sr * std::tan(0.5 * wc / sr);
    const double kwp = k * wp;
    const int n = PointCount(cache);
    double ratios[kEqMaxPoints];
    for (int i = 0; i < n; ++i) {
        ratios[i] = (m * grid.omega2[i] + kwp * kwp) / (grid.omega2[i] + wp * wp);
    }
    Eq_PowerToCentiDbSpan({ratios, size_t(n)}, cache);
}

double Omega(double hz) { return kTwoPi * hz / TheState().grid.sampleRate; }

// Must run before the band's cache is overwritten, because it keeps the old curve for the
// incremental sum. Only the first record after a sum saves a copy. The counter counts records, not
// distinct bands, so recording one band twice also leads to a full sum.
template <int Bands>
void RecordBand(BandSet<Bands>& set, int band)
{
    if (set.counter == 0) {
        std::copy_n(set.cache[band], kEqMaxPoints, set.saved);
        set.savedBand = band;
    }
    ++set.counter;
    set.lastBand = band;
}

// Brings the sum up to date and starts a new round of records. The incremental path relies on the
// sum matching the caches as they were before the one recorded change.
template <int Bands>
void SumBandSet(BandSet<Bands>& set, int n)
{
    if (set.counter == 1) {
        const int32_t* fresh = set.cache[set.lastBand];
        for (int i = 0; i < n; ++i) {
            // Integer arithmetic keeps this exact over many updates: with a sum of 1000, a saved
            // value of 300 and a fresh value of 450 the new sum is 1150.
            set.sum[i] += fresh[i] - set.saved[i];
        }
    } else {
        for (int i = 0; i < n; ++i) {
            int32_t total = 0;
            for (int b = 0; b < Bands; ++b) {
                total += set.cache[b][i];
            }
            set.sum[i] = total;
        }
    }
    set.counter = 0;
}

}  // namespace

double ParametricEq_BandwidthFactor(int q) { return kBandwidth[std::clamp(q, 0, kEqQCount - 1)]; }

// Writes the curve in hundredths of a dB without touching the remembered keys. A type outside the
// known range leaves the cache as it was.
void ParametricBandCurve(const PeqBand& band, std::span<int32_t> cache)
{
    if (band.type < kEqTypeLowShelf || band.type > kEqTypeNotch) {
        return;
    }
    // Tested before the gain, since a notch has no gain and must still cut when the gain is 0.
    if (band.type == kEqTypeNotch) {
        NotchOverGrid(band.freq, cache);
        return;
    }
    if (band.gain == 0 || band.type == kEqTypeOff) {
        EqCache_Fill(0, cache);
        return;
    }
    const double w0 = Omega(EqGrid_Frequency(band.freq));
    if (band.type == kEqTypePeak) {
        // The magnitude only, as the sign is passed on as the cut flag. Gain -24 gives a = 10^0.3,
        // about 1.995, so the power at the centre is 1 / 3.98, close to -6 dB.
        const double a = std::pow(10.0, std::abs(band.gain) * 0.0125);
        const double k = ParametricEq_BandwidthFactor(band.q);
        PeakOverGrid(a * k, k, w0, w0, band.gain < 0, cache);
        return;
    }
    // Any type that gets this far and is not the low shelf is drawn as a high shelf.
    ShelfOverGrid(band.gain, w0, band.type == kEqTypeLowShelf, cache);
}

void ParametricBandResponse(int ch, int band, const PeqBand& params)
{
    if (!ValidChannel(ch) || band < 0 || band >= kEqParametricBands) {
        return;
    }
    State& s = TheState();
    BandSet<kEqParametricBands>& set = s.parametric[ch];
    // Recorded even if the key then shows nothing changed; the incremental sum merely adds a
    // difference of zero.
    RecordBand(set, band);
    PeqBand effective = params;
    // Band 0 turns the plain shelf into a low shelf, while in the other bands the same type stays
    // a high shelf. The key stores the converted type, so the comparison below is made on what was
    // really drawn.
    if (band == 0 && effective.type == kEqTypeShelf) {
        effective.type = kEqTypeLowShelf;
    }
    if (effective.type < kEqTypeLowShelf || effective.type > kEqTypeNotch) {
        return;  // an unknown type keeps the band's previous curve
    }
    ParametricKey& key = s.parametricKey[ch][band];
    if (key.valid && key.band.gain == effective.gain && key.band.freq == effective.freq && key.band.q == effective.q &&
        key.band.type == effective.type) {
        return;
    }
    ParametricBandCurve(effective, set.cache[band]);
    key = {true, effective};
}

// The sum is refreshed over the whole grid however short out is, so an empty span serves to update
// the sum alone. The values written to out are in dB.
void ParametricEq_SumBands(int ch, std::span<double> out)
{
    if (!ValidChannel(ch)) {
        return;
    }
    BandSet<kEqParametricBands>& set = TheState().parametric[ch];
    const int n = EqGrid_PointCount();
    SumBandSet(set, n);
    const int count = std::min(n, static_cast<int>(out.size()));
    for (int i = 0; i < count; ++i) {
        out[i] = set.sum[i] * 0.01;
    }
}

// The sum as ParametricEq_SumBands last left it; band changes recorded since then are not in it.
// The span views the shared state, so later calls change what it shows.
std::span<const int32_t> ParametricEq_Sum(int ch)
{
    if (!ValidChannel(ch)) {
        return {};
    }
    return {TheState().parametric[ch].sum, static_cast<size_t>(EqGrid_PointCount())};
}

std::span<const int32_t> ParametricEq_BandCache(int ch, int band)
{
    if (!ValidChannel(ch) || band < 0 || band >= kEqParametricBands) {
        return {};
    }
    return {TheState().parametric[ch].cache[band], static_cast<size_t>(EqGrid_PointCount())};
}

// A second-order Butterworth high-pass whose freq is a grid index; a negative index means no low
// cut and a flat curve.
void LowCutCurve(int freq, std::span<int32_t> cache)
{
    if (freq < 0) {
        EqCache_Fill(0, cache);
        return;
    }
    const Grid& grid = TheState().grid;
    const double wc = Omega(EqGrid_Frequency(freq));
    const int n = PointCount(cache);
    double ratios[kEqMaxPoints];
    for (int i = 0; i < n; ++i) {
        const double w2 = grid.omega2[i];
        const double e = wc * wc - w2;
        const double damping = kButterworthDamping * wc * grid.omega[i];
        // With this damping the cross terms cancel and the denominator equals wc⁴ + w⁴, so the
        // ratio at the corner is 1/2, about -3 dB.
        ratios[i] = w2 * w2 / (e * e + damping * damping);
    }
    Eq_PowerToCentiDbSpan({ratios, size_t(n)}, cache);
}

void LowCutResponse(int ch, int freq)
{
    if (!ValidChannel(ch)) {
        return;
    }
    State& s = TheState();
    // All negative values mean off, so they share one key value and do not cause a new evaluation.
    if (freq < 0) {
        freq = -1;
    }
    LowCutKey& key = s.lowCutKey[ch];
    if (key.valid && key.freq == freq) {
        return;
    }
    LowCutCurve(freq, s.lowCut[ch]);
    key = {true, freq};
}

std::span<const int32_t> LowCut_Cache(int ch)
{
    if (!ValidChannel(ch)) {
        return {};
    }
    return {TheState().lowCut[ch], static_cast<size_t>(EqGrid_PointCount())};
}

void PeakCurve(int gain, double hz, double q, std::span<int32_t> cache)
{
    // Written as a negated comparison so that a NaN q also ends in the flat curve, as do zero and
    // negative values that would spoil the division below.
    if (gain == 0 || !(q > 0.0)) {
        EqCache_Fill(0, cache);
        return;
    }
    const double a = std::pow(10.0, std::abs(gain) * 0.0125);
    const double w = Omega(hz);
    // The bandwidth already contains the centre frequency, so PeakOverGrid gets a scale of exactly
    // 1.
    const double bandwidth = w / q;
    PeakOverGrid(a * bandwidth, bandwidth, 1.0, w, gain < 0, cache);
}

void GraphicBandResponse(int ch, int band, int gain, double hz, double q)
{
    if (!ValidChannel(ch) || band < 0 || band >= kGraphicEqBands) {
        return;
    }
    State& s = TheState();
    BandSet<kGraphicEqBands>& set = s.graphicBands[ch];
    RecordBand(set, band);
    GraphicKey& key = s.graphicKey[ch][band];
    // The frequencies and Qs are compared exactly, which works as long as callers derive them the
    // same way each time; any difference only costs a new evaluation.
    if (key.valid && key.gain == gain && key.hz == hz && key.q == q) {
        return;
    }
    PeakCurve(gain, hz, q, set.cache[band]);
    key = {true, gain, hz, q};
}

void GraphicEqBands_ComputeAll(int ch, std::span<const int> gains, std::span<const double> hz,
                               std::span<const double> q)
{
    // The shortest span decides how many bands are evaluated; bands beyond it keep their curves.
    // Every band evaluated is recorded, so after more than one the next GraphicEq_SumBands adds up
    // all caches.
    const size_t count = std::min({gains.size(), hz.size(), q.size(), static_cast<size_t>(kGraphicEqBands)});
    for (size_t b = 0; b < count; ++b) {
        GraphicBandResponse(ch, static_cast<int>(b), gains[b], hz[b], q[b]);
    }
}

void GraphicEq_SumBands(int ch)
{
    if (!ValidChannel(ch)) {
        return;
    }
    SumBandSet(TheState().graphicBands[ch], EqGrid_PointCount());
}

std::span<const int32_t> GraphicEq_Sum(int ch)
{
    if (!ValidChannel(ch)) {
        return {};
    }
    return {TheState().graphicBands[ch].sum, static_cast<size_t>(EqGrid_PointCount())};
}

std::span<const int32_t> GraphicEq_BandCache(int ch, int band)
{
    if (!ValidChannel(ch) || band < 0 || band >= kGraphicEqBands) {
        return {};
    }
    return {TheState().graphicBands[ch].cache[band], static_cast<size_t>(EqGrid_PointCount())};
}
