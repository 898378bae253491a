/*
 * Drives panels, popup boxes, switchers and pages with raw messages and compares what reaches
 * their children, owners and hubs with an exact expected sequence. The fakes here write every
 * message they receive to Journal(), while paint requests arrive in Log(). Both keep growing until
 * emptied, so a test does its setup sends first, clears the log, then makes the send it checks. A
 * container keeps the address of each child appended to it, so the fakes must stay in place while
 * it is still being used.
 */
#include "RecordingPainter.h"

#include "panel/widgets/Containers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace widgettest;

namespace {

template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}
// Accepts void* so that widgets, fakes and embedded parts such as a popup's title go in without a
// cast. That works only while a UiObject sits at the very start of whatever is passed. Arguments
// left out are sent as 0, and the journal expectations count on those zeros.
intptr_t Send(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// A child that logs every message it gets (with its own number) into one shared journal, and
// answers gets of its rectangle, height, width, no-focus and row id from fields.
struct Child {
    // Must stay the first member: ChildProc turns the UiObject pointer it is given back into a
    // Child by a plain cast.
    UiObject head;
    int number = 0;
    int noFocus = 0;
    int rowId = 0;
    int focus = 0;
    UiRect rect{0, 0, 0, 0};
};
// Each entry holds number, message, a, b and c. One list for all fakes makes the order between
// objects testable, such as one child losing the focus before the next gains it. The static
// outlives each test, so the fixture has to clear it.
std::vector<std::array<intptr_t, 5>>& Journal()
{
    static std::vector<std::array<intptr_t, 5>> j;
    return j;
}
// Logs before it answers, so questions it has no field for show up as well. A get of an unlisted
// property answers 0, while sets and all other messages answer 1 even when nothing is stored.
intptr_t ChildProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Child* ch = reinterpret_cast<Child*>(o);
    Journal().push_back({ch->number, msg, a, b, c});
    if (msg == UiMsg_Get) {
        switch (a) {
        case UiProp_NoFocus: return ch->noFocus;
        case UiProp_RowId: return ch->rowId;
        case UiProp_Height: return ch->rect.h;
        case UiProp_Width: return ch->rect.w;
        case UiProp_Rect: *reinterpret_cast<UiRect*>(c) = ch->rect; return 1;
        default: return 0;
        }
    }
    if (msg == UiMsg_Set) {
        switch (a) {
        case UiProp_X: ch->rect.x = int32_t(b); break;
        case UiProp_Y: ch->rect.y = int32_t(b); break;
        case UiProp_Width: ch->rect.w = int32_t(b); break;
        case UiProp_Height: ch->rect.h = int32_t(b); break;
        case UiProp_Focus: ch->focus = int32_t(b); break;
        default: break;
        }
    }
    return 1;
}

using J = std::array<intptr_t, 5>;

// Numbers its fakes from first upwards, so by default c[2] appears in the journal as 3. Containers
// hold pointers into the vector, which therefore must not grow after an append.
struct Children {
    std::vector<Child> all;
    explicit Children(int n, int first = 1) : all(size_t(n))
    {
        for (int i = 0; i < n; ++i) {
            UiObject_Init(&all[size_t(i)].head, &ChildProc, nullptr, nullptr);
            all[size_t(i)].number = first + i;
        }
    }
    Child& operator[](int i) { return all[size_t(i)]; }
};

class ContainerTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        Journal().clear();
    }
};

// ---- Panel --------------------------------------------------------------------------------------

