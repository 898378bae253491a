// The Global view in a built panel: where a click lands on the grid, the outlines and input
// squares of the grid, the input texts, and OK and EXIT moving between the sub-pages.
#include "../views/ViewsFixture.h"

#include "pages/global/GlobalView.h"
#include "panel/draw/Palette.h"

#include <string>

namespace viewstest {
namespace {

// Checks the overview by what it draws and by what it answers. Tests fill the status objects
// directly through Feed, pick a channel, repaint the group and read single pixels from the
// display, or ask a field for its text. SetUp leaves the overview open with the selector on its
// first entry. Grid, fields and wheel share the current channel, so several tests change it in one
// place and look for the effect in another.
class GlobalViewTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ShowGlobal();
    }
    static void ShowGlobal() { Key(PanelKey_Page0 + UiPage_GlobalView); }
    static int SubPage() { return static_cast<int>(Ui_Send(&GlobalViewGroup.head, UiMsg_Get, UiProp_ChildIndex)); }
    static void Feed(int ch, const char* device, int32_t input)
    {
        ChannelPresent.elements[ch].value = 1;
        ChannelInput.elements[ch].value = input;
        Ui_CopyText(ChannelInput.elements[ch].text, kStatusNameSize, device);
    }
    static void Repaint() { Ui_Send(&GlobalViewGroup.head, UiMsg_Paint, 0, 0, 0); }
    static uint32_t At(int x, int y) { return Lcd_GetPixel(x, y); }
    // The input square is 5 by 5 pixels, 25 right of and 3 below the cell's corner. Tests sample
    // its middle, 2 pixels in both ways; for cell 0 at (9, 23) that is (36, 28).
    static UiRect Marker(int k)
    {
        const UiRect r = GlobalGridCell_Rect(k);
        return UiRect{r.x + 25, r.y + 3, 5, 5};
    }
    static std::string FieldText(int field)
    {
        // Zeroed, so a field that writes nothing reads as the empty string.
        char text[64] = {};
        Ui_Send(&GlobalViewPage.field[field].head, UiMsg_Get, UiProp_Text, sizeof text, Ui_Word(text));
        return text;
    }
};

TEST_F(GlobalViewTest, AClickOnTheGridSelectsTheChannelUnderItOrTheNearestColumnAndRow)
{
    struct Case {
        int x;
        int y;
        int channel;
    };
    // The cases fit columns 38 apart and rows 13 apart, counted from (9, 23). (47, 36) is the
    // first pixel of column 1, row 1, so channel 9; (46, 35) lies in the gap before it and still
    // counts as channel 0. Points just outside go to the edge cell: (316, 60) is column 7, row 2,
    // channel 23, and (100, 126) is row 7, column 2, channel 58.
    const Case cases[] = {{9, 23, 0}, {275, 114, 63}, {310, 60, 23}, {316, 60, 23},
                          {5, 30, 0}, {100, 126, 58}, {47, 36, 9},   {46, 35, 0}};
    for (const Case& c : cases) {
        // Starts from a channel other than the expected one, so a click that selects nothing
        // fails.
        SetCurrentChannel(c.channel == 0 ? 1 : 0);
        EXPECT_EQ(GlobalViewGroup_HitTest(c.x, c.y), 1) << c.x << "," << c.y;
        EXPECT_EQ(Ui_CurrentChannel(), c.channel) << c.x << "," << c.y;
        EXPECT_EQ(ChildList_CurrentIndex(&GlobalChannelGrid.panel.children), c.channel);
    }
    // Below the grid the overview has nothing to take.
    SetCurrentChannel(5);
    // One pixel lower than the last y that still counts as the bottom row; the click is refused
    // and the channel stays.
    EXPECT_EQ(GlobalViewGroup_HitTest(100, 127), 0);
    EXPECT_EQ(Ui_CurrentChannel(), 5);
}

TEST_F(GlobalViewTest, TheGridRectangleIsTheBoundingBoxOfTheCells)
{
    const UiRect r = GlobalChannelGrid_Rect();
    EXPECT_EQ(r.x, 9);
    EXPECT_EQ(r.y, 23);
    EXPECT_EQ(r.w, 301);
    EXPECT_EQ(r.h, 102);
    const UiRect last = GlobalGridCell_Rect(63);
    // Cell 63 is the bottom right one, so its edges must meet those of the grid at x = 310 and y =
    // 125.
    EXPECT_EQ(last.x + last.w, r.x + r.w);
    EXPECT_EQ(last.y + last.h, r.y + r.h);
}

