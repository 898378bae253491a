// The confirm box: opening on a page, OK and cancel answers, focus limits and moves, text lines,
// closing from wherever it stands in the page's children, and pointer clicks on its buttons.
#include "RootFixture.h"

#include "panel/root/ConfirmBox.h"

#include <gtest/gtest.h>

using namespace roottest;

namespace {

// Shared by all tests in this file and created anew in SetUp, so focus, texts and frames changed
// by one test do not carry over to the next.
ConfirmBox g_box;

class ConfirmBoxTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        ConfirmBox_Create(&g_box, nullptr, nullptr, nullptr);
        Show(UiPage_ParEq);
    }
    static UiObject* Page() { return &g_pages[UiPage_ParEq].head; }
    static UiObject* Box() { return &g_box.head; }
    // The page travels in the last argument. The box is created without an owner and gets one only
    // through this message.
    static void Open() { Ui_Send(Box(), UiMsg_Activate, 0, 0, reinterpret_cast<intptr_t>(Page())); }
    static int32_t Current() { return ChildList_CurrentIndex(&g_box.popup.children); }
    // Keeps just the done and cancel messages the page received, in order, so a test can demand
    // exactly one answer whatever else the page was sent.
    static std::vector<int> Answers()
    {
        std::vector<int> out;
        for (const Event& e : Received(UiPage_ParEq)) {
            if (e.msg == UiMsg_Done || e.msg == UiMsg_Cancel) {
                out.push_back(e.msg);
            }
        }
        return out;
    }
};

TEST_F(ConfirmBoxTest, OpeningMakesItThePagesModalChildWithTheRightButtonFocused)
{
    // Moves the focus left beforehand, so the right button found focused below must come from
    // opening and not from creation.
    Ui_Send(Box(), UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    Open();
    EXPECT_EQ(g_pages[UiPage_ParEq].modal, Box());
    EXPECT_EQ(Box()->owner, Page());
    EXPECT_EQ(Current(), kConfirmRightButton);
    EXPECT_EQ(g_box.buttons[1].focused, 1);
    EXPECT_EQ(g_box.buttons[0].focused, 0);
    EXPECT_TRUE(Ui_IsModalOpen());
}

TEST_F(ConfirmBoxTest, OkAtOnceAnswersDoneAndCloses)
{
    Open();
    Log().clear();
    Key(PanelKey_Ok);
    EXPECT_EQ(Answers(), (std::vector<int>{UiMsg_Done}));
    EXPECT_EQ(g_pages[UiPage_ParEq].modal, nullptr);
    EXPECT_FALSE(Ui_IsModalOpen());
    EXPECT_EQ(ChildList_Count(&g_pages[UiPage_ParEq].children), 0);
}

TEST_F(ConfirmBoxTest, LeftThenOkAnswersCancel)
{
    Open();
    Log().clear();
    Key(PanelKey_Left);
    EXPECT_EQ(Current(), kConfirmLeftButton);
    // A second left stays on the left button; the focus does not wrap round.
    Key(PanelKey_Left);
    EXPECT_EQ(Current(), kConfirmLeftButton);
    EXPECT_EQ(g_box.buttons[0].focused, 1);
    EXPECT_EQ(g_box.buttons[1].focused, 0);
    Key(PanelKey_Ok);
    EXPECT_EQ(Answers(), (std::vector<int>{UiMsg_Cancel}));
    EXPECT_FALSE(Ui_IsModalOpen());
}

TEST_F(ConfirmBoxTest, FocusSetsAreLimitedToTheTwoButtons)
{
    // Pairs of requested child and resulting child, held to 3 and 4. INTPTR_MAX must be limited
    // before it is narrowed: with 64-bit pointers its low 32 bits read as -1, which would end at 3
    // instead of 4.
    const std::pair<intptr_t, int32_t> cases[] = {{7, 4}, {0, 3}, {-9, 3}, {3, 3}, {4, 4}, {INTPTR_MAX, 4}};
    for (const auto& [target, child] : cases) {
        EXPECT_EQ(Ui_Send(Box(), UiMsg_Set, UiProp_Focus, target, 0), child) << target;
        EXPECT_EQ(Current(), child);
        EXPECT_EQ(g_box.buttons[child - kConfirmLeftButton].focused, 1);
        EXPECT_EQ(g_box.buttons[1 - (child - kConfirmLeftButton)].focused, 0);
    }
    // The last case left the focus on 4, so adding 5 gives 9, limited to 4; taking 5 away then
    // gives -1, limited to 3.
    EXPECT_EQ(Ui_Send(Box(), UiMsg_Adjust, UiProp_FocusColumn, 5, 0), 4);
    EXPECT_EQ(Ui_Send(Box(), UiMsg_Adjust, UiProp_Focus, -5, 0), 3);
}

TEST_F(ConfirmBoxTest, TextLinesTakeTheCallersTexts)
{
    // Static because the line keeps the pointer and not a copy, and g_box outlives this test.
    static char second[] = "Second line";
    EXPECT_EQ(Ui_Send(Box(), UiMsg_Set, UiProp_TextBuffer, 1, reinterpret_cast<intptr_t>(second)), 1);
    EXPECT_EQ(g_box.lines[1].text.text, second);
    EXPECT_EQ(g_box.lines[1].frame.y, 119);
    EXPECT_EQ(g_box.lines[0].text.text, nullptr);
    EXPECT_EQ(Ui_Send(Box(), UiMsg_Set, UiProp_TextBuffer, 3, reinterpret_cast<intptr_t>(second)), 0);
    UiRect r{1, 2, 3, 4};
    // Rectangles count differently from texts: 0 is the box's own frame and 3 is lines[2], whereas
    // text index 1 is lines[1] and text index 3 is refused.
    EXPECT_EQ(Ui_Send(Box(), UiMsg_Set, UiProp_Rect, 3, reinterpret_cast<intptr_t>(&r)), 1);
    EXPECT_EQ(g_box.lines[2].frame.x, 1);
    EXPECT_EQ(Ui_Send(Box(), UiMsg_Set, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&r)), 1);
    EXPECT_EQ(g_box.popup.frame.height, 4);
}

