/*
 * Holds one model object per EQ parameter and channel and translates between parameter ids and
 * those objects. EqParamStore_Build ties the models to their ids, range rows and ParamNotifyHub;
 * afterwards EqParamStore_Model finds a model by id, and the curve functions read the model values
 * directly. Changes go from a model to the hub and on to the link object, for the ids that
 * EqParamStore_OpenLink subscribed, so that call has to come after the build. The range tables
 * describe channel 0 alone, and the arithmetic in Build and Model must stay in step with them and
 * with the id functions.
 */
#include "pages/eq/EqParamStore.h"

#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <array>

EqParamStore EqParams;

namespace {

// Set when the build starts and cleared only by the test reset.
bool g_built = false;

constexpr ParamDescriptor Row(int32_t id, int32_t offset, int32_t min, int32_t max, uint32_t lock)
{
    return ParamDescriptor{id, offset, min, max, lock, {}};
}
// Closes each table: tables are handed over as bare pointers without a length, so this row is what
// marks their end.
constexpr ParamDescriptor kEnd{kParamDescriptorEnd, 0, 0, 0, 0, {}};

// One row serves the same parameter of every channel and band, since the build names it by the id
// of channel 0, band 0. Gains are in quarter dB, so -96..96 is -24..+24 dB. The frequency and type
// rows here apply to bands 1 to 4 only.
const ParamDescriptor kParEqRows[] = {Row(ParEqId_On(0), 0, 0, 1, kLockClassChannel),
                                      Row(ParEqId_Selector(0), 1, 0, 5, kLockClassChannel),
                                      Row(ParEqId_Freq(0, 0), 0, 0, 509, kLockClassChannel),
                                      Row(ParEqId_Q(0, 0), 0, 0, 31, kLockClassChannel),
                                      Row(ParEqId_Gain(0, 0), 0, -96, 96, kLockClassChannel),
                                      Row(ParEqId_Type(0, 0), 0, 2, 3, kLockClassChannel),
                                      kEnd};
// Band 0 and band 5 have their own frequency and type ranges.
const ParamDescriptor kParEqFreqLow[] = {Row(ParEqId_Freq(0, 0), 0, 0, 349, kLockClassChannel), kEnd};
const ParamDescriptor kParEqFreqHigh[] = {Row(ParEqId_Freq(0, 0), 0, 272, 509, kLockClassChannel), kEnd};
// The edge bands take types 1 and 2, the inner bands 2 and 3, so 2 is the one type that all six
// accept.
const ParamDescriptor kParEqTypeEdge[] = {Row(ParEqId_Type(0, 0), 0, 1, 2, kLockClassChannel), kEnd};

// These rows carry their own lock class, unlike the other EQ sections, which use the channel
// class. All bands of a channel share the single gain row.
const ParamDescriptor kGraEqRows[] = {
    Row(GraEqId_On(0), 0, 0, 1, kLockClassGeq), Row(GraEqId_Style(0), 0, 0, 3, kLockClassGeq),
    Row(GraEqId_LowCut(0), 0, -1, 237, kLockClassGeq),
    Row(GraEqId_Gain(0, 0), 0, -kGraphicEqMaxGain, kGraphicEqMaxGain, kLockClassGeq), kEnd};
// The real value of each ratio and width index; ratio "Inf." is held as 0 like "Off".
constexpr double kDynRatioValues[] = {0,   1.03, 1.06, 1.12, 1.18, 1.25, 1.32, 1.4,  1.5,  1.6,  1.7, 1.8,
                                      1.9, 2.0,  2.5,  3.2,  4.0,  5.6,  8.0,  16.0, 32.0, 64.0, 0};
// Entry i is the value of index i, so the 33 entries must match the width rows' range 0..32, just
// as the 23 ratios match 0..22. Index 18 is 1.00; index 0 and index 32 both give 4.0.
constexpr double kDynWidthValues[] = {4.0,  0.10, 0.12, 0.14, 0.16, 0.18, 0.20, 0.24, 0.28, 0.32, 0.36,
                                      0.40, 0.45, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00, 1.12, 1.25, 1.40,
                                      1.60, 1.80, 2.00, 2.20, 2.40, 2.60, 2.80, 3.10, 3.40, 3.70, 4.00};
// The descriptor keeps a span and no copy, so a value table has to outlive it; the two above are
// static. A row without a table gets an empty span.
constexpr ParamDescriptor DynRow(int32_t id, int32_t min, int32_t max, std::span<const double> values = {})
{
    return ParamDescriptor{id, 0, min, max, kLockClassChannel, values};
}
// Band 1's rows 0x6003..0x6008, then band 2's 0x6009..0x600E.
const ParamDescriptor kDynEqRows[] = {DynRow(DynEqId_OnOff(0), 0, 1),
                                      DynRow(DynEqId_Type(0), 0, 1),
                                      DynRow(DynEqId_Drive(0), -24, 72),
                                      DynRow(DynEqId_Band(0, 0, DynEqParam_Threshold), -90, 0),
                                      DynRow(DynEqId_Band(0, 0, DynEqParam_Ratio), 0, 22, kDynRatioValues),
                                      DynRow(DynEqId_Band(0, 0, DynEqParam_Attack), 0, 15),
                                      DynRow(DynEqId_Band(0, 0, DynEqParam_Release), 1, 16),
                                      DynRow(DynEqId_Band(0, 0, DynEqParam_Freq), 56, 240),
                                      DynRow(DynEqId_Band(0, 0, DynEqParam_Width), 0, 32, kDynWidthValues),
                                      DynRow(DynEqId_Band(0, 1, DynEqParam_Threshold), -90, 0),
                                      DynRow(DynEqId_Band(0, 1, DynEqParam_Ratio), 0, 22, kDynRatioValues),
                                      DynRow(DynEqId_Band(0, 1, DynEqParam_Attack), 0, 15),
                                      DynRow(DynEqId_Band(0, 1, DynEqParam_Release), 1, 16),
                                      DynRow(DynEqId_Band(0, 1, DynEqParam_Freq), 56, 240),
                                      DynRow(DynEqId_Band(0, 1, DynEqParam_Width), 0, 32, kDynWidthValues),
                                      kEnd};

// Channel 0's rows; the master column (0x5001..0x5006) moves whole rows and has its own
// crossover range.
// Spelled out row by row, as the device lists its ranges: a loop would hide the columns' differences.
const ParamDescriptor kFullEqRows[] = {DynRow(FullEqId_Drive(0), -24, 72),
                                       DynRow(FullEqId(0, 0, FullEqParam_Crossover), -29, 58),
                                       DynRow(FullEqId(0, 0, FullEqParam_Ratio), 0, 22),
                                       DynRow(FullEqId(0, 0, FullEqParam_Threshold), -90, 0),
                                       DynRow(FullEqId(0, 0, FullEqParam_Attack), 0, 15),
                                       DynRow(FullEqId(0, 0, FullEqParam_Release), 1, 16),
                                       DynRow(FullEqId(0, 0, FullEqParam_MakeUp), 0, 24),
                                       DynRow(FullEqId(0, 1, FullEqParam_Crossover), 0, 29),
                                       DynRow(FullEqId(0, 1, FullEqParam_Ratio), 0, 22),
                                       DynRow(FullEqId(0, 1, FullEqParam_Threshold), -90, 0),
                                       DynRow(FullEqId(0, 1, FullEqParam_Attack), 0, 15),
                                       DynRow(FullEqId(0, 1, FullEqParam_Release), 1, 16),
                                       DynRow(FullEqId(0, 1, FullEqParam_MakeUp), 0, 24),
                                       DynRow(FullEqId(0, 2, FullEqParam_Crossover), 0, 29),
                                       DynRow(FullEqId(0, 2, FullEqParam_Ratio), 0, 22),
                                       DynRow(FullEqId(0, 2, FullEqParam_Threshold), -90, 0),
                                       DynRow(FullEqId(0, 2, FullEqParam_Attack), 0, 15),
                                       DynRow(FullEqId(0, 2, FullEqParam_Release), 1, 16),
                                       DynRow(FullEqId(0, 2, FullEqParam_MakeUp), 0, 24),
                                       DynRow(FullEqId(0, 3, FullEqParam_Ratio), 0, 22),
                                       DynRow(FullEqId(0, 3, FullEqParam_Threshold), -90, 0),
                                       DynRow(FullEqId(0, 3, FullEqParam_Attack), 0, 15),
                                       DynRow(FullEqId(0, 3, FullEqParam_Release), 1, 16),
                                       DynRow(FullEqId(0, 3, FullEqParam_MakeUp), 0, 24),
                                       kEnd};

// The row argument picks the range in the table, while id is the model's own parameter: the gain
// of channel 2, band 3 has id 0x3044 but uses row 0x3004. Attaching comes last, so the range and
// the notify target are already in place when the object receives its id and ParamBound_Proc.
void Make(ParamModel* m, UiObject* owner, const ParamDescriptor* table, int32_t row, int32_t id)
{
    ParamModel_Create(m, nullptr, nullptr, owner);
    Ui_SetDescriptors(&m->head, row, table);
    Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
    Ui_Attach(&m->head, id, &ParamBound_Proc);
}

bool ValidChannel(int ch) { return ch >= 0 && ch < kEqChannels; }

}  // namespace

