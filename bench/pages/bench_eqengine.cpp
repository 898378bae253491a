// The EQ response engine beside a straightforward evaluation of the same filters in one run.
//
// The engine's final curve of a channel (six parametric bands, 29 graphic bands in the tapered
// style, the low cut) is measured three ways: every band changed since the last curve, one
// parametric band changed (a drag on the parametric page), and all 64 channels with every band
// changed. The baseline is the direct evaluation a user would write: each band's power ratio in
// double at every display point from its magnitude formula, as dB, summed, into the same output
// buffer, with the points' frequencies (as omega) taken once before the bands' loops. The graphic precompute is measured beside the same shapes evaluated with std::complex.
#include "pages/eq/engine/EqResponseEngine.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace {

using Cx = std::complex<double>;
constexpr double kTwoPi = 6.28318530717959;
constexpr double kPi = 3.14159265358979;

struct ChannelSettings {
    std::array<PeqBand, kEqParametricBands> bands;
    std::array<int, kGraphicEqBands> gains;
    int lowCut;
};

// Two busy settings, so that alternating between them changes every band of every curve.
ChannelSettings Settings(int variant)
{
    ChannelSettings s{};
    const int sign = variant == 0 ? 1 : -1;
    s.bands = {PeqBand{24 * sign, 90, 0, kEqTypeShelf},    PeqBand{-30 * sign, 180, 14, kEqTypePeak},
               PeqBand{0, 250 + variant, 5, kEqTypeNotch}, PeqBand{40 * sign, 330, 22, kEqTypePeak},
               PeqBand{-12 * sign, 400, 27, kEqTypePeak},  PeqBand{16 * sign, 450, 0, kEqTypeShelf}};
    for (int b = 0; b < kGraphicEqBands; ++b) {
        s.gains[b] = ((b * 7 + variant * 13) % 97) - 48;
    }
    s.lowCut = 60 + variant;
    return s;
}

const ChannelSettings kSettings[2] = {Settings(0), Settings(1)};

