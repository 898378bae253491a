// The shared display grid, the power-to-hundredths conversion and the engine's state.
#include "pages/eq/engine/EqEngineState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace eqengine {

State& TheState()
{
    // Zero everywhere except the graphic styles, which start as "none"; the engine lives on the
    // window thread only.
    static State state;
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        ClearGraphicChannels();
    }
    return state;
}

void ClearBandCaches()
{
    State& s = TheState();
    std::memset(s.parametric, 0, sizeof s.parametric);
    std::memset(s.parametricKey, 0, sizeof s.parametricKey);
    std::memset(s.graphicBands, 0, sizeof s.graphicBands);
    std::memset(s.graphicKey, 0, sizeof s.graphicKey);
    std::memset(s.lowCut, 0, sizeof s.lowCut);
    std::memset(s.lowCutKey, 0, sizeof s.lowCutKey);
    // A graphic curve taken from the old band sums is rebuilt from the cleared ones.
    for (GraphicChannel& g : s.graphic) {
        g.rebuild = true;
    }
}

}  // namespace eqengine

using namespace eqengine;

namespace {

// Mantissas of one decade in 160 steps, times 100; hand-rounded where the panel's frequency
// labels want round numbers, so they are kept exactly.
constexpr int kMantissa[160] = {
    100, 101, 103, 104, 106, 107, 109, 110, 112, 113, 115, 116, 118, 120, 121, 123, 125, 127, 129, 131, 133, 135, 137,
    139, 142, 144, 146, 148, 151, 153, 155, 158, 160, 162, 165, 167, 170, 172, 174, 177, 180, 182, 184, 187, 190, 192,
    195, 197, 200, 203, 206, 208, 211, 214, 217, 220, 223, 227, 230, 233, 236, 240, 243, 247, 250, 254, 258, 261, 265,
    268, 272, 276, 280, 284, 288, 293, 297, 301, 306, 310, 315, 320, 325, 330, 335, 340, 345, 350, 355, 361, 366, 372,
    377, 383, 389, 394, 400, 406, 412, 417, 424, 429, 435, 441, 447, 454, 460, 466, 473, 480, 486, 493, 500, 507, 514,
    522, 529, 537, 544, 552, 560, 568, 577, 585, 594, 600, 612, 621, 630, 639, 649, 659, 669, 679, 689, 700, 710, 721,
    732, 743, 754, 765, 777, 788, 800, 812, 824, 836, 848, 860, 873, 885, 898, 910, 923, 936, 949, 961, 974, 987,
};

// Above the largest finite ratio the conversion would overflow nothing, but the cast of an
// infinity is undefined; this is trunc(1000 * log10(DBL_MAX)).
constexpr int32_t kCentiDbOfLargestRatio = 308254;

}  // namespace

int32_t Eq_PowerToCentiDb(double p)
{
    if (!(p > 0.0)) {
        return kEqNotchFloor;
    }
    if (p > DBL_MAX) {
        return kCentiDbOfLargestRatio;
    }
    return static_cast<int32_t>(1000.0 * std::log10(p));
}

namespace {

// Four ratios at a time in the compiler's vector types: AVX2 where the processor has it (chosen
// once at load), else two SSE2 halves. Lanes answer -1 where they must be taken again exactly.
using Doubles = double __attribute__((vector_size(32)));
using Words = int64_t __attribute__((vector_size(32)));

// Not under ThreadSanitizer: it instruments the clones' resolver, which the loader runs before
// the sanitizer's runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
size_t
ConvertBlocks(const double* p, int32_t* out, size_t n)
{
    const Doubles one = {1.0, 1.0, 1.0, 1.0};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Doubles v;
        std::memcpy(&v, p + i, sizeof v);
        const Words bits = (Words)v;  // the same bits (a vector cast does not convert)
        // The sign and exponent field as a double (exact: it is below 2^12).
        const Words fieldBits = (bits >> 52 & 0xFFF) | 0x4330000000000000ll;
        const Doubles field = (Doubles)fieldBits - 4503599627370496.0;
        const Words unusable = (field < 1.0) | (field > 2046.0);  // not a positive normal number
        const Words mantissaBits = (bits & 0x000FFFFFFFFFFFFFll) | 0x3FF0000000000000ll;
        Doubles m = (Doubles)mantissaBits;
        Doubles e = field - 1023.0;
        // m in [sqrt(1/2), sqrt(2)): the series then needs only |z| <= 0.1716.
        const Words high = m > 1.4142135623730951;
        m = high ? m * 0.5 : m;
        e = high ? e + one : e;
        // ln m = 2 atanh z, z = (m - 1) / (m + 1); the terms to z^15 leave less than 2e-14.
        const Doubles z = (m - one) / (m + one);
        const Doubles z2 = z * z;
        Doubles series = z2 * (2.0 / 15) + 2.0 / 13;
        series = series * z2 + 2.0 / 11;
        series = series * z2 + 2.0 / 9;
        series = series * z2 + 2.0 / 7;
        series = series * z2 + 2.0 / 5;
        series = series * z2 + 2.0 / 3;
        series = series * z2 + 2.0;
        const Doubles y = (e * 0.30102999566398120 + z * series * 0.43429448190325183) * 1000.0;
        // Truncation could go the other way than the library's only next to a whole number.
        const Doubles clamped = unusable ? Doubles{} : y;
        const Words whole = __builtin_convertvector(clamped, Words);
        const Doubles fraction = clamped - __builtin_convertvector(whole, Doubles);
        const Words close =
            ((fraction < 1e-7) & (fraction > -1e-7)) | (fraction > 1.0 - 1e-7) | (fraction < -1.0 + 1e-7);
        const Words redo = unusable | close;
        for (int k = 0; k < 4; ++k) {
            out[i + static_cast<size_t>(k)] =
                redo[k] != 0 ? Eq_PowerToCentiDb(p[i + static_cast<size_t>(k)]) : static_cast<int32_t>(whole[k]);
        }
    }
    return i;
}

}  // namespace