void EqParamStore_Build(UiObject* owner)
{
    if (g_built) {
        return;
    }
    // Set before the loop, so a call that comes back here during the build returns at once;
    // EqParamStore_IsBuilt also answers true from this point on.
    g_built = true;
    EqParamStore& s = EqParams;
    for (int ch = 0; ch < kEqChannels; ++ch) {
        Make(&s.parEqSelector[ch], owner, kParEqRows, ParEqId_Selector(0), ParEqId_Selector(ch));
        Make(&s.parEqOn[ch], owner, kParEqRows, ParEqId_On(0), ParEqId_On(ch));
        for (int b = 0; b < kEqParametricBands; ++b) {
            const int i = ParEqIndex(ch, b);
            const bool edge = b == 0 || b == kEqParametricBands - 1;
            // The literal 5 is the last of the six bands. It has to move together with
            // kEqParametricBands, from which the edge test above takes the last band.
            const ParamDescriptor* freq = b == 0 ? kParEqFreqLow : (b == 5 ? kParEqFreqHigh : kParEqRows);
            Make(&s.parEqFreq[i], owner, freq, ParEqId_Freq(0, 0), ParEqId_Freq(ch, b));
            Make(&s.parEqQ[i], owner, kParEqRows, ParEqId_Q(0, 0), ParEqId_Q(ch, b));
            Make(&s.parEqGain[i], owner, kParEqRows, ParEqId_Gain(0, 0), ParEqId_Gain(ch, b));
            Make(&s.parEqType[i], owner, edge ? kParEqTypeEdge : kParEqRows, ParEqId_Type(0, 0), ParEqId_Type(ch, b));
        }
        Make(&s.graEqOn[ch], owner, kGraEqRows, GraEqId_On(0), GraEqId_On(ch));
        Make(&s.graEqStyle[ch], owner, kGraEqRows, GraEqId_Style(0), GraEqId_Style(ch));
        Make(&s.graEqLowCut[ch], owner, kGraEqRows, GraEqId_LowCut(0), GraEqId_LowCut(ch));
        for (int b = 0; b < kGraphicEqBands; ++b) {
            Make(&s.graEqGain[GraEqIndex(ch, b)], owner, kGraEqRows, GraEqId_Gain(0, 0), GraEqId_Gain(ch, b));
        }
        Make(&s.dynEqOnOff[ch], owner, kDynEqRows, DynEqId_OnOff(0), DynEqId_OnOff(ch));
        Make(&s.dynEqType[ch], owner, kDynEqRows, DynEqId_Type(0), DynEqId_Type(ch));
        Make(&s.dynEqDrive[ch], owner, kDynEqRows, DynEqId_Drive(0), DynEqId_Drive(ch));
        Make(&s.fullEqDrive[ch], owner, kFullEqRows, FullEqId_Drive(0), FullEqId_Drive(ch));
        for (int c = 0; c < kFullEqColumns; ++c) {
            for (int k = 0; k < kFullEqParams; ++k) {
                // The last column's crossover has no row in kFullEqRows, so its slot stays
                // unbuilt, and EqParamStore_Model answers null for its id.
                if (c != kFullEqColumns - 1 || k != FullEqParam_Crossover) {
                    Make(&s.fullEq[k][FullEqIndex(ch, c)], owner, kFullEqRows, FullEqId(0, c, k), FullEqId(ch, c, k));
                }
            }
        }
        // In the row id only the channel is replaced by 0. Band and parameter stay, because
        // kDynEqRows lists each band separately.
        for (int b = 0; b < kDynEqBands; ++b) {
            for (int k = 0; k < kDynEqBandParams; ++k) {
                Make(&s.dynEqBand[k][DynEqIndex(ch, b)], owner, kDynEqRows, DynEqId_Band(0, b, k),
                     DynEqId_Band(ch, b, k));
            }
        }
    }
    // The link is not subscribed to anything yet; it hears of changes only after
    // EqParamStore_OpenLink.
    UiObject_InitStatic(&s.link, &ParamBound_Proc, nullptr, owner);
}

