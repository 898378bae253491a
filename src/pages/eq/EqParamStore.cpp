#include "pages/eq/EqParamStore.h"

#include "pages/channel/ChannelStatus.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/widgets/WidgetSupport.h"

#include <array>

EqParamStore EqParams;

namespace {

bool g_built = false;

constexpr ParamDescriptor Row(int32_t id, int32_t offset, int32_t min, int32_t max, uint32_t lock)
{
    return ParamDescriptor{id, offset, min, max, lock, {}};
}
constexpr ParamDescriptor kEnd{kParamDescriptorEnd, 0, 0, 0, 0, {}};

const ParamDescriptor kParEqRows[] = {Row(0x3001, 0, 0, 1, kLockClassChannel),
                                      Row(0x3000, 1, 0, 5, kLockClassChannel),
                                      Row(0x3002, 0, 0, 509, kLockClassChannel),
                                      Row(0x3003, 0, 0, 31, kLockClassChannel),
                                      Row(0x3004, 0, -96, 96, kLockClassChannel),
                                      Row(0x3005, 0, 2, 3, kLockClassChannel),
                                      kEnd};
// Band 0 and band 5 have their own frequency and type ranges.
const ParamDescriptor kParEqFreqLow[] = {Row(0x3002, 0, 0, 349, kLockClassChannel), kEnd};
const ParamDescriptor kParEqFreqHigh[] = {Row(0x3002, 0, 272, 509, kLockClassChannel), kEnd};
const ParamDescriptor kParEqTypeEdge[] = {Row(0x3005, 0, 1, 2, kLockClassChannel), kEnd};

const ParamDescriptor kGraEqRows[] = {Row(0x4002, 0, 0, 1, kLockClassGeq), Row(0x4003, 0, 0, 3, kLockClassGeq),
                                      Row(0x4004, 0, -1, 237, kLockClassGeq),
                                      Row(0x4005, 0, -kGraphicEqMaxGain, kGraphicEqMaxGain, kLockClassGeq), kEnd};
// The real value of each ratio and width index; ratio "Inf." is held as 0 like "Off".
constexpr double kDynRatioValues[] = {0,   1.03, 1.06, 1.12, 1.18, 1.25, 1.32, 1.4,  1.5,  1.6,  1.7, 1.8,
                                      1.9, 2.0,  2.5,  3.2,  4.0,  5.6,  8.0,  16.0, 32.0, 64.0, 0};
constexpr double kDynWidthValues[] = {4.0,  0.10, 0.12, 0.14, 0.16, 0.18, 0.20, 0.24, 0.28, 0.32, 0.36,
                                      0.40, 0.45, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00, 1.12, 1.25, 1.40,
                                      1.60, 1.80, 2.00, 2.20, 2.40, 2.60, 2.80, 3.10, 3.40, 3.70, 4.00};
constexpr ParamDescriptor DynRow(int32_t id, int32_t min, int32_t max, std::span<const double> values = {})
{
    return ParamDescriptor{id, 0, min, max, kLockClassChannel, values};
}
// Band 1's rows 0x6003..0x6008, then band 2's 0x6009..0x600E.
const ParamDescriptor kDynEqRows[] = {DynRow(0x6000, 0, 1),
                                      DynRow(0x6001, 0, 1),
                                      DynRow(0x6002, -24, 72),
                                      DynRow(0x6003, -90, 0),
                                      DynRow(0x6004, 0, 22, kDynRatioValues),
                                      DynRow(0x6005, 0, 15),
                                      DynRow(0x6006, 1, 16),
                                      DynRow(0x6007, 56, 240),
                                      DynRow(0x6008, 0, 32, kDynWidthValues),
                                      DynRow(0x6009, -90, 0),
                                      DynRow(0x600A, 0, 22, kDynRatioValues),
                                      DynRow(0x600B, 0, 15),
                                      DynRow(0x600C, 1, 16),
                                      DynRow(0x600D, 56, 240),
                                      DynRow(0x600E, 0, 32, kDynWidthValues),
                                      kEnd};

// Channel 0's rows; the master column (0x5001..0x5006) moves whole rows and has its own
// crossover range.
const ParamDescriptor kFullEqRows[] = {DynRow(0x5000, -24, 72),
                                       DynRow(0x5001, -29, 58),
                                       DynRow(0x5002, 0, 22),
                                       DynRow(0x5003, -90, 0),
                                       DynRow(0x5004, 0, 15),
                                       DynRow(0x5005, 1, 16),
                                       DynRow(0x5006, 0, 24),
                                       DynRow(0x5007, 0, 29),
                                       DynRow(0x5008, 0, 22),
                                       DynRow(0x5009, -90, 0),
                                       DynRow(0x500A, 0, 15),
                                       DynRow(0x500B, 1, 16),
                                       DynRow(0x500C, 0, 24),
                                       DynRow(0x500D, 0, 29),
                                       DynRow(0x500E, 0, 22),
                                       DynRow(0x500F, -90, 0),
                                       DynRow(0x5010, 0, 15),
                                       DynRow(0x5011, 1, 16),
                                       DynRow(0x5012, 0, 24),
                                       DynRow(0x5014, 0, 22),
                                       DynRow(0x5015, -90, 0),
                                       DynRow(0x5016, 0, 15),
                                       DynRow(0x5017, 1, 16),
                                       DynRow(0x5018, 0, 24),
                                       kEnd};

void Make(ParamModel* m, UiObject* owner, const ParamDescriptor* table, int32_t row, int32_t id)
{
    ParamModel_Create(m, nullptr, nullptr, owner);
    Ui_SetDescriptors(&m->head, row, table);
    Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
    Ui_Attach(&m->head, id, &ParamBound_Proc);
}

bool ValidChannel(int ch) { return ch >= 0 && ch < kEqChannels; }

UiObject* ParEqOnOf(int ch) { return ValidChannel(ch) ? &EqParams.parEqOn[ch].head : nullptr; }
UiObject* GraEqOnOf(int ch) { return ValidChannel(ch) ? &EqParams.graEqOn[ch].head : nullptr; }
UiObject* DynEqOnOf(int ch) { return ValidChannel(ch) ? &EqParams.dynEqOnOff[ch].head : nullptr; }

}  // namespace

