// The Global and Local views drawn in a built panel with the real images and fonts, compared
// pixel for pixel with the pictures under tests/pages/golden (UPDATE_GOLDENS=1 rewrites them).
#include "../views/ViewsFixture.h"

#include "pages/channel/ChannelPage.h"
#include "pages/eq/EqParamStore.h"
#include "pages/global/ChannelConfigPage.h"
#include "pages/global/GlobalView.h"
#include "pages/global/IoSettingsPage.h"
#include "pages/local/LocalView.h"

#include "support/Golden.h"

#include <cstdio>

namespace viewstest {
namespace {

// Brings the Global and Local views into fixed states and checks the flushed screen against a
// named picture. The Global tests open the page first, write the status objects directly and then
// need Repaint, because plain assignments draw nothing. The Local tests work the other way round:
// LocalCluster fills the device model before the page key, as the pages load from it when they
// open, and Meters follows once the page is up. g_mode reaches the Local view through the Mode
// hook and picks inputs (0) or outputs (1), so a test sets it before opening the page.
int32_t g_mode = 0;
int32_t Mode() { return g_mode; }
// The same unit name that LocalCluster writes into its channels, so those channels count as fed by
// this unit.
void Unit(char* out, size_t size) { Ui_CopyText(out, size, "Stage"); }
void NoSelection(int32_t, const int32_t*) {}

class GlobalLocalGoldenTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // The variable outlives a test, so without this the 1 set by the outputs test would carry
        // over into the next one.
        g_mode = 0;
        LocalView_SetHooks({&Mode, &Unit, &NoSelection});
    }
    void TearDown() override
    {
        // Takes the hooks out again, so later tests of other fixtures do not call into these
        // functions.
        LocalView_SetHooks({});
        ViewsTest::TearDown();
    }
    // Writes the fields of the status objects without sending messages, so neither the screen nor
    // the device model hears of it.
    static void Feed(int ch, const char* unit, int32_t input, const char* name, int32_t colour, int32_t icon)
    {
        ChannelPresent.elements[ch].value = 1;
        ChannelInput.elements[ch].value = input;
        Ui_CopyText(ChannelInput.elements[ch].text, kStatusNameSize, unit);
        Ui_CopyText(ChannelName.elements[ch].text, kStatusNameSize, name);
        ChannelColour.elements[ch].value = colour;
        ChannelIcon.elements[ch].value = icon;
    }
    // Takes the even channel of a pair and marks both halves, so Link(4) links channels 4 and 5.
    static void Link(int even)
    {
        ::PairLink.elements[even].value = 1;
        ::PairLink.elements[even + 1].value = 1;
    }
    // A cluster of two units: "Stage" feeds channels 0..5 (4 and 5 a linked pair, input 7 unused),
    // "Monitor" channels 8..11 and 16, and channel 9 takes input 2 of Monitor that channel 10
    // takes too.
    static void MixedCluster()
    {
        const char* names[] = {"Kick", "Snare", "Hat", "Tom", "OH L", "OH R"};
        for (int ch = 0; ch < 6; ++ch) {
            // Colours run from 20 to 45 in steps of 5 and icons from 1 to 6, so neighbouring cells
            // differ in the picture.
            Feed(ch, "Stage", ch, names[ch], 20 + 5 * ch, ch + 1);
        }
        Link(4);
        Feed(8, "Monitor", 0, "Wedge 1", 2, 10);
        Feed(9, "Monitor", 2, "Wedge 2", 4, 11);
        Feed(10, "Monitor", 2, "Wedge 3", 14, 12);
        Feed(11, "Monitor", 3, "Wedge 4", 24, 13);
        Feed(16, "Monitor", 4, "Sub", 99, 20);
    }
    static void SetCurrent(int ch) { CurrentChannel.value = ch; }
    static void ShowGlobal(int subPage)
    {
        Key(PanelKey_Page0 + UiPage_GlobalView);
        // One step forward selects "Channel config"; a step back leaves the selector on its first
        // entry, "I/O Settings". For the overview itself OK is left out.
        Turn(subPage == GlobalSubPage_ChannelConfig ? 1 : -1);
        if (subPage != GlobalSubPage_View) {
            Key(PanelKey_Ok);
        }
    }
    static void Repaint(UiObject* group)
    {
        // The paint draws the group from the values written by hand, and the flush has to follow
        // it before the screen is compared.
        Ui_Send(group, UiMsg_Paint, 0, 0, 0);
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    }
};

TEST_F(GlobalLocalGoldenTest, GlobalGridWithAMixedCluster)
{
    ShowGlobal(GlobalSubPage_View);
    MixedCluster();
    // Channel 5 is half of the linked pair, so the picture shows the outline on both 4 and 5.
    SetCurrentChannel(5);
    Repaint(&GlobalViewGroup.head);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "global-view-mixed-cluster", Golden_Screen()));
}

TEST_F(GlobalLocalGoldenTest, IoSettingsWithAPendingDevice)
{
    ShowGlobal(GlobalSubPage_IoSettings);
    MixedCluster();
    SetCurrentChannel(9);
    const char* units[] = {"Monitor", "Stage"};
    for (int i = 0; i < 2; ++i) {
        Ui_Send(&DeviceListObject.elements[i].head, UiMsg_Set, UiProp_Text, kStatusNameSize, Ui_Word(units[i]));
    }
    // Count, list and current channel are in place before the sync. Channel 9 is fed by "Monitor",
    // entry 0, so the single turn below lands on "Stage" and, with no OK after it, stays pending.
    DeviceListObject.count = 2;
    IoDeviceField_Sync();
    Ui_Send(&IoSettingsPage.fields.head, UiMsg_Set, UiProp_Focus, IoField_Device, 0);
    Turn(1);
    Repaint(&GlobalViewGroup.head);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "global-io-settings-pending", Golden_Screen()));
}

