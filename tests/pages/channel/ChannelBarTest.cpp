// The channel bar and title: colour codes, title texts for linked and unlinked pairs, the name's
// colour by presence, the preset-name field and the bar's children.
#include "pages/PagesFixture.h"

#include "pages/channel/ChannelBar.h"
#include "pages/channel/UiSettings.h"
#include "panel/object/UiHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using pagestest::PagesTest;

// Value that Settings reports for the preset-name setting. It is a global because the hook is a
// plain function, so it outlives a test and SetUp puts it back to 0.
int32_t g_showPresetName = 0;
// Answers one id only. For other ids it returns 0 and leaves *value untouched, so the result has
// to be checked before the value is used.
int32_t Settings(uint32_t id, int32_t* value)
{
    if (id != kUiIdShowPresetName) {
        return 0;
    }
    *value = g_showPresetName;
    return 1;
}

class ChannelBarTest : public PagesTest {
protected:
    // The settings hook goes in before the bar is built, and the page is set up before the bar
    // because its head is passed to ChannelBar_Create.
    void SetUp() override
    {
        PagesTest::SetUp();
        g_showPresetName = 0;
        UiStateHooks hooks;
        hooks.setting = &Settings;
        UiState_SetHooks(hooks);
        PageRecord_InitStatic(&page, &PageBase_Proc, nullptr, 1);
        ChannelBar_Create(&bar, nullptr, nullptr, &page.head);
    }
    void Activate() { Ui_Send(&bar.panel.head, UiMsg_Activate, 0, 0, Ui_Word(&ParamNotifyHub.head)); }
    static std::string Title()
    {
        char text[32] = {};
        ChannelTitle_Format(text, sizeof text);
        return text;
    }
    PageRecord page;
    ChannelBar bar;
};

TEST(ChannelColourTest, CodesMapToTheLevelsAndHighCodesAreLimited)
{
    struct Case {
        int32_t word;
        uint32_t rgb;
    };
    // Codes 0 to 124 fit three base-5 digits, red lowest, then blue, then green: 4 is full red, 5
    // is blue step 1 (0x0008), 25 is green step 1 (0x0220), and 124 = 4 + 4*5 + 4*25 is white.
    // Larger low bytes end at white too: -1 has the low byte 255.
    const Case cases[] = {
        {0, 0x0000},  {4, 0xF800},      {124, 0xFFFF}, {0x0304, 0xF800},  // the low byte only
        {5, 0x0008},  {25, 0x0220},     {125, 0xFFFF}, {255, 0xFFFF},     // codes from peers
        {-1, 0xFFFF}, {0x7F7C, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelColour_Rgb565(c.word), c.rgb) << c.word;
    }
}

// Channels count from 0 and titles from 1, so 4 reads "Ch. 5". Once 4 and 5 are linked, either of
// them gives the same pair title, lower number first.
TEST_F(ChannelBarTest, TitleShowsTheChannelOrTheLinkedPair)
{
    SetCurrentQuiet(4);
    EXPECT_EQ(Title(), "Ch. 5");
    SetLink(4, 1);
    EXPECT_EQ(Title(), "5 | 6");
    SetCurrentQuiet(5);
    EXPECT_EQ(Title(), "5 | 6");
    SetCurrentQuiet(63);
    EXPECT_EQ(Title(), "Ch. 64");
    ValueField title;
    ChannelTitleCreate(&title, nullptr, nullptr, &page.head);
    char text[32] = {};
    EXPECT_EQ(Ui_Send(&title.head, UiMsg_Get, UiProp_Text, sizeof text, Ui_Word(text)), 1);
    EXPECT_STREQ(text, "Ch. 64");
}

TEST_F(ChannelBarTest, NameColourFollowsPresenceWithoutAPageChange)
{
    Activate();
    ValueField& name = ChannelBarShared.nameField;
    EXPECT_EQ(Ui_Send(&name.head, UiMsg_Get, UiProp_TextColour), 0xBDF7);
    SetPresent(0, 1);
    // The presence was written straight into the element, so the change is announced by hand. The
    // bar is not activated again: the colour has to follow from this alone.
    Ui_Send(&ParamNotifyHub.head, UiMsg_Notify, kIdChannelPresent, kUiNotifyChange,
            Ui_Word(&ChannelPresent.elements[0]));
    EXPECT_EQ(Ui_Send(&name.head, UiMsg_Get, UiProp_TextColour), 0xFFFE);
    std::strcpy(ChannelName.elements[0].text, "Vocal");
    char text[32] = {};
    Ui_Send(&name.head, UiMsg_Get, UiProp_Text, sizeof text, Ui_Word(text));
    EXPECT_STREQ(text, "Vocal");
}

TEST_F(ChannelBarTest, PresetNameOnlyWhenTheSettingIsOn)
{
    Activate();
    ValueField& name = ChannelBarShared.nameField;
    ValueField& preset = ChannelBarShared.presetNameField;
    EXPECT_NE(preset.frame.hidden, 0);
    EXPECT_EQ(name.frame.height, 35);
    EXPECT_EQ(Ui_Send(&preset.head, UiMsg_Set, UiProp_Hidden, 0, 0), 1);
    EXPECT_NE(preset.frame.hidden, 0) << "cannot be shown while the setting is off";
    // The changed setting is followed by a new activation. The name field then gives up height for
    // the preset name, from 35 to 17.
    g_showPresetName = 1;
    Activate();
    EXPECT_EQ(preset.frame.hidden, 0);
    EXPECT_EQ(name.frame.height, 17);
}

TEST_F(ChannelBarTest, TheWheelStepsTheChannelOnlyWhileTheChannelFieldIsShown)
{
    Activate();
    // Channel 2 is present so that the second wheel turn would have somewhere to go; staying on 1
    // then shows that the hidden field stopped it.
    for (int ch : {0, 1, 2}) {
        SetPresent(ch, 1);
    }
    SetCurrentQuiet(0);
    Turn(PanelEncoder_Wheel, 1);
    EXPECT_EQ(CurrentChannel.value, 1);
    Ui_Send(&ChannelBarShared.channelField.head, UiMsg_Set, UiProp_Hidden, 1, 0);
    Turn(PanelEncoder_Wheel, 1);
    EXPECT_EQ(CurrentChannel.value, 1);
}

TEST_F(ChannelBarTest, ActivationSelectsTheCurrentPairForMetering)
{
    Activate();
    ASSERT_FALSE(pagestest::Selections().empty());
    EXPECT_EQ(pagestest::Selections().back(), std::make_pair(0, 2));
    SetPresent(7, 1);
    Ui_Send(&CurrentChannel.head, UiMsg_Set, UiProp_Value, 7, 0);
    // Channel 7 is the odd half of its pair, so the selection starts at 6 and covers two channels,
    // while the second level bar shows 7 itself.
    EXPECT_EQ(pagestest::Selections().back(), std::make_pair(6, 2));
    EXPECT_EQ(ChannelBarShared.levels[1].channel, 7);
    // A hidden bar paints only the page background over its area.
    bar.panel.frame.hidden = 1;
    EXPECT_EQ(Ui_Send(&bar.panel.head, UiMsg_Paint, 0, 0, 0), 0);
}

}  // namespace