void EqParamStore_Build(UiObject* owner)
{
    if (g_built) {
        return;
    }
    g_built = true;
    EqParamStore& s = EqParams;
    for (int ch = 0; ch < kEqChannels; ++ch) {
        Make(&s.parEqSelector[ch], owner, kParEqRows, 0x3000, ParEqId_Selector(ch));
        Make(&s.parEqOn[ch], owner, kParEqRows, 0x3001, ParEqId_On(ch));
        for (int b = 0; b < kEqParametricBands; ++b) {
            const int i = kEqParametricBands * ch + b;
            const bool edge = b == 0 || b == kEqParametricBands - 1;
            const ParamDescriptor* freq = b == 0 ? kParEqFreqLow : (b == 5 ? kParEqFreqHigh : kParEqRows);
            Make(&s.parEqFreq[i], owner, freq, 0x3002, ParEqId_Freq(ch, b));
            Make(&s.parEqQ[i], owner, kParEqRows, 0x3003, ParEqId_Q(ch, b));
            Make(&s.parEqGain[i], owner, kParEqRows, 0x3004, ParEqId_Gain(ch, b));
            Make(&s.parEqType[i], owner, edge ? kParEqTypeEdge : kParEqRows, 0x3005, ParEqId_Type(ch, b));
        }
        Make(&s.graEqOn[ch], owner, kGraEqRows, 0x4002, GraEqId_On(ch));
        Make(&s.graEqStyle[ch], owner, kGraEqRows, 0x4003, GraEqId_Style(ch));
        Make(&s.graEqLowCut[ch], owner, kGraEqRows, 0x4004, GraEqId_LowCut(ch));
        for (int b = 0; b < kGraphicEqBands; ++b) {
            Make(&s.graEqGain[kGraphicEqBands * ch + b], owner, kGraEqRows, 0x4005, GraEqId_Gain(ch, b));
        }
        Make(&s.dynEqOnOff[ch], owner, kDynEqRows, 0x6000, DynEqId_OnOff(ch));
        Make(&s.dynEqType[ch], owner, kDynEqRows, 0x6001, DynEqId_Type(ch));
        Make(&s.dynEqDrive[ch], owner, kDynEqRows, 0x6002, DynEqId_Drive(ch));
        Make(&s.fullEqDrive[ch], owner, kFullEqRows, 0x5000, FullEqId_Drive(ch));
        for (int c = 0; c < kFullEqColumns; ++c) {
            for (int k = 0; k < kFullEqParams; ++k) {
                if (c != kFullEqColumns - 1 || k != FullEqParam_Crossover) {
                    Make(&s.fullEq[k][kFullEqColumns * ch + c], owner, kFullEqRows, FullEqId(0, c, k),
                         FullEqId(ch, c, k));
                }
            }
        }
        for (int b = 0; b < kDynEqBands; ++b) {
            for (int k = 0; k < kDynEqBandParams; ++k) {
                Make(&s.dynEqBand[k][kDynEqBands * ch + b], owner, kDynEqRows, DynEqId_Band(0, b, k),
                     DynEqId_Band(ch, b, k));
            }
        }
    }
    UiObject_InitStatic(&s.link, &ParamBound_Proc, nullptr, owner);
    const ChannelSectionHooks hooks{&ParEqOnOf, &GraEqOnOf, &DynEqOnOf};
    ChannelSection_SetHooks(hooks);
}

bool EqParamStore_IsBuilt() { return g_built; }