TEST_F(GlobalLocalGoldenTest, ChannelConfigOfANamedChannel)
{
    ShowGlobal(GlobalSubPage_ChannelConfig);
    MixedCluster();
    SetCurrentChannel(3);
    // Comes after MixedCluster, which gives channel 3 the colour 20 + 5 * 3 = 35. The two codes
    // then read 10 and 124.
    ChannelColour.elements[3].value = 0x0A7C;
    Ui_Send(&ChannelConfigPage.fields.head, UiMsg_Set, UiProp_Focus, ConfigField_ColourLow, 0);
    Repaint(&GlobalViewGroup.head);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "global-channel-config", Golden_Screen()));
}

TEST_F(GlobalLocalGoldenTest, ChannelConfigNameOnTheKeyboard)
{
    ShowGlobal(GlobalSubPage_ChannelConfig);
    MixedCluster();
    SetCurrentChannel(1);
    Ui_Send(&ChannelConfigPage.fields.head, UiMsg_Set, UiProp_Focus, ConfigField_Name, 0);
    // The page is painted before OK, so the keyboard opens over fields that are up to date; after
    // the key just a flush follows, with no second paint of the group.
    Repaint(&GlobalViewGroup.head);
    Key(PanelKey_Ok);
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "global-channel-config-keyboard", Golden_Screen()));
}

// Inputs 1..4 and 6 of "Stage" feed channels; input 5 feeds none, so the strips stop there.
void LocalCluster()
{
    const char* names[] = {"Kick", "Snare", "OH L", "OH R", "", "Bass"};
    const int channels[] = {0, 1, 4, 5, -1, 12};
    for (int k = 0; k < 6; ++k) {
        // Skips input index 4; its -1 must not be used as an index into the status arrays.
        if (channels[k] < 0) {
            continue;
        }
        // The values are spread by k so that strips can be told apart. For k = 5, channel 12 gets
        // colour 115, icon 7, in level 595, out level 420 and delay 125.
        const int ch = channels[k];
        ChannelPresent.elements[ch].value = 1;
        ChannelInput.elements[ch].value = k;
        Ui_CopyText(ChannelInput.elements[ch].text, kStatusNameSize, "Stage");
        Ui_CopyText(ChannelName.elements[ch].text, kStatusNameSize, names[k]);
        // The pages read these from the device as they open.
        auto set = [](int32_t id, int32_t v) { ParamBridge_Set(static_cast<uint32_t>(id), v); };
        set(kIdChannelColour + ch, 30 + 17 * k);
        set(kIdChannelIcon + ch, 2 + k);
        set(ChannelId_InLevel(ch), 720 - 25 * k);
        set(ChannelId_OutLevel(ch), 720 - 60 * k);
        set(ChannelId_Delay(ch), 25 * k);
    }
    ::PairLink.elements[4].value = 1;
    ::PairLink.elements[5].value = 1;
}

void Meters()
{
    const int channels[] = {0, 1, 4, 5, 12};
    for (int i = 0; i < 5; ++i) {
        uint8_t bytes[kMeterValueBytes] = {};
        // Levels are negative numbers stored as signed bytes. The output falls by 7 per channel,
        // from -4 on channel 0 to -32 (0xE0) on channel 12.
        bytes[kMeterKOutput] = static_cast<uint8_t>(-4 - 7 * i);
        // Channel 1 alone shows limiting, at -3; the others stay at 0.
        bytes[kMeterKLimiter] = static_cast<uint8_t>(i == 1 ? -3 : 0);
        bytes[kMeterKDyn2] = static_cast<uint8_t>(-2 - i);
        bytes[kMeterKDyn2 + 1] = static_cast<uint8_t>(-1 - i);
        MeterUi_ApplyMeterData(channels[i], bytes);
    }
}

TEST_F(GlobalLocalGoldenTest, LocalInputsWithALinkedPairAnEmptySlotAndLevels)
{
    LocalCluster();
    Key(PanelKey_Page0 + UiPage_LocalView);
    Key(PanelKey_Right);
    Key(PanelKey_Right);  // onto the linked pair
    Key(PanelKey_Down);
    // Applied after the page is open and the focus has moved, so the levels are drawn onto the
    // finished strips.
    Meters();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "local-inputs", Golden_Screen()));
}

TEST_F(GlobalLocalGoldenTest, LocalOutputsWithAPairSwitchedOnAndLevels)
{
    // Has to come before the page key, after SetUp has put it back to 0.
    g_mode = 1;
    LocalCluster();
    Key(PanelKey_Page0 + UiPage_LocalView);
    Key(PanelKey_Right);
    Key(PanelKey_Ok);  // pair 0 on
    Key(PanelKey_Right);
    Key(PanelKey_Right);
    Key(PanelKey_Right);  // past pair 1's switch the hidden pairs are passed over: the single level
    Meters();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "local-outputs", Golden_Screen()));
}

}  // namespace
}  // namespace viewstest
