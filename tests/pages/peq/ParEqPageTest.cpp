// The parametric-EQ page in a built panel over the real device model: the set path of the band
// objects, the icons in frequency order, hiding and focus skipping, the second encoder's steps,
// the unit lock on every kind of edit, linked pairs, clicks and the device write of an edit.
#include "PeqFixture.h"

#include "pages/eq/EqGraph.h"
#include "pages/peq/ParEqPage.h"
#include "panel/draw/Lcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace peqtest {
namespace {

class ParEqPageTest : public PeqTest {
protected:
    void SetUp() override
    {
        PeqTest::SetUp();
        Key(PanelKey_Page0 + UiPage_ParEq);
    }
    static ParamModel& Freq(int ch, int b) { return EqParams.parEqFreq[6 * ch + b]; }
    static ParamModel& Q(int ch, int b) { return EqParams.parEqQ[6 * ch + b]; }
    static ParamModel& Gain(int ch, int b) { return EqParams.parEqGain[6 * ch + b]; }
    static ParamModel& Type(int ch, int b) { return EqParams.parEqType[6 * ch + b]; }
    static int32_t Selected(int ch) { return EqParams.parEqSelector[ch].value; }
    static int CurrentChild() { return ChildList_CurrentIndex(&ParEqPage.page.children); }
    static int FocusedField() { return ChildList_CurrentIndex(&ParEqPage.bandPanel.children); }
    static int FocusedIcon() { return ChildList_CurrentIndex(&ParEqPage.icons.children); }
    static UiObject* FieldModel(int field) { return ParEqPage.fields[field].model; }
    // The band each icon shows, left to right.
    static std::vector<int> IconBands()
    {
        std::vector<int> bands;
        for (const ValueField& f : ParEqPage.iconFields) {
            bands.push_back((UiObject_As<ParamModel>(f.model)->id - 0x3005) % 26 / 4);
        }
        return bands;
    }
    static void Reopen() { Key(PanelKey_Page0 + UiPage_ParEq); }
};

TEST_F(ParEqPageTest, EveryBandObjectSteppedIntoItsOwnRange)
{
    struct Case {
        const char* what;
        ParamModel* model;
        int32_t from;
        int64_t to;
        int32_t expected;
    };
    const Case cases[] = {
        {"band 0 frequency top", &Freq(0, 0), 300, 400, 349},
        {"band 0 frequency bottom", &Freq(0, 0), 10, -5, 0},
        {"band 5 frequency bottom", &Freq(0, 5), 300, 100, 272},
        {"band 5 frequency top", &Freq(0, 5), 300, 600, 509},
        {"band 2 frequency top", &Freq(0, 2), 300, 600, 509},
        {"band 2 frequency bottom", &Freq(0, 2), 300, -1, 0},
        {"Q top", &Q(0, 3), 5, 40, 31},
        {"Q bottom", &Q(0, 3), 5, -4, 0},
        {"gain top", &Gain(0, 1), 0, 97, 96},
        {"gain bottom", &Gain(0, 1), 0, -200, -96},
        {"band 1 cannot be a shelf", &Type(0, 1), 2, 1, 2},
        {"band 4 cannot be off", &Type(0, 4), 3, 0, 2},
        {"band 0 cannot be a notch", &Type(0, 0), 1, 3, 2},
        {"band 5 cannot be off", &Type(0, 5), 2, 0, 1},
        {"a huge step saturates, then clamps", &Gain(0, 0), 0, int64_t{1} << 40, 96},
    };
    for (const Case& c : cases) {
        c.model->value = c.from;
        EXPECT_EQ(ParEqParam_Step(c.model, c.to), c.expected) << c.what;
        EXPECT_EQ(c.model->value, c.expected) << c.what;
    }
}

TEST_F(ParEqPageTest, LockClassOneRefusesBandEditsAndBandSelection)
{
    Freq(0, 2).value = 200;
    SetLockLevel(1);
    EXPECT_EQ(ParEqParam_Step(&Freq(0, 2), 250), 200);
    Ui_Send(&Freq(0, 2).head, UiMsg_Adjust, UiProp_Value, 5, 0);
    Turn(4);  // the focused icon's band type
    Ui_Send(Root(), UiMsg_Encoder, PanelEncoder_2, 3, 0);
    EXPECT_EQ(Freq(0, 2).value, 200);
    EXPECT_EQ(Device(ParEqId_Freq(0, 2)), 0);
    // Moving along the icons moves the focus frame; the selected band and the band panel stay.
    const int32_t selected = Selected(0);
    const int icon = FocusedIcon();
    Key(PanelKey_Right);
    EXPECT_EQ(FocusedIcon(), icon + 1);
    EXPECT_EQ(Selected(0), selected);
    EXPECT_EQ(FieldModel(ParEqField_Freq), &Freq(0, selected).head);
    // A click on an icon moves nothing either.
    EXPECT_EQ(ParEqPage_HitTest(184 + 22 * 5 + 5, 175), 1);
    EXPECT_EQ(Selected(0), selected);
    SetLockLevel(0);
    EXPECT_EQ(ParEqParam_Step(&Freq(0, 2), 250), 250);
}

TEST_F(ParEqPageTest, AnEditReachesTheDeviceAndTheBandResponse)
{
    Type(0, 2).value = kEqTypePeak;
    Gain(0, 2).value = 0;
    Freq(0, 2).value = 250;
    Q(0, 2).value = 10;
    Ui_Send(&Gain(0, 2).head, UiMsg_Set, UiProp_Value, 48, 0);
    EXPECT_EQ(Device(ParEqId_Gain(0, 2)), 48);
    // The band's cache now holds a 12 dB peak; the sum takes it.
    ParEqPage_RedrawGraph();
    const auto sum = ParametricEq_Sum(0);
    EXPECT_GT(*std::max_element(sum.begin(), sum.end()), 1100);
}

TEST_F(ParEqPageTest, ADesktopDragReachesThePageAsAChannelNotification)
{
    Device(ParEqId_Type(0, 2), kEqTypePeak);
    Device(ParEqId_Q(0, 2), 12);
    Reopen();
    ParamBridge_SetPeqPoint(2, 40, 300);
    Ui_RouteChannelNotify(0);  // what the window thread's drain of the notification does
    EXPECT_EQ(Gain(0, 2).value, 40);
    EXPECT_EQ(Freq(0, 2).value, 300);
    ParEqPage_RedrawGraph();
    const auto sum = ParametricEq_Sum(0);
    EXPECT_GT(*std::max_element(sum.begin(), sum.end()), 900);
}

TEST_F(ParEqPageTest, IconsFollowFrequencyOrderAndEqualFrequenciesKeepBandOrder)
{
    const int32_t freqs[6] = {300, 100, 100, 50, 400, 300};
    for (int b = 0; b < 6; ++b) {
        Device(ParEqId_Freq(0, b), freqs[b]);
    }
    Reopen();
    EXPECT_EQ(IconBands(), (std::vector<int>{3, 1, 2, 0, 5, 4}));
    // A frequency edit re-sorts at once.
    Ui_Send(&Freq(0, 3).head, UiMsg_Set, UiProp_Value, 450, 0);
    EXPECT_EQ(IconBands(), (std::vector<int>{1, 2, 0, 5, 4, 3}));
    // The selected band's icon keeps the focus wherever it moved.
    EXPECT_EQ(IconBands()[static_cast<size_t>(FocusedIcon())], Selected(0));
}

TEST_F(ParEqPageTest, IconImagesOfEachTypeAndShelfSide)
{
    EXPECT_EQ(ParEqTypeIcon_Image(kEqTypeOff, 2), 0);
    EXPECT_EQ(ParEqTypeIcon_Image(kEqTypeShelf, 0), 1);
    EXPECT_EQ(ParEqTypeIcon_Image(kEqTypeShelf, 5), 2);
    EXPECT_EQ(ParEqTypeIcon_Image(kEqTypePeak, 3), 3);
    EXPECT_EQ(ParEqTypeIcon_Image(kEqTypeNotch, 1), 5);
}

TEST_F(ParEqPageTest, NotchHidesQAndGainShelfHidesQAndTheFocusSkipsThem)
{
    // Band 0 selected, a shelf: Q is hidden.
    Device(ParEqId_Type(0, 0), kEqTypeShelf);
    Device(ParEqId_Type(0, 1), kEqTypeNotch);
    Device(ParEqId_Type(0, 2), kEqTypePeak);
    Reopen();
    ASSERT_EQ(Selected(0), 0);
    EXPECT_NE(ParEqPage.fields[ParEqField_Q].frame.hidden, 0);
    EXPECT_EQ(ParEqPage.fields[ParEqField_Gain].frame.hidden, 0);
    Key(PanelKey_Up);  // to the band panel, on the gain field
    ASSERT_EQ(CurrentChild(), ParEqChild_BandPanel);
    EXPECT_EQ(FocusedField(), ParEqField_Gain);
    Key(PanelKey_Left);
    EXPECT_EQ(FocusedField(), ParEqField_Freq);  // past the hidden Q
    Key(PanelKey_Right);
    EXPECT_EQ(FocusedField(), ParEqField_Gain);
    // Band 1 is a notch: both hidden, so the focus jumps from frequency to type.
    Key(PanelKey_Down);
    Key(PanelKey_Right);
    ASSERT_EQ(Selected(0), 1);
    EXPECT_NE(ParEqPage.fields[ParEqField_Q].frame.hidden, 0);
    EXPECT_NE(ParEqPage.fields[ParEqField_Gain].frame.hidden, 0);
    Key(PanelKey_Up);
    EXPECT_EQ(FocusedField(), ParEqField_Type);
    Key(PanelKey_Left);
    EXPECT_EQ(FocusedField(), ParEqField_Freq);
    // The third encoder ignores a hidden Q.
    Q(0, 1).value = 7;
    Ui_Send(Root(), UiMsg_Encoder, PanelEncoder_3, 2, 0);
    EXPECT_EQ(Q(0, 1).value, 7);
    // A peaking band shows both again.
    Key(PanelKey_Down);
    Key(PanelKey_Right);
    ASSERT_EQ(Selected(0), 2);
    EXPECT_EQ(ParEqPage.fields[ParEqField_Q].frame.hidden, 0);
    EXPECT_EQ(ParEqPage.fields[ParEqField_Gain].frame.hidden, 0);
    // A field that hides under the focus hands it to the type field.
    Key(PanelKey_Up);
    Key(PanelKey_Left);
    ASSERT_EQ(FocusedField(), ParEqField_Q);
    Ui_Send(&Type(0, 2).head, UiMsg_Set, UiProp_Value, kEqTypeNotch, 0);
    EXPECT_EQ(FocusedField(), ParEqField_Type);
    EXPECT_NE(ParEqPage.fields[ParEqField_Type].frame.focused, 0);
    EXPECT_EQ(ParEqPage.fields[ParEqField_Q].frame.focused, 0);
}

TEST_F(ParEqPageTest, SecondEncoderStepsTheFrequencyByOneThreeOrSevenBySpeed)
{
    EXPECT_EQ(ParEq_FrequencyStep(1000, 1), 1);
    EXPECT_EQ(ParEq_FrequencyStep(1001, 1), 3);
    EXPECT_EQ(ParEq_FrequencyStep(4000, -2), -6);
    EXPECT_EQ(ParEq_FrequencyStep(4001, 1), 7);
    EXPECT_EQ(ParEq_FrequencyStep(4001, -1), -7);
    // Through the page, straight to the selected band's frequency object.
    struct Case {
        int32_t speed;
        int32_t step;
    };
    for (const Case c : {Case{1000, 1}, Case{1001, 3}, Case{4001, 7}}) {
        Freq(0, 0).value = 100;
        EncoderSpeed_SetForTest(UiProp_Encoder2, c.speed);
        Ui_Send(Shown(), UiMsg_Adjust, UiProp_Encoder2, 1, 0);
        EXPECT_EQ(Freq(0, 0).value, 100 + c.step) << c.speed;
        EXPECT_EQ(Device(ParEqId_Freq(0, 0)), 100 + c.step) << c.speed;
    }
}

TEST_F(ParEqPageTest, SelectingAnIconRebindsTheBandPanelAndItsTypeSubscription)
{
    for (int b = 0; b < 6; ++b) {
        Device(ParEqId_Freq(0, b), 50 * (b + 1));
        Device(ParEqId_Type(0, b), b == 0 || b == 5 ? kEqTypeShelf : kEqTypePeak);
    }
    Reopen();
    Key(PanelKey_Right);
    Key(PanelKey_Right);
    ASSERT_EQ(Selected(0), 2);
    EXPECT_EQ(FieldModel(ParEqField_Gain), &Gain(0, 2).head);
    // The panel now follows band 2's type, not band 0's.
    Ui_Send(&Type(0, 2).head, UiMsg_Set, UiProp_Value, kEqTypeNotch, 0);
    EXPECT_NE(ParEqPage.fields[ParEqField_Gain].frame.hidden, 0);
    Ui_Send(&Type(0, 0).head, UiMsg_Set, UiProp_Value, kEqTypeShelf, 0);
    EXPECT_NE(ParEqPage.fields[ParEqField_Gain].frame.hidden, 0);
    // The link still writes band 0's type (only the panel's own subscription moved).
    Ui_Send(&Type(0, 0).head, UiMsg_Set, UiProp_Value, kEqTypePeak, 0);
    EXPECT_EQ(Device(ParEqId_Type(0, 0)), kEqTypePeak);
    EXPECT_EQ(Device(ParEqId_Type(0, 2)), kEqTypeNotch);
}

TEST_F(ParEqPageTest, TheOddHalfOfALinkedPairShowsTheBandOfItsEvenPartner)
{
    Glob_SetValue(4, MODEL_CLASS_LINK, 1);
    ::PairLink.elements[4].value = 1;
    ::PairLink.elements[5].value = 1;
    EqParams.parEqSelector[4].value = 3;
    EqParams.parEqSelector[5].value = 1;
    SetCurrentChannel(5);
    EXPECT_EQ(Selected(5), 3);
    EXPECT_EQ(FieldModel(ParEqField_Freq), &Freq(5, 3).head);
}

TEST_F(ParEqPageTest, ClicksFocusFieldsAndIconsAndAClickOnTheFocusedFieldChangesNothing)
{
    // Icons are current after activation; a click on the gain field moves there.
    EXPECT_EQ(ParEqPage_HitTest(100, 180), 1);
    EXPECT_EQ(CurrentChild(), ParEqChild_BandPanel);
    EXPECT_EQ(FocusedField(), ParEqField_Gain);
    EXPECT_NE(ParEqPage.fields[ParEqField_Gain].frame.focused, 0);
    EXPECT_EQ(ParEqPage_HitTest(100, 180), 0);
    EXPECT_EQ(FocusedField(), ParEqField_Gain);
    // The far edges count as inside.
    EXPECT_EQ(ParEqPage_HitTest(8 + 42, 173 + 14), 1);
    EXPECT_EQ(FocusedField(), ParEqField_Freq);
    // An icon: the icons become current and its band is selected.
    EXPECT_EQ(ParEqPage_HitTest(184 + 22 * 4, 168), 1);
    EXPECT_EQ(CurrentChild(), ParEqChild_Icons);
    EXPECT_EQ(ParEqPage.fields[ParEqField_Freq].frame.focused, 0);
    EXPECT_EQ(Selected(0), ParEqPage.order[4].band);
    EXPECT_EQ(ParEqPage_HitTest(184 + 22 * 4 + 3, 170), 0);
    // The graph and the gaps take no click.
    EXPECT_EQ(ParEqPage_HitTest(150, 80), 0);
    EXPECT_EQ(ParEqPage_HitTest(182, 175), 0);
}

TEST_F(ParEqPageTest, UnderLockARefreshTakesFrequencyQAndGainButNotTheType)
{
    Device(ParEqId_Type(0, 2), kEqTypePeak);
    Reopen();
    SetLockLevel(1);
    Device(ParEqId_Type(0, 2), kEqTypeNotch);
    Device(ParEqId_Freq(0, 2), 333);
    Device(ParEqId_Gain(0, 2), -20);
    Ui_Send(Shown(), UiMsg_Update, 0, 0, 0);
    EXPECT_EQ(Type(0, 2).value, kEqTypePeak);
    EXPECT_EQ(Freq(0, 2).value, 333);
    EXPECT_EQ(Gain(0, 2).value, -20);
    // The next activation takes it over.
    Reopen();
    EXPECT_EQ(Type(0, 2).value, kEqTypeNotch);
}

TEST_F(ParEqPageTest, TheSectionKeyTogglesTheStoresInOutObject)
{
    Device(kUiIdChannelInOut + 0, 1);
    Device(ParEqId_On(0), 1);
    Key(PanelKey_ParEqInOut);
    EXPECT_EQ(Device(ParEqId_On(0)), 0);
    EXPECT_EQ(EqParams.parEqOn[0].value, 0);
    EXPECT_EQ(Ui_Send(&EqParams.parEqOn[7].head, UiMsg_Get, UiProp_Channel, 0, 0), 7);
}

TEST_F(ParEqPageTest, CopyPasteAndResetOpenTheirBoxesWithTheParametricSection)
{
    Key(PanelKey_Reset);
    EXPECT_EQ(ShownModal(), &EqResetDialog.box.head);
    EXPECT_EQ(EqResetDialog.section, kSectionParEq);
    Key(PanelKey_Copy);  // another box is open: nothing
    EXPECT_EQ(CopyPasteBox_Clipboard().section, 0);
    Ui_Send(Root(), UiMsg_Cancel, 0, 0, 0);
    Key(PanelKey_Copy);
    EXPECT_EQ(CopyPasteBox_Clipboard().section, kSectionParEq);
}

// The frequency labels under the plot keep a margin of their own: they start below the plot's
// edge and end three clear rows above the band numbers' tabs over the type icons, and each is
// centred on its decade's column in the graph's own mapping.
TEST_F(ParEqPageTest, TheFrequencyLabelsStandInTheirOwnMarginClearOfTheBandTabs)
{
    Paint();
    const UiRect& p = ParEqGraph.plot;
    const int below = p.y + p.h + 1;  // the plot's lower edge
    const uint32_t body = Lcd_GetPixel(2, below + 4);
    // The first band's tab stands over the first icon (x 184 + 6 .. + 13).
    int tabTop = -1;
    for (int y = below + 1; y < kLcdHeight && tabTop < 0; ++y) {
        tabTop = Lcd_GetPixel(193, y) != body ? y : -1;
    }
    ASSERT_GT(tabTop, below);
    int inkTop = kLcdHeight;
    int inkBottom = -1;
    std::vector<int> columns;
    for (int x = p.x; x < p.x + p.w; ++x) {
        bool inked = false;
        for (int y = below + 1; y < tabTop; ++y) {
            if (Lcd_GetPixel(x, y) != body) {
                inked = true;
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
        if (inked) {
            columns.push_back(x);
        }
    }
    EXPECT_GE(inkTop, below + 1);
    EXPECT_LE(inkBottom, tabTop - 4) << "three clear rows above the tabs";
    // Runs of inked columns split by gaps of more than 3: one label each.
    std::vector<std::pair<int, int>> labels;
    for (int x : columns) {
        if (labels.empty() || x - labels.back().second > 4) {
            labels.push_back({x, x});
        }
        labels.back().second = x;
    }
    ASSERT_EQ(labels.size(), 3u);
    const double decades[3] = {100.0, 1000.0, 10000.0};
    for (size_t k = 0; k < 3; ++k) {
        int nearest = 0;
        for (int g = 1; g < kEqMaxPoints; ++g) {
            if (std::abs(EqGrid_Frequency(g) - decades[k]) < std::abs(EqGrid_Frequency(nearest) - decades[k])) {
                nearest = g;
            }
        }
        const int column = EqGraph_Column(&ParEqGraph, nearest);
        EXPECT_LE(std::abs(labels[k].first + labels[k].second - 2 * column), 2) << decades[k] << " Hz";
    }
}

}  // namespace
}  // namespace peqtest