ParamModel* EqParamStore_Model(int32_t id)
{
    EqParamStore& s = EqParams;
    if (id >= kParEqIdBase && id < kParEqIdBase + kParEqIdStride * kEqChannels) {
        const int ch = (id - kParEqIdBase) / kParEqIdStride;
        const int k = (id - kParEqIdBase) % kParEqIdStride;
        if (k == 0) {
            return &s.parEqSelector[ch];
        }
        if (k == 1) {
            return &s.parEqOn[ch];
        }
        const int i = kEqParametricBands * ch + (k - 2) / 4;
        ParamModel* arrays[] = {s.parEqFreq, s.parEqQ, s.parEqGain, s.parEqType};
        return &arrays[(k - 2) % 4][i];
    }
    if (id >= kGraEqIdBase && id < kGraEqIdBase + kGraEqIdStride * kEqChannels) {
        const int ch = (id - kGraEqIdBase) / kGraEqIdStride;
        const int k = (id - kGraEqIdBase) % kGraEqIdStride;
        switch (k) {
        case 2: return &s.graEqOn[ch];
        case 3: return &s.graEqStyle[ch];
        case 4: return &s.graEqLowCut[ch];
        default: return k >= 5 && k < 5 + kGraphicEqBands ? &s.graEqGain[kGraphicEqBands * ch + k - 5] : nullptr;
        }
    }
    if (id >= kFullEqIdBase && id < kFullEqIdBase + kFullEqIdStride * kEqChannels) {
        const int ch = (id - kFullEqIdBase) / kFullEqIdStride;
        const int k = (id - kFullEqIdBase) % kFullEqIdStride;
        if (k == 0) {
            return &s.fullEqDrive[ch];
        }
        const int column = (k - 1) / kFullEqParams;
        const int param = (k - 1) % kFullEqParams;
        if (column == kFullEqColumns - 1 && param == FullEqParam_Crossover) {
            return nullptr;  // the third band has no crossover above it
        }
        return &s.fullEq[param][kFullEqColumns * ch + column];
    }
    if (id >= kDynEqIdBase && id < kDynEqIdBase + kDynEqIdStride * kEqChannels) {
        const int ch = (id - kDynEqIdBase) / kDynEqIdStride;
        const int k = (id - kDynEqIdBase) % kDynEqIdStride;
        if (k < 3) {
            return k == 0 ? &s.dynEqOnOff[ch] : (k == 1 ? &s.dynEqType[ch] : &s.dynEqDrive[ch]);
        }
        return &s.dynEqBand[(k - 3) % kDynEqBandParams][kDynEqBands * ch + (k - 3) / kDynEqBandParams];
    }
    return nullptr;
}

void EqParamStore_OpenLink(int ch)
{
    if (!ValidChannel(ch) || !g_built) {
        return;
    }
    UiObject* hub = &ParamNotifyHub.head;
    UiObject* link = &EqParams.link;
    auto sub = [&](int32_t id) { Ui_Subscribe(hub, id, link); };
    sub(ParEqId_On(ch));
    for (int b = 0; b < kEqParametricBands; ++b) {
        sub(ParEqId_Freq(ch, b));
        sub(ParEqId_Q(ch, b));
        sub(ParEqId_Gain(ch, b));
        sub(ParEqId_Type(ch, b));
    }
    sub(GraEqId_On(ch));
    sub(GraEqId_Style(ch));
    sub(GraEqId_LowCut(ch));
    for (int b = 0; b < kGraphicEqBands; ++b) {
        sub(GraEqId_Gain(ch, b));
    }
    sub(DynEqId_OnOff(ch));
    sub(DynEqId_Type(ch));
}

PeqBand EqParamStore_ParEqBand(int ch, int band)
{
    if (!ValidChannel(ch) || band < 0 || band >= kEqParametricBands) {
        return PeqBand{0, 0, 0, kEqTypeOff};
    }
    const int i = kEqParametricBands * ch + band;
    const EqParamStore& s = EqParams;
    return PeqBand{s.parEqGain[i].value, s.parEqFreq[i].value, s.parEqQ[i].value, s.parEqType[i].value};
}

void EqParamStore_FinalCurve(int ch, std::span<double> out)
{
    if (!ValidChannel(ch)) {
        return;
    }
    std::array<PeqBand, kEqParametricBands> bands{};
    for (int b = 0; b < kEqParametricBands; ++b) {
        bands[b] = EqParamStore_ParEqBand(ch, b);
    }
    std::array<int, kGraphicEqBands> gains{};
    for (int b = 0; b < kGraphicEqBands; ++b) {
        gains[b] = EqParams.graEqGain[kGraphicEqBands * ch + b].value;
    }
    EqResponse_FinalCurve(ch, bands, gains, EqParams.graEqStyle[ch].value, EqParams.graEqLowCut[ch].value, out);
}

void EqParamStore_ResetForTest()
{
    static const EqParamStore kZero{};
    EqParams = kZero;
    g_built = false;
    ChannelSection_SetHooks({});
}