bool EqParamStore_IsBuilt() { return g_built; }

// The objects are part of the static store, so a valid channel gives a non-null pointer even
// before the build; EqParamStore_IsBuilt tells whether the object is ready. The two functions
// below work the same way.
UiObject* EqParamStore_ParEqOn(int ch) { return ValidChannel(ch) ? &EqParams.parEqOn[ch].head : nullptr; }
UiObject* EqParamStore_GraEqOn(int ch) { return ValidChannel(ch) ? &EqParams.graEqOn[ch].head : nullptr; }
UiObject* EqParamStore_DynEqOn(int ch) { return ValidChannel(ch) ? &EqParams.dynEqOnOff[ch].head : nullptr; }

ParamModel* EqParamStore_Model(int32_t id)
{
    EqParamStore& s = EqParams;
    // The four id blocks start 0x1000 apart and the largest, 36 ids for each of 64 channels, takes
    // 0x900, so no id can fall into two of them.
    if (id >= kParEqIdBase && id < kParEqIdBase + kParEqIdStride * kEqChannels) {
        const int ch = (id - kParEqIdBase) / kParEqIdStride;
        const int k = (id - kParEqIdBase) % kParEqIdStride;
        if (k == 0) {
            return &s.parEqSelector[ch];
        }
        if (k == 1) {
            return &s.parEqOn[ch];
        }
        // After the selector and the switch come four ids per band. For 0x3044 the offset is 68,
        // so ch is 2 and k is 16; 14 / 4 gives band 3 and 14 % 4 gives 2, the gain.
        const int i = ParEqIndex(ch, (k - 2) / 4);
        // The order must be that of the ids within a band: frequency, Q, gain, type.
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
        // Gains start at k = 5: id 0x4030 has offset 48, which is channel 1 with k = 12, so band
        // 7. The places 0 and 1 of each channel have no model and end here with null.
        default: return k >= 5 && k < 5 + kGraphicEqBands ? &s.graEqGain[GraEqIndex(ch, k - 5)] : nullptr;
        }
    }
    if (id >= kFullEqIdBase && id < kFullEqIdBase + kFullEqIdStride * kEqChannels) {
        const int ch = (id - kFullEqIdBase) / kFullEqIdStride;
        const int k = (id - kFullEqIdBase) % kFullEqIdStride;
        if (k == 0) {
            return &s.fullEqDrive[ch];
        }
        // The drive takes place 0, hence k - 1. Id 0x500F has k = 15: 14 / 6 is column 2 and 14 %
        // 6 is 2, the threshold.
        const int column = (k - 1) / kFullEqParams;
        const int param = (k - 1) % kFullEqParams;
        if (column == kFullEqColumns - 1 && param == FullEqParam_Crossover) {
            return nullptr;  // the third band has no crossover above it
        }
        return &s.fullEq[param][FullEqIndex(ch, column)];
    }
    if (id >= kDynEqIdBase && id < kDynEqIdBase + kDynEqIdStride * kEqChannels) {
        const int ch = (id - kDynEqIdBase) / kDynEqIdStride;
        const int k = (id - kDynEqIdBase) % kDynEqIdStride;
        // Three single values come before the bands. Id 0x600C has k = 12: 9 / 6 is the second
        // band and 9 % 6 is 3, the release.
        if (k < 3) {
            return k == 0 ? &s.dynEqOnOff[ch] : (k == 1 ? &s.dynEqType[ch] : &s.dynEqDrive[ch]);
        }
        return &s.dynEqBand[(k - 3) % kDynEqBandParams][DynEqIndex(ch, (k - 3) / kDynEqBandParams)];
    }
    return nullptr;
}

