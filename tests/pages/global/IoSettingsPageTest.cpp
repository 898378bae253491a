// The I/O settings page: input steps that keep a pair linkable, the pending choice and its
// marker, OK mapping through the cluster (and a refused map keeping the choice), the device
// choice, and the auto mapping dialog, with the cluster calls recorded.
#include "../views/ViewsFixture.h"

#include "pages/global/GlobalView.h"
#include "pages/global/IoSettingsPage.h"

#include <string>
#include <vector>

namespace viewstest {
namespace {

// Exercises the I/O settings sub-page with the two cluster actions replaced by recorders, so OK
// can be followed up to the call it makes. A turn on the input or device changes the shown choice
// and sets pending; OK then passes channel, device name and input to RecordMap, and g_mapAnswer
// decides whether the choice counts as accepted. The recorders write to globals, which SetUp
// resets before it installs them and opens the page. Inputs are recorded as stored, counted from 0
// with negative values for off.
struct MapCall {
    int32_t channel;
    std::string device;
    int32_t input;
    bool operator==(const MapCall& o) const { return channel == o.channel && device == o.device && input == o.input; }
};
std::vector<MapCall> g_maps;
int32_t g_mapAnswer = 0;
int g_defaultMaps = 0;

int32_t RecordMap(int32_t channel, const char* device, int32_t input)
{
    // A null name is recorded as the empty string, since a std::string cannot be built from null.
    g_maps.push_back({channel, device != nullptr ? device : "", input});
    // 0 accepts the mapping; a test sets -1 to have it refused.
    return g_mapAnswer;
}
int32_t RecordDefaultMap()
{
    ++g_defaultMaps;
    return 0;
}

class IoSettingsTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // The records outlive a test, so they are emptied here; otherwise the size checks would
        // count calls of earlier tests.
        g_maps.clear();
        g_mapAnswer = 0;
        g_defaultMaps = 0;
        IoSettings_SetActions({&RecordMap, &RecordDefaultMap});
        Key(PanelKey_Page0 + UiPage_GlobalView);
        Key(PanelKey_Ok);  // the selector starts on "I/O Settings"
    }
    void TearDown() override
    {
        // Removes the recorders before the base class tears the panel down.
        IoSettings_SetActions({});
        ViewsTest::TearDown();
    }
    static int Focused() { return ChildList_CurrentIndex(&IoSettingsPage.fields.children); }
    static void Focus(int field) { Ui_Send(&IoSettingsPage.fields.head, UiMsg_Set, UiProp_Focus, field, 0); }
    static std::string Text(int field)
    {
        char text[64] = {};
        Ui_Send(&IoSettingsPage.field[field].head, UiMsg_Get, UiProp_Text, sizeof text, Ui_Word(text));
        return text;
    }
    // The pixels where the Press OK marker goes.
    static std::vector<uint32_t> MarkerArea()
    {
        // Collects the area row by row. Tests compare it with a copy taken while nothing was
        // pending, so they need not know the marker's colours.
        std::vector<uint32_t> px;
        for (int y = kPressOkRect.y; y < kPressOkRect.y + kPressOkRect.h; ++y) {
            for (int x = kPressOkRect.x; x < kPressOkRect.x + kPressOkRect.w; ++x) {
                px.push_back(Lcd_GetPixel(x, y));
            }
        }
        return px;
    }
    static void ListDevices(std::initializer_list<const char*> names)
    {
        int i = 0;
        for (const char* n : names) {
            Ui_Send(&DeviceListObject.elements[i].head, UiMsg_Set, UiProp_Text, kStatusNameSize, Ui_Word(n));
            ++i;
        }
        // Set last, to the number of names written, so entries beyond it do not belong to the
        // list.
        DeviceListObject.count = i;
    }
};

