// The on-screen keyboard in a built panel: typing with caps and shift, encoder walks and wraps,
// bar and pane focus, pane switches, clicks, Done and Cancel.
#include "RootFixture.h"

#include "panel/root/Keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace roottest;

namespace {

// Drives the on-screen keyboard by messages and clicks, then checks the text buffer, cursor, focus
// and shown pane. Each test starts from SetUp, which ties the keyboard to a recording owner and a
// caller-held buffer, then shows and paints it. Adjust messages act on whichever part has the
// focus, the bar or the shown pane, so tests move the focus before they turn or press. Text lands
// directly in the buffer as keys are pressed, while the owner hears of it only through Done.
UiObject g_owner;
std::string g_entered;
int g_enteredCount = 0;
// Plays the object that asked for the text. It copies the string, so later edits of the buffer
// don't change what was recorded, and takes a null pointer as empty text. The counter lets a test
// tell "nothing was sent" from "an empty text was sent".
intptr_t OwnerProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Set && a == UiProp_EnteredText) {
        g_entered = c != 0 ? reinterpret_cast<const char*>(c) : "";
        ++g_enteredCount;
        return 1;
    }
    return UiObject_DefaultProc(o, msg, a, b, c);
}

class KeyboardTest : public RootTest {
protected:
    // The base SetUp must run first because it builds the panel the keyboard belongs to. The
    // owner, the cleared buffer and the length limit are all set before the keyboard is unhidden
    // and painted.
    void SetUp() override
    {
        RootTest::SetUp();
        kb = Keyboard_Instance();
        ASSERT_NE(kb, nullptr);
        // The messages go to the head while the checks read the fields of kb, so both must be the
        // same object.
        ASSERT_EQ(&kb->head, UiBuild_Keyboard());
        UiObject_Init(&g_owner, &OwnerProc, nullptr, nullptr);
        g_entered.clear();
        g_enteredCount = 0;
        std::memset(name, 0, sizeof name);
        Ui_Send(K(), UiMsg_Set, UiProp_Owner, 0, reinterpret_cast<intptr_t>(&g_owner));
        Ui_Send(K(), UiMsg_Set, UiProp_TextBuffer, 0, reinterpret_cast<intptr_t>(name));
        // 31 characters and the terminator need 32 bytes, which fit in the 40 of name.
        Ui_Send(K(), UiMsg_Set, UiProp_MaxLength, 31, 0);
        Ui_Send(&kb->field.head, UiMsg_Activate, 0, 0, 0);
        Ui_Send(K(), UiMsg_Set, UiProp_Hidden, 0, 0);
        Ui_Send(K(), UiMsg_Paint, 0, 0, 0);
    }
    UiObject* K() { return &kb->head; }
    int FocusPart() { return ChildList_CurrentIndex(&kb->panel.children); }
    // Each part keeps its own current key, so the bar's index can be read while a pane has the
    // focus.
    int KeyIndex(int part) { return ChildList_CurrentIndex(&Keyboard_Part(part)->children); }
    // Presses key `index` of the shown pane through the encoder walk and OK.
    void Press(int part, int index)
    {
        // A failed ASSERT here leaves only Press; the calling test runs on with its next line.
        ASSERT_EQ(kb->shownPane, part);
        // The encoder takes steps, not positions: from key 11 to key 3 it sends -8. The pane must
        // have the focus, or the steps would move the bar instead.
        Ui_Send(K(), UiMsg_Adjust, UiProp_Value, index - KeyIndex(part), 0);
        ASSERT_EQ(KeyIndex(part), index);
        Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
    }
    // Compares the unshifted character only, and the first match wins. With no match the result is
    // -1, which Press then reports: the walk wraps to the last key and its index check fails.
    int IndexOfChar(int part, unsigned char c)
    {
        for (int i = 0; i < Keyboard_KeyCount(part); ++i) {
            if (Keyboard_Key(part, i)->normal == c) {
                return i;
            }
        }
        return -1;
    }
    // Finds the keys that type nothing, such as Shift or Backspace, by what they do, so the tests
    // needn't fix their positions. Gives the first match, or -1.
    int IndexOfKind(int part, KbKeyKind kind)
    {
        for (int i = 0; i < Keyboard_KeyCount(part); ++i) {
            if (Keyboard_Key(part, i)->kind == kind) {
                return i;
            }
        }
        return -1;
    }
    // Gives a point in the coordinates Keyboard_HitTest takes. The halves round down, so a 12 by
    // 13 key is hit 6 right of and 6 below its corner.
    void Center(const KeyRecord* k, int* x, int* y)
    {
        *x = k->x + k->w / 2;
        *y = k->y + k->h / 2;
    }