void EqParamStore_OpenLink(int ch)
{
    // The link object is initialised by the build, so it must not be handed to the hub before
    // that.
    if (!ValidChannel(ch) || !g_built) {
        return;
    }
    UiObject* hub = &ParamNotifyHub.head;
    UiObject* link = &EqParams.link;
    // All ids share the one link object. Nothing is unsubscribed here, so the ids of a channel
    // opened earlier stay subscribed until the hub is cleared.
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
    // Of the dynamic EQ only the in/out switch and the type are subscribed here.
    sub(DynEqId_OnOff(ch));
    sub(DynEqId_Type(ch));
}

PeqBand EqParamStore_ParEqBand(int ch, int band)
{
    if (!ValidChannel(ch) || band < 0 || band >= kEqParametricBands) {
        // An index out of range yields a band of type off, so the caller gets a usable value and
        // needs no error path.
        return PeqBand{0, 0, 0, kEqTypeOff};
    }
    const int i = ParEqIndex(ch, band);
    const EqParamStore& s = EqParams;
    // The order is gain, frequency, Q, type, which differs from the id order of frequency, Q,
    // gain, type.
    return PeqBand{s.parEqGain[i].value, s.parEqFreq[i].value, s.parEqQ[i].value, s.parEqType[i].value};
}