TEST_F(ConfirmBoxTest, ClosingRemovesTheBoxWhereverItStandsAmongThePagesChildren)
{
    Open();
    // Something else became the page's current child after the box opened.
    ChildList_Select(&g_pages[UiPage_ParEq].children, 0, nullptr);
    Ui_Send(Box(), UiMsg_Cancel, 0, 0, 0);
    EXPECT_EQ(g_pages[UiPage_ParEq].modal, nullptr);
    EXPECT_EQ(ChildList_Count(&g_pages[UiPage_ParEq].children), 0);
    // It opens again as before.
    Open();
    EXPECT_EQ(g_pages[UiPage_ParEq].modal, Box());
}

TEST_F(ConfirmBoxTest, AClickOnAButtonFocusesIt)
{
    Open();
    // The hit test answers 1 when a child takes the focus and 0 when none does, in which case the
    // focus stays where it was.
    EXPECT_EQ(Page_HitTest(140, 160, Page(), nullptr), 1);
    EXPECT_EQ(Current(), kConfirmLeftButton);
    EXPECT_EQ(Page_HitTest(220, 172, Page(), nullptr), 1);  // far edges are inside
    EXPECT_EQ(Current(), kConfirmRightButton);
    EXPECT_EQ(Page_HitTest(100, 110, Page(), nullptr), 0);  // a text line takes no focus
    EXPECT_EQ(Current(), kConfirmRightButton);
}

TEST_F(ConfirmBoxTest, TheFocusedButtonShowsTheFocusColour)
{
    Open();
    Ui_Send(Box(), UiMsg_Paint, 0, 0, 0);
    // The focused right button's outline is green; the left one's stays black.
    EXPECT_EQ(Lcd_GetPixel(188, 151) & 0xFFFF, 0x07E0u);
    EXPECT_EQ(Lcd_GetPixel(137, 151) & 0xFFFF, 0x0000u);
    // No paint message follows this key, so the changed pixels show that moving the focus redraws
    // both buttons, the one losing it included.
    Key(PanelKey_Left);
    EXPECT_EQ(Lcd_GetPixel(137, 151) & 0xFFFF, 0x07E0u);
    EXPECT_EQ(Lcd_GetPixel(188, 151) & 0xFFFF, 0x0000u);
}

}  // namespace