    Keyboard* kb = nullptr;
    // The live text, edited in place by the keyboard. A test may fill it directly, but that
    // doesn't move the cursor, so it has to set UiProp_Cursor itself where the position matters.
    char name[40];
};

TEST_F(KeyboardTest, StartsWithTheLetterPaneShownAndFocused)
{
    EXPECT_EQ(kb->shownPane, KbPart_Letters);
    EXPECT_EQ(FocusPart(), KbPart_Letters);
    EXPECT_EQ(Ui_Send(K(), UiMsg_Get, UiProp_Hidden), 0);
    // The counts pin the key tables, which other tests rely on when they press keys by a fixed
    // index.
    EXPECT_EQ(Keyboard_KeyCount(KbPart_Bar), 5);
    EXPECT_EQ(Keyboard_KeyCount(KbPart_Letters), 38);
    EXPECT_EQ(Keyboard_KeyCount(KbPart_Symbols), 40);
    EXPECT_EQ(Keyboard_KeyCount(KbPart_International), 38);
}

// A letter is upper case when exactly one of caps and shift is on. The six characters come from:
// neither, shift, neither, caps, both, caps.
TEST_F(KeyboardTest, CapsAndShiftChooseTheCharacterAndShiftIsOneShot)
{
    const int q = IndexOfChar(KbPart_Letters, 'q');
    const int shift = IndexOfKind(KbPart_Letters, KbKeyKind::Shift);
    const int caps = IndexOfKind(KbPart_Letters, KbKeyKind::Caps);
    Press(KbPart_Letters, q);
    Press(KbPart_Letters, shift);
    Press(KbPart_Letters, q);
    Press(KbPart_Letters, q);  // shift went off with the capital
    Press(KbPart_Letters, caps);
    Press(KbPart_Letters, q);
    Press(KbPart_Letters, shift);
    Press(KbPart_Letters, q);  // caps and shift together: lower case, and shift goes off
    Press(KbPart_Letters, q);
    EXPECT_STREQ(name, "qQqQqQ");
    EXPECT_EQ(kb->shift, 0);
    EXPECT_EQ(kb->caps, 1);
}

// Sets the two flags directly instead of pressing keys. Panes 1 and 3 have two images, and the
// second shows when exactly one flag is on, so caps with shift gives 19 again, not 20. Pane
// numbers 4 and -1 are out of range and give 0.
TEST_F(KeyboardTest, ImagesFollowCapsAndShift)
{
    struct Case {
        int caps, shift, pane, image;
    };
    const Case cases[] = {{0, 0, 0, 18}, {0, 0, 1, 19}, {1, 0, 1, 20}, {0, 1, 1, 20}, {1, 1, 1, 19}, {1, 0, 2, 21},
                          {0, 0, 3, 22}, {0, 1, 3, 23}, {1, 1, 3, 22}, {0, 0, 4, 0},  {0, 0, -1, 0}};
    for (const Case& c : cases) {
        kb->caps = c.caps;
        kb->shift = c.shift;
        EXPECT_EQ(Keyboard_PaneImage(kb, c.pane), c.image) << c.caps << c.shift << c.pane;
    }
}

