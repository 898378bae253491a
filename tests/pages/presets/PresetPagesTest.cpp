// The Recall and Store pages in a built panel: the header's input, scrolling, clicks, recalling,
// the Store page's menus and the keyboard for names.
#include "PresetPagesFixture.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/model/FsPort.h"
#include "panel/draw/Palette.h"
#include "panel/root/PanelWork.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace presettest {
namespace {

// ---- Recall page ---------------------------------------------------------------------------------

TEST_F(PresetPagesTest, TheRecallHeaderWrapsSidewaysAndOkActsOnlyOnThePresetField)
{
    Select("default");
    Type("Vocal");
    ASSERT_EQ(PresetLib_Execute(PresetOp_StoreNew), 0);
    Glob_SetString(kChannel, MODEL_CLASS_PRESET_NAME, "");
    ShowRecall();
    EXPECT_EQ(Ui_ShownPage(Root(), nullptr), UiPage_Recall);
    EXPECT_EQ(PresetMsgBox_Host(), &RecallPage.page.head);
    EXPECT_STREQ(State().folder, "default");
    EXPECT_STREQ(State().preset, "Vocal");
    EXPECT_EQ(State().level, PresetLevel_Preset);
    Key(PanelKey_Left);
    EXPECT_EQ(State().level, PresetLevel_Folder);
    EXPECT_EQ(State().remembered, "Vocal");
    Key(PanelKey_Left);
    EXPECT_EQ(State().level, PresetLevel_Mode);
    Key(PanelKey_Right);
    EXPECT_EQ(State().level, PresetLevel_Folder);
    Key(PanelKey_Ok);  // nothing to recall from the folder field
    EXPECT_EQ(ChannelText(kChannel), "");
    Key(PanelKey_Left);
    Turn(1);
    EXPECT_EQ(State().mode, PresetMode_Scene);
    EXPECT_EQ(State().presets, PresetList{});
    Turn(1);  // already scene: nothing happens
    EXPECT_EQ(State().mode, PresetMode_Scene);
    Turn(-1);
    EXPECT_EQ(State().mode, PresetMode_Channel);
    Key(PanelKey_Right);
    Key(PanelKey_Right);
    Key(PanelKey_Ok);
    EXPECT_EQ(ChannelText(kChannel), "default | Vocal");
    EXPECT_EQ(Shown(), "Recalling channel preset...\nDone");
}

TEST_F(PresetPagesTest, TheListScrollsToKeepTheSelectionVisibleAndStopsAtItsEnds)
{
    MakePresets(10);
    ShowRecall();
    EXPECT_STREQ(State().preset, "P00");
    Turn(-1);
    EXPECT_STREQ(State().preset, "P00");
    Turn(9);
    EXPECT_STREQ(State().preset, "P09");
    EXPECT_EQ(State().presetTop, 3);  // the selection in the last of the seven rows
    Turn(5);
    EXPECT_STREQ(State().preset, "P09");
    Key(PanelKey_Up);
    EXPECT_STREQ(State().preset, "P08");
    EXPECT_EQ(State().presetTop, 3);
}

TEST_F(PresetPagesTest, AClickOnAPresetRowFromTheFolderFieldSelectsThatPreset)
{
    MakePresets(10);
    ShowRecall();
    Key(PanelKey_Left);
    ASSERT_EQ(State().level, PresetLevel_Folder);
    EXPECT_TRUE(RecallPage_HitTest(200, 60 + 18 * 2 + 5));
    EXPECT_EQ(State().level, PresetLevel_Preset);
    EXPECT_STREQ(State().preset, "P02");
    EXPECT_TRUE(RecallPage_HitTest(20, 60 + 18 * 1 + 5));  // second folder: "factory"
    EXPECT_EQ(State().level, PresetLevel_Folder);
    EXPECT_STREQ(State().folder, "factory");
    EXPECT_TRUE(RecallPage_HitTest(270, 40));  // the mode field
    EXPECT_EQ(State().level, PresetLevel_Mode);
    EXPECT_FALSE(RecallPage_HitTest(5, 200));
}

TEST_F(PresetPagesTest, ASceneRecallWaitsForTheQuestionsAnswer)
{
    Write("default", "Show.psc", "x");
    ShowRecall();
    Key(PanelKey_Right);
    Turn(1);
    Key(PanelKey_Left);
    ASSERT_STREQ(State().preset, "Show");
    Key(PanelKey_Ok);
    EXPECT_EQ(Shown(), "Scene recall.\nDo you want to continue?");
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
    Key(PanelKey_Left);  // the left-hand button: no
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(State().op, PresetOp_None);
    EXPECT_EQ(Shown(), "Scene recall.\nDo you want to continue?");
    Key(PanelKey_Ok);
    Key(PanelKey_Right);
    Key(PanelKey_Ok);  // yes: the one-byte file is no scene
    EXPECT_EQ(Shown(), "Recalling scene preset...\nFAILED!");
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);
}