TEST_F(ContainerTest, PanelFocusMovesSkipChildrenThatRefuseTheFocus)
{
    Panel panel;
    Panel_Create(&panel, nullptr, nullptr, nullptr);
    Children c(3);
    c[0].noFocus = 1;
    c[2].noFocus = 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Send(&panel, UiMsg_Append, 0, 0, W(&c[i])), i);
    }
    Send(&panel, UiMsg_Set, UiProp_ChildIndex, 1);
    Journal().clear();
    // A focus move answers the index that is current afterwards. Children 0 and 2 refuse, so
    // asking for 0, for 2 or for five steps on all end at 1.
    EXPECT_EQ(Send(&panel, UiMsg_Set, UiProp_Focus, 0), 1);
    EXPECT_EQ(Send(&panel, UiMsg_Set, UiProp_FocusRow, 2), 1);
    EXPECT_EQ(Send(&panel, UiMsg_Adjust, UiProp_FocusColumn, 5), 1);
    // Nothing moved: only the no-focus questions were asked.
    for (const J& j : Journal()) {
        EXPECT_EQ(j[1], UiMsg_Get);
        EXPECT_EQ(j[2], UiProp_NoFocus);
    }

    // A real move: old child unfocused and repainted, then the new one.
    c[2].noFocus = 0;
    Journal().clear();
    UiObject* now = nullptr;
    // One step on from index 1 gives 2, and c receives the object that is now current. The
    // no-focus question comes before the old child is told anything, so a refusal leaves its focus
    // as it was.
    EXPECT_EQ(Send(&panel, UiMsg_Adjust, UiProp_Focus, 1, W(&now)), 2);
    EXPECT_EQ(now, &c[2].head);
    EXPECT_EQ(Journal(), (std::vector<J>{{3, UiMsg_Get, UiProp_NoFocus, 0, 0},
                                         {2, UiMsg_Set, UiProp_Focus, 0, 0},
                                         {2, UiMsg_Paint, 0, 0, 0},
                                         {3, UiMsg_Set, UiProp_Focus, 1, 0},
                                         {3, UiMsg_Paint, 0, 0, 0}}));
    EXPECT_EQ(Send(&panel, UiMsg_Get, UiProp_Focus), 2);
    EXPECT_EQ(Send(&panel, UiMsg_Get, UiProp_ChildCount), 3);

    // An empty panel answers 0 and sends nothing.
    Panel empty;
    Panel_Create(&empty, nullptr, nullptr, nullptr);
    EXPECT_EQ(Send(&empty, UiMsg_Set, UiProp_Focus, 3), 0);
    EXPECT_EQ(Send(&empty, UiMsg_Key, 1), 0);
    EXPECT_EQ(Send(&empty, UiMsg_Get, UiProp_Value), 0);
}

// The panel's fill and the children's paints land in different logs, so their order relative to
// each other is not visible here; the label box test at the end shows it, as both go to Log()
// there.
TEST_F(ContainerTest, PanelPaintsFrameThenChildrenAndFocusPaintOnlyTheCurrentChild)
{
    Panel panel;
    Panel_Create(&panel, nullptr, nullptr, nullptr);
    FrameStyle style{0, 0, 0, 0xBDF7, 0, 0, 0, 0, 0};
    Send(&panel, UiMsg_Set, UiProp_Style, 0, W(&style));
    UiRect r{0, 20, 320, 100};
    Send(&panel, UiMsg_Set, UiProp_Rect, 0, W(&r));
    Children c(2);
    Send(&panel, UiMsg_Append, 0, 0, W(&c[0]));
    Send(&panel, UiMsg_Append, 0, 0, W(&c[1]));
    Journal().clear();
    EXPECT_EQ(Send(&panel, UiMsg_Paint, 0), 1);
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, 0xBDF7)}));
    // A full paint puts the panel's address in c on its way down, whereas the focus paint below
    // passes the sender's c on, hence the 77.
    EXPECT_EQ(Journal(), (std::vector<J>{{1, UiMsg_Paint, 0, 0, W(&panel)}, {2, UiMsg_Paint, 0, 0, W(&panel)}}));

    Journal().clear();
    Send(&panel, UiMsg_PaintFocus, 0, 0, 77);
    EXPECT_EQ(Journal(), (std::vector<J>{{1, UiMsg_PaintFocus, 0, 0, 77}}));

    // Hiding the panel hides every child; a hidden panel's children are not painted.
    Journal().clear();
    Send(&panel, UiMsg_Set, UiProp_Hidden, 1);
    EXPECT_EQ(Journal(), (std::vector<J>{{1, UiMsg_Set, UiProp_Hidden, 1, 0}, {2, UiMsg_Set, UiProp_Hidden, 1, 0}}));
    Journal().clear();
    EXPECT_EQ(Send(&panel, UiMsg_Paint, 0), 0);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(Send(&panel, UiMsg_Update, 0), 0);
}

