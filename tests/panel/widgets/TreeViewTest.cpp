/*
 * Checks how a tree of items is shown through five row widgets, which are lent to the items inside
 * a moving window. Most cases append items first, then send Activate, which opens the root and
 * lends the rows. After that, Adjust on FocusRow steps through the visible items, while Adjust on
 * FocusColumn expands or collapses the current one. Results are read from the items' links to
 * their rows, the current item, the focus row and the paint log.
 */
#include "RecordingPainter.h"

#include "panel/object/ParamModel.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/TreeView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <string>
#include <vector>

using namespace widgettest;

namespace {

// Message arguments are integers, so texts, rectangles and objects travel as addresses; what they
// point to has to live at least as long as the receiver uses it.
template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}
intptr_t Send(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// Must agree with the panel's height in SetUp: five rows of 18 fill its 90 exactly.
constexpr int kRows = 5;

// Owns the tree, its row widgets and a pool of items. Cases use low indices for top-level items
// and indices from 10 up for children, so a window listing shows the nesting.
class TreeViewTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        TreeView_Create(&tree, nullptr, nullptr, nullptr);
        UiRect r{7, 22, 289, 90};
        Send(&tree.panel, UiMsg_Set, UiProp_Rect, 0, W(&r));
        for (ListRow& row : rows) {
            // Rows belong to the panel and not to an item; items borrow them while they are
            // visible.
            ListRow_Create(&row, nullptr, nullptr, &tree.panel.head);
            Send(&tree.panel, UiMsg_Append, 0, 0, W(&row));
        }
        // Stacks the rows from the panel's top, so they start at y 22, 40, 58, 76 and 94. Paint
        // and click expectations below rely on these positions.
        Send(&tree.panel, UiMsg_Layout, kLayoutVertical, 18);
    }
    // n top-level items labelled "0", "1", ...
    void TopLevel(int n)
    {
        for (int i = 0; i < n; ++i) {
            ListItem_Create(&items[size_t(i)], nullptr, nullptr, &tree.root.head);
            // The string dies at the end of the pass, so the item has to keep its own copy of the
            // label.
            const std::string label = std::to_string(i);
            Send(&items[size_t(i)], UiMsg_Set, UiProp_TextPtr, 0, W(label.c_str()));
            Send(&tree.root, UiMsg_Append, 0, 0, W(&items[size_t(i)]));
        }
    }
    // The index of the item a row shows, -1 for none.
    int Shown(int row)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            // The link runs from item to row, so finding what a row shows means searching the
            // items. A link left behind on an item that scrolled out would make the result wrong,
            // which is how the window checks catch it.
            if (items[i].rowWidget == &rows[size_t(row)].head) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::vector<int> Window()
    {
        std::vector<int> v;
        for (int r = 0; r < kRows; ++r) {
            v.push_back(Shown(r));
        }
        return v;
    }
    int FocusRow() { return static_cast<int>(Send(&tree, UiMsg_Get, UiProp_FocusRow)); }
    // Zeroed: an item that no case creates shows on no row, whatever a case before left in the
    // memory the fixture takes.
    TreeView tree{};
    std::array<ListRow, kRows> rows{};
    std::array<ListItem, 24> items{};
};

TEST_F(TreeViewTest, OpeningLendsTheRowsFromTheFirstItem)
{
    TopLevel(3);
    EXPECT_EQ(Send(&tree, UiMsg_Activate), 1);
    EXPECT_EQ(tree.root.expanded, 1);
    EXPECT_EQ(tree.current, &items[0]);
    // With three items the last two rows stay unlent. The root itself takes no row, and the items
    // directly below it have level 1.
    EXPECT_EQ(Window(), (std::vector<int>{0, 1, 2, -1, -1}));
    EXPECT_EQ(tree.rowsLent, 3);
    EXPECT_EQ(items[1].level, 1);
    ListItem* current = nullptr;
    EXPECT_EQ(Send(&tree, UiMsg_Get, UiProp_ChildIndex, 0, W(&current)), 1);
    EXPECT_EQ(current, &items[0]);
}

