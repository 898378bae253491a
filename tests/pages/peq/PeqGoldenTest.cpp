// The parametric-EQ page with each band type selected and both dynamic-EQ pages with their band
// graphs and meters, drawn in a built panel with the real images and fonts and compared pixel for
// pixel with the pictures under tests/pages/golden (UPDATE_GOLDENS=1 rewrites them).
#include "PeqFixture.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/peq/DynEqPage.h"
#include "pages/peq/FullEqPage.h"
#include "pages/peq/ParEqPage.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace peqtest {
namespace {

// The channel's presence and name go to two places: the model through the Glob calls, and the
// status arrays directly. snprintf bounds the text to kStatusNameSize, so a longer name is cut and
// still terminated.
void Present(int ch, const char* name)
{
    Glob_SetValue(ch, MODEL_CLASS_PRESENT, 1);
    Glob_SetString(ch, MODEL_CLASS_NAME, name);
    ChannelPresent.elements[ch].value = 1;
    std::snprintf(ChannelName.elements[ch].text, kStatusNameSize, "%s", name);
}

// Six bands over the whole range: low shelf, a peak, a notch, two peaks, a high shelf.
void BusyParametric(int ch)
{
    struct Band {
        int freq;
        int q;
        int gain;
        int type;
    };
    // Bands run in rising frequency with a shelf at each end. The values reach the device
    // unchanged, so they are in the parameters' own units. The scenes below select by index into
    // this order: 0 the low shelf, 1 a peak, 2 the notch, 5 the high shelf.
    const Band bands[6] = {{60, 0, 24, kEqTypeShelf}, {150, 12, -36, kEqTypePeak}, {230, 20, 0, kEqTypeNotch},
                           {300, 8, 28, kEqTypePeak}, {380, 14, -20, kEqTypePeak}, {440, 0, 16, kEqTypeShelf}};
    for (int b = 0; b < 6; ++b) {
        PeqTest::Device(ParEqId_Freq(ch, b), bands[b].freq);
        PeqTest::Device(ParEqId_Q(ch, b), bands[b].q);
        PeqTest::Device(ParEqId_Gain(ch, b), bands[b].gain);
        PeqTest::Device(ParEqId_Type(ch, b), bands[b].type);
    }
}

// Device writes send no notification, so the bands and the selected band must be in place before
// the key opens the page and Paint draws it.
void ShowParametric(int selected)
{
    Present(0, "Vocal L");
    BusyParametric(0);
    EqParams.parEqSelector[0].value = selected;
    PeqTest::Key(PanelKey_Page0 + UiPage_ParEq);
    PeqTest::Paint();
}

// Stores the values one after another from index k and leaves the other bytes zero. A negative
// value wraps modulo 256, so -3 is sent as 253 and -7 as 249. k plus the number of values must
// stay within kMeterValueBytes.
void Meters(int ch, std::initializer_list<int> values, int k)
{
    uint8_t bytes[kMeterValueBytes] = {};
    for (int v : values) {
        bytes[k++] = static_cast<uint8_t>(v);
    }
    MeterUi_ApplyMeterData(ch, bytes);
}

// The name serves twice: as the golden picture's name and, with its dashes replaced, as the test's
// name. show() leaves the screen drawn but not yet flushed.
struct Scene {
    const char* name;
    std::function<void()> show;
};

// The list is built anew on each call: for the number of tests, for each test's name and in each
// test. Building it touches no panel or device, as the work waits inside the functions.
std::vector<Scene> Scenes()
{
    return {
        {"peq-low-shelf-selected", [] { ShowParametric(0); }},
        {"peq-peak-selected", [] { ShowParametric(1); }},
        {"peq-notch-selected", [] { ShowParametric(2); }},
        {"peq-high-shelf-selected", [] { ShowParametric(5); }},
        {"peq-band-fields-focused",
         [] {
             // The key comes after the full paint and no second one follows, so the picture holds
             // what the key handling itself draws.
             ShowParametric(3);
             PeqTest::Key(PanelKey_Up);
         }},
        {"dyn-2band-shelves",
         [] {
             Present(0, "Kick");
             for (int b = 0; b < 2; ++b) {
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Threshold), b == 0 ? -60 : -30);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Ratio), b == 0 ? 16 : 22);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Attack), 5);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Release), 8);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Freq), b == 0 ? 90 : 200);
                 // Both widths are 0 here, against 12 and 28 in the dyn-2band-peaks scene.
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Width), 0);
             }
             PeqTest::Device(DynEqId_Drive(0), 12);
             PeqTest::Key(PanelKey_Page0 + UiPage_DynEq);
             // Meter values are fed once the page is shown and before Paint, so the bars are part
             // of the painted picture.
             Meters(0, {-3, -7}, kMeterKDyn2);
             PeqTest::Paint();
         }},
        {"dyn-2band-peaks",
         [] {
             Present(0, "Kick");
             for (int b = 0; b < 2; ++b) {
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Threshold), b == 0 ? -80 : -40);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Ratio), b == 0 ? 18 : 14);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Attack), 3);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Release), 11);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Freq), b == 0 ? 80 : 190);
                 PeqTest::Device(DynEqId_Band(0, b, DynEqParam_Width), b == 0 ? 12 : 28);
             }
             PeqTest::Key(PanelKey_Page0 + UiPage_DynEq);
             PeqTest::Key(PanelKey_Right);
             Meters(0, {-5, -2}, kMeterKDyn2);
             PeqTest::Paint();
         }},
        {"dyn-3band",
         [] {
             Present(0, "Bass");
             // Type 1 goes with the three-band scenes, which write their bands through FullEqId.
             // The two-band scenes leave the type as the cleared model has it.
             PeqTest::Device(DynEqId_Type(0), 1);
             PeqTest::Device(FullEqId_Drive(0), -8);
             const int thr[3] = {-70, -24, 0};
             const int ratio[3] = {16, 13, 9};
             // FullEqId counts its bands from 1, where DynEqId_Band counts from 0, hence the c - 1
             // for the arrays. Band 1 gets threshold -70, ratio 16, attack 5, release 7 and
             // make-up 2.
             for (int c = 1; c <= 3; ++c) {
                 PeqTest::Device(FullEqId(0, c, FullEqParam_Threshold), thr[c - 1]);
                 PeqTest::Device(FullEqId(0, c, FullEqParam_Ratio), ratio[c - 1]);
                 PeqTest::Device(FullEqId(0, c, FullEqParam_Attack), 4 + c);
                 PeqTest::Device(FullEqId(0, c, FullEqParam_Release), 6 + c);
                 PeqTest::Device(FullEqId(0, c, FullEqParam_MakeUp), 2 * c);
             }
             // Three bands have two borders between them, so crossovers are set for bands 1 and 2
             // alone.
             PeqTest::Device(FullEqId(0, 1, FullEqParam_Crossover), 9);
             PeqTest::Device(FullEqId(0, 2, FullEqParam_Crossover), 19);
             PeqTest::Key(PanelKey_Page0 + UiPage_DynEq);
             Meters(0, {-6, -2, 0}, kMeterKDyn3);
             PeqTest::Paint();
         }},
        {"dyn-3band-crossover-row",
         [] {
             Present(0, "Bass");
             PeqTest::Device(DynEqId_Type(0), 1);
             PeqTest::Device(FullEqId(0, 1, FullEqParam_Threshold), -40);
             PeqTest::Device(FullEqId(0, 2, FullEqParam_Threshold), -40);
             PeqTest::Device(FullEqId(0, 3, FullEqParam_Threshold), -40);
             // Both crossovers get the same value, the edge case in which the two borders
             // coincide.
             PeqTest::Device(FullEqId(0, 1, FullEqParam_Crossover), 12);
             PeqTest::Device(FullEqId(0, 2, FullEqParam_Crossover), 12);
             PeqTest::Key(PanelKey_Page0 + UiPage_DynEq);
             // All five steps come before the scene's one Paint, so the row is drawn by a full
             // paint, unlike in the walked scene below.
             for (int i = 0; i < 5; ++i) {
                 PeqTest::Key(PanelKey_Down);
             }
             PeqTest::Paint();
         }},
        // Down the master column to the crossover arrow, up again and right into the make-up
        // row, with no repaint of the page in between: each row lost its ring as the focus left
        // it, and the band field the encoder now edits is the one drawn focused.
        {"dyn-3band-master-column-walked",
         [] {
             Present(0, "Bass");
             PeqTest::Device(DynEqId_Type(0), 1);
             PeqTest::Key(PanelKey_Page0 + UiPage_DynEq);
             PeqTest::Paint();
             for (int i = 0; i < 5; ++i) {
                 PeqTest::Key(PanelKey_Down);
             }
             PeqTest::Key(PanelKey_Up);
             PeqTest::Key(PanelKey_Right);
         }},
    };
}

// The parameter is an index into Scenes(). SetUp clears the model for each test, so a scene can't
// inherit values from the one before it.
class PeqGoldenTest : public PeqTest, public ::testing::WithParamInterface<int> {};

TEST_P(PeqGoldenTest, ScreenMatchesItsGoldenPicture)
{
    // Copied, because the vector returned by Scenes() is gone at the end of this statement.
    const Scene scene = Scenes()[static_cast<size_t>(GetParam())];
    scene.show();
    // Flushed before the screen is read, so that drawing still pending gets into the picture.
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, scene.name, Golden_Screen()));
}

// Range leaves out its upper end, so the indexes run from 0 to the last scene and a scene added to
// the list is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Screens, PeqGoldenTest, ::testing::Range(0, int(Scenes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = Scenes()[static_cast<size_t>(info.param)].name;
                             for (char& c : name) {
                                 if (c == '-') {
                                     // Dashes aren't allowed in test names, so "dyn-3band" becomes
                                     // "dyn_3band". The names must still differ from each other
                                     // after this; the golden picture keeps the dashes.
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace peqtest
