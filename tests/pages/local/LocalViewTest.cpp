// The Local view: which channel each input of this unit feeds, the strips' navigation over empty
// slots and linked pairs, the output page's pair section, and the meter bank's meter ids, marks,
// I/O mode places and meter selection. Slots without a channel never reach a channel table.
#include "../views/ViewsFixture.h"

#include "pages/channel/ChannelPage.h"
#include "pages/eq/EqParamStore.h"
#include "pages/local/LocalView.h"

#include <cstring>
#include <string>
#include <vector>

namespace viewstest {
namespace {

int32_t g_ioMode = 0;
std::vector<std::vector<int32_t>> g_selections;

int32_t IoMode() { return g_ioMode; }
void UnitName(char* out, size_t size) { Ui_CopyText(out, size, "Rack A"); }
void RecordSelection(int32_t n, const int32_t* channels) { g_selections.emplace_back(channels, channels + n); }

class LocalViewTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        g_ioMode = 0;
        g_selections.clear();
        LocalView_SetHooks({&IoMode, &UnitName, &RecordSelection});
    }
    void TearDown() override
    {
        LocalView_SetHooks({});
        ViewsTest::TearDown();
    }
    // Channel ch present and fed by `input` of `unit`, in the device model too (pages refresh the
    // status from it).
    static void Feed(int ch, const char* unit, int32_t input)
    {
        ChannelPresent.elements[ch].value = 1;
        ChannelInput.elements[ch].value = input;
        Ui_CopyText(ChannelInput.elements[ch].text, kStatusNameSize, unit);
    }
    static void Link(int even)
    {
        ::PairLink.elements[even].value = 1;
        ::PairLink.elements[even + 1].value = 1;
    }
    // Shows the Local view without the device list refresh of an update (the status stays ours).
    static void Show() { Key(PanelKey_Page0 + UiPage_LocalView); }
    static int Strip() { return ChildList_CurrentIndex(&Local0Page.page.children); }
    static int Row(int k) { return ChildList_CurrentIndex(&Local0Page.strips[k].panel.children); }
    static bool Focused(int k, int row) { return Local0Page.strips[k].field[row].frame.focused != 0; }
    static bool Subscribed(const NotifyHub& hub, int32_t id, const UiObject* listener)
    {
        for (int i = 0; i < hub.count; ++i) {
            if (hub.rows[i].id == id && hub.rows[i].listener == listener) {
                return true;
            }
        }
        return false;
    }
    static void Wheel(int steps) { Ui_Send(Root(), UiMsg_Encoder, PanelEncoder_Wheel, steps, 0); }
};

TEST_F(LocalViewTest, EachInputShowsTheFirstChannelItFeedsOnThisUnitOnly)
{
    Feed(5, "Rack A", 0);
    Feed(9, "Rack A", 0);  // a later channel on the same input
    Feed(4, "Rack A", 1);
    Feed(2, "Rack B", 2);  // another unit's input 3
    Show();
    EXPECT_EQ(LocalView_Slot(0), 5);
    EXPECT_EQ(LocalView_Slot(1), 4);
    for (int k = 2; k < kLocalInputs; ++k) {
        EXPECT_EQ(LocalView_Slot(k), -1) << k;
        EXPECT_NE(Local0Page.strips[k].panel.frame.hidden, 0) << k;
    }
    EXPECT_EQ(Ui_Send(&Local0Page.strips[0].field[LocalRow_Channel].head, UiMsg_Get, UiProp_Value), 5);
    EXPECT_EQ(Ui_Send(&Local0Page.strips[1].field[LocalRow_Channel].head, UiMsg_Get, UiProp_Value), 4);
    EXPECT_EQ(Local0Page.strips[0].field[LocalRow_OutLevel].model, &ChannelParams.outLevel[5].head);
    EXPECT_EQ(Local0Page.strips[1].field[LocalRow_Delay].model, &ChannelParams.delay[4].head);
    EXPECT_EQ(Ui_TargetChannel(), 5);
    // An edit on the strip reaches the channel's own object.
    Turn(10);
    EXPECT_EQ(ChannelParams.inLevel[5].value, 10);
}

