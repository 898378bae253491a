// The engine's curves against the same analogue transfer functions evaluated independently: the
// filters are written as H(s) and evaluated at s = jW in long double complex arithmetic, with
// the grid's frequencies taken from the frequency table alone.
#include "EqTestSupport.h"

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <sstream>

namespace {

using Cx = std::complex<long double>;
using Ld = long double;

constexpr Ld kSampleRate = 48000.0L;

Ld OmegaOf(double hz) { return 2.0L * std::numbers::pi_v<Ld> * hz / kSampleRate; }

// The display point's angular frequency, from its grid index alone.
Ld PointOmega(int i)
{
    const Ld step = Ld(kEqGridLast - kEqGridFirst) / kEqGridPoints;
    const int g = static_cast<int>(kEqGridFirst + i * step - 0.5L);
    return OmegaOf(EqGrid_Frequency(g));
}

Ld CentiDb(Cx h) { return 1000.0L * std::log10(std::norm(h)); }

Cx Peak(Cx s, Ld a, Ld bandwidth, Ld w0)
{
    return (s * s + a * bandwidth * s + w0 * w0) / (s * s + bandwidth * s + w0 * w0);
}

// First-order shelf: a zero and a pole placed so that the asymptotes and the level at the
// band's frequency match the analogue prototype, as the device's curve defines it.
Cx Shelf(Cx s, int gain, Ld w0, bool low)
{
    const Ld a = std::pow(10.0L, gain * 0.0125L);
    const Ld nyquist = kSampleRate * std::numbers::pi_v<Ld>;
    Ld g1 = a * a, h = 1, k = 1, p = w0, z = w0 / a;
    if (!low && a <= 1) {
        p = w0 * a;
        z = w0;
    }
    if (low) {
        g1 = 1;
        h = a * a;
        k = a;
        p = a > 1 ? w0 : w0 / a;
        z = a > 1 ? w0 * a : w0;
    }
    const Ld m = g1 * (z * z + nyquist * nyquist) / (p * p + nyquist * nyquist);
    const Ld nc = g1 * (w0 * w0 + z * z) / (w0 * w0 + p * p);
    const Ld wp = std::sqrt((m - nc) / (nc - h)) * 2 * kSampleRate * std::tan(w0 / (2 * kSampleRate));
    return (std::sqrt(m) * s + k * wp) / (s + wp);
}

struct Mismatch {
    int count = 0;
    std::ostringstream first;
};

// The engine truncates 1000·log10|H|² toward zero; it must land on the truncated reference
// unless the reference lies within a hair of an integer (where the exact value is an integer,
// double rounding may put the engine one below or above it), and never further than one
// hundredth of a dB from the reference.
void Compare(const std::vector<int32_t>& engine, const std::function<Ld(int)>& reference, const char* what, Mismatch& m)
{
    for (int i = 0; i < kEqGridPoints; ++i) {
        const Ld ref = reference(i);
        const Ld diff = engine[i] - ref;
        const bool nearInteger = std::fabs(ref - std::round(ref)) < 1e-6L;
        const bool exact = engine[i] == static_cast<int32_t>(ref);
        if (std::fabs(diff) > 1.0L + 1e-6L || (!exact && !nearInteger)) {
            if (m.count++ < 5) {
                m.first << what << " point " << i << ": engine " << engine[i] << " reference "
                        << static_cast<double>(ref) << "\n";
            }
        }
    }
}

using EqReference = EqEngineTest;

TEST_F(EqReference, ParametricBandsMatchTheirTransferFunctions)
{
    Mismatch m;
    int curves = 0;
    for (int type : {kEqTypePeak, kEqTypeNotch, kEqTypeShelf, kEqTypeLowShelf}) {
        for (int gain : {-96, -48, -24, -1, 1, 24, 48, 96}) {
            for (int freq : {0, 23, 26, 112, 272, 349, 480, 509}) {
                for (int q : {0, 14, 22, 31}) {
                    const PeqBand band{gain, freq, q, type};
                    const Ld w0 = OmegaOf(EqGrid_Frequency(freq));
                    std::function<Ld(int)> ref;
                    if (type == kEqTypePeak) {
                        const Ld k = ParametricEq_BandwidthFactor(q);
                        const Ld a = std::pow(10.0L, std::abs(gain) * 0.0125L);
                        ref = [=](int i) {
                            const Ld r = CentiDb(Peak(Cx(0, PointOmega(i)), a, k * w0, w0));
                            return gain < 0 ? -r : r;
                        };
                    } else if (type == kEqTypeNotch) {
                        // The notch sits on the display point the point formula picks.
                        const Ld step = Ld(kEqGridLast - kEqGridFirst) / kEqGridPoints;
                        const int p =
                            std::clamp(static_cast<int>((freq - kEqGridFirst) / step + 1.5L), 0, kEqGridPoints - 1);
                        const Ld wn = PointOmega(p);
                        ref = [=](int i) {
                            const Cx s(0, PointOmega(i));
                            const Cx h = (s * s + wn * wn) / (s * s + 0.2272727L * wn * s + wn * wn);
                            return std::norm(h) < 0.0001L ? Ld(kEqNotchFloor) : CentiDb(h);
                        };
                    } else {
                        ref = [=](int i) {
                            return CentiDb(Shelf(Cx(0, PointOmega(i)), gain, w0, type == kEqTypeLowShelf));
                        };
                    }
                    std::ostringstream what;
                    what << "type " << type << " gain " << gain << " freq " << freq << " q " << q;
                    Compare(Curve(band), ref, what.str().c_str(), m);
                    ++curves;
                }
            }
        }
    }
    EXPECT_EQ(m.count, 0) << m.first.str();
    EXPECT_EQ(curves, 4 * 8 * 8 * 4);
}

TEST_F(EqReference, LowCutMatchesASecondOrderButterworthHighPass)
{
    Mismatch m;
    std::vector<int32_t> c(kEqGridPoints);
    for (int freq : {0, 26, 60, 112, 200, 237}) {
        LowCutCurve(freq, c);
        const Ld wc = OmegaOf(EqGrid_Frequency(freq));
        Compare(
            c,
            [=](int i) {
                const Cx s(0, PointOmega(i));
                return CentiDb(s * s / (s * s + std::numbers::sqrt2_v<Ld> * wc * s + wc * wc));
            },
            "low cut", m);
    }
    EXPECT_EQ(m.count, 0) << m.first.str();
}

TEST_F(EqReference, TaperedGraphicBandsMatchPeakingFiltersWithTheirQ)
{
    Mismatch m;
    std::vector<int32_t> c(kEqGridPoints);
    for (int band : {0, 7, 15, 22, 28}) {
        for (int gain : {-48, -13, -1, 1, 6, 30, 48}) {
            const double hz = GraphicEq_BandFrequency(band);
            const double q = GraphicEqBandQ(3, std::abs(gain) * 0.25);
            PeakCurve(gain, hz, q, c);
            const Ld w = OmegaOf(hz);
            const Ld a = std::pow(10.0L, std::abs(gain) * 0.0125L);
            Compare(
                c,
                [=](int i) {
                    const Ld r = CentiDb(Peak(Cx(0, PointOmega(i)), a, w / q, w));
                    return gain < 0 ? -r : r;
                },
                "tapered band", m);
        }
    }
    EXPECT_EQ(m.count, 0) << m.first.str();
}

}  // namespace
