// The Group and All-channels pages over the real device model: the grid, membership and its
// words, the relative curves that step many channels, their resets and locks.
#include "pages/geq/GeqFixture.h"

namespace geqtest {
namespace {

// Adds short reads of the Group page's state: a channel's flag as its object holds it, and the
// grid cell in focus, whose index is the channel number counted from 0.
class GroupPageTest : public GeqTest {
protected:
    static void ShowGroup() { Key(PanelKey_Page11); }
    static int32_t Flag(int ch) { return GroupFlag[ch].value; }
    static int FocusedCellIndex() { return ChildList_CurrentIndex(&GroupPage.grid.children); }
};

// Entering and leaving the grid also switches the menu field between Set and Exit, so the two have
// to change together on each way in or out.
TEST_F(GroupPageTest, DownEntersTheGridOnTheCurrentChannelAndUpFromTheTopRowLeavesIt)
{
    SetCurrentChannel(21);
    ShowGroup();
    ASSERT_EQ(ShownIndex(), UiPage_Group);
    EXPECT_FALSE(GroupPage_GridCurrent());
    EXPECT_EQ(GroupMenu.value, GroupMenu_Set);
    Key(PanelKey_Down);
    EXPECT_TRUE(GroupPage_GridCurrent());
    EXPECT_EQ(GroupMenu.value, GroupMenu_Exit);
    EXPECT_EQ(FocusedCellIndex(), 21);
    EXPECT_EQ(Ui_Send(&GroupPage.page.head, UiMsg_Get, UiProp_PageChannel, 0, 0), 21);
    // A row holds 16 cells, so one step down is 21 + 16 = 37.
    Key(PanelKey_Down);
    EXPECT_EQ(FocusedCellIndex(), 37);
    Enc(PanelEncoder_Wheel, 2);
    EXPECT_EQ(FocusedCellIndex(), 39) << "the channel encoder moves the grid focus";
    // From 39 the two steps up lead to 23 and then 7 in the top row, still inside the grid. The
    // third has no row to go to and leaves it.
    Key(PanelKey_Up);
    Key(PanelKey_Up);
    EXPECT_TRUE(GroupPage_GridCurrent());
    Key(PanelKey_Up);
    EXPECT_FALSE(GroupPage_GridCurrent());
    EXPECT_EQ(GroupMenu.value, GroupMenu_Set);
    EXPECT_EQ(GroupPage_FocusedId(), kGroupIdMenu);
}

TEST_F(GroupPageTest, ClicksFocusTheCellUnderThePointer)
{
    ShowGroup();
    struct Case {
        int x;
        int y;
        int cell;
    };
    // A cell's index is 16 times its row plus its column: 40 is row 2, column 8, and 39 is its
    // left neighbour. The first and last cases are the two corners of the grid.
    for (const Case& c : {Case{20, 200, 0}, Case{170, 215, 40}, Case{160, 215, 39}, Case{300, 230, 63}}) {
        EXPECT_NE(GroupPage_HitTest(c.x, c.y), 0);
        EXPECT_TRUE(GroupPage_GridCurrent());
        EXPECT_EQ(FocusedCellIndex(), c.cell) << c.x << "," << c.y;
        EXPECT_EQ(GroupPage_FocusedId(), GroupId_Flag(c.cell));
    }
    EXPECT_EQ(GroupPage_HitTest(100, 176), 1) << "a click above the grid leaves it for the fields";
    EXPECT_FALSE(GroupPage_GridCurrent());
    EXPECT_EQ(GroupPage_FocusedId(), kGroupIdBand);
    EXPECT_EQ(GroupMenu.value, GroupMenu_Set);
}

TEST_F(GroupPageTest, OkTogglesAChannelAndALinkedPairTogether)
{
    // The link is set on the first channel of the pair and joins channels 4 and 5.
    SetLink(4, 1);
    ShowGroup();
    // Cells are 18 pixels apart, so this is channel 5, the second of the pair; the first must
    // follow it. The next click goes to channel 4 to show that it works from either side.
    GroupPage_HitTest(20 + 18 * 5, 200);
    Key(PanelKey_Ok);
    EXPECT_EQ(Flag(4), 1);
    EXPECT_EQ(Flag(5), 1);
    GroupPage_HitTest(20 + 18 * 4, 200);
    Key(PanelKey_Ok);
    EXPECT_EQ(Flag(4), 0);
    EXPECT_EQ(Flag(5), 0);
    // Channel 2 has no link, so its neighbour 3 stays out.
    GroupPage_HitTest(20 + 18 * 2, 200);
    Key(PanelKey_Ok);
    EXPECT_EQ(Flag(2), 1);
    EXPECT_EQ(Flag(3), 0);
    EXPECT_EQ(GeqEditors_GroupFlag(2), 1) << "the dialogs read the same group";
}

TEST_F(GroupPageTest, MembershipWordsHoldTheGroupAcrossVisits)
{
    ShowGroup();
    for (int ch : {3, 17, 63}) {
        GroupPage_HitTest(GroupCell_Rect(ch).x + 2, GroupCell_Rect(ch).y + 2);
        Key(PanelKey_Ok);
    }
    // Each word holds 16 channels, channel ch at bit ch % 16 of word ch / 16. Channel 17 is bit 1
    // of word 1 and channel 63 is bit 15 of word 3.
    EXPECT_EQ(GroupWords_Read(0), 1u << 3);
    EXPECT_EQ(GroupWords_Read(1), 1u << 1);
    EXPECT_EQ(GroupWords_Read(2), 0u);
    EXPECT_EQ(GroupWords_Read(3), 1u << 15);
    for (ParamModel& flag : GroupFlag) {
        flag.value = 0;  // forget the objects' values: the words must bring them back
    }
    // The page has to be left first: showing it again is what reads the flags back from the words.
    Key(PanelKey_Page0);
    ShowGroup();
    for (int ch = 0; ch < 64; ++ch) {
        EXPECT_EQ(Flag(ch), ch == 3 || ch == 17 || ch == 63 ? 1 : 0) << ch;
    }
}

// The curve band 6 shares its id with channel 0's group flag: editing it must leave the group.
TEST_F(GroupPageTest, CurveStepsResetsAndPastesNeverChangeWhoIsInTheGroup)
{
    ShowGroup();
    GroupPage_HitTest(20 + 18, 200);  // channel 1 joins
    Key(PanelKey_Ok);
    // Channel 1's cell is in the top row, so one step up leaves the grid before the curve is
    // edited.
    Key(PanelKey_Up);
    Enc(PanelEncoder_2, 6 - GeqCursor());
    ASSERT_EQ(GeqCursor(), 6);
    Enc(PanelEncoder_4, 4);
    EXPECT_EQ(GroupEqBand[6].value, 4);
    Enc(PanelEncoder_2, 1);
    Enc(PanelEncoder_4, -3);  // band 7 = channel 1's flag id
    // A flag overwritten through the shared id could still look right for a moment. Going through
    // another page makes the Group page read its membership again.
    Key(PanelKey_Page0);
    ShowGroup();
    EXPECT_EQ(Flag(0), 0);
    EXPECT_EQ(Flag(1), 1);
    // The value 2 is bit 1 alone: channel 1 is in and channel 0 is not.
    EXPECT_EQ(GroupWords_Read(0), 2u);
    EXPECT_EQ(DeviceGain(1, 6), 4);
    EXPECT_EQ(DeviceGain(1, 7), -3);
    EXPECT_EQ(DeviceGain(0, 6), 0);
    // The menu entry is set directly instead of being turned to, and OK goes straight to the menu
    // field, which acts on the entry it holds.
    GroupMenu.value = GroupMenu_ResetGraph;
    Ui_Send(&GroupPage.field[2].head, UiMsg_Ok, 0, 0, 0);
    EXPECT_EQ(GroupEqBand[6].value, 0);
    EXPECT_EQ(GroupEqBand[7].value, 0);
    EXPECT_EQ(Flag(1), 1) << "Reset Graph zeroed band 7 but channel 1 stays";
    EXPECT_EQ(DeviceGain(1, 6), 4) << "Reset Graph changes no channel";
    Key(PanelKey_Page0);
    ShowGroup();
    EXPECT_EQ(Flag(1), 1);
}

// Channel 10 is linked to 11, so OK takes both into the group. The step is still written to
// channel 10 alone, because the page leaves the second of a linked pair to the device.
TEST_F(GroupPageTest, CurveStepsReachMembersOnlyAndTheLockStopsEveryEdit)
{
    SetLink(10, 1);
    ShowGroup();
    for (int ch : {2, 10, 40}) {
        GroupPage_HitTest(GroupCell_Rect(ch).x + 2, GroupCell_Rect(ch).y + 2);
        Key(PanelKey_Ok);
    }
    // The band has to be set first, since the gain then goes to the band under the cursor. Both
    // values are absolute, unlike encoder turns.
    Ui_Send(&GroupPage.page.head, UiMsg_Set, UiProp_Encoder2, 20, 0);
    Ui_Send(&GroupPage.page.head, UiMsg_Set, UiProp_Encoder4, 8, 0);  // a drag to +2 dB at band 20
    EXPECT_EQ(GeqCursor(), 20);
    EXPECT_EQ(GroupEqBand[20].value, 8);
    for (int ch = 0; ch < 64; ++ch) {
        EXPECT_EQ(DeviceGain(ch, 20), ch == 2 || ch == 10 || ch == 40 ? 8 : 0) << ch;
    }
    // A step, a drag, a toggle and Clear Group follow, one for each way of changing something
    // here; the gains and flags below must all be as before.
    SetLockLevel(4);
    Enc(PanelEncoder_4, 4);
    Ui_Send(&GroupPage.page.head, UiMsg_Set, UiProp_Encoder4, 20, 0);
    Key(PanelKey_Ok);  // toggles the focused cell (40)
    GroupMenu.value = GroupMenu_Clear;
    Ui_Send(&GroupPage.field[2].head, UiMsg_Ok, 0, 0, 0);
    EXPECT_EQ(DeviceGain(2, 20), 8);
    EXPECT_EQ(GroupEqBand[20].value, 8);
    EXPECT_EQ(Flag(40), 1);
    EXPECT_EQ(Flag(2), 1);
    Enc(PanelEncoder_2, 1);
    EXPECT_EQ(GeqCursor(), 21) << "the cursor still moves";
    EXPECT_EQ(Ui_Send(&GroupPage.page.head, UiMsg_Update, kTargetGroup, 0, 0), 0);
    // The menu still holds Clear from above, so the same OK that was refused under the lock now
    // empties the group.
    SetLockLevel(0);
    Ui_Send(&GroupPage.field[2].head, UiMsg_Ok, 0, 0, 0);
    for (int ch = 0; ch < 64; ++ch) {
        EXPECT_EQ(Flag(ch), 0) << "Clear Group";
    }
}

TEST_F(GroupPageTest, AGroupResetFlattensTheMembersAndZeroesTheGroupCurve)
{
    ShowGroup();
    for (int ch : {6, 9}) {
        GroupPage_HitTest(GroupCell_Rect(ch).x + 2, GroupCell_Rect(ch).y + 2);
        Key(PanelKey_Ok);
    }
    // The group curve gets a value other than zero, so that zeroing it can be seen after the
    // reset.
    Enc(PanelEncoder_4, 4);
    // Calls recorded during the setup are dropped, so the comparison below sees those of the reset
    // alone.
    viewstest::Calls().clear();
    // The first press opens the dialog and the second confirms it.
    Key(PanelKey_Reset);
    Key(PanelKey_Reset);
    // Each member gets its own call, in channel order, and no other channel gets one. Membership
    // outlives the reset.
    EXPECT_EQ(Only("flat-graph"), (std::vector<viewstest::Call>{{"flat-graph", 6, 0}, {"flat-graph", 9, 0}}));
    EXPECT_EQ(GroupEqBand[15].value, 0);
    EXPECT_EQ(Flag(6), 1);
    EXPECT_EQ(Flag(9), 1);
}

TEST_F(GroupPageTest, APasteIntoTheGroupCopiesToTheMembersAndZeroesBothCurves)
{
    // The channel that is current when the copy key is pressed becomes the source, so it is chosen
    // before the copy. It later joins the group itself, to test that it is not copied onto itself.
    SetCurrentChannel(7);
    ShowGraEq();
    Key(PanelKey_Copy);  // channel 7's graphic EQ
    Key(PanelKey_Page10);
    // The All-channels curve is moved too, because the paste on the Group page must zero both
    // curves, not just the one being shown.
    Enc(PanelEncoder_4, 4);
    ShowGroup();
    for (int ch : {7, 12, 30}) {
        GroupPage_HitTest(GroupCell_Rect(ch).x + 2, GroupCell_Rect(ch).y + 2);
        Key(PanelKey_Ok);
    }
    Enc(PanelEncoder_4, -4);
    ASSERT_EQ(GroupEqBand[15].value, -4);
    viewstest::Calls().clear();
    Key(PanelKey_Paste);
    Key(PanelKey_Paste);
    const std::vector<viewstest::Call> copies = Only("copy");
    ASSERT_EQ(copies.size(), 2u) << "the source itself is left out";
    EXPECT_EQ(copies[0].a, 12);
    EXPECT_EQ(copies[1].a, 30);
    EXPECT_EQ(GroupEqBand[15].value, 0);
    EXPECT_EQ(AllEqBand[15].value, 0);
    // A flag is 0 or 1, so a sum of 3 means that all three are still members.
    EXPECT_EQ(Flag(7) + Flag(12) + Flag(30), 3);
}

using AllChannelsPageTest = GeqTest;

TEST_F(AllChannelsPageTest, GainEncoderStepsEveryChannelAndTheMarkerShowsALimit)
{
    // The limit marker looks at present channels, so channel 7 has to be present for its gain to
    // light it.
    SetPresent(7, 1);
    SetDeviceGain(7, 15, 46);
    Key(PanelKey_Page10);
    ASSERT_EQ(ShownIndex(), UiPage_AllChannels);
    EXPECT_EQ(AllChannelsPage.editor.marker[15].state, 0);
    // Channel 7 goes from 46 to 50 and is held at 48, while the page's own curve shows the full
    // step of 4. Once one channel is held back, the curve no longer tells its gain.
    Enc(PanelEncoder_4, 4);
    EXPECT_EQ(AllEqBand[15].value, 4);
    EXPECT_EQ(DeviceGain(0, 15), 4);
    EXPECT_EQ(DeviceGain(63, 15), 4);
    EXPECT_EQ(DeviceGain(7, 15), 48);
    EXPECT_EQ(DeviceGain(0, 14), 0);
    EXPECT_EQ(AllChannelsPage.editor.marker[15].state, 1);
    // Bands are 10 pixels apart, so this is the column 175, within band 15's marker.
    EXPECT_EQ(Lcd_GetPixel(25 + 10 * 15, 27), 0xFFE0u) << "the marker turns yellow";
    EXPECT_EQ(Enc(PanelEncoder_3, 2), 0) << "no width on this page";
    EXPECT_EQ(GeqWidth(), 0);
}

// The band cursor's dashed line runs through the top rows where the band's limit marker sits: a
// marker painted again, lit or dark, leaves the line as the cursor bar drew it, on both pages that
// have markers.
TEST_F(AllChannelsPageTest, AMarkerRepaintedLeavesTheCursorLineWhole)
{
    SetPresent(7, 1);
    // At +12 dB channel 8's band is at its limit and the All-channels marker lights (the Group
    // page's stays dark: the channel is no member).
    for (int32_t gain : {0, 48}) {
        // The gain is written before the page is shown, since the marker's state comes from the
        // values read at that point.
        SetDeviceGain(7, 15, gain);
        for (int page : {PanelKey_Page10, PanelKey_Page11}) {
            Key(page);  // the page reads the channels' bands afresh
            GeqBandEditor* editor = page == PanelKey_Page10 ? &AllChannelsPage.editor : &GroupPage.editor;
            ASSERT_EQ(GeqBandEditor_CursorIndex(editor), 15);
            const UiRect bar = editor->bar[15].rect;
            // The dashed line stands on an even column: two pixels into the bar, moved one to the
            // right when the bar starts on an odd one. A bar at 173 gives 176, a bar at 22 gives
            // 24.
            const int32_t x = bar.x + 2 + ((bar.x & 1) != 0 ? 1 : 0);
            const UiRect marker = editor->marker[15].rect;
            ASSERT_TRUE(x >= marker.x && x < marker.x + marker.w) << "the line runs through the marker";
            auto column = [&] {
                std::vector<uint32_t> pixels;
                for (int y = marker.y; y < marker.y + marker.h; ++y) {
                    pixels.push_back(Lcd_GetPixel(x, y));
                }
                return pixels;
            };
            // The bar is painted alone first and its column kept as the reference; then the marker
            // is painted over it and the column read again. Each paint is flushed before the
            // pixels are read, or the screen could still show the earlier state.
            Ui_Send(&editor->bar[15].head, UiMsg_Paint);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            const std::vector<uint32_t> line = column();
            Ui_Send(&editor->marker[15].head, UiMsg_Paint);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            const int32_t lit = page == PanelKey_Page10 && gain != 0 ? 1 : 0;
            EXPECT_EQ(editor->marker[15].state, lit) << "page key " << page << ", gain " << gain;
            EXPECT_EQ(column(), line) << "page key " << page << ", gain " << gain;
            if (lit != 0) {
                // The line hides the marker in its own column, so the yellow is looked for one
                // column beside it when the line runs along the marker's left edge.
                EXPECT_EQ(Lcd_GetPixel(marker.x == x ? marker.x + 1 : marker.x, marker.y), 0xFFE0u)
                    << "beside the line the marker shows";
            }
        }
    }
}

TEST_F(AllChannelsPageTest, ADragToAGainAddsTheDifferenceToTheCurve)
{
    Key(PanelKey_Page10);
    GeqPages_Drag(UiPage_AllChannels, 3, 4);
    EXPECT_EQ(GeqCursor(), 3);
    EXPECT_EQ(AllEqBand[3].value, 4);
    // The target is absolute, so the curve moves by 10 - 4 = 6. Adding the target itself would
    // have given 14.
    GeqPages_Drag(UiPage_AllChannels, 3, 10);
    EXPECT_EQ(AllEqBand[3].value, 10);
    EXPECT_EQ(DeviceGain(12, 3), 10) << "4, then 6 more";
    EXPECT_EQ(AllChannelsPage_FocusedId(), kAllIdReset);
    SetLockLevel(3);
    GeqPages_Drag(UiPage_AllChannels, 5, 20);
    EXPECT_EQ(GeqCursor(), 5) << "the cursor moves under the lock";
    EXPECT_EQ(DeviceGain(12, 5), 0);
    EXPECT_EQ(AllEqBand[5].value, 0);
}

TEST_F(AllChannelsPageTest, ResetGraphFlattensThePageCurveAndTouchesNoChannel)
{
    Key(PanelKey_Page10);
    Enc(PanelEncoder_4, -6);
    ASSERT_EQ(AllChannelsPage_FocusedId(), kAllIdReset);
    Key(PanelKey_Ok);
    EXPECT_EQ(AllEqBand[15].value, 0);
    EXPECT_EQ(DeviceGain(30, 15), -6);
    // The reset field has the focus here, and turning the value encoder leaves its entry at 0.
    Turn(3);
    EXPECT_EQ(AllResetEntry.value, 0);
    // Two steps to the left pass the gain field and reach the band field, where the value encoder
    // moves the cursor from 15 to 13.
    Key(PanelKey_Left);
    Key(PanelKey_Left);
    EXPECT_EQ(AllChannelsPage_FocusedId(), kGeqIdBandCursor);
    Turn(-2);
    EXPECT_EQ(GeqCursor(), 13);
    EXPECT_EQ(AllChannelsPage.editor.bar[13].look, kGeqLookCursor) << "the bars follow the band field";
    Key(PanelKey_Right);
    Turn(4);
    EXPECT_EQ(DeviceGain(30, 13), 4) << "the value encoder on the gain field steps the channels too";
}

TEST_F(AllChannelsPageTest, AnAllChannelsResetOrPasteZeroesThePageCurve)
{
    Key(PanelKey_Page10);
    Enc(PanelEncoder_4, 5);
    viewstest::Calls().clear();
    Key(PanelKey_Reset);
    Key(PanelKey_Reset);
    // Resetting all channels is a single call with 64, one past the last channel index, instead of
    // one call for each channel as in a group.
    EXPECT_EQ(Only("flat-graph"), (std::vector<viewstest::Call>{{"flat-graph", 64, 0}}));
    EXPECT_EQ(AllEqBand[15].value, 0);
}

}  // namespace
}  // namespace geqtest