TEST_F(LocalViewTest, TheWheelAndLeftRightStopBeforeTheFirstEmptySlot)
{
    Feed(20, "Rack A", 0);
    Feed(22, "Rack A", 1);
    Feed(30, "Rack A", 3);  // slot 2 is empty, so slot 3 is out of reach
    Show();
    EXPECT_EQ(LocalView_MappedRun(), 2);
    Wheel(1);
    EXPECT_EQ(Strip(), 1);
    Wheel(5);
    EXPECT_EQ(Strip(), 1);
    Key(PanelKey_Right);
    EXPECT_EQ(Strip(), 1);
    Key(PanelKey_Left);
    EXPECT_EQ(Strip(), 0);
    Key(PanelKey_Left);
    EXPECT_EQ(Strip(), 0);
    EXPECT_EQ(Ui_TargetChannel(), 20);
}

TEST_F(LocalViewTest, ALinkedPairOfStripsIsOneStopAndBothShowTheFocusedRow)
{
    for (int k = 0; k < 5; ++k) {
        Feed(10 + k, "Rack A", k);
    }
    Link(12);  // strips 2 and 3
    Show();
    Key(PanelKey_Down);  // row 1 (delay)
    EXPECT_EQ(Row(0), 1);
    Key(PanelKey_Right);
    EXPECT_EQ(Strip(), 1);
    Key(PanelKey_Right);
    EXPECT_EQ(Strip(), 2);
    EXPECT_TRUE(Focused(2, 1));
    EXPECT_TRUE(Focused(3, 1));
    EXPECT_FALSE(Focused(1, 1));
    Key(PanelKey_Down);
    EXPECT_TRUE(Focused(2, 2));
    EXPECT_TRUE(Focused(3, 2));
    EXPECT_FALSE(Focused(3, 1));
    Key(PanelKey_Right);
    EXPECT_EQ(Strip(), 4);
    EXPECT_FALSE(Focused(2, 2));
    EXPECT_FALSE(Focused(3, 2));
    Key(PanelKey_Left);
    EXPECT_EQ(Strip(), 2);
    Key(PanelKey_Down);
    EXPECT_EQ(Row(2), 2);  // Down from row 2 stays
    for (int i = 0; i < 4; ++i) {
        Key(PanelKey_Up);
    }
    EXPECT_EQ(Row(2), 0);
    EXPECT_EQ(Row(3), 0);
}

TEST_F(LocalViewTest, EmptySlotsNeverReachAChannelTable)
{
    // Nothing of this unit is mapped: every slot is -1 and every strip hidden.
    Feed(7, "Rack B", 0);
    Show();
    EXPECT_EQ(LocalView_MappedRun(), 0);
    EXPECT_EQ(Ui_TargetChannel(), -1);
    // Updates, encoder turns and moves do nothing and touch no channel.
    Ui_Send(Root(), UiMsg_Update, 0, 0, 0);
    Turn(3);
    Wheel(2);
    Key(PanelKey_Down);
    for (int ch = 0; ch < 64; ++ch) {
        EXPECT_EQ(ChannelParams.inLevel[ch].value, 0) << ch;
    }
    // A number field whose input feeds no channel of this unit answers -1 and polls nothing.
    UiObject* number = &Local0Page.strips[0].field[LocalRow_Channel].head;
    EXPECT_EQ(Ui_Send(number, UiMsg_Get, UiProp_Value), -1);
    EXPECT_EQ(Ui_Send(number, UiMsg_Update, 0, 0, 0), 0);
    EXPECT_EQ(Ui_Send(&Local0Page.strips[0].badge.head, UiMsg_Get, UiProp_Channel), -1);
    Ui_Send(&Local0Page.strips[0].badge.head, UiMsg_Paint, 0, 0, 0);
    // The meter bank selects no channel for the empty inputs.
    ASSERT_FALSE(g_selections.empty());
    EXPECT_EQ(g_selections.back(), std::vector<int32_t>(kLocalInputs, -1));
}