TEST_F(PresetPagesTest, OnceAnotherPageIsShownTheMessageBoxOpensNowhere)
{
    ShowRecall();
    ASSERT_EQ(PresetMsgBox_Host(), &RecallPage.page.head);
    Key(PanelKey_Page0);
    EXPECT_EQ(PresetMsgBox_Info("Preset handling\nis locked"), 0);
    EXPECT_EQ(RecallPage.page.modal, nullptr);
    EXPECT_EQ(ShownModal(), nullptr);
    ShowRecall();
    EXPECT_EQ(PresetMsgBox_Ask("Scene recall.\nDo you want to continue?"), 1);
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
}

// With the kernel running, a recall's work runs on the panel's work task and its outcome comes
// when the window drains the panel queue.
class PresetPagesWorkTest : public PresetPagesTest {
protected:
    void SetUp() override
    {
        PresetPagesTest::SetUp();
        PanelWork_ResetForTest();
        ASSERT_EQ(Task_InitTable(), NO_ERROR);
        ASSERT_EQ(Task_StartAll(), NO_ERROR);
    }
    void TearDown() override
    {
        Task_StopAll();
        PanelWork_ResetForTest();
        PresetPagesTest::TearDown();
    }
    static bool DrainUntilIdle()
    {
        return Eventually([] {
            UiPanel_Drain();
            return !PanelWork_Busy();
        });
    }
    // Scene mode on the Recall page, the scene selected, the question answered "yes".
    static void RecallScene(const char* name)
    {
        ShowRecall();
        Key(PanelKey_Right);
        Turn(1);
        Key(PanelKey_Left);
        ASSERT_STREQ(State().preset, name);
        Key(PanelKey_Ok);
        Key(PanelKey_Right);  // yes
        Key(PanelKey_Ok);
    }
    // The box's yellow text area, where the page has none of it.
    static bool BoxOnScreen() { return (Lcd_GetPixel(120, 130) & 0xFFFF) == kColourNotice; }
    // A scene of one record for channel 1, the factory's empty preset.
    void WriteScene(const char* name) const
    {
        std::ifstream in(Root_() + "/^factory/empty.pch", std::ios::binary);
        const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(record.size(), 246u);
        Write("default", std::string(name) + ".psc", record);
    }
    std::string Root_() const { return FsPort_GetRoot(); }
};

TEST_F(PresetPagesWorkTest, TheBusyBoxStaysOverThePageWhileTheWorkRunsAndThePageRepaints)
{
    WriteScene("Show");
    RecallScene("Show");
    // Not drained: the work's outcome has not reached the window.
    EXPECT_EQ(Shown(), "Recalling scene preset...");
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
    EXPECT_TRUE(PanelWork_Busy());
    EXPECT_TRUE(BoxOnScreen());
    // A channel's values arriving repaint the page: the box stays drawn over it.
    Ui_Send(&RecallPage.page.head, UiMsg_Update, 0, 0, 0);
    EXPECT_TRUE(BoxOnScreen());
    // A second recall is refused while the first one is not through.
    Key(PanelKey_Ok);  // closes the busy box
    EXPECT_EQ(ShownModal(), nullptr);
    Key(PanelKey_Ok);
    EXPECT_EQ(Shown(), "Scene recall\nis still running.");
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(Shown(), "Recalling scene preset...\nDone");
}

TEST_F(PresetPagesWorkTest, AnOutcomeWhileAnotherPageIsShownWaitsOnTheRecallPageOnlyWhenItFailed)
{
    Write("default", "Bad.psc", "x");  // no whole record: the recall fails
    WriteScene("Good");
    RecallScene("Bad");
    Key(PanelKey_Page0);
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(Shown(), "Recalling scene preset...\nFAILED!");
    EXPECT_EQ(ShownModal(), nullptr);  // nothing over the Channel page
    ShowRecall();
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
    EXPECT_EQ(PresetMsgBox.type, PresetMsg_Error);
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), nullptr);

    // A recall that went well needs no reading: its box is gone when the page comes back.
    Key(PanelKey_Down);
    ASSERT_STREQ(State().preset, "Good");
    Key(PanelKey_Ok);
    Key(PanelKey_Right);  // yes
    Key(PanelKey_Ok);
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
    Key(PanelKey_Page0);
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(Shown(), "Recalling scene preset...\nDone");
    ShowRecall();
    EXPECT_EQ(ShownModal(), nullptr);
}

TEST_F(PresetPagesWorkTest, AStoreThatRunsOnClosesItsMenuUnderTheBusyBox)
{
    ShowStore();
    Key(PanelKey_Ok);  // the preset menu
    Turn(1);           // "New..."
    Key(PanelKey_Ok);
    ASSERT_TRUE(KeyboardShown());
    TypeOnKeyboard("x");
    KeyboardDone();
    EXPECT_EQ(ShownModal(), &PresetMsgBox.box.head);
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(Shown(), "Storing channel preset...\nDone");
    // Once the box is gone the keys reach the header again: OK opens the menu, not the keyboard.
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    Key(PanelKey_Ok);
    EXPECT_FALSE(KeyboardShown());
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_PresetMenu);
}

// ---- Store page -----------------------------------------------------------------------------------