TEST_F(KeyboardTest, TheValueEncoderWrapsInAPaneAndStopsAtTheEndsOfTheBar)
{
    const int count = Keyboard_KeyCount(KbPart_Letters);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, -1, 0);
    EXPECT_EQ(KeyIndex(KbPart_Letters), count - 1);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, 1, 0);
    EXPECT_EQ(KeyIndex(KbPart_Letters), 0);
    // Three full turns and two more keys: with 38 keys that is 116 steps, and 116 modulo 38 is 2.
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, 3 * count + 2, 0);
    EXPECT_EQ(KeyIndex(KbPart_Letters), 2);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);  // Down: to the bar
    ASSERT_EQ(FocusPart(), KbPart_Bar);
    // Nine steps are more than the bar's five keys, so they reach the end from any key if the bar
    // clamps; a wrapping bar would land elsewhere.
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, 9, 0);
    EXPECT_EQ(KeyIndex(KbPart_Bar), KbBar_Cancel);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, -9, 0);
    EXPECT_EQ(KeyIndex(KbPart_Bar), KbBar_Done);
}

TEST_F(KeyboardTest, LeftAndRightWrapOnTheBarAndMoveTheCursorInAPane)
{
    std::strcpy(name, "abcd");
    Ui_Send(K(), UiMsg_Set, UiProp_Cursor, 4, 0);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    EXPECT_EQ(kb->field.cursor, 3);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusColumn, 1, 0);
    EXPECT_EQ(kb->field.cursor, 4);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, -9, 0);  // Done
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    EXPECT_EQ(KeyIndex(KbPart_Bar), KbBar_Cancel);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusColumn, 1, 0);
    EXPECT_EQ(KeyIndex(KbPart_Bar), KbBar_Done);
    // Left and right on the bar chose keys only; the text cursor is where the pane left it.
    EXPECT_EQ(kb->field.cursor, 4);
}

TEST_F(KeyboardTest, UpAndDownMoveTheFocusBetweenBarAndPane)
{
    // The return value differs too: 1 for Up in the pane, 0 for the Up below that takes the focus
    // from the bar to the pane.
    EXPECT_EQ(Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, -1, 0), 1);  // Up in the pane: nothing
    EXPECT_EQ(FocusPart(), KbPart_Letters);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    EXPECT_EQ(FocusPart(), KbPart_Bar);
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);  // Down on the bar: nothing
    EXPECT_EQ(FocusPart(), KbPart_Bar);
    EXPECT_EQ(Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, -1, 0), 0);
    EXPECT_EQ(FocusPart(), KbPart_Letters);
}

TEST_F(KeyboardTest, PaneKeysOnTheBarSwitchPanesAndPressedTwiceKeepThePane)
{
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    for (int entry : {KbBar_Num, KbBar_Num, KbBar_Intl, KbBar_Abc, KbBar_Abc}) {
        // Pressing a pane key moves the focus into that pane, so every round has to go back down
        // to the bar. In the first round the focus is already there and this does nothing.
        Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
        Ui_Send(K(), UiMsg_Adjust, UiProp_Value, entry - KeyIndex(KbPart_Bar), 0);
        Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
        // The bar's pane keys have the same numbers as the panes they show, so entry serves for
        // both.
        EXPECT_EQ(kb->shownPane, entry);
        EXPECT_EQ(FocusPart(), entry);
        for (int p = KbPart_Letters; p < KbPart_Count; ++p) {
            EXPECT_EQ(Keyboard_Part(p)->frame.hidden, p == entry ? 0 : 1) << p;
        }
    }
}