TEST_F(GlobalViewTest, BothCellsOfALinkedPairAreOutlinedWhicheverIsCurrent)
{
    for (int current : {4, 5}) {
        Feed(4, "UnitA", 0);
        Feed(5, "UnitA", 1);
        ::PairLink.elements[4].value = 1;
        ::PairLink.elements[5].value = 1;
        SetCurrentChannel(current);
        Repaint();
        for (int k : {4, 5}) {
            const UiRect r = GlobalGridCell_Rect(k);
            EXPECT_EQ(At(r.x, r.y), kColourSelect) << k << " with " << current << " current";
            // The outline also covers the pixel diagonally outside the cell's corner, which is
            // where the neighbours 3 and 6 are checked below.
            EXPECT_EQ(At(r.x - 1, r.y - 1), kColourSelect) << k;
        }
        for (int k : {3, 6}) {
            const UiRect r = GlobalGridCell_Rect(k);
            EXPECT_NE(At(r.x - 1, r.y - 1), kColourSelect) << k;
        }
    }
    // Unlinked, only the current cell is outlined.
    ::PairLink.elements[4].value = 0;
    ::PairLink.elements[5].value = 0;
    // The last pass of the loop left channel 5 current, so with the link gone cell 5 alone keeps
    // the outline.
    Repaint();
    EXPECT_EQ(At(GlobalGridCell_Rect(5).x, GlobalGridCell_Rect(5).y), kColourSelect);
    EXPECT_NE(At(GlobalGridCell_Rect(4).x, GlobalGridCell_Rect(4).y), kColourSelect);
}

TEST_F(GlobalViewTest, SharedInputsAreMarkedRedOnEveryCellAndTheCurrentOwnInputGreen)
{
    // Channel 0 is the sole user of its input, while 2 and 9 both take input 3 of UnitA. An input
    // counts as shared when both the unit and the number match.
    Feed(0, "UnitA", 0);
    Feed(2, "UnitA", 3);
    Feed(9, "UnitA", 3);
    Feed(10, "UnitB", 3);  // the same input number of another unit is its own input
    SetCurrentChannel(0);
    Repaint();
    EXPECT_EQ(At(Marker(0).x + 2, Marker(0).y + 2), kColourFocus);
    EXPECT_EQ(At(Marker(2).x + 2, Marker(2).y + 2), kColourAlert);
    EXPECT_EQ(At(Marker(9).x + 2, Marker(9).y + 2), kColourAlert);
    // Channel 10 has an input of its own but is not current, and 1 and 11 are not fed at all, so
    // none of them gets red or green.
    for (int k : {1, 10, 11}) {
        const uint32_t p = At(Marker(k).x + 2, Marker(k).y + 2);
        EXPECT_NE(p, kColourAlert) << k;
        EXPECT_NE(p, kColourFocus) << k;
    }
    // The current channel with a shared input is red too.
    SetCurrentChannel(9);
    Repaint();
    // Red wins over green when the current channel's input is shared.
    EXPECT_EQ(At(Marker(9).x + 2, Marker(9).y + 2), kColourAlert);
}

TEST_F(GlobalViewTest, InputTextsCountFromOneAndNameBothInputsOfALinkedPair)
{
    struct Case {
        int32_t input;
        int32_t linked;
        const char* text;
    };
    // Stored inputs count from 0, the texts from 1. A linked channel names the pair its input
    // belongs to, so both 2 and 3 give "3 & 4". The channel is 6 throughout, so the parity comes
    // from the input and not from the channel; -1 and -2 both read "Off", linked or not.
    const Case cases[] = {{2, 0, "3"},     {2, 1, "3 & 4"}, {3, 1, "3 & 4"}, {0, 1, "1 & 2"}, {1, 1, "1 & 2"},
                          {4, 1, "5 & 6"}, {5, 1, "5 & 6"}, {7, 0, "8"},     {-2, 0, "Off"},  {-1, 1, "Off"}};
    for (const Case& c : cases) {
        SetCurrentChannel(6);
        ChannelInput.elements[6].value = c.input;
        ::PairLink.elements[6].value = c.linked;
        EXPECT_EQ(FieldText(GlobalField_Input), c.text) << c.input << " linked " << c.linked;
    }
}