TEST_F(LocalViewTest, TheMeterBankMetersTheMappedChannelsAndFollowsTheirDynamicEqType)
{
    Feed(3, "Rack A", 0);
    Feed(10, "Rack A", 2);
    ParamBridge_Set(static_cast<uint32_t>(DynEqId_Type(10)), 1);  // 3-band
    Show();
    ASSERT_FALSE(g_selections.empty());
    EXPECT_EQ(g_selections.back(), (std::vector<int32_t>{3, -1, 10, -1, -1, -1, -1, -1}));
    const LocalMeterStripRecord& s = LocalMeterBank.strips[2];
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A1, &s.level.head));
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A6, &s.bands[0].head));
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A7, &s.bands[1].head));
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A8, &s.bands[2].head));
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A3, &s.limiter.head));
    EXPECT_EQ(s.bands[2].frame.hidden, 0);
    EXPECT_NE(LocalMeterBank.strips[1].panel.frame.hidden, 0);

    // The type changes to 2-band in the device; the page's update moves the bars.
    ParamBridge_Set(static_cast<uint32_t>(DynEqId_Type(10)), 0);
    Ui_Send(&LocalMeterBank.panel.head, UiMsg_Update, 0, 0, 0);
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A4, &s.bands[0].head));
    EXPECT_TRUE(Subscribed(MeterNotifyHub, 0xD0A5, &s.bands[1].head));
    EXPECT_FALSE(Subscribed(MeterNotifyHub, 0xD0A6, &s.bands[0].head));
    EXPECT_FALSE(Subscribed(MeterNotifyHub, 0xD0A8, &s.bands[2].head));
    EXPECT_NE(s.bands[2].frame.hidden, 0);

    // Meter values reach the bars.
    uint8_t bytes[kMeterValueBytes] = {};
    bytes[kMeterKOutput] = static_cast<uint8_t>(-12);
    MeterUi_ApplyMeterData(10, bytes);
    EXPECT_EQ(s.level.value, -12);
}

TEST_F(LocalViewTest, EachStripHasAnInputSelectIndicatorOfItsPairThatDrawsNoImageOfItsOwn)
{
    Feed(3, "Rack A", 0);
    Feed(4, "Rack A", 1);
    Feed(10, "Rack A", 2);
    Show();
    for (int k = 0; k < 3; ++k) {
        const Indicator& select = LocalMeterBank.strips[k].inputSelect;
        EXPECT_EQ(select.frame.x, 12 + 38 * k);
        EXPECT_EQ(select.frame.y, 22);
        EXPECT_EQ(select.frame.width, 7);
        EXPECT_EQ(select.frame.height, 7);
        EXPECT_TRUE(Subscribed(ParamNotifyHub, 0x9003 + k / 2, &select.head)) << k;
    }
    // It follows its pair's input select, and shows the image its style names: none.
    ParamModel digital{};
    ParamModel_Create(&digital, nullptr, nullptr, nullptr);
    digital.value = 1;
    UiObject* indicator = &LocalMeterBank.strips[2].inputSelect.head;
    auto screen = [] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kLcdHeight; ++y) {
            for (int x = 0; x < kLcdWidth; ++x) {
                pixels.push_back(Lcd_GetPixel(x, y));
            }
        }
        return pixels;
    };
    const std::vector<uint32_t> before = screen();
    Ui_SendPointer(indicator, UiMsg_Notify, kUiNotifyChange, 0x9004, &digital.head);
    EXPECT_EQ(LocalMeterBank.strips[2].inputSelect.value, 1);
    EXPECT_EQ(screen(), before);

    // In mix mode the indicators of odd inputs stand beside their pair's even one.
    g_ioMode = 1;
    Ui_Send(&LocalViewGroup.head, UiMsg_Activate, 0, 0, 0);
    EXPECT_EQ(LocalMeterBank.strips[0].inputSelect.frame.x, 11);
    EXPECT_EQ(LocalMeterBank.strips[1].inputSelect.frame.x, 11 + 38 + 22);
    EXPECT_EQ(LocalMeterBank.strips[2].inputSelect.frame.x, 11 + 76);
}

