// The parameter models of every channel's parametric, graphic and dynamic EQ, owned in one place
// so that the EQ engine, the Channel page and the EQ pages share one set of objects. Every model
// reads its first value from the device through the parameter bridge and tells ParamNotifyHub
// when it changes; the store's link object writes those changes back to the device.
//
// Window thread only.
#pragma once

#include "pages/eq/engine/EqResponseEngine.h"
#include "panel/object/ParamModel.h"

#include <cstdint>
#include <span>

// Parameter ids: parametric EQ 26 per channel, graphic EQ 36, dynamic EQ 15.
inline constexpr int32_t kParEqIdBase = 0x3000;
inline constexpr int32_t kParEqIdStride = 26;
inline constexpr int32_t kGraEqIdBase = 0x4000;
inline constexpr int32_t kGraEqIdStride = 36;
inline constexpr int32_t kFullEqIdBase = 0x5000;
inline constexpr int32_t kFullEqIdStride = 25;
inline constexpr int32_t kDynEqIdBase = 0x6000;
inline constexpr int32_t kDynEqIdStride = 15;

constexpr int32_t ParEqId_Selector(int ch) { return 0x3000 + kParEqIdStride * ch; }
constexpr int32_t ParEqId_On(int ch) { return 0x3001 + kParEqIdStride * ch; }
constexpr int32_t ParEqId_Freq(int ch, int b) { return 0x3002 + kParEqIdStride * ch + 4 * b; }
constexpr int32_t ParEqId_Q(int ch, int b) { return 0x3003 + kParEqIdStride * ch + 4 * b; }
constexpr int32_t ParEqId_Gain(int ch, int b) { return 0x3004 + kParEqIdStride * ch + 4 * b; }
constexpr int32_t ParEqId_Type(int ch, int b) { return 0x3005 + kParEqIdStride * ch + 4 * b; }
constexpr int32_t GraEqId_On(int ch) { return 0x4002 + kGraEqIdStride * ch; }
constexpr int32_t GraEqId_Style(int ch) { return 0x4003 + kGraEqIdStride * ch; }
constexpr int32_t GraEqId_LowCut(int ch) { return 0x4004 + kGraEqIdStride * ch; }
constexpr int32_t GraEqId_Gain(int ch, int b) { return 0x4005 + kGraEqIdStride * ch + b; }
constexpr int32_t DynEqId_OnOff(int ch) { return 0x6000 + kDynEqIdStride * ch; }
constexpr int32_t DynEqId_Type(int ch) { return 0x6001 + kDynEqIdStride * ch; }
constexpr int32_t DynEqId_Drive(int ch) { return 0x6002 + kDynEqIdStride * ch; }
// The six values of a 2-band dynamic-EQ band (0 or 1), in id order.
// Each section numbers its own values in the device's order; the numberings only look alike.
enum : int {
    DynEqParam_Threshold = 0,
    DynEqParam_Ratio = 1,
    DynEqParam_Attack = 2,
    DynEqParam_Release = 3,
    DynEqParam_Freq = 4,
    DynEqParam_Width = 5,
};
inline constexpr int kDynEqBands = 2;
inline constexpr int kDynEqBandParams = 6;
constexpr int32_t DynEqId_Band(int ch, int band, int k) { return 0x6003 + 6 * band + k + kDynEqIdStride * ch; }
// The 3-band dynamic EQ: the input drive, then six values per column (0 the master column, which
// the device does not hold, 1..3 the bands; column 3 has no crossover).
enum : int {
    FullEqParam_Crossover = 0,
    FullEqParam_Ratio = 1,
    FullEqParam_Threshold = 2,
    FullEqParam_Attack = 3,
    FullEqParam_Release = 4,
    FullEqParam_MakeUp = 5,
};
inline constexpr int kFullEqColumns = 4;
inline constexpr int kFullEqParams = 6;
constexpr int32_t FullEqId_Drive(int ch) { return 0x5000 + kFullEqIdStride * ch; }
constexpr int32_t FullEqId(int ch, int column, int k) { return 0x5001 + 6 * column + k + kFullEqIdStride * ch; }

// The place of channel ch's band b in the per-band arrays of the store below.
constexpr int ParEqIndex(int ch, int b) { return kEqParametricBands * ch + b; }
constexpr int GraEqIndex(int ch, int b) { return kGraphicEqBands * ch + b; }
constexpr int DynEqIndex(int ch, int b) { return kDynEqBands * ch + b; }
constexpr int FullEqIndex(int ch, int column) { return kFullEqColumns * ch + column; }

struct EqParamStore {
    ParamModel parEqSelector[kEqChannels];
    ParamModel parEqOn[kEqChannels];
    // Index ParEqIndex(ch, band).
    ParamModel parEqFreq[kEqChannels * kEqParametricBands];
    ParamModel parEqQ[kEqChannels * kEqParametricBands];
    ParamModel parEqGain[kEqChannels * kEqParametricBands];
    ParamModel parEqType[kEqChannels * kEqParametricBands];
    ParamModel graEqOn[kEqChannels];
    ParamModel graEqStyle[kEqChannels];
    ParamModel graEqLowCut[kEqChannels];
    // Index GraEqIndex(ch, band).
    ParamModel graEqGain[kEqChannels * kGraphicEqBands];
    ParamModel dynEqOnOff[kEqChannels];
    ParamModel dynEqType[kEqChannels];
    ParamModel dynEqDrive[kEqChannels];
    // [DynEqParam_*][DynEqIndex(ch, band)].
    ParamModel dynEqBand[kDynEqBandParams][kEqChannels * kDynEqBands];
    ParamModel fullEqDrive[kEqChannels];
    // [FullEqParam_*][FullEqIndex(ch, column)]; the crossover of column 3 is never built.
    ParamModel fullEq[kFullEqParams][kEqChannels * kFullEqColumns];
    UiObject link;  // writes every change of the store's ids to the device
};

extern EqParamStore EqParams;

// Builds every model (owner: owner), reading first values through the parameter bridge.
// Idempotent per build.
void EqParamStore_Build(UiObject* owner);
bool EqParamStore_IsBuilt();
// The in/out object of channel ch's parametric, graphic and dynamic EQ section, or null for a
// channel out of range: what the channel status model polls when the current channel changes
// (Pages_BuildStatusModel hands them over, since the channel folder stands above this one).
UiObject* EqParamStore_ParEqOn(int ch);
UiObject* EqParamStore_GraEqOn(int ch);
UiObject* EqParamStore_DynEqOn(int ch);
// The model of an EQ id, or null.
ParamModel* EqParamStore_Model(int32_t id);
// Subscribes the store's link at ParamNotifyHub to every id of channel ch, so edits of the
// channel's EQ reach the device (pages call this on activation, after the hub was cleared).
void EqParamStore_OpenLink(int ch);

// The current channel, kept within the EQ's channels.
int32_t EqChannel_Current();
// The channel an update names in its first word (the notify code, 0..63 for one channel), or the
// current one for any other code (all channels, the system).
int32_t EqChannel_OfUpdate(intptr_t a);

// Values of channel ch as the engine takes them.
PeqBand EqParamStore_ParEqBand(int ch, int band);
// Everything of the channel's static EQ into the graph curve out (dB): the six parametric bands
// and their sum, the graphic EQ in its style, the low cut, combined with the parametric part.
void EqParamStore_FinalCurve(int ch, std::span<double> out);

// Tests: every model back to zero, not built.
void EqParamStore_ResetForTest();