TEST_F(TreeViewTest, MovingDownPastTheLastRowScrollsTheWindow)
{
    TopLevel(8);
    Send(&tree, UiMsg_Activate);
    for (int i = 0; i < 4; ++i) {
        Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 1);
    }
    EXPECT_EQ(Window(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(FocusRow(), 4);
    // Leaving the window keeps the focus in row 4 and moves the window instead: item 5 becomes
    // current and the first visible item goes from 0 to 1.
    EXPECT_EQ(Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 1), 4);
    EXPECT_EQ(tree.current, &items[5]);
    EXPECT_EQ(Window(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Up again inside the window moves the focus; from the first item nothing moves.
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, -2);
    EXPECT_EQ(FocusRow(), 2);
    EXPECT_EQ(tree.current, &items[3]);
    // Ten steps up from item 3 stop at item 0, and the window has to scroll back with it.
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, -10);
    EXPECT_EQ(tree.current, &items[0]);
    EXPECT_EQ(FocusRow(), 0);
    EXPECT_EQ(Window(), (std::vector<int>{0, 1, 2, 3, 4}));
    Log().clear();
    EXPECT_EQ(Send(&tree, UiMsg_Adjust, UiProp_FocusRow, -1), 0);
    // The empty log is the real check here: a move that goes nowhere must not cause a repaint.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(tree.current, &items[0]);
}

TEST_F(TreeViewTest, ExpandingAndCollapsing)
{
    TopLevel(3);
    ListItem_Create(&items[10], nullptr, nullptr, &items[1].head);
    ListItem_Create(&items[11], nullptr, nullptr, &items[1].head);
    Send(&items[1], UiMsg_Append, 0, 0, W(&items[10]));
    Send(&items[1], UiMsg_Append, 0, 0, W(&items[11]));
    // The level follows from the parent at level 1 and is already set before the tree is opened.
    EXPECT_EQ(items[11].level, 2);
    Send(&tree, UiMsg_Activate);

    // A leaf does not expand.
    EXPECT_EQ(Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1), 0);
    EXPECT_EQ(items[0].expanded, 0);

    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 1);
    EXPECT_EQ(Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1), 1);
    // The children are slotted in directly after their parent and push item 2 to the last row. The
    // count is three top-level items plus two children, without the root.
    EXPECT_EQ(Window(), (std::vector<int>{0, 1, 10, 11, 2}));
    EXPECT_EQ(TreeView_VisibleCount(&tree), 5);

    // Collapsing a collapsed second child moves to its parent and collapses it.
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 2);
    EXPECT_EQ(tree.current, &items[11]);
    Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, -1);
    EXPECT_EQ(tree.current, &items[1]);
    EXPECT_EQ(items[1].expanded, 0);
    EXPECT_EQ(FocusRow(), 1);
    // The rows of the two children have to be taken back, or item 2 would not move up and hidden
    // items would still point to a row.
    EXPECT_EQ(Window(), (std::vector<int>{0, 1, 2, -1, -1}));

    // OK on an item without a model toggles it; collapsing a collapsed top-level item does nothing.
    Send(&tree, UiMsg_Ok);
    EXPECT_EQ(items[1].expanded, 1);
    Send(&tree, UiMsg_Ok);
    EXPECT_EQ(items[1].expanded, 0);
    // The root is the parent here, and it must not be collapsed in turn, since that would hide the
    // whole list.
    EXPECT_EQ(Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, -1), 0);
    EXPECT_EQ(tree.current, &items[1]);
}

TEST_F(TreeViewTest, CollapsingUnderAnExpandedSiblingStillLandsOnTheParent)
{
    TopLevel(1);
    for (int i : {10, 11}) {
        ListItem_Create(&items[size_t(i)], nullptr, nullptr, &items[0].head);
        Send(&items[0], UiMsg_Append, 0, 0, W(&items[size_t(i)]));
    }
    ListItem_Create(&items[20], nullptr, nullptr, &items[10].head);
    Send(&items[10], UiMsg_Append, 0, 0, W(&items[20]));
    Send(&tree, UiMsg_Activate);
    Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1);  // 0 open
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 1);
    Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1);  // 10 open
    // The visible order is now 0, 10, 20, 11, so two steps down from 10 pass its child and reach
    // 11.
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 2);
    ASSERT_EQ(tree.current, &items[11]);
    // The parent is three visible lines above 11, because the open sibling adds one. Counting
    // siblings alone would stop at 10 instead of 0.
    Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, -1);
    EXPECT_EQ(tree.current, &items[0]);
    EXPECT_EQ(items[0].expanded, 0);
}