TEST_F(ContainerTest, PanelLayoutsStackVerticallyAndHorizontally)
{
    Panel panel;
    Panel_Create(&panel, nullptr, nullptr, nullptr);
    // Margins of 4 and 2 turn the 100 by 50 panel at (10, 10) into a content area that starts at
    // (14, 12) and measures 92 by 46. The positions below build on those numbers.
    FrameStyle style{0, 4, 2, 0, 0, 0, 0, 0, 0};
    Send(&panel, UiMsg_Set, UiProp_Style, 0, W(&style));
    UiRect r{10, 10, 100, 50};
    Send(&panel, UiMsg_Set, UiProp_Rect, 0, W(&r));
    Children c(2);
    c[0].rect.h = 14;
    c[1].rect.h = 20;
    Send(&panel, UiMsg_Append, 0, 0, W(&c[0]));
    Send(&panel, UiMsg_Append, 0, 0, W(&c[1]));

    // Vertically the children keep their own heights and take the content width: the first starts
    // at 12, the second at 12 + 14 = 26.
    EXPECT_EQ(Send(&panel, UiMsg_Layout, kLayoutVertical, 0), 1);
    EXPECT_EQ(c[0].rect.y, 12);
    EXPECT_EQ(c[1].rect.y, 26);
    EXPECT_EQ(c[0].rect.x, 14);
    EXPECT_EQ(c[1].rect.w, 92);

    // Horizontally b is the width given to a child, and one pixel separates neighbours: 14 + 30 +
    // 1 = 45. The height is now stretched to 46, overwriting the 20 set above.
    Send(&panel, UiMsg_Layout, kLayoutHorizontal, 30);
    EXPECT_EQ(c[0].rect.x, 14);
    EXPECT_EQ(c[1].rect.x, 45);
    EXPECT_EQ(c[1].rect.y, 12);
    EXPECT_EQ(c[1].rect.h, 46);
    EXPECT_EQ(c[1].rect.w, 30);

    Journal().clear();
    // With a property in place of a layout direction, the message becomes a set of that property
    // to b on each child, and no child is moved.
    Send(&panel, UiMsg_Layout, UiProp_Hidden, 1);
    EXPECT_EQ(Journal(), (std::vector<J>{{1, UiMsg_Set, UiProp_Hidden, 1, 0}, {2, UiMsg_Set, UiProp_Hidden, 1, 0}}));
}

// ---- PopupBox -----------------------------------------------------------------------------------

struct Owner {
    UiObject head;
};
// Answers 5, a value the popup does not give for itself in these tests, so a result of 5 shows
// that the owner's answer was handed back. The 0 in the journal keeps it apart from the children,
// numbered from 1.
intptr_t OwnerProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Journal().push_back({0, msg, a, b, c});
    return 5;
}

// Ok is translated by the current child: with index 0 the owner gets Cancel, with index 2 it gets
// Done, arguments unchanged. Done and Cancel sent to the box itself take another path, closing it
// and answering the box's own 1.
TEST_F(ContainerTest, PopupAnswersOkWithCancelOrDoneAndClosesThroughItsOwner)
{
    Owner owner;
    UiObject_Init(&owner.head, &OwnerProc, nullptr, nullptr);
    PopupBox box;
    PopupBox_Create(&box, nullptr, nullptr, &owner.head);
    Children c(3);
    for (int i = 0; i < 3; ++i) {
        Send(&box, UiMsg_Append, 0, 0, W(&c[i]));
    }
    Journal().clear();
    EXPECT_EQ(Send(&box, UiMsg_Ok, 1, 2, 3), 5);
    Send(&box, UiMsg_Set, UiProp_ChildIndex, 2);
    EXPECT_EQ(Send(&box, UiMsg_Ok, 1, 2, 3), 5);
    EXPECT_EQ(Journal(), (std::vector<J>{{0, UiMsg_Cancel, 1, 2, 3}, {0, UiMsg_Done, 1, 2, 3}}));

    Journal().clear();
    Log().clear();
    // Closing tells the owner to update, to drop its modal box and to repaint, in this order,
    // while the painter gets a restore and a flush.
    EXPECT_EQ(Send(&box, UiMsg_Done), 1);
    EXPECT_EQ(
        Journal(),
        (std::vector<J>{{0, UiMsg_Update, 0, 0, 0}, {0, UiMsg_Remove, UiProp_Modal, 0, 0}, {0, UiMsg_Paint, 0, 0, 0}}));
    EXPECT_EQ(Log(), (std::vector<Req>{Plain(UiMsg_Restore), Plain(UiMsg_Flush)}));

    Journal().clear();
    EXPECT_EQ(Send(&box, UiMsg_Cancel), 1);
    EXPECT_EQ(Journal().size(), 2u);
    UiObject* self = nullptr;
    EXPECT_EQ(Send(&box, UiMsg_Get, UiProp_Modal, 0, W(&self)), 1);
    EXPECT_EQ(self, &box.head);
}