TEST_F(KeyboardTest, TabAndReturnStoreNothingButMoveTheCursorInsideTheText)
{
    std::strcpy(name, "ab");
    // With the cursor at the start there is text to its right, so a move can be seen.
    Ui_Send(K(), UiMsg_Set, UiProp_Cursor, 0, 0);
    int tab = -1;  // the first typing key without a character
    for (int i = 0; i < Keyboard_KeyCount(KbPart_Letters) && tab < 0; ++i) {
        const KeyRecord* k = Keyboard_Key(KbPart_Letters, i);
        // Stays -1 until a key matches, and the loop condition then ends the search, so the first
        // match is kept.
        tab = k->kind == KbKeyKind::Char && k->normal == 0 ? i : -1;
    }
    ASSERT_EQ(tab, 11);
    Press(KbPart_Letters, tab);
    EXPECT_STREQ(name, "ab");
    EXPECT_EQ(kb->field.cursor, 1);
}

TEST_F(KeyboardTest, SymbolsAndInternationalCharactersTypeTheirCodes)
{
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, KbBar_Num - KeyIndex(KbPart_Bar), 0);
    Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
    Press(KbPart_Symbols, 1);   // the euro sign
    Press(KbPart_Symbols, 16);  // 1
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, KbBar_Intl - KeyIndex(KbPart_Bar), 0);
    Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
    Press(KbPart_International, IndexOfKind(KbPart_International, KbKeyKind::Shift));
    // Shift turns 0xE4 into its capital 0xC4, just as it does for plain letters.
    Press(KbPart_International, IndexOfChar(KbPart_International, 0xE4));
    // The literal is split because a hex escape takes in every hex digit that follows: "\x801"
    // would be read as one character.
    EXPECT_STREQ(name,
                 "\x80"
                 "1\xC4");
}

TEST_F(KeyboardTest, BackspaceDeletesBeforeTheCursor)
{
    std::strcpy(name, "abc");
    Ui_Send(K(), UiMsg_Set, UiProp_Cursor, 2, 0);
    // With the cursor at 2 in "abc" the character before it is b, so "ac" is left and the cursor
    // goes to 1.
    Press(KbPart_Letters, IndexOfKind(KbPart_Letters, KbKeyKind::Backspace));
    EXPECT_STREQ(name, "ac");
    EXPECT_EQ(kb->field.cursor, 1);
}

TEST_F(KeyboardTest, DoneHandsTheTextToTheOwnerAndHides)
{
    std::strcpy(name, "Vocal");
    // Unlike UiMsg_Action, Keyboard_Reset leaves the focus on the bar at Done, so a single OK
    // accepts the text.
    Keyboard_Reset(kb);
    EXPECT_EQ(FocusPart(), KbPart_Bar);
    EXPECT_EQ(KeyIndex(KbPart_Bar), KbBar_Done);
    Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
    EXPECT_EQ(g_enteredCount, 1);
    EXPECT_EQ(g_entered, "Vocal");
    EXPECT_NE(Ui_Send(K(), UiMsg_Get, UiProp_Hidden), 0);
}

TEST_F(KeyboardTest, CancelOnlyHides)
{
    Keyboard_Reset(kb);
    // The bar wraps, so one step left from Done reaches Cancel.
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    ASSERT_EQ(KeyIndex(KbPart_Bar), KbBar_Cancel);
    Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
    EXPECT_EQ(g_enteredCount, 0);
    EXPECT_NE(Ui_Send(K(), UiMsg_Get, UiProp_Hidden), 0);
}

