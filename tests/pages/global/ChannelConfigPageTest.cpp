// The channel config page: the two colour codes of the colour word, the name typed on the
// keyboard (cut to its field, stored in the device model), the icon, the turned-round Up and
// Down, and the keyboard taking the input while it is shown.
#include "../views/ViewsFixture.h"

#include "pages/channel/ChannelBar.h"
#include "pages/global/ChannelConfigPage.h"
#include "pages/global/GlobalView.h"
#include "panel/root/Keyboard.h"

#include <string>

namespace viewstest {
namespace {

// Opens the channel config sub-page, works it with keys, encoder turns and messages, and compares
// three places where an edit should land: the shown field, the status object of the channel and
// the device model behind ParamBridge. SetUp walks there through the Global view, where one turn
// of the selector and OK open the sub-page, so a test starts with the focus on EXIT. Tests pick
// the channel first, then focus a field, then turn or type, since an edit goes to whichever
// channel is current at that moment.
class ChannelConfigTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        Key(PanelKey_Page0 + UiPage_GlobalView);
        Turn(1);  // "Channel config"
        Key(PanelKey_Ok);
    }
    static int Focused() { return ChildList_CurrentIndex(&ChannelConfigPage.fields.children); }
    // Sets the focus by message, so a test reaches its field without depending on the order in
    // which Up and Down walk the fields.
    static void Focus(int field) { Ui_Send(&ChannelConfigPage.fields.head, UiMsg_Set, UiProp_Focus, field, 0); }
    static intptr_t Shown(int field) { return Ui_Send(&ChannelConfigPage.field[field].head, UiMsg_Get, UiProp_Value); }
    static bool KeyboardShown() { return Ui_Send(UiBuild_Keyboard(), UiMsg_Get, UiProp_Hidden) == 0; }
    static std::string DeviceName(int ch)
    {
        // Zeroed first, so a read that writes nothing compares as the empty string.
        char text[64] = {};
        ParamBridge_GetString(static_cast<uint32_t>(kIdChannelName + ch), text, sizeof text);
        return text;
    }
    static int32_t DeviceValue(int32_t id)
    {
        // Starts at -1, which no test here expects, so a read that writes nothing cannot pass for
        // a stored value.
        int32_t v = -1;
        ParamBridge_Get(static_cast<uint32_t>(id), &v);
        return v;
    }
};

TEST_F(ChannelConfigTest, TheColourWordShowsAsTwoCodesEachKeptWithinTheColours)
{
    ASSERT_EQ(Ui_Send(&GlobalViewGroup.head, UiMsg_Get, UiProp_ChildIndex), GlobalSubPage_ChannelConfig);
    SetCurrentChannel(3);
    // The high byte 0x0A shows as 10 and the low byte 0x7C as 124.
    ChannelColour.elements[3].value = 0x0A7C;
    EXPECT_EQ(Shown(ConfigField_ColourHigh), 10);
    EXPECT_EQ(Shown(ConfigField_ColourLow), 124);
    Focus(ConfigField_ColourLow);
    // 124 is the top code, so the turn changes nothing; in particular it must not carry into the
    // high byte.
    Turn(1);
    EXPECT_EQ(ChannelColour.elements[3].value, 0x0A7C);
    Focus(ConfigField_ColourHigh);
    Turn(-1);
    EXPECT_EQ(ChannelColour.elements[3].value, 0x097C);
    EXPECT_EQ(DeviceValue(kIdChannelColour + 3), 0x097C) << "the status link writes the word to the device";
    // From 9 the code stops at 0 instead of wrapping, and the low byte 0x7C stays as it was.
    Turn(-20);
    EXPECT_EQ(ChannelColour.elements[3].value, 0x007C);
}

// The checked codes fit three base-5 digits, red + 5 * blue + 25 * green with levels 0 to 4: 4 is
// full red, 20 = 4 * 5 full blue, 100 = 4 * 25 full green, and 124 = 4 + 20 + 100 is white.
TEST_F(ChannelConfigTest, ColourCodesMapToTheFiveLevelsOfEachPrimary)
{
    EXPECT_EQ(ChannelColour_Rgb565(0), 0x0000u);
    EXPECT_EQ(ChannelColour_Rgb565(124), 0xFFFFu);
    EXPECT_EQ(ChannelColour_Rgb565(4), 0xF800u);
    EXPECT_EQ(ChannelColour_Rgb565(20), 0x001Fu);
    EXPECT_EQ(ChannelColour_Rgb565(100), 0x07E0u);
}

TEST_F(ChannelConfigTest, TheUnitLockFreezesTheColourAndTheName)
{
    SetCurrentChannel(0);
    ChannelColour.elements[0].value = 0x0505;
    SetLockLevel(1);
    Focus(ConfigField_ColourHigh);
    Turn(3);
    EXPECT_EQ(ChannelColour.elements[0].value, 0x0505);
    const char typed[] = "Locked out";
    // The text goes straight to the name field without the keyboard, so the field itself has to
    // refuse it under the lock.
    Ui_Send(&ChannelConfigPage.field[ConfigField_Name].head, UiMsg_Set, UiProp_EnteredText, 0, Ui_Word(typed));
    EXPECT_STREQ(ChannelName.elements[0].text, "");
}