TEST_F(LocalViewTest, TheOutputLevelMarkSitsOnTheLevelScale)
{
    struct Case {
        int32_t value;
        int32_t height;
        bool drawn;
        int32_t offset;
    };
    const Case cases[] = {{720, 68, true, 1}, {330, 68, true, 62}, {320, 68, false, 0},
                          {710, 68, true, 3}, {700, 68, true, 4},  {330, 66, true, 60}};
    for (const Case& c : cases) {
        int32_t offset = -100;
        EXPECT_EQ(LocalMeterMark_Offset(c.value, c.height, &offset), c.drawn) << c.value;
        if (c.drawn) {
            EXPECT_EQ(offset, c.offset) << c.value << " in " << c.height;
        }
    }
}

TEST_F(LocalViewTest, InMixModeTheOutputPageShowsAndTheMetersSitFortyThreePixelsLower)
{
    Feed(6, "Rack A", 0);
    Show();
    const int32_t levelY = LocalMeterBank.strips[0].level.frame.y;
    const int32_t bandY = LocalMeterBank.strips[0].bands[0].frame.y;
    const int32_t lampY = LocalMeterBank.strips[0].limiter.frame.y;
    const int32_t markY = LocalMeterBank.strips[0].mark.frame.y;
    EXPECT_EQ(Ui_Send(&LocalViewGroup.head, UiMsg_Get, UiProp_ChildIndex), LocalSubPage_Inputs);
    g_ioMode = 1;
    Ui_Send(&LocalViewGroup.head, UiMsg_Activate, 0, 0, 0);  // the mode is read as the view opens
    EXPECT_EQ(Ui_Send(&LocalViewGroup.head, UiMsg_Get, UiProp_ChildIndex), LocalSubPage_Outputs);
    EXPECT_EQ(LocalMeterBank.strips[0].level.frame.y, levelY + 43);
    EXPECT_EQ(LocalMeterBank.strips[0].bands[0].frame.y, bandY + 43);
    EXPECT_EQ(LocalMeterBank.strips[0].limiter.frame.y, lampY + 43);
    EXPECT_EQ(LocalMeterBank.strips[0].mark.frame.y, 99);
    EXPECT_EQ(markY, 55);
    EXPECT_EQ(LocalMeterBank.strips[0].mark.frame.height, 66);
}

class LocalOutputTest : public LocalViewTest {
protected:
    void SetUp() override
    {
        LocalViewTest::SetUp();
        g_ioMode = 1;
    }
    static int Child() { return ChildList_CurrentIndex(&Local1Page.page.children); }
    static int PairField() { return ChildList_CurrentIndex(&Local1Page.pairs.children); }
    static int Row(int k) { return ChildList_CurrentIndex(&Local1Page.strips[k].panel.children); }
    static std::string SourceText(int k)
    {
        const ValueField& f = Local1Page.strips[k].field[Local1Row_Source];
        return LayoutRow_ValueText(f.row, LocalSourceChoice[k].value);
    }
};

TEST_F(LocalOutputTest, APairWithoutAChannelIsBlankAndPassedOver)
{
    Feed(8, "Rack A", 2);  // inputs 3 and 4 (pair 1) only
    Feed(9, "Rack A", 3);
    Show();
    ASSERT_EQ(Child(), kLocalPairSection);
    EXPECT_NE(Local1Page.pairField[0].frame.hidden, 0);
    EXPECT_NE(Local1Page.pairField[1].frame.hidden, 0);
    EXPECT_EQ(Local1Page.pairField[2].frame.hidden, 0);
    EXPECT_EQ(Ui_TargetChannel(), -1);
    // The focus is on pair 1's level (pair 0 passed over); right to its on switch, left back.
    EXPECT_EQ(PairField(), 2);
    Key(PanelKey_Right);
    EXPECT_EQ(PairField(), 3);
    Key(PanelKey_Left);
    Key(PanelKey_Left);
    EXPECT_EQ(PairField(), 2);
}

