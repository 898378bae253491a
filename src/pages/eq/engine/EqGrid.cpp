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

void Eq_PowerToCentiDbSpan(std::span<const double> p, std::span<int32_t> out)
{
    const size_t n = std::min(p.size(), out.size());
    for (size_t i = 0; i < n; ++i) {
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