TEST_F(TreeViewTest, ExpansionInTheBottomRowMovesTheFocusUp)
{
    TopLevel(8);
    for (int i : {10, 11, 12}) {
        ListItem_Create(&items[size_t(i)], nullptr, nullptr, &items[4].head);
        Send(&items[4], UiMsg_Append, 0, 0, W(&items[size_t(i)]));
    }
    Send(&tree, UiMsg_Activate);
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 4);
    ASSERT_EQ(FocusRow(), 4);
    // Item 4 sits in the bottom row with no room for its three children. The window scrolls by
    // three, so the item moves from row 4 to row 1 and the children fill rows 2 to 4.
    Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1);
    EXPECT_EQ(FocusRow(), 1);
    EXPECT_EQ(Window(), (std::vector<int>{3, 4, 10, 11, 12}));
}

TEST_F(TreeViewTest, LabelsKeepNineteenCharacters)
{
    ListItem item;
    ListItem_Create(&item, nullptr, nullptr, nullptr);
    // The text has 25 letters and is cut after the 19th, 's'. The item has neither owner nor tree,
    // so labels can be set before it is placed.
    Send(&item, UiMsg_Set, UiProp_TextPtr, 0, W("abcdefghijklmnopqrstuvwxy"));
    EXPECT_STREQ(item.label, "abcdefghijklmnopqrs");
}

TEST_F(TreeViewTest, ALeafPaintsRowImageLabelAndValueWithoutAnExpander)
{
    static const ParamDescriptor descriptors[] = {{0x9001, 0, 0, 720, 0, {}}, {-1, 0, 0, 0, 0, {}}};
    static const LayoutRow layout[] = {{0x9001, 200, 0, 60, 18, nullptr, nullptr, 0, 0, 0x252, nullptr},
                                       {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr}};
    ParamModel model;
    ParamModel_Create(&model, nullptr, nullptr, nullptr);
    Send(&model, UiMsg_Set, UiProp_Descriptors, 0x9001, W(descriptors));
    TopLevel(2);
    Send(&items[1], UiMsg_Set, UiProp_Binding, 0, W(&model));
    Send(&items[1], UiMsg_Set, UiProp_Layout, 0x9001, W(layout));
    Send(&items[1], UiMsg_Set, UiProp_Image, 41);
    Send(&tree, UiMsg_Activate);
    Log().clear();
    Send(&items[1], UiMsg_Paint, 0);
    // Item 1 is in the second row, at 22 + 18 = 40. The fill has to come first because it covers
    // the full row.
    const Req rowFill = Fill({7, 40, 289, 18}, 0);
    // The label is requested for the row widget, but image and value for the item. There is no
    // arrow request because the item has no children.
    EXPECT_EQ(Log(), (std::vector<Req>{rowFill, On(PaintReq_Image, 41, &items[1]), On(PaintReq_TextPtr, 0, &rows[1]),
                                       On(PaintReq_LevelDb, 0, &items[1])}));
    // The value column starts at the layout row's x.
    EXPECT_EQ(rows[1].field.frame.x, 200);
    char* text = nullptr;
    Send(&rows[1], UiMsg_Get, UiProp_TextPtr, 0, W(&text));
    EXPECT_STREQ(text, "1");
}

TEST_F(TreeViewTest, AFolderCarriesTheExpanderOpenOrClosed)
{
    TopLevel(2);
    ListItem child;
    ListItem_Create(&child, nullptr, nullptr, &items[0].head);
    Send(&items[0], UiMsg_Append, 0, 0, W(&child));
    Send(&tree, UiMsg_Activate);
    Log().clear();
    Send(&items[0], UiMsg_Paint, 0);
    // Entry 0 is the row's fill, so the expander is entry 1. Its argument carries the state: 3
    // while closed and 1 once open.
    EXPECT_EQ(Log().at(1), On(PaintReq_Arrow, 3, &items[0]));
    Send(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1);
    Log().clear();
    Send(&items[0], UiMsg_Paint, 0);
    EXPECT_EQ(Log().at(1), On(PaintReq_Arrow, 1, &items[0]));
}