TEST_F(IoSettingsTest, ThePageOpensOnExitAndUpAndDownAreTurnedRound)
{
    ASSERT_EQ(Ui_Send(&GlobalViewGroup.head, UiMsg_Get, UiProp_ChildIndex), GlobalSubPage_IoSettings);
    EXPECT_EQ(Focused(), IoField_Exit);
    Key(PanelKey_Up);
    // EXIT is the end in this direction, so Up stays there. Going down, auto setup and then the
    // pair follow.
    EXPECT_EQ(Focused(), IoField_Exit);
    Key(PanelKey_Down);
    EXPECT_EQ(Focused(), IoField_AutoSetup);
    Key(PanelKey_Down);
    EXPECT_EQ(Focused(), IoField_Pair);
    Key(PanelKey_Up);
    Key(PanelKey_Up);
    EXPECT_EQ(Focused(), IoField_Exit);
}

TEST_F(IoSettingsTest, InputsStepByTwoSoEvenAndOddChannelsKeepToTheirSideOfAPair)
{
    struct Case {
        int channel;
        int turns;
        const char* texts[5];
    };
    // Channel 0 steps through the stored values -2, 0, 2, 4, 6 and channel 1 through -1, 1, 3, 5,
    // 7. Both lowest values read "Off", and a step of two keeps the parity of the channel
    // throughout.
    const Case cases[] = {{0, 1, {"Off", "1", "3", "5", "7"}}, {1, 1, {"Off", "2", "4", "6", "8"}}};
    for (const Case& c : cases) {
        SetCurrentChannel(c.channel);
        Focus(IoField_Input);
        EXPECT_EQ(Text(IoField_Input), c.texts[0]) << c.channel;
        for (int i = 1; i < 5; ++i) {
            Turn(1);
            EXPECT_EQ(Text(IoField_Input), c.texts[i]) << c.channel << " step " << i;
        }
        Turn(1);
        EXPECT_EQ(Text(IoField_Input), c.texts[4]) << c.channel << " stays at the top";
        EXPECT_EQ(ChannelInput.elements[c.channel].value, c.channel == 0 ? 6 : 7);
        // Nine steps down are more than the four there are, so the value stops at its own off
        // value, -2 for channel 0 and -1 for channel 1.
        Turn(-9);
        EXPECT_EQ(ChannelInput.elements[c.channel].value, c.channel == 0 ? -2 : -1);
    }
}

TEST_F(IoSettingsTest, AChangedInputIsPendingUntilOkMapsItAndLeavingForThePairDropsIt)
{
    SetCurrentChannel(2);
    Focus(IoField_Input);
    EXPECT_FALSE(IoSettingsPage.pending);
    // Taken while nothing is pending, as the picture to compare with.
    const std::vector<uint32_t> blank = MarkerArea();
    Turn(1);
    EXPECT_TRUE(IoSettingsPage.pending);
    EXPECT_NE(MarkerArea(), blank) << "the Press OK marker is drawn";
    // Up from the input leaves for the pair field: the device model's input shows again.
    Key(PanelKey_Up);
    EXPECT_EQ(Focused(), IoField_Pair);
    EXPECT_FALSE(IoSettingsPage.pending);
    EXPECT_EQ(Text(IoField_Input), "Off");
    EXPECT_EQ(MarkerArea(), blank);
    // Leaving the field drops the choice without calling the cluster.
    EXPECT_TRUE(g_maps.empty());

    Focus(IoField_Input);
    // Two steps from -2 pass 0 and reach 2, which is the input the map call must carry.
    Turn(2);
    ASSERT_TRUE(IoSettingsPage.pending);
    Key(PanelKey_Ok);
    ASSERT_EQ(g_maps.size(), 1u);
    EXPECT_EQ(g_maps[0], (MapCall{2, "", 2}));
    EXPECT_FALSE(IoSettingsPage.pending);
}

TEST_F(IoSettingsTest, ARefusedMapKeepsTheChoicePendingAndTheMarkerShown)
{
    SetCurrentChannel(4);
    Focus(IoField_Input);
    const std::vector<uint32_t> blank = MarkerArea();
    Turn(1);
    g_mapAnswer = -1;
    Key(PanelKey_Ok);
    ASSERT_EQ(g_maps.size(), 1u);
    EXPECT_EQ(g_maps[0].input, 0);
    EXPECT_TRUE(IoSettingsPage.pending);
    // The chosen input, one step up from -2, stays in the status object although the map was
    // refused, and so the field goes on reading "1".
    EXPECT_EQ(ChannelInput.elements[4].value, 0);
    EXPECT_EQ(Text(IoField_Input), "1");
    Ui_Send(&GlobalViewGroup.head, UiMsg_Paint, 0, 0, 0);
    EXPECT_NE(MarkerArea(), blank) << "a repaint keeps the marker";
}