// Unlike the panel, the popup does not ask a child whether it refuses the focus, so the journal
// starts directly with the unfocus. Its adjust also answers 1 for a move rather than the new
// index, which is 0 after the wrap from 2.
TEST_F(ContainerTest, PopupFocusCycleWrapsForwardAndStopsAtTheFirst)
{
    PopupBox box;
    PopupBox_Create(&box, nullptr, nullptr, nullptr);
    EXPECT_EQ(Send(&box, UiMsg_Adjust, UiProp_FocusColumn, 1), 0);  // no children: nothing
    Children c(3);
    for (int i = 0; i < 3; ++i) {
        Send(&box, UiMsg_Append, 0, 0, W(&c[i]));
    }
    Send(&box, UiMsg_Set, UiProp_ChildIndex, 2);
    Journal().clear();
    EXPECT_EQ(Send(&box, UiMsg_Adjust, UiProp_FocusColumn, 1), 1);
    EXPECT_EQ(Send(&box, UiMsg_Get, UiProp_Focus), 0);
    EXPECT_EQ(Journal(), (std::vector<J>{{3, UiMsg_Set, UiProp_Focus, 0, 0},
                                         {3, UiMsg_Paint, 0, 0, 0},
                                         {1, UiMsg_Set, UiProp_Focus, 1, 0},
                                         {1, UiMsg_Paint, 0, 0, 0}}));
    Send(&box, UiMsg_Adjust, UiProp_FocusRow, -1);
    EXPECT_EQ(Send(&box, UiMsg_Get, UiProp_Focus), 0);
    EXPECT_EQ(c[0].focus, 1);
    Send(&box, UiMsg_Adjust, UiProp_FocusRow, 4);
    EXPECT_EQ(Send(&box, UiMsg_Get, UiProp_Focus), 1);
}

// The box has to be filled before the title is painted, since the title's rectangle lies inside it
// and would be covered. Unlike a panel, the popup leaves c at 0 when it paints its children.
TEST_F(ContainerTest, PopupPaintsFrameTitleWithStyleAndChildren)
{
    PopupBox box;
    PopupBox_Create(&box, nullptr, nullptr, nullptr);
    FrameStyle style{0, 0, 0, 0x630C, 0, 0, 0, 0, 0};
    UiRect r{80, 80, 150, 100};
    Send(&box, UiMsg_Set, UiProp_Style, 0, W(&style));
    Send(&box, UiMsg_Set, UiProp_Rect, 0, W(&r));
    Children c(1);
    Send(&box, UiMsg_Append, 0, 0, W(&c[0]));
    Journal().clear();
    Send(&box, UiMsg_Paint, 0);
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, 0x630C)}));  // the title has no style: not painted
    EXPECT_EQ(Journal(), (std::vector<J>{{1, UiMsg_Paint, 0, 0, 0}}));

    FrameStyle titleStyle{0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0};
    Send(&box.title, UiMsg_Set, UiProp_Style, 0, W(&titleStyle));
    UiRect t{80, 80, 150, 16};
    Send(&box.title, UiMsg_Set, UiProp_Rect, 0, W(&t));
    Log().clear();
    Send(&box, UiMsg_Paint, 0);
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, 0x630C), Fill(t, 0xFFFF), On(PaintReq_Text, 0, &box.title.text)}));
}

// ---- Switcher and page --------------------------------------------------------------------------

