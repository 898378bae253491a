// The engine's shared state, private to the engine's sources.
#pragma once

#include "pages/eq/engine/EqResponseEngine.h"

#include <cstdint>

namespace eqengine {

// The constants of the curve formulas, as the device's own tables print them.
inline constexpr double kTwoPi = 6.28318530717959;
inline constexpr double kPi = 3.14159265358979;

struct Grid {
    bool setUp;
    double sampleRate;
    int first;
    int last;
    int n;
    double step;
    double inverseStep;
    int index[kEqMaxPoints];  // grid index of each display point
    double omega[kEqMaxPoints];
    double omega2[kEqMaxPoints];
};

// The cached curves of one channel's bands and the sum of them. The pending count and the saved
// copy belong to the channel, so band changes of other channels between a change and its sum
// cannot leak into this channel's incremental update.
template <int Bands>
struct BandSet {
    int32_t cache[Bands][kEqMaxPoints];
    int32_t sum[kEqMaxPoints];
    int32_t saved[kEqMaxPoints];
    int savedBand;
    int lastBand;
    int counter;
};

// What a band cache was last computed from, so that an unchanged band is not evaluated again.
struct ParametricKey {
    bool valid;
    PeqBand band;
};
struct GraphicKey {
    bool valid;
    int gain;
    double hz;
    double q;
};
struct LowCutKey {
    bool valid;
    int freq;
};

struct Complex32 {
    int32_t re;
    int32_t im;
};

struct PointRange {
    int first;
    int last;
};

struct GraphicChannel {
    int gains[kGraphicEqBands];
    int style;
    bool rebuild;
    // The summed styles' accumulators and the gains and style they hold, so that a change of a
    // few bands takes out and adds only those bands' shapes.
    bool summedValid;
    int summedStyle;
    int summedGains[kGraphicEqBands];
    Complex32 boost[kEqMaxPoints];
    Complex32 cut[kEqMaxPoints];
    // |boost|² and |cut|² of every point in hundredths of a dB, and the points of each whose
    // value does not yet follow its accumulator (none when last < first): a change of boosting
    // bands only leaves the cut's logarithms as they are.
    int32_t boostDb[kEqMaxPoints];
    int32_t cutDb[kEqMaxPoints];
    PointRange boostStale;
    PointRange cutStale;
    int32_t curve[kEqMaxPoints];
};

inline constexpr int kSummedStyles = 3;
inline constexpr int kGainSteps = kGraphicEqMaxGain + 1;
inline constexpr int kMaxSubPoints = 3 * kEqMaxPoints;

struct Prototype {
    bool computed;
    double sampleRate;
    int first;
    int last;
    int n;
    Complex32 shape[kSummedStyles][kGainSteps][kMaxSubPoints];
    GraphicEqPlacement placement[kGraphicEqBands];
};

struct State {
    Grid grid;
    BandSet<kEqParametricBands> parametric[kEqChannels];
    ParametricKey parametricKey[kEqChannels][kEqParametricBands];
    BandSet<kGraphicEqBands> graphicBands[kEqChannels];
    GraphicKey graphicKey[kEqChannels][kGraphicEqBands];
    int32_t lowCut[kEqChannels][kEqMaxPoints];
    LowCutKey lowCutKey[kEqChannels];
    GraphicChannel graphic[kEqChannels];
    Prototype prototype;
};

State& TheState();

inline bool ValidChannel(int ch) { return ch >= 0 && ch < kEqChannels; }

// Clears every band cache, sum, count and remembered key (parametric, graphic and low cut).
void ClearBandCaches();
// Resets the graphic-EQ state of every channel: gains 0, no style, rebuild pending.
void ClearGraphicChannels();

}  // namespace eqengine