TEST_F(IoSettingsTest, ChangingTheDeviceShowsItAtOnceAndOkMapsTheNamedDevice)
{
    ListDevices({"Alpha", "Bravo", "Charlie"});
    SetCurrentChannel(7);
    Focus(IoField_Device);
    // The channel has no device yet and the step still lands on entry 1, so the count starts from
    // entry 0.
    Turn(1);
    EXPECT_EQ(Text(IoField_Device), "Bravo");
    EXPECT_STREQ(ChannelInput.elements[7].text, "Bravo");
    EXPECT_TRUE(IoSettingsPage.pending);
    // Stops at the last of the three entries instead of wrapping.
    Turn(5);
    EXPECT_EQ(Text(IoField_Device), "Charlie");
    Key(PanelKey_Ok);
    ASSERT_EQ(g_maps.size(), 1u);
    // Carries the device that was chosen last together with the untouched input, which is -1, off,
    // for the odd channel 7.
    EXPECT_EQ(g_maps[0], (MapCall{7, "Charlie", -1}));
    EXPECT_FALSE(IoSettingsPage.pending);
}

TEST_F(IoSettingsTest, TheUnitLockFreezesTheDeviceChoice)
{
    ListDevices({"Alpha", "Bravo"});
    SetCurrentChannel(0);
    Focus(IoField_Device);
    // Locked after the field has the focus, so it is the turn that must be refused and not the
    // move to the field.
    SetLockLevel(1);
    Turn(1);
    EXPECT_EQ(Text(IoField_Device), "");
    EXPECT_FALSE(IoSettingsPage.pending);
}

TEST_F(IoSettingsTest, AutoSetupAsksFirstAndMapsOnlyOnYes)
{
    Focus(IoField_AutoSetup);
    Key(PanelKey_Ok);
    ASSERT_EQ(ShownModal(), &IoSettingsPage.dialog.head);
    EXPECT_STREQ(IoSettingsPage.lines[0], "Auto configure");
    EXPECT_STREQ(IoSettingsPage.lines[1], "channel mapping?");
    // Cancel closes the dialog without mapping and leaves the focus on auto setup, so the next OK
    // opens it again.
    Ui_Send(Root(), UiMsg_Cancel, 0, 0, 0);
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(g_defaultMaps, 0);

    Key(PanelKey_Ok);
    ASSERT_EQ(ShownModal(), &IoSettingsPage.dialog.head);
    Key(PanelKey_Ok);  // the right-hand button has the focus
    EXPECT_EQ(g_defaultMaps, 1);
    // After Yes the same two lines carry the waiting text, and the dialog is closed once the
    // mapping call has returned.
    EXPECT_STREQ(IoSettingsPage.lines[0], "Setting channels.");
    EXPECT_STREQ(IoSettingsPage.lines[1], "Please wait ...");
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(Ui_Send(&GlobalViewGroup.head, UiMsg_Get, UiProp_ChildIndex), GlobalSubPage_IoSettings);
}

TEST_F(IoSettingsTest, AClickBelowTheGridFocusesTheFieldUnderIt)
{
    // These points lie below the grid, whose clicks end at y = 126, so they go to the fields of
    // the sub-page. A point between the fields is not taken and answers 0.
    EXPECT_EQ(GlobalViewGroup_HitTest(110, 178), 1);
    EXPECT_EQ(Focused(), IoField_Input);
    EXPECT_EQ(GlobalViewGroup_HitTest(260, 135), 1);
    EXPECT_EQ(Focused(), IoField_Exit);
    EXPECT_EQ(GlobalViewGroup_HitTest(240, 150), 0);
}

}  // namespace
}  // namespace viewstest