TEST_F(ContainerTest, SwitcherShowsAChildByActivatingThenPaintingIt)
{
    Switcher s;
    Switcher_InitStatic(&s, nullptr, nullptr);
    EXPECT_EQ(Send(&s, UiMsg_Key, 1), 0);  // no children
    Children c(5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Send(&s, UiMsg_Append, 0, 0, W(&c[i])), i);
    }
    Journal().clear();
    UiObject* shown = nullptr;
    // Showing a child sends it Activate and then Paint, and the other children get no message at
    // all. The answer is the index, with the object itself written through c.
    EXPECT_EQ(Send(&s, UiMsg_Set, UiProp_ChildIndex, 3, W(&shown)), 3);
    EXPECT_EQ(shown, &c[3].head);
    EXPECT_EQ(Journal(), (std::vector<J>{{4, UiMsg_Activate, 0, 0, 0}, {4, UiMsg_Paint, 0, 0, 0}}));

    Journal().clear();
    EXPECT_EQ(Send(&s, UiMsg_Set, UiProp_Current, 1), 1);  // selection only
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_ChildIndex, 0, W(&shown)), 1);
    EXPECT_EQ(shown, &c[1].head);
    Send(&s, UiMsg_Key, 7);
    Send(&s, UiMsg_Build, 1);
    EXPECT_EQ(Journal()[0], (J{2, UiMsg_Key, 7, 0, 0}));
    // One key for the current child plus five builds makes six, so entry 5 is the last child's
    // build.
    ASSERT_EQ(Journal().size(), 6u);  // the build reaches every child
    EXPECT_EQ(Journal()[5], (J{5, UiMsg_Build, 1, 0, 0}));

    // A switcher with one child turns the selection into a focus change.
    Switcher one;
    Switcher_InitStatic(&one, nullptr, nullptr);
    Children d(1, 9);
    Send(&one, UiMsg_Append, 0, 0, W(&d[0]));
    Journal().clear();
    Send(&one, UiMsg_Set, UiProp_ChildIndex, 2, 0);
    EXPECT_EQ(Journal(), (std::vector<J>{{9, UiMsg_Set, UiProp_Focus, 2, 0}}));
}

struct Hub {
    UiObject head;
    int clears = 0;
};
// Logs each message as -1 with its arguments dropped, so expected hub entries have zeros whatever
// was really sent.
intptr_t HubProc(UiObject* o, int msg, intptr_t, intptr_t, intptr_t)
{
    reinterpret_cast<Hub*>(o)->clears += msg == UiMsg_Clear;
    Journal().push_back({-1, msg, 0, 0, 0});
    return 1;
}

// Builds a page with background 3 whose one child is an empty panel. The two boxes name the page
// as their owner but are not in its child list until a test makes one modal, and the hubs form a
// chain through next.
class PageTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        PageRecord_InitStatic(&page, nullptr, nullptr, 3);
        Panel_Create(&body, nullptr, nullptr, &page.head);
        Send(&page, UiMsg_Append, 0, 0, W(&body));
        UiObject_Init(&box1.head, &ChildProc, nullptr, &page.head);
        UiObject_Init(&box2.head, &ChildProc, nullptr, &page.head);
        box1.number = 101;
        box2.number = 102;
        UiObject_Init(&hubs[0].head, &HubProc, nullptr, nullptr);
        UiObject_Init(&hubs[1].head, &HubProc, nullptr, nullptr);
        hubs[0].head.next = &hubs[1].head;
    }
    PageRecord page;
    Panel body;
    Child box1;
    Child box2;
    Hub hubs[2];
};

// The panel has no style and so adds no fill, leaving the page background as the single request.
// The child sees the panel's address in c, not the page's.
TEST_F(PageTest, PaintDrawsTheBackgroundThenEveryChild)
{
    Children c(1);
    Send(&body, UiMsg_Append, 0, 0, W(&c[0]));
    Journal().clear();
    EXPECT_EQ(Send(&page, UiMsg_Paint, 0), 1);
    EXPECT_EQ(Log(), (std::vector<Req>{On(PaintReq_PageBackground, 3, nullptr)}));
    EXPECT_EQ(Journal(), (std::vector<J>{{1, UiMsg_Paint, 0, 0, W(&body)}}));
    Log().clear();
    Send(&page, UiMsg_PaintFocus, 0);
    EXPECT_TRUE(Log().empty());  // no background on a focus paint
    EXPECT_EQ(Send(&page, UiMsg_Get, UiProp_Background), 3);
}