TEST_F(PresetPagesTest, StoreMenusOpenOnOkAndCloseUpwardsOrSideways)
{
    ShowStore();
    EXPECT_EQ(PresetMsgBox_Host(), &StorePage.page.head);
    Key(PanelKey_Ok);
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_PresetMenu);
    Turn(20);  // down past the last item stays on it
    EXPECT_EQ(ChildList_CurrentIndex(&StorePage.presetMenu.panel.children), 7);
    Turn(-7);
    Key(PanelKey_Up);  // up from the first item closes
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    Key(PanelKey_Ok);
    Key(PanelKey_Left);  // sideways closes and moves the header
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    EXPECT_EQ(State().level, PresetLevel_Folder);
    Key(PanelKey_Ok);
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_FolderMenu);
    Turn(4);  // "<Exit>"
    Key(PanelKey_Ok);
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    Key(PanelKey_Left);
    EXPECT_EQ(Key(PanelKey_Ok), 0);  // the mode field has no menu
    EXPECT_EQ(StorePage_OpenMenu(), -1);
}

TEST_F(PresetPagesTest, QuickStoreOfAnExistingNameStoresTheNumberedVariantWithoutTheKeyboard)
{
    Write("default", "Vocal.pch", "old");
    g_channelPresetText = "default | Vocal";
    ShowStore();
    Key(PanelKey_Ok);
    Key(PanelKey_Ok);  // "Quick store"
    EXPECT_FALSE(KeyboardShown());
    EXPECT_TRUE(Exists("default/Vocal(2).pch"));
    EXPECT_EQ(Read("default/Vocal.pch"), "old");
    EXPECT_STREQ(State().preset, "Vocal(2)");
    EXPECT_EQ(StorePage_OpenMenu(), -1);
}

TEST_F(PresetPagesTest, NewOpensTheKeyboardWithAProposalAndDoneStoresUnderTheTypedName)
{
    g_channelPresetText = "default | Vocal";
    ShowStore();
    Key(PanelKey_Ok);
    Turn(1);  // "New..."
    Key(PanelKey_Ok);
    ASSERT_TRUE(KeyboardShown());
    EXPECT_STREQ(State().entry, "Vocal");
    EXPECT_EQ(State().op, PresetOp_StoreNew);
    TypeOnKeyboard(" 2 ");
    KeyboardDone();
    EXPECT_FALSE(KeyboardShown());
    EXPECT_TRUE(Exists("default/Vocal 2.pch"));
    EXPECT_STREQ(State().preset, "Vocal 2");
    EXPECT_EQ(State().op, PresetOp_None);
    EXPECT_EQ(StorePage_OpenMenu(), -1);

    // Cancelled, the operation is dropped; the menu (still on "New...") starts it afresh.
    Key(PanelKey_Ok);
    Key(PanelKey_Ok);
    ASSERT_TRUE(KeyboardShown());
    Ui_Send(UiBuild_Keyboard(), UiMsg_Cancel, 0, 0, 0);
    Ui_Send(&StorePage.page.head, UiMsg_Paint, 0, 0, 0);
    EXPECT_EQ(State().op, PresetOp_None);
    Key(PanelKey_Ok);
    EXPECT_TRUE(KeyboardShown());
    EXPECT_EQ(State().op, PresetOp_StoreNew);
}

TEST_F(PresetPagesTest, ARefusedItemIsGreyedYetChosenItShowsWhyAndTheMenuStaysOpen)
{
    Write("default", "^Vocal.pch", "locked");
    ShowStore();
    Key(PanelKey_Ok);
    Turn(4);  // "Overwrite"
    Ui_Send(&StorePage.presetMenu.panel.head, UiMsg_Paint, 0, 0, 0);
    EXPECT_EQ(StorePage.presetMenu.items[4].text.colour, 0xBDF7u);
    EXPECT_EQ(StorePage.presetMenu.items[0].text.colour, 0xFFFFu);
    Key(PanelKey_Ok);
    EXPECT_EQ(Shown(), "Preset is protected!");
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_PresetMenu);
    EXPECT_EQ(Read("default/^Vocal.pch"), "locked");
}

TEST_F(PresetPagesTest, ClicksMoveInAnOpenMenuAndAHiddenMenusAreaIsTheList)
{
    MakePresets(3);
    ShowStore();
    // The preset menu is hidden: its area is the list's, and the click selects a row.
    EXPECT_TRUE(StorePage_HitTest(200, 60 + 18 * 2 + 5));
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    EXPECT_STREQ(State().preset, "P02");
    Key(PanelKey_Ok);
    EXPECT_TRUE(StorePage_HitTest(150, 56 + 15 * 3 + 5));  // "Rename..."
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_PresetMenu);
    EXPECT_EQ(ChildList_CurrentIndex(&StorePage.presetMenu.panel.children), 3);
    EXPECT_TRUE(StorePage_HitTest(20, 60 + 5));  // outside: closes, then the folder column
    EXPECT_EQ(StorePage_OpenMenu(), -1);
    EXPECT_EQ(State().level, PresetLevel_Folder);
}

}  // namespace
}  // namespace presettest