TEST_F(TreeViewTest, AListThatDoesNotScrollShowsNoThumb)
{
    TopLevel(4);
    ScrollBar bar;
    ScrollBar_Init(&bar, nullptr, nullptr, &tree.head);
    UiRect track{298, 22, 13, 188};
    Send(&bar.track, UiMsg_Set, UiProp_Rect, 0, W(&track));
    // The thumb starts with the same rectangle as the track, so painting it there as well would
    // raise the fill count below to two.
    Send(&bar.thumb, UiMsg_Set, UiProp_Rect, 0, W(&track));
    TreeView_SetScrollBar(&tree, &bar);
    Send(&tree, UiMsg_Activate);
    // Drops what opening the tree painted, so the count covers a single paint.
    Log().clear();
    Send(&tree, UiMsg_Paint);
    EXPECT_NE(bar.thumb.hidden, 0);
    // The track is drawn (it erases a thumb drawn while the list scrolled), the thumb is not.
    const auto fills = std::count_if(Log().begin(), Log().end(), [&](const Req& r) {
        return r.code == PaintReq_Fill && r.rect.x == track.x && r.rect.y == track.y && r.rect.w == track.w &&
               r.rect.h == track.h;
    });
    EXPECT_EQ(fills, 1);
}

TEST_F(TreeViewTest, ScrollBarThumbFollowsTheWindow)
{
    TopLevel(20);
    ScrollBar bar;
    ScrollBar_Init(&bar, nullptr, nullptr, &tree.head);
    UiRect track{298, 22, 13, 188};
    Send(&bar.track, UiMsg_Set, UiProp_Rect, 0, W(&track));
    Send(&bar.thumb, UiMsg_Set, UiProp_Rect, 0, W(&track));
    TreeView_SetScrollBar(&tree, &bar);
    Send(&tree, UiMsg_Activate);
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 1);
    EXPECT_EQ(bar.thumb.hidden, 0);
    // The thumb's share of the track equals the visible share of the list: 188 * 5 / 20 = 47. The
    // window still starts at item 0, so the thumb stays at the track's top.
    EXPECT_EQ(bar.thumb.height, 47);
    EXPECT_EQ(bar.thumb.y, 22);
    // The step leaves the window, which moves by the full ten lines and not just far enough to
    // show the new item. The offset is then 188 * 10 / 20 = 94.
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 10);  // window starts at item 10
    ASSERT_EQ(Window().front(), 10);
    EXPECT_EQ(bar.thumb.height, 47);
    EXPECT_EQ(bar.thumb.y, 22 + 94);
    Send(&tree, UiMsg_Adjust, UiProp_FocusRow, 10);  // the end: the thumb sits at the bottom
    // The last full window starts at item 15, which gives 22 + 141 = 163 for the top and 163 + 47
    // = 210 for the bottom, exactly the end of the track.
    EXPECT_EQ(bar.thumb.y + bar.thumb.height, 22 + 188);
}

TEST_F(TreeViewTest, SelectRowAtMovesToTheClickedRow)
{
    TopLevel(4);
    Send(&tree, UiMsg_Activate);
    // The position is 61, and (61 - 22) / 18 rounds down to row 2. A position above the panel,
    // such as 5, gives -1.
    EXPECT_EQ(TreeView_SelectRowAt(&tree, 22 + 18 * 2 + 3), 2);
    EXPECT_EQ(tree.current, &items[2]);
    EXPECT_EQ(TreeView_SelectRowAt(&tree, 5), -1);
    // A row without an item does not take the focus.
    EXPECT_EQ(TreeView_SelectRowAt(&tree, 22 + 18 * 4 + 3), 2);
    // The click is two rows below item 2 but just one item follows, so the selection stops at the
    // last item.
    EXPECT_EQ(tree.current, &items[3]);
}

}  // namespace