// While a box is modal the page sends keys and index changes to it instead of the panel. Questions
// about the page itself are still answered by the page: the background stays 3, where the fake box
// would have answered 0.
TEST_F(PageTest, ModalBoxTakesInputAndClosingRestoresTheBody)
{
    EXPECT_EQ(Send(&page, UiMsg_Set, UiProp_Modal, 0, W(&box1)), 1);
    EXPECT_EQ(page.modal, &box1.head);
    Journal().clear();
    Send(&page, UiMsg_Key, 1322);
    EXPECT_EQ(Journal(), (std::vector<J>{{101, UiMsg_Key, 1322, 0, W(&page)}}));
    EXPECT_EQ(Send(&page, UiMsg_Get, UiProp_Background), 3);
    Journal().clear();
    EXPECT_EQ(Send(&page, UiMsg_Set, UiProp_ChildIndex, 4), 1);
    EXPECT_EQ(Journal(), (std::vector<J>{{101, UiMsg_Set, UiProp_ChildIndex, 4, 0}}));

    // A second box closes the first.
    EXPECT_EQ(Send(&page, UiMsg_Set, UiProp_Modal, 0, W(&box2)), 1);
    EXPECT_EQ(page.modal, &box2.head);
    // Panel plus second box: had the first box stayed in the list, the count would be 3.
    EXPECT_EQ(ChildList_Count(&page.children), 2);
    EXPECT_EQ(Send(&page, UiMsg_Remove, 5), 1);  // other a: nothing
    EXPECT_EQ(ChildList_Count(&page.children), 2);
    EXPECT_EQ(Send(&page, UiMsg_Remove, UiProp_Modal), 1);
    EXPECT_EQ(page.modal, nullptr);
    EXPECT_EQ(ChildList_Count(&page.children), 1);
    EXPECT_EQ(ChildList_Current(&page.children, nullptr), &body.head);
    EXPECT_EQ(Send(&page, UiMsg_Set, UiProp_Modal, 0, 0), 1);
}

// The modal box is removed before activation is passed down, so 101 is missing from the journal.
// The hub chain arrives as a pointer in c; the second hub is reached through next, and the same c
// travels on to the panel's child.
TEST_F(PageTest, ActivationClosesTheBoxEmptiesTheHubsThenActivatesEveryChild)
{
    Send(&page, UiMsg_Set, UiProp_Modal, 0, W(&box1));
    Children c(1);
    Send(&body, UiMsg_Append, 0, 0, W(&c[0]));
    Journal().clear();
    EXPECT_EQ(Send(&page, UiMsg_Activate, 0, 0, W(&hubs[0])), 1);
    EXPECT_EQ(page.modal, nullptr);
    EXPECT_EQ(hubs[0].clears, 1);
    EXPECT_EQ(hubs[1].clears, 1);
    EXPECT_EQ(Journal(),
              (std::vector<J>{
                  {-1, UiMsg_Clear, 0, 0, 0}, {-1, UiMsg_Clear, 0, 0, 0}, {1, UiMsg_Activate, 0, 0, W(&hubs[0])}}));
    EXPECT_EQ(ChildList_Count(&page.children), 1);

    // A page without children answers input with 0.
    PageRecord bare;
    PageRecord_InitStatic(&bare, nullptr, nullptr, 0);
    EXPECT_EQ(Send(&bare, UiMsg_Key, 1), 0);
    EXPECT_EQ(Send(&bare, UiMsg_Set, UiProp_ChildIndex, 0), 0);
}