// The steps build on each other: the letters typed by clicks are what Done hands over, and Done
// hides the keyboard for the last click.
TEST_F(KeyboardTest, ClicksPressKeysMoveTheCursorOrMissEverything)
{
    int x = 0;
    int y = 0;
    Center(Keyboard_Key(KbPart_Letters, IndexOfChar(KbPart_Letters, 'w')), &x, &y);
    EXPECT_EQ(Keyboard_HitTest(x, y), 1);
    EXPECT_STREQ(name, "w");
    EXPECT_EQ(FocusPart(), KbPart_Letters);
    // A key's far edges belong to it.
    const KeyRecord* e = Keyboard_Key(KbPart_Letters, IndexOfChar(KbPart_Letters, 'e'));
    EXPECT_EQ(Keyboard_HitTest(e->x + e->w, e->y + e->h), 1);
    EXPECT_STREQ(name, "we");
    // The field: the cursor goes to the click.
    EXPECT_EQ(Keyboard_HitTest(kKbFieldRect.x + 2, kKbFieldRect.y + 5), 1);
    EXPECT_EQ(kb->field.cursor, 0);
    // Nothing there.
    EXPECT_EQ(Keyboard_HitTest(10, 10), 0);
    EXPECT_EQ(Keyboard_HitTest(81, 158), 0);
    // A bar key: the click focuses the bar and presses it.
    Center(Keyboard_Key(KbPart_Bar, KbBar_Num), &x, &y);
    EXPECT_EQ(Keyboard_HitTest(x, y), 1);
    EXPECT_EQ(kb->shownPane, KbPart_Symbols);
    Center(Keyboard_Key(KbPart_Bar, KbBar_Done), &x, &y);
    EXPECT_EQ(Keyboard_HitTest(x, y), 1);
    EXPECT_EQ(g_entered, "we");
    // A hidden keyboard takes no clicks.
    EXPECT_EQ(Keyboard_HitTest(x, y), 0);
}

TEST_F(KeyboardTest, ActionResetsToTheLetterPaneAndItsFirstKey)
{
    Ui_Send(K(), UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, KbBar_Intl - KeyIndex(KbPart_Bar), 0);
    Ui_Send(K(), UiMsg_Ok, 0, 0, 0);
    // Moves off the key the pane opened with, so Action starts from another pane, another bar key
    // and a moved selection.
    Ui_Send(K(), UiMsg_Adjust, UiProp_Value, 5, 0);
    Ui_Send(K(), UiMsg_Action, 0, 0, 0);
    EXPECT_EQ(KeyIndex(KbPart_Bar), KbBar_Abc);
    EXPECT_EQ(FocusPart(), KbPart_Letters);
    EXPECT_EQ(kb->shownPane, KbPart_Letters);
    EXPECT_EQ(KeyIndex(KbPart_Letters), 0);
}

// UiProp_Rect is the key's place within the image, UiProp_PlaceRect its place on the screen. The
// image's left edge is at 81, so the key at 82 has x 1 and Cancel at 195 has x 114.
TEST_F(KeyboardTest, KeysGiveTheirPartOfThePaneImage)
{
    const KeyRecord* q = Keyboard_Key(KbPart_Letters, 0);
    UiRect part{};
    UiRect place{};
    Ui_Send(q->key, UiMsg_Get, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&part));
    Ui_Send(q->key, UiMsg_Get, UiProp_PlaceRect, 0, reinterpret_cast<intptr_t>(&place));
    EXPECT_EQ(part.x, 1);
    EXPECT_EQ(part.y, 1);
    EXPECT_EQ(part.w, 12);
    EXPECT_EQ(part.h, 13);
    EXPECT_EQ(place.x, 82);
    EXPECT_EQ(place.y, 98);
    const KeyRecord* cancel = Keyboard_Key(KbPart_Bar, KbBar_Cancel);
    Ui_Send(cancel->key, UiMsg_Get, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&part));
    EXPECT_EQ(part.x, 195 - 81);
    EXPECT_EQ(part.y, 2);
}

// Both inputs go to the root, not to the keyboard, so this checks what the root does with them
// while the keyboard is up.
TEST_F(KeyboardTest, WhileShownTheWheelIsIgnoredAndAPageKeyHidesIt)
{
    EXPECT_EQ(Turn(PanelEncoder_Wheel, 1), 0);
    Key(PanelKey_Page0 + 1);
    EXPECT_NE(Ui_Send(K(), UiMsg_Get, UiProp_Hidden), 0);
}

}  // namespace
