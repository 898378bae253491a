// The EQ parameter store: every id finds its model with its range, the engine's view of a
// channel's bands, and the final curve built from the store's values.
#include "pages/PagesFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using pagestest::PagesTest;

class EqParamStoreTest : public PagesTest {};

TEST_F(EqParamStoreTest, IdsFindTheirModelsWithTheirRanges)
{
    struct Case {
        int32_t id;
        const ParamModel* model;
        int32_t min;
        int32_t max;
    };
    // Models lie in flat arrays: six parametric bands per channel, so channel 2 band 3 is 6 · 2 +
    // 3 = 15, and two dynamic bands, so channel 63 band 1 is 127. Ranges depend on the band as
    // well: frequency index 349 (3010 Hz) is the top for band 0, while band 5 starts at 272 (1000
    // Hz). A low cut of -1 means off.
    const Case cases[] = {
        {ParEqId_Selector(3), &EqParams.parEqSelector[3], 0, 5},
        {ParEqId_On(63), &EqParams.parEqOn[63], 0, 1},
        {ParEqId_Freq(2, 0), &EqParams.parEqFreq[12], 0, 349},
        {ParEqId_Freq(2, 3), &EqParams.parEqFreq[15], 0, 509},
        {ParEqId_Freq(2, 5), &EqParams.parEqFreq[17], 272, 509},
        {ParEqId_Q(1, 4), &EqParams.parEqQ[10], 0, 31},
        {ParEqId_Gain(0, 1), &EqParams.parEqGain[1], -96, 96},
        {ParEqId_Type(0, 0), &EqParams.parEqType[0], 1, 2},
        {ParEqId_Type(0, 2), &EqParams.parEqType[2], 2, 3},
        {GraEqId_On(7), &EqParams.graEqOn[7], 0, 1},
        {GraEqId_Style(7), &EqParams.graEqStyle[7], 0, 3},
        {GraEqId_LowCut(7), &EqParams.graEqLowCut[7], -1, 237},
        {GraEqId_Gain(7, 28), &EqParams.graEqGain[GraEqIndex(7, 28)], -48, 48},
        {DynEqId_OnOff(9), &EqParams.dynEqOnOff[9], 0, 1},
        {DynEqId_Type(9), &EqParams.dynEqType[9], 0, 1},
        {DynEqId_Drive(9), &EqParams.dynEqDrive[9], -24, 72},
        {DynEqId_Band(9, 0, DynEqParam_Threshold), &EqParams.dynEqBand[DynEqParam_Threshold][18], -90, 0},
        {DynEqId_Band(9, 1, DynEqParam_Release), &EqParams.dynEqBand[DynEqParam_Release][19], 1, 16},
        {DynEqId_Band(63, 1, DynEqParam_Width), &EqParams.dynEqBand[DynEqParam_Width][127], 0, 32},
    };
    for (const Case& c : cases) {
        ParamModel* m = EqParamStore_Model(c.id);
        // Compares addresses, so the lookup must hand out the stored model itself and not a copy.
        ASSERT_EQ(m, c.model) << std::hex << c.id;
        EXPECT_EQ(m->id, c.id);
        EXPECT_EQ(m->descriptor->minimum, c.min) << std::hex << c.id;
        EXPECT_EQ(m->descriptor->maximum, c.max) << std::hex << c.id;
    }
    // Ids that belong to no parameter give null, so a caller has to test the result before using
    // it.
    for (int32_t id : {0x2FFF, 0x3000 + 26 * 64, 0x4000, 0x4001, 0x4005 + 29, 0x6000 + 15 * 64}) {
        EXPECT_EQ(EqParamStore_Model(id), nullptr) << std::hex << id;
    }
    // Values are clamped to the band's own range.
    Ui_Send(&EqParams.parEqFreq[5].head, UiMsg_Set, UiProp_Value, 100, 0);
    // Element 5 is band 5 of channel 0, whose lowest index is 272, so the 100 sent above is raised
    // to that.
    EXPECT_EQ(EqParams.parEqFreq[5].value, 272);
}

TEST_F(EqParamStoreTest, FinalCurveFromTheStoreMatchesTheEngineOnTheSameValues)
{
    const int ch = 12;
    const std::array<PeqBand, 6> bands{PeqBand{24, 90, 12, 1}, PeqBand{-40, 200, 20, 2}, PeqBand{0, 0, 0, 0},
                                       PeqBand{0, 300, 8, 3},  PeqBand{0, 0, 0, 0},      PeqBand{-12, 460, 3, 1}};
    for (int b = 0; b < 6; ++b) {
        const int i = 6 * ch + b;
        // Values are written straight into the models, without the clamping that a set message
        // brings, so they have to be sensible here.
        EqParams.parEqGain[i].value = bands[b].gain;
        EqParams.parEqFreq[i].value = bands[b].freq;
        EqParams.parEqQ[i].value = bands[b].q;
        EqParams.parEqType[i].value = bands[b].type;
        const PeqBand read = EqParamStore_ParEqBand(ch, b);
        EXPECT_EQ(read.gain, bands[b].gain);
        EXPECT_EQ(read.type, bands[b].type);
    }
    std::array<int, 29> gains{};
    for (int b = 0; b < 29; ++b) {
        // Runs through -24, -16 and so on up to 24 and repeats every seven bands, giving cuts,
        // boosts and zeros.
        gains[b] = (b % 7) * 8 - 24;
        EqParams.graEqGain[GraEqIndex(ch, b)].value = gains[b];
    }
    EqParams.graEqStyle[ch].value = 3;
    EqParams.graEqLowCut[ch].value = 60;
    std::vector<double> fromStore(kEqGridPoints);
    std::vector<double> direct(kEqGridPoints);
    EqParamStore_FinalCurve(ch, fromStore);
    // The direct call uses the next channel, so it cannot simply return the curve that the store's
    // call has just cached.
    EqResponse_FinalCurve(ch + 1, bands, gains, 3, 60, direct);
    // Exact equality of doubles is fair because both sides scale the same integer sums.
    EXPECT_EQ(fromStore, direct);
    // Rules out that the two agree merely because both are flat.
    EXPECT_NE(fromStore, std::vector<double>(kEqGridPoints, 0.0));
    // Channel 64 is one past the last, and it reads as a band that is switched off.
    EXPECT_EQ(EqParamStore_ParEqBand(64, 0).type, kEqTypeOff);
}

}  // namespace
