// The EQ response engine: magnitude curves of a channel's parametric EQ, graphic EQ and low cut,
// evaluated from analogue-prototype formulas on one shared logarithmic grid of display points.
//
// Curves are integers in hundredths of a dB so that band curves add exactly; graphs receive
// doubles in dB. Every band keeps a cached curve per channel, so editing one band costs one
// band's evaluation and the channel's sum is updated by the difference. The engine holds static
// state, touched only from the window thread, and depends on nothing of the panel.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int kEqChannels = 64;
inline constexpr int kEqMaxPoints = 512;
inline constexpr int kEqParametricBands = 6;
inline constexpr int kGraphicEqBands = 29;
inline constexpr int kGraphicEqMaxGain = 48;     // quarter dB
inline constexpr int kParametricEqMaxGain = 96;  // quarter dB
inline constexpr int kEqQCount = 32;

// The display grid every graph of the front panel uses.
inline constexpr double kEqSampleRate = 48000.0;
inline constexpr int kEqGridFirst = 27;
inline constexpr int kEqGridLast = 484;
inline constexpr int kEqGridPoints = 285;

// Parametric band types as the device stores them; the low shelf is what a shelf on band 0 is.
inline constexpr int kEqTypeLowShelf = -1;
inline constexpr int kEqTypeOff = 0;
inline constexpr int kEqTypeShelf = 1;
inline constexpr int kEqTypePeak = 2;
inline constexpr int kEqTypeNotch = 3;

// Graphic-EQ response styles; kGraphicEqStyleNone until a channel's curve is first built.
inline constexpr int kGraphicEqStyleNone = -1;
inline constexpr int kGraphicEqStyleTapered = 3;

// The notch's floor: a power ratio below 0.0001 shows as -100 dB.
inline constexpr int32_t kEqNotchFloor = -10000;

// One parametric band as the device holds it: gain in quarter dB (-96..96), frequency as a grid
// index (0..509), Q as an index into the bandwidth table (0..31), type 0 off, 1 shelf, 2 peak,
// 3 notch (-1 low shelf).
struct PeqBand {
    int gain;
    int freq;
    int q;
    int type;
};

// trunc(1000 * log10(p)): a power ratio in hundredths of a dB, truncated toward zero. A ratio
// that is zero, negative or not a number gives the notch floor instead of an undefined cast.
int32_t Eq_PowerToCentiDb(double p);

// The same integers for a whole curve: out[i] = Eq_PowerToCentiDb(p[i]) for the first
// min(p.size(), out.size()) ratios, bit for bit. Two ratios at a time, the logarithm comes from
// the ratio's exponent and a short series for its mantissa (1000 log10 p to within 1e-10); only
// where that lies within 1e-7 of a whole number, so that the two evaluations could truncate
// apart, or for a ratio that is not a positive normal number, is the library's logarithm taken.
void Eq_PowerToCentiDbSpan(std::span<const double> p, std::span<int32_t> out);

// ---- display grid -----------------------------------------------------------------------------

// Sets the shared grid: n display points (1..512) spread over grid indexes first..last at the
// given sample rate. Calling it again with the same values keeps every cached curve, so the UI
// build and each graph may call it; new values clear every band cache, sum and counter, since
// curves of another grid mean nothing on this one.
void EqGrid_Setup(double sampleRate, int first, int last, int n);
bool EqGrid_IsSetUp();
// The frequency of grid index g in Hz (160 steps per decade, g = 0 is 20 Hz); g is limited to
// 0..511, the indexes the table covers.
double EqGrid_Frequency(int g);
int EqGrid_PointCount();
double EqGrid_Step();
// Grid index and angular frequency (radians per sample) of display point i.
int EqGrid_PointIndex(int i);
double EqGrid_Omega(int i);
// The angular frequency of the display point the notch formula picks for grid index g; an
// index beyond either end of the grid takes that end point.
double EqGrid_PointOmega(int g);

// Fill and copy over the grid's n values.
void EqCache_Fill(int32_t value, std::span<int32_t> cache);
void EqCache_Copy(std::span<const int32_t> from, std::span<int32_t> to);

// ---- parametric EQ ----------------------------------------------------------------------------