void SetUpEngine()
{
    EqGrid_Setup(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    GraphicEqPrecompute(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
}

std::vector<double>& Output()
{
    static std::vector<double> out(size_t(kEqChannels) * kEqMaxPoints);
    return out;
}

void EngineCurve(int ch, const ChannelSettings& s)
{
    EqResponse_FinalCurve(ch, s.bands, s.gains, kGraphicEqStyleTapered, s.lowCut,
                          {Output().data() + size_t(ch) * kEqMaxPoints, kEqMaxPoints});
}

// ---- the straightforward evaluation ------------------------------------------------------------
//
// What a user would write: for each band its power ratio |H|^2 at each display point in double,
// from the magnitude formula of its filter, as dB (10 log10), summed over the bands.

double Omega(double hz) { return kTwoPi * hz / kEqSampleRate; }

// A second-order peak of gain a and bandwidth term bw at w0 (cut: the inverse).
double PeakPower(double w, double a, double bw, double w0, bool cut)
{
    const double d = w0 * w0 - w * w;
    const double p = (d * d + (a * bw * w) * (a * bw * w)) / (d * d + (bw * w) * (bw * w));
    return cut ? 1.0 / p : p;
}

struct ShelfShape {
    double m, kwp, wp;
};

ShelfShape Shelf(int gain, double w0, bool low)
{
    const double a = std::pow(10.0, gain * 0.0125);
    const double g1 = low ? 1.0 : a * a, h = low ? a * a : 1.0, k = low ? a : 1.0;
    const double p = low ? (a > 1 ? w0 : w0 / a) : (a > 1 ? w0 : w0 * a);
    const double z = low ? (a > 1 ? w0 * a : w0) : (a > 1 ? w0 / a : w0);
    const double n = kEqSampleRate * kPi;
    const double m = g1 * (z * z + n * n) / (p * p + n * n);
    const double nc = g1 * (w0 * w0 + z * z) / (w0 * w0 + p * p);
    const double wp = std::sqrt((m - nc) / (nc - h)) * 2.0 * kEqSampleRate * std::tan(0.5 * w0 / kEqSampleRate);
    return {m, k * wp, wp};
}

void DirectCurve(int ch, const ChannelSettings& s)
{
    double* out = Output().data() + size_t(ch) * kEqMaxPoints;
    std::array<double, kEqMaxPoints> omega;
    for (int i = 0; i < kEqGridPoints; ++i) {
        out[i] = 0.0;
        omega[size_t(i)] = EqGrid_Omega(i);
    }
    for (int b = 0; b < kEqParametricBands; ++b) {
        const PeqBand& band = s.bands[b];
        const int type = b == 0 && band.type == kEqTypeShelf ? kEqTypeLowShelf : band.type;
        const double w0 = Omega(EqGrid_Frequency(band.freq));
        if (type == kEqTypeNotch) {
            const double wn = EqGrid_PointOmega(band.freq);
            for (int i = 0; i < kEqGridPoints; ++i) {
                const double w = omega[size_t(i)];
                const double d = wn * wn - w * w;
                out[i] += 10.0 * std::log10(d * d / (d * d + (0.2272727 * wn * w) * (0.2272727 * wn * w)));
            }
        } else if (band.gain != 0 && type == kEqTypePeak) {
            const double a = std::pow(10.0, std::abs(band.gain) * 0.0125);
            const double bw = ParametricEq_BandwidthFactor(band.q) * w0;
            for (int i = 0; i < kEqGridPoints; ++i) {
                out[i] += 10.0 * std::log10(PeakPower(omega[size_t(i)], a, bw, w0, band.gain < 0));
            }
        } else if (band.gain != 0 && (type == kEqTypeShelf || type == kEqTypeLowShelf)) {
            const ShelfShape sh = Shelf(band.gain, w0, type == kEqTypeLowShelf);
            for (int i = 0; i < kEqGridPoints; ++i) {
                const double w2 = omega[size_t(i)] * omega[size_t(i)];
                out[i] += 10.0 * std::log10((sh.m * w2 + sh.kwp * sh.kwp) / (w2 + sh.wp * sh.wp));
            }
        }
    }
    for (int b = 0; b < kGraphicEqBands; ++b) {
        if (s.gains[b] == 0) {
            continue;
        }
        const double a = std::pow(10.0, std::abs(s.gains[b]) * 0.0125);
        const double w0 = Omega(GraphicEq_BandFrequency(b));
        const double bw = w0 / GraphicEqBandQ(3, std::abs(s.gains[b]) * 0.25);
        for (int i = 0; i < kEqGridPoints; ++i) {
            out[i] += 10.0 * std::log10(PeakPower(omega[size_t(i)], a, bw, w0, s.gains[b] < 0));
        }
    }
    const double wc = Omega(EqGrid_Frequency(s.lowCut));
    for (int i = 0; i < kEqGridPoints; ++i) {
        const double w = omega[size_t(i)];
        const double d = wc * wc - w * w;
        out[i] +=
            10.0 * std::log10(w * w * w * w / (d * d + (1.4142135623730951 * wc * w) * (1.4142135623730951 * wc * w)));
    }
}

// ---- benchmarks -----------------------------------------------------------------------------------

void BM_EngineFinalCurveAllBandsChanged(benchmark::State& state)
{
    SetUpEngine();
    int variant = 0;
    for (auto _ : state) {
        EngineCurve(0, kSettings[variant]);
        variant ^= 1;
        benchmark::ClobberMemory();
    }
}

void BM_EngineFinalCurveOneBandChanged(benchmark::State& state)
{
    SetUpEngine();
    ChannelSettings s = kSettings[0];
    EngineCurve(0, s);
    for (auto _ : state) {
        s.bands[3].freq = s.bands[3].freq == 330 ? 331 : 330;
        EngineCurve(0, s);
        benchmark::ClobberMemory();
    }
}

void BM_DirectFinalCurve(benchmark::State& state)
{
    SetUpEngine();
    int variant = 0;
    for (auto _ : state) {
        DirectCurve(0, kSettings[variant]);
        variant ^= 1;
        benchmark::ClobberMemory();
    }
}

void BM_EngineFinalCurve64Channels(benchmark::State& state)
{
    SetUpEngine();
    int variant = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < kEqChannels; ++ch) {
            EngineCurve(ch, kSettings[variant]);
        }
        variant ^= 1;
        benchmark::ClobberMemory();
    }
}