void Eq_PowerToCentiDbSpan(std::span<const double> p, std::span<int32_t> out)
{
    const size_t n = std::min(p.size(), out.size());
    size_t i = ConvertBlocks(p.data(), out.data(), n);
    for (; i < n; ++i) {
        out[i] = Eq_PowerToCentiDb(p[i]);
    }
}

double EqGrid_Frequency(int g)
{
    g = std::clamp(g, 0, kEqMaxPoints - 1);
    const int j = g + 48;
    const double m = kMantissa[j % 160];
    if (j < 160) {
        return m * 0.1;
    }
    if (j < 320) {
        return m * 1.0;
    }
    if (j < 480) {
        return m * 10.0;
    }
    return m * 100.0;
}

void EqGrid_Setup(double sampleRate, int first, int last, int n)
{
    n = std::clamp(n, 1, kEqMaxPoints);
    if (!(sampleRate > 0.0)) {
        sampleRate = kEqSampleRate;
    }
    Grid& grid = TheState().grid;
    if (grid.setUp && grid.sampleRate == sampleRate && grid.first == first && grid.last == last && grid.n == n) {
        return;
    }
    grid.setUp = true;
    grid.sampleRate = sampleRate;
    grid.first = first;
    grid.last = last;
    grid.n = n;
    const int span = last - first;
    if (span > n) {
        grid.step = static_cast<double>(span) / n;
    } else if (n > 1) {
        grid.step = static_cast<double>(span - 1) / (n - 1);
    } else {
        grid.step = 0.0;
    }
    grid.inverseStep = grid.step != 0.0 ? 1.0 / grid.step : 0.0;
    for (int i = 0; i < kEqMaxPoints; ++i) {
        if (i < n) {
            const int g = static_cast<int>(first + i * grid.step - 0.5);
            const double w = kTwoPi * EqGrid_Frequency(g) / sampleRate;
            grid.index[i] = g;
            grid.omega[i] = w;
            grid.omega2[i] = w * w;
        } else {
            grid.index[i] = 0;
            grid.omega[i] = 0.0;
            grid.omega2[i] = 0.0;
        }
    }
    ClearBandCaches();
}

bool EqGrid_IsSetUp() { return TheState().grid.setUp; }

int EqGrid_PointCount()
{
    const Grid& grid = TheState().grid;
    return grid.setUp ? grid.n : 0;
}

double EqGrid_Step() { return TheState().grid.step; }

int EqGrid_PointIndex(int i)
{
    const Grid& grid = TheState().grid;
    return i >= 0 && i < grid.n ? grid.index[i] : 0;
}

double EqGrid_Omega(int i)
{
    const Grid& grid = TheState().grid;
    return i >= 0 && i < grid.n ? grid.omega[i] : 0.0;
}

double EqGrid_PointOmega(int g)
{
    const Grid& grid = TheState().grid;
    if (!grid.setUp) {
        return 0.0;
    }
    // The point formula rounds up by half a point more than nearest; kept, since the notch
    // marker on the graph is placed by the same rule. Indexes below or above the grid fall on
    // an end point.
    int p = 0;
    if (grid.step != 0.0) {
        const double x = (g - grid.first) / grid.step + 1.5;
        p = x <= 0.0 ? 0 : x >= grid.n ? grid.n - 1 : static_cast<int>(x);
    }
    p = std::clamp(p, 0, grid.n - 1);
    return grid.omega[p];
}

void EqCache_Fill(int32_t value, std::span<int32_t> cache)
{
    const size_t count = std::min<size_t>(cache.size(), static_cast<size_t>(EqGrid_PointCount()));
    std::fill_n(cache.begin(), count, value);
}

void EqCache_Copy(std::span<const int32_t> from, std::span<int32_t> to)
{
    const size_t count = std::min({from.size(), to.size(), static_cast<size_t>(EqGrid_PointCount())});
    std::copy_n(from.begin(), count, to.begin());
}

void EqResponseEngine_Reset()
{
    State& s = TheState();
    std::memset(&s, 0, sizeof s);
    ClearBandCaches();
    ClearGraphicChannels();
    s.prototype.computed = false;
}