TEST_F(GlobalViewTest, TheFieldsFollowTheCurrentChannel)
{
    Feed(12, "Stage left", 4);
    Feed(13, "Stage right", 5);
    SetCurrentChannel(12);
    EXPECT_EQ(FieldText(GlobalField_Device), "Stage left");
    EXPECT_EQ(FieldText(GlobalField_Input), "5");
    SetCurrentChannel(13);
    EXPECT_EQ(FieldText(GlobalField_Device), "Stage right");
    EXPECT_EQ(FieldText(GlobalField_Input), "6");
    // The cluster letter is the system's own, read from the device as the page opens.
    const ValueField& cluster = GlobalViewPage.field[GlobalField_Cluster];
    // Fetches the number and turns it into the row's letter. The cast is needed because Ui_Send
    // takes a non-const object.
    auto letter = [&] {
        return std::string(
            LayoutRow_ValueText(cluster.row, Ui_Send(const_cast<UiObject*>(&cluster.head), UiMsg_Get, UiProp_Value)));
    };
    EXPECT_EQ(letter(), "A");
    ParamBridge_Set(0x901B, 2);
    // Going to another page and back makes the view load the new value; 2 gives "C", counting from
    // A as 0.
    Key(PanelKey_Page0);
    ShowGlobal();
    EXPECT_EQ(letter(), "C");
}

TEST_F(GlobalViewTest, OkOpensTheChosenSubPageAndExitComesBack)
{
    EXPECT_EQ(SubPage(), GlobalSubPage_View);
    EXPECT_EQ(FieldText(GlobalField_Selector), "I/O Settings");
    Key(PanelKey_Ok);
    EXPECT_EQ(SubPage(), GlobalSubPage_IoSettings);
    EXPECT_EQ(GlobalViewGroup_FocusedId(), kIdIoSettingsExit);
    // The sub-page opens with the focus on its EXIT, so a second OK comes straight back.
    Key(PanelKey_Ok);
    EXPECT_EQ(SubPage(), GlobalSubPage_View);

    Turn(1);
    EXPECT_EQ(FieldText(GlobalField_Selector), "Channel config");
    // The selector has two entries and stops at the last one instead of wrapping.
    Turn(5);
    EXPECT_EQ(FieldText(GlobalField_Selector), "Channel config");
    Key(PanelKey_Ok);
    EXPECT_EQ(SubPage(), GlobalSubPage_ChannelConfig);
    EXPECT_EQ(GlobalViewGroup_FocusedId(), kIdChannelConfigExit);
    Key(PanelKey_Ok);
    EXPECT_EQ(SubPage(), GlobalSubPage_View);
}

TEST_F(GlobalViewTest, OpeningTheGlobalViewAlwaysShowsTheOverview)
{
    Turn(1);
    Key(PanelKey_Ok);
    ASSERT_EQ(SubPage(), GlobalSubPage_ChannelConfig);
    // Leaves by a page key while the sub-page is still open, without going through EXIT; the next
    // opening must not resume there.
    Key(PanelKey_Page0);
    ShowGlobal();
    EXPECT_EQ(SubPage(), GlobalSubPage_View);
    EXPECT_EQ(Ui_ShownPage(Root(), nullptr), UiPage_GlobalView);
}

TEST_F(GlobalViewTest, TheWheelStepsThroughAbsentChannelsAndTheGridFollows)
{
    SetCurrentChannel(0);
    // Sent to the root as a wheel turn. No channel is marked present here, so three steps from 0
    // must count 1 and 2 as well and end on 3.
    Ui_Send(Root(), UiMsg_Encoder, PanelEncoder_Wheel, 3, 0);
    EXPECT_EQ(Ui_CurrentChannel(), 3);
    EXPECT_EQ(ChildList_CurrentIndex(&GlobalChannelGrid.panel.children), 3);
    const UiRect r = GlobalGridCell_Rect(3);
    // No repaint comes before this read, so changing the channel must itself redraw the outline.
    EXPECT_EQ(At(r.x, r.y), kColourSelect);
}

}  // namespace
}  // namespace viewstest