// Fields start with id, x, y, width and height. The lookups get no row count, so the row with id
// -1 has to close the table.
const LayoutRow kRows[] = {
    {0x100, 10, 10, 40, 14, nullptr, nullptr, 0, 0, 0, nullptr},
    {0x200, 60, 10, 40, 14, nullptr, nullptr, 0, 0, 0, nullptr},
    {0x300, 10, 40, 40, 14, nullptr, nullptr, 0, 0, 0, nullptr},  // no child shows it
    {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// The row ids are crossed: row 0 is shown by child 1 and row 1 by child 0, so mixing up a row
// index and a child index would fail. The path runs from point to row, row to id, id to child,
// then to the focus.
TEST_F(PageTest, HitTestFocusesTheChildOfTheRowUnderThePointer)
{
    Children c(2);
    c[0].rowId = 0x200;
    c[1].rowId = 0x100;
    Send(&body, UiMsg_Append, 0, 0, W(&c[0]));
    Send(&body, UiMsg_Append, 0, 0, W(&c[1]));
    // Row 0 runs from 10 to 10 + 40 = 50 across and to 10 + 14 = 24 down, both ends included, so
    // 51 is the first x outside.
    EXPECT_EQ(LayoutRow_AtPoint(50, 24, kRows), 0);  // far edges count
    EXPECT_EQ(LayoutRow_AtPoint(51, 24, kRows), -1);
    EXPECT_EQ(Page_ChildIndexOfId(&page.head, 0x100), 1);
    EXPECT_EQ(Page_ChildAtPoint(60, 10, &page.head, kRows), 0);
    EXPECT_EQ(Page_ChildAtPoint(5, 5, &page.head, kRows), -1);

    EXPECT_EQ(Page_HitTest(50, 24, &page.head, kRows), 1);
    EXPECT_EQ(ChildList_CurrentIndex(&body.children), 1);
    EXPECT_EQ(Page_HitTest(200, 200, &page.head, kRows), 0);
    EXPECT_EQ(Page_HitTest(20, 45, &page.head, kRows), 0);  // a row without a child moves nothing
    EXPECT_EQ(ChildList_CurrentIndex(&body.children), 1);
}

// A modal box whose items are a chain; the hit test counts every item, skipping no-focus ones.
// It is a question, not a notice: it has no Press OK place to answer.
struct Modal {
    UiObject head;
    // Start of a chain linked through the items' next pointers. The items are in no child list, so
    // the hit test has to ask the box for this one.
    UiObject* first;
};
intptr_t ModalProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Journal().push_back({200, msg, a, b, c});
    if (msg == UiMsg_Get && a == UiProp_PressOkRect) {
        return 0;
    }
    if (msg == UiMsg_Get && a == UiProp_FirstItem) {
        *reinterpret_cast<UiObject**>(c) = reinterpret_cast<Modal*>(o)->first;
    }
    return 1;
}

// (220, 172) is the far corner of the last item, 188 + 32 and 151 + 21, and still counts as a hit.
// Its index is 2 because the caption is counted although it refuses the focus. The result 1 is
// thus a yes, not the index.
TEST_F(PageTest, HitTestWithAModalBoxWalksItsItems)
{
    Children items(3);
    items[0].rect = {90, 100, 130, 16};
    items[0].noFocus = 1;
    items[1].rect = {137, 151, 32, 21};
    items[2].rect = {188, 151, 32, 21};
    items[0].head.next = &items[1].head;
    items[1].head.next = &items[2].head;
    Modal modal;
    UiObject_Init(&modal.head, &ModalProc, nullptr, &page.head);
    modal.first = &items[0].head;
    Send(&page, UiMsg_Set, UiProp_Modal, 0, W(&modal));
    Journal().clear();
    EXPECT_EQ(Page_HitTest(100, 105, &page.head, kRows), 0);  // the caption refuses the focus
    Journal().clear();
    EXPECT_EQ(Page_HitTest(220, 172, &page.head, kRows), 1);
    EXPECT_EQ(Journal().back(), (J{200, UiMsg_PaintFocus, 0, 0, 0}));
    EXPECT_EQ(Journal()[Journal().size() - 2], (J{200, UiMsg_Set, UiProp_Focus, 2, 0}));
}

}  // namespace

namespace {

// Panel and label box both paint through Log(), which fixes the order: panel fill, label fill,
// then label text. The other way round the panel would cover its child.
TEST_F(ContainerTest, ALabelBoxInAPanelPaintsItsOwnText)
{
    Panel panel;
    Panel_Create(&panel, nullptr, nullptr, nullptr);
    FrameStyle style{0, 0, 0, 0xBDF7, 0, 0, 0, 0, 0};
    Send(&panel, UiMsg_Set, UiProp_Style, 0, W(&style));
    UiRect r{0, 0, 100, 50};
    Send(&panel, UiMsg_Set, UiProp_Rect, 0, W(&r));
    LabelBox box;
    LabelBox_Create(&box, nullptr, nullptr, &panel.head);
    Send(&box, UiMsg_Set, UiProp_Style, 0, W(&style));
    UiRect b{10, 10, 50, 14};
    Send(&box, UiMsg_Set, UiProp_Rect, 0, W(&b));
    Send(&panel, UiMsg_Append, 0, 0, W(&box));
    Send(&panel, UiMsg_Paint, 0);
    // The panel hands itself down in c; the text request still names the box's own text.
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, 0xBDF7), Fill(b, 0xBDF7), On(PaintReq_Text, 0, &box.text)}));
}

}  // namespace