TEST_F(ChannelConfigTest, OkOnTheNameOpensTheKeyboardWithTheNameAndTheCursorBehindIt)
{
    SetCurrentChannel(5);
    Ui_Send(&ChannelName.elements[5].head, UiMsg_Set, UiProp_Text, kStatusNameSize, Ui_Word("Kick"));
    Focus(ConfigField_Name);
    // The row shows a prompt in place of the name; the name itself appears in the edit buffer once
    // OK is pressed.
    EXPECT_STREQ(LayoutRow_ValueText(ChannelConfigPage.field[ConfigField_Name].row, Shown(ConfigField_Name)),
                 "Press OK to edit");
    Key(PanelKey_Ok);
    ASSERT_TRUE(KeyboardShown());
    EXPECT_STREQ(ChannelNameEditBuffer, "Kick");
    Keyboard* k = Keyboard_Instance();
    // "Kick" fills positions 0 to 3, so 4 is the place behind its last letter.
    EXPECT_EQ(Ui_Send(&k->field.head, UiMsg_Get, UiProp_Cursor), 4);

    // While the keyboard is shown the encoder walks its keys, not the icon.
    const int32_t icon = ChannelIcon.elements[5].value;
    Turn(2);
    EXPECT_EQ(ChannelIcon.elements[5].value, icon);
    EXPECT_TRUE(KeyboardShown());

    // Done hands the typed text to the name field, which stores it.
    std::snprintf(ChannelNameEditBuffer, sizeof ChannelNameEditBuffer, "Kick drum in");
    Ui_Send(&k->head, UiMsg_Done, 0, 0, 0);
    EXPECT_FALSE(KeyboardShown());
    EXPECT_STREQ(ChannelName.elements[5].text, "Kick drum in");
    EXPECT_EQ(DeviceName(5), "Kick drum in");
}

TEST_F(ChannelConfigTest, ALongNameIsCutToThirtyCharactersBothWhenEditingStartsAndWhenStored)
{
    SetCurrentChannel(1);
    // The longest text the status object can hold with its terminator, which is longer than the
    // field allows.
    const std::string longName(kStatusNameSize - 1, 'N');
    Ui_Send(&ChannelName.elements[1].head, UiMsg_Set, UiProp_Text, kStatusNameSize, Ui_Word(longName.c_str()));
    Focus(ConfigField_Name);
    Key(PanelKey_Ok);
    EXPECT_EQ(std::string(ChannelNameEditBuffer), std::string(kChannelNameMax, 'N'));
    EXPECT_EQ(Ui_Send(&Keyboard_Instance()->field.head, UiMsg_Get, UiProp_Cursor), kChannelNameMax);
    // Closes the keyboard by Cancel, so the next text reaches the field by message alone.
    Ui_Send(UiBuild_Keyboard(), UiMsg_Cancel, 0, 0, 0);

    // A text longer than the field, however it arrives, is stored cut.
    const std::string typed(200, 'x');
    Ui_Send(&ChannelConfigPage.field[ConfigField_Name].head, UiMsg_Set, UiProp_EnteredText, 0, Ui_Word(typed.c_str()));
    EXPECT_EQ(std::string(ChannelName.elements[1].text), std::string(kChannelNameMax, 'x'));
    EXPECT_EQ(DeviceName(1), std::string(kChannelNameMax, 'x'));
}

TEST_F(ChannelConfigTest, UpAndDownAreTurnedRoundAndTheIconStepsWithTheEncoder)
{
    EXPECT_EQ(Focused(), ConfigField_Exit);
    Focus(ConfigField_Icon);
    Key(PanelKey_Up);
    EXPECT_EQ(Focused(), ConfigField_ColourHigh);
    Focus(ConfigField_Name);
    Key(PanelKey_Down);
    // Down finds no further field after the name, so the focus stays.
    EXPECT_EQ(Focused(), ConfigField_Name);
    SetCurrentChannel(2);
    Focus(ConfigField_Icon);
    Turn(7);
    EXPECT_EQ(ChannelIcon.elements[2].value, 7);
    EXPECT_EQ(DeviceValue(kIdChannelIcon + 2), 7);
    // 7 + 200 would be 207; the icon stops at its highest number, 90.
    Turn(200);
    EXPECT_EQ(ChannelIcon.elements[2].value, 90);
}

TEST_F(ChannelConfigTest, TheFieldsAndTheStatusLinkFollowTheCurrentChannel)
{
    // Channel 8 is selected first so that the fields have to move on from it: the later turn must
    // reach channel 9 and leave 8 at 0.
    SetCurrentChannel(8);
    SetCurrentChannel(9);
    Focus(ConfigField_ColourLow);
    Turn(3);
    EXPECT_EQ(ChannelColour.elements[9].value, 3);
    EXPECT_EQ(ChannelColour.elements[8].value, 0);
    EXPECT_EQ(DeviceValue(kIdChannelColour + 9), 3);
    // Reopening the page hides a keyboard left open and focuses EXIT.
    Focus(ConfigField_Name);
    Key(PanelKey_Ok);
    ASSERT_TRUE(KeyboardShown());
    // Activate goes to the page object directly, standing in for leaving the page and opening it
    // again.
    Ui_Send(ChannelConfigPage_Object(), UiMsg_Activate, 0, 0, 0);
    EXPECT_FALSE(KeyboardShown());
    EXPECT_EQ(Focused(), ConfigField_Exit);
}

}  // namespace
}  // namespace viewstest