// The bandwidth factor (1/Q) of Q index q, limited to 0..31.
double ParametricEq_BandwidthFactor(int q);
// One band's curve over the grid. A type outside -1..3 leaves the cache as it is.
void ParametricBandCurve(const PeqBand& band, std::span<int32_t> cache);
// Recomputes the cache of band 0..5 of channel ch (a shelf on band 0 is a low shelf) and records
// it for the channel's next sum: the first band since the last sum keeps a copy of its old cache.
void ParametricBandResponse(int ch, int band, const PeqBand& params);
// The channel's parametric curve in dB into out (the grid's n values at most). After exactly one
// band of this channel changed the stored sum moves by that band's difference; otherwise it is
// rebuilt from the six caches.
void ParametricEq_SumBands(int ch, std::span<double> out);
std::span<const int32_t> ParametricEq_Sum(int ch);
std::span<const int32_t> ParametricEq_BandCache(int ch, int band);

// ---- low cut ----------------------------------------------------------------------------------

// Second-order Butterworth high-pass at grid index freq; a negative index (-1) is off.
void LowCutCurve(int freq, std::span<int32_t> cache);
void LowCutResponse(int ch, int freq);
std::span<const int32_t> LowCut_Cache(int ch);

// ---- graphic EQ -------------------------------------------------------------------------------

// Centre of band b (0..28): 10^((b + 5) * 0.1 + 1) Hz.
double GraphicEq_BandFrequency(int b);
// The Q of a band of the given style at |gain| gainDb (dB), from the style's breakpoints,
// limited to 2.0..10.0; styles outside 0..3 are taken as the nearest style.
double GraphicEqBandQ(int style, double gainDb);

// Builds the complex band shapes of the summed styles 0..2 and the place of every band on them,
// then resets every channel's graphic state (gains 0, no style, rebuild pending). Calling it
// again with the same values keeps everything.
void GraphicEqPrecompute(double sampleRate, int first, int last, int n);
bool GraphicEq_IsPrecomputed();

// A peaking filter of gain quarter dB at hz with quality q over the grid.
void PeakCurve(int gain, double hz, double q, std::span<int32_t> cache);
// The band caches of the tapered style, recorded for the next graphic sum like parametric bands.
void GraphicBandResponse(int ch, int band, int gain, double hz, double q);
void GraphicEqBands_ComputeAll(int ch, std::span<const int> gains, std::span<const double> hz,
                               std::span<const double> q);
// Integer graphic sum of the tapered style (incremental after exactly one band).
void GraphicEq_SumBands(int ch);
std::span<const int32_t> GraphicEq_Sum(int ch);
std::span<const int32_t> GraphicEq_BandCache(int ch, int band);
// Accumulates the summed styles' shapes of the channel's gains (style 0, or style 1 or 2).
void GraphicEq_AccumulateStyle(int ch, int style);

// Stores the gain (limited to -48..48) of band 0..28; at band 28 rebuilds the channel's graphic
// EQ in the given style (0..3; anything else is no graphic EQ) and stores the style.
void GraphicEqResponse(int ch, int band, int gain, int style);
// The graphic curve of the last combine (hundredths of a dB, n values).
std::span<const int32_t> GraphicEq_Curve(int ch);
int GraphicEq_Style(int ch);

// Where band b reads the summed styles' shapes: display points first..last (none when
// last < first) read sub-point offset + 3 * (point - first).
struct GraphicEqPlacement {
    int offset;
    int first;
    int last;
};
GraphicEqPlacement GraphicEq_Placement(int band);
// Prototype entry {re, im} (x 4096) of style 0..2, gain step 0..48, sub-point k.
struct GraphicEqShape {
    int32_t re;
    int32_t im;
};
GraphicEqShape GraphicEq_Prototype(int style, int gainStep, int subPoint);

// ---- final curve ------------------------------------------------------------------------------

// Add the channel's low cut, or its parametric sum and low cut, to curve (n values, in place).
void EqCurve_AddLowCut(int ch, std::span<int32_t> curve);
void EqCurve_AddParametricAndLowCut(int ch, std::span<int32_t> curve);
// The channel's final curve in dB: the graphic curve (rebuilt first when a graphic response
// asked for it) plus the low cut, plus the parametric sum when withParametric is 1. The stored
// graphic curve is not changed, so the result does not depend on what ran before.
void EqResponse_Combine(int ch, std::span<double> out, int withParametric);

// Everything of one channel in the order the pages use: the six parametric bands and their sum,
// the 29 graphic gains in the given style, the low cut, then the combine into out.
void EqResponse_FinalCurve(int ch, std::span<const PeqBand> bands, std::span<const int> graphicGains, int graphicStyle,
                           int lowCut, std::span<double> out);

// Back to the state before any set-up (grid and prototypes unset, every cache zero); for tests.
void EqResponseEngine_Reset();