void BM_DirectFinalCurve64Channels(benchmark::State& state)
{
    SetUpEngine();
    int variant = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < kEqChannels; ++ch) {
            DirectCurve(ch, kSettings[variant]);
        }
        variant ^= 1;
        benchmark::ClobberMemory();
    }
}

// The precompute keeps its tables when asked again for the same grid, so the runs alternate
// between two sample rates: the same amount of work each time.
void BM_GraphicEqPrecompute(benchmark::State& state)
{
    const double rates[2] = {48000.0, 44100.0};
    int r = 0;
    for (auto _ : state) {
        GraphicEqPrecompute(rates[r], kEqGridFirst, kEqGridLast, kEqGridPoints);
        r ^= 1;
        benchmark::ClobberMemory();
    }
}

// The same 3 styles x 48 gain steps x 855 sub-points of 4096·(H - 1), evaluated with
// std::complex into a table of the same size.
void BM_ComplexShapes(benchmark::State& state)
{
    struct Entry {
        int32_t re, im;
    };
    static std::vector<Entry> table(size_t(3) * 49 * 3 * kEqGridPoints);
    const double rates[2] = {48000.0, 44100.0};
    const int subPoints = 3 * kEqGridPoints;
    const int span = kEqGridLast - kEqGridFirst;
    std::vector<double> wk(subPoints);
    int r = 0;
    for (auto _ : state) {
        const double sr = rates[r];
        const double fm = std::sqrt(EqGrid_Frequency(kEqGridFirst) * EqGrid_Frequency(kEqGridLast));
        const double wm = kTwoPi * fm / sr;
        for (int k = 0; k < subPoints; ++k) {
            wk[k] = kTwoPi * EqGrid_Frequency(static_cast<int>(kEqGridFirst + double(k * span) / subPoints - 0.5)) / sr;
        }
        for (int style = 0; style < 3; ++style) {
            for (int q = 1; q <= 48; ++q) {
                const double a = std::pow(10.0, q * 0.25 * 0.05);
                const double bw = wm / GraphicEqBandQ(style, q * 0.25);
                Entry* row = &table[(size_t(style) * 49 + q) * subPoints];
                for (int k = 0; k < subPoints; ++k) {
                    const Cx s(0.0, wk[k]);
                    const Cx h = (s * s + a * bw * s + wm * wm) / (s * s + bw * s + wm * wm) - 1.0;
                    row[k] = {static_cast<int32_t>(4096.0 * h.real()), static_cast<int32_t>(4096.0 * h.imag())};
                }
            }
        }
        r ^= 1;
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_EngineFinalCurveAllBandsChanged);
BENCHMARK(BM_EngineFinalCurveOneBandChanged);
BENCHMARK(BM_DirectFinalCurve);
BENCHMARK(BM_EngineFinalCurve64Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFinalCurve64Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphicEqPrecompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexShapes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int c, char** v)
{
    // What a user would notice is a curve that is not drawn by the next frame: after a scene
    // recall every channel's curve is taken again at once, and the All-channels page shows them
    // all, so the 64 channels' curves with every band changed must take less than a frame of a
    // 60 Hz display. A drag step takes one channel's curve with one band changed. The ratios
    // against the direct evaluation are shown without a goal.
    BenchRatio_Pair("BM_EngineFinalCurveAllBandsChanged", "BM_DirectFinalCurve");
    BenchRatio_Pair("BM_EngineFinalCurveOneBandChanged", "BM_DirectFinalCurve");
    BenchRatio_Pair("BM_EngineFinalCurve64Channels", "BM_DirectFinalCurve64Channels");
    BenchRatio_AtMost("BM_EngineFinalCurve64Channels", "", 16.667, "ms", 1e6);
    BenchRatio_Show("BM_EngineFinalCurveOneBandChanged", "", "us", 1e3);
    BenchRatio_Pair("BM_GraphicEqPrecompute", "BM_ComplexShapes");
    return BenchRatio_Main(c, v);
}