TEST_F(LocalOutputTest, UpDownLeftAndRightMoveBetweenThePairSectionAndTheStrips)
{
    Feed(0, "Rack A", 0);
    Feed(1, "Rack A", 1);
    Show();
    ASSERT_EQ(Child(), kLocalPairSection);
    EXPECT_EQ(PairField(), 0);
    Key(PanelKey_Down);  // to the single level
    EXPECT_EQ(PairField(), kLocalPairFields - 1);
    Key(PanelKey_Down);  // to strip 0's source
    EXPECT_EQ(Child(), 0);
    EXPECT_EQ(Row(0), Local1Row_Source);
    EXPECT_EQ(Ui_TargetChannel(), 0);
    Key(PanelKey_Up);  // up from row 0: the pair section
    EXPECT_EQ(Child(), kLocalPairSection);
    Key(PanelKey_Up);  // up inside it: pair 0's level
    EXPECT_EQ(PairField(), 0);
    Key(PanelKey_Down);
    Key(PanelKey_Right);  // right from the single level: strip 0
    EXPECT_EQ(Child(), 0);
    Key(PanelKey_Left);  // left from strip 0: the single level
    EXPECT_EQ(Child(), kLocalPairSection);
    EXPECT_EQ(PairField(), kLocalPairFields - 1);
}

TEST_F(LocalOutputTest, OkSwitchesAPairOnAndOffAndTheEncoderReachesTwo)
{
    Feed(0, "Rack A", 0);
    Show();
    Key(PanelKey_Right);  // pair 0's on switch
    ASSERT_EQ(PairField(), 1);
    const ParamModel& on = Local1Page.pairModel[1];
    EXPECT_EQ(on.id, kIdLocalPairOn);
    EXPECT_EQ(on.value, 0);
    Key(PanelKey_Ok);
    EXPECT_EQ(on.value, 1);
    Key(PanelKey_Ok);
    EXPECT_EQ(on.value, 0);
    Turn(5);
    EXPECT_EQ(on.value, 2);
    Key(PanelKey_Ok);
    EXPECT_EQ(on.value, 1);
}

TEST_F(LocalOutputTest, SourcesReadLeftRightOrBothAndStartLeft)
{
    Feed(0, "Rack A", 0);
    Show();
    EXPECT_EQ(SourceText(0), "L");
    Key(PanelKey_Down);
    Key(PanelKey_Down);
    ASSERT_EQ(Child(), 0);
    Turn(1);
    EXPECT_EQ(SourceText(0), "R");
    Turn(1);
    EXPECT_EQ(SourceText(0), "L+R");
    Turn(1);
    EXPECT_EQ(SourceText(0), "L+R");
    // The channel parameter link carries the panel's own values on.
    EXPECT_TRUE(Subscribed(ParamNotifyHub, kIdLocalSource, &ChannelParamLink));
    EXPECT_TRUE(Subscribed(ParamNotifyHub, 0x7018, &ChannelParamLink));
}

TEST_F(LocalOutputTest, StripsOfALinkedPairMarkTheirLowerRowsTogether)
{
    for (int k = 0; k < 4; ++k) {
        Feed(k, "Rack A", k);
    }
    Link(2);
    Show();
    Key(PanelKey_Down);
    Key(PanelKey_Down);  // strip 0's source
    Key(PanelKey_Right);
    Key(PanelKey_Right);  // strip 2's source: the source is each strip's own
    ASSERT_EQ(Child(), 2);
    EXPECT_NE(Local1Page.strips[2].field[Local1Row_Source].frame.focused, 0);
    EXPECT_EQ(Local1Page.strips[3].field[Local1Row_Source].frame.focused, 0);
    Key(PanelKey_Down);  // the delay: both strips of the pair
    EXPECT_NE(Local1Page.strips[2].field[Local1Row_Delay].frame.focused, 0);
    EXPECT_NE(Local1Page.strips[3].field[Local1Row_Delay].frame.focused, 0);
}

}  // namespace
}  // namespace viewstest