void EqParamStore_FinalCurve(int ch, std::span<double> out)
{
    // For a channel out of range the output keeps what it held before.
    if (!ValidChannel(ch)) {
        return;
    }
    std::array<PeqBand, kEqParametricBands> bands{};
    for (int b = 0; b < kEqParametricBands; ++b) {
        bands[b] = EqParamStore_ParEqBand(ch, b);
    }
    std::array<int, kGraphicEqBands> gains{};
    for (int b = 0; b < kGraphicEqBands; ++b) {
        gains[b] = EqParams.graEqGain[GraEqIndex(ch, b)].value;
    }
    // The engine receives the raw model values, gains in their stored steps and not in dB. The
    // sections' in/out switches are not among the arguments.
    EqResponse_FinalCurve(ch, bands, gains, EqParams.graEqStyle[ch].value, EqParams.graEqLowCut[ch].value, out);
}

void EqParamStore_ResetForTest()
{
    // Static, because the store holds the models of 64 channels and a temporary of that size would
    // weigh on the stack. The assignment clears the link object too, so the next build has to set
    // it up again.
    static const EqParamStore kZero{};
    EqParams = kZero;
    g_built = false;
}

// A current channel outside the EQ's range is pulled to the nearest end, -1 to 0 and 70 to 63, so
// the result can index the store's arrays without a further check.
int32_t EqChannel_Current() { return std::clamp<int32_t>(Ui_CurrentChannel(), 0, kEqChannels - 1); }

int32_t EqChannel_OfUpdate(intptr_t a)
{
    // Code 5 gives channel 5, while 64 or a negative code falls back to the current channel. The
    // range test runs on the full-width word, before the cast could cut it down.
    return a >= 0 && a < kEqChannels ? static_cast<int32_t>(a) : EqChannel_Current();
}
