// The text entry field over a synthetic font whose characters are all 6 pixels wide: cursor
// limits, insertion and deletion refusals, the visible part before the cursor, clicks, and the
// cursor bar.
#include "panel/PanelTestSupport.h"

#include "panel/draw/Lcd.h"
#include "panel/draw/Palette.h"
#include "panel/root/TextEntryField.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr int kCharWidth = 6;  // A + B + C of every character
constexpr UiRect kRect{89, 77, 141, 16};

// Each glyph has A, B and C of 0, 5 and 1, which add up to kCharWidth. Codes below 32 get no
// glyph, matching the field's refusal to store them.
std::vector<uint8_t> SixWideFont()
{
    std::map<int, paneltest::GlyphAbc> glyphs;
    for (int c = 32; c < 256; ++c) {
        glyphs[c] = {0, 5, 1};
    }
    return paneltest::MakeFnt(8, 14, glyphs);
}

class TextEntryFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paneltest::UseSynthetic();
        paneltest::Put("ARIAL10.FNT", SixWideFont());
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        TextEntryField_Create(&field, nullptr, nullptr, nullptr);
        UiRect r = kRect;
        Ui_Send(F(), UiMsg_Set, UiProp_Rect, 0, Ui_Word(&r));
        Ui_Send(F(), UiMsg_Set, UiProp_Font, 3, 0);
        // The field edits this buffer in place, so it must hold a terminated text before the field
        // is given its address. The 160 bytes leave room for the maximum of 126 characters and the
        // terminator.
        std::memset(buffer, 0, sizeof buffer);
        Ui_Send(F(), UiMsg_Set, UiProp_MaxLength, 126, 0);
        Ui_Send(F(), UiMsg_Set, UiProp_TextBuffer, 0, Ui_Word(buffer));
    }
    void TearDown() override
    {
        paneltest::SnapIfFailed();
        ScreenPainter_ResetForTest();
        paneltest::UseEmbedded();
        // Runs after every test of this fixture, so a paint that damages the frame buffer's guards
        // fails the test that caused it.
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
    UiObject* F() { return &field.head; }
    // Writes the shared buffer behind the field's back and then sets the cursor. The order
    // matters, because the field limits the cursor to the text it finds at that moment.
    void Text(const char* text, intptr_t cursor)
    {
        std::snprintf(buffer, sizeof buffer, "%s", text);
        Ui_Send(F(), UiMsg_Set, UiProp_Cursor, cursor, 0);
    }
    intptr_t Cursor() { return Ui_Send(F(), UiMsg_Get, UiProp_Cursor); }
    // The text property answers the part between the visible start and the cursor, not the whole
    // buffer. With the cursor at 0 it is empty however long the text is.
    std::string Visible()
    {
        char out[200] = {};
        Ui_Send(F(), UiMsg_Get, UiProp_Text, sizeof out, Ui_Word(out));
        return out;
    }
    intptr_t Type(char c) { return Ui_Send(F(), UiMsg_InsertAt, UiProp_Char, 0, Ui_Word(&c)); }
    // The argument 1 removes the character before the cursor and moves the cursor back; 0 removes
    // the character at the cursor and leaves the cursor where it is.
    intptr_t Backspace() { return Ui_Send(F(), UiMsg_Remove, UiProp_Char, 1, 0); }
    intptr_t Delete() { return Ui_Send(F(), UiMsg_Remove, UiProp_Char, 0, 0); }
    // A click is sent as a set of the text width property that carries an absolute screen x. The
    // tests give xr relative to the field's left edge.
    intptr_t Click(int xr) { return Ui_Send(F(), UiMsg_Set, UiProp_TextWidth, kRect.x + xr, 0); }

    TextEntryField field;
    char buffer[160];
};

TEST_F(TextEntryFieldTest, EmptyTextRefusesBackspaceAndDelete)
{
    EXPECT_EQ(Backspace(), 0);
    EXPECT_EQ(Delete(), 0);
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(TextEntryFieldTest, EditsMoveTheCursorAndRefuseAtTheEnds)
{
    Text("abc", 1);
    EXPECT_EQ(Type('X'), 1);
    EXPECT_STREQ(buffer, "aXbc");
    EXPECT_EQ(Cursor(), 2);
    EXPECT_EQ(Backspace(), 1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(Cursor(), 1);
    EXPECT_EQ(Delete(), 1);
    EXPECT_STREQ(buffer, "ac");
    EXPECT_EQ(Cursor(), 1);
    Ui_Send(F(), UiMsg_Set, UiProp_Cursor, 2, 0);
    EXPECT_EQ(Delete(), 0);  // at the end
    Ui_Send(F(), UiMsg_Set, UiProp_Cursor, 0, 0);
    EXPECT_EQ(Backspace(), 0);  // at the start
    EXPECT_STREQ(buffer, "ac");
}

TEST_F(TextEntryFieldTest, AFullTextRefusesTypingAndKeepsTheCursor)
{
    Ui_Send(F(), UiMsg_Set, UiProp_MaxLength, 4, 0);
    Text("abcd", 2);
    EXPECT_EQ(Type('z'), 0);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(Cursor(), 2);
    EXPECT_EQ(Ui_Send(F(), UiMsg_Get, UiProp_MaxLength), 4);
    Ui_Send(F(), UiMsg_Set, UiProp_MaxLength, 10, 0);
    EXPECT_EQ(Ui_Send(F(), UiMsg_Get, UiProp_MaxLength), 4);  // the shorter of text and maximum
}

TEST_F(TextEntryFieldTest, CharactersBelowSpaceAreNotStoredButTheCursorMovesInsideTheText)
{
    Text("abc", 1);
    // The answer is 1 although nothing is stored, and the cursor steps from 1 to 2 over the
    // existing 'b'. At position 3 there is no character left to step over, so the cursor stays.
    EXPECT_EQ(Type('\t'), 1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(Cursor(), 2);
    Ui_Send(F(), UiMsg_Set, UiProp_Cursor, 3, 0);
    Type('\0');
    EXPECT_EQ(Cursor(), 3);
}

TEST_F(TextEntryFieldTest, CursorSetsAndMovesAreLimitedToTheText)
{
    Text("abcdefghijkl", 0);
    // The text has 12 characters, so 12 itself is a valid cursor position, after the last one.
    // INTPTR_MIN has no positive counterpart, so limiting must not depend on negating it.
    const std::pair<intptr_t, intptr_t> cases[] = {{40, 12}, {-3, 0}, {5, 5}, {12, 12}, {INTPTR_MIN, 0}};
    for (const auto& [set, expected] : cases) {
        Ui_Send(F(), UiMsg_Set, UiProp_Cursor, set, 0);
        EXPECT_EQ(Cursor(), expected) << set;
    }
    // The last case left the cursor at 0, so the step of -20 has to stop there and not wrap.
    Ui_Send(F(), UiMsg_Adjust, UiProp_Cursor, -20, 0);
    EXPECT_EQ(Cursor(), 0);
    Ui_Send(F(), UiMsg_Adjust, UiProp_Cursor, 3, 0);
    EXPECT_EQ(Cursor(), 3);
    // Activating the field puts the cursor at the end of the text.
    Ui_Send(F(), UiMsg_Activate, 0, 0, 0);
    EXPECT_EQ(Cursor(), 12);
}

TEST_F(TextEntryFieldTest, ALongTextScrollsSoThatThePartBeforeTheCursorFits)
{
    // 22 characters of 6 pixels fit: 22 · 6 + 6 + 2 < 141.
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    Text(text.c_str(), static_cast<intptr_t>(text.size()));
    // The cursor stands at 30 and 22 characters fit before it, so the first visible one is 30 - 22
    // = 8.
    EXPECT_EQ(TextEntryField_VisibleStart(&field), 8);
    EXPECT_EQ(Visible(), text.substr(8));
    Ui_Send(F(), UiMsg_Set, UiProp_Cursor, 0, 0);
    EXPECT_EQ(TextEntryField_VisibleStart(&field), 0);
    EXPECT_EQ(Visible(), "");
    Ui_Send(F(), UiMsg_Set, UiProp_Cursor, 22, 0);
    EXPECT_EQ(Visible(), text.substr(0, 22));
    Ui_Send(F(), UiMsg_Set, UiProp_Cursor, 23, 0);
    // A 23rd character would need 23 · 6 + 6 + 2 = 146 pixels of 141, so the start moves on by
    // one.
    EXPECT_EQ(Visible(), text.substr(1, 22));
}

TEST_F(TextEntryFieldTest, ACharacterTooWideForTheFieldIsShownFromItself)
{
    // By the same sum one character needs 6 + 6 + 2 = 14 pixels, and only 7 are there. The start
    // must stop at the character before the cursor, index 1, and not run on to the end of the
    // text.
    UiRect narrow{kRect.x, kRect.y, 7, kRect.h};
    Ui_Send(F(), UiMsg_Set, UiProp_Rect, 0, Ui_Word(&narrow));
    Text("ab", 2);
    EXPECT_EQ(TextEntryField_VisibleStart(&field), 1);
    EXPECT_EQ(Visible(), "b");
    Ui_Send(F(), UiMsg_Paint, 0, 0, 0);  // paints without reading past the text
}

TEST_F(TextEntryFieldTest, ClicksPutTheCursorAtTheCharacterUnderThePoint)
{
    Text("abc", 0);
    // The clicks follow one another on the same field, so they start from cursors 0, 1, 2 and 3 in
    // turn.
    const std::pair<int, intptr_t> cases[] = {{8, 1}, {13, 2}, {20, 3}, {3, 0}};
    for (const auto& [x, cursor] : cases) {
        EXPECT_EQ(Click(x), 1);
        EXPECT_EQ(Cursor(), cursor) << x;
    }
}

TEST_F(TextEntryFieldTest, AClickRightOfAShortTextChangesNothing)
{
    Text("abc", 1);
    // The text ends 2 + 3 · 6 = 20 pixels into the field. A point at 20 still selects the end, but
    // 30 lies beyond it and leaves the cursor alone, though the click is answered with 1.
    EXPECT_EQ(Click(30), 1);
    EXPECT_EQ(Cursor(), 1);
    EXPECT_EQ(Click(140), 1);
    EXPECT_EQ(Cursor(), 1);
    Text("", 0);
    EXPECT_EQ(Click(60), 1);
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(TextEntryFieldTest, TheCursorBarSitsAfterTheVisibleTextInTheFocusColour)
{
    Text("abc", 3);
    Ui_Send(F(), UiMsg_Paint, 0, 0, 0);
    // The text starts 2 pixels inside the field, so the bar stands at 89 + 2 + 18 = 109. It is two
    // pixels wide and covers 14 of the field's 16 rows.
    const int barX = kRect.x + 2 + 3 * kCharWidth;
    for (int y = kRect.y; y < kRect.y + 14; ++y) {
        EXPECT_EQ(Lcd_GetPixel(barX, y) & 0xFFFF, kColourFocus) << y;
        EXPECT_EQ(Lcd_GetPixel(barX + 1, y) & 0xFFFF, kColourFocus) << y;
    }
    EXPECT_EQ(Lcd_GetPixel(barX + 2, kRect.y) & 0xFFFF, kColourWell);
    // Moving the cursor erases the old bar.
    Ui_Send(F(), UiMsg_Adjust, UiProp_Cursor, -3, 0);
    // No paint is sent after the move, so the adjust itself has to repaint: the bar now stands at
    // 91 and the old column 110 must have lost the focus colour.
    EXPECT_EQ(Lcd_GetPixel(kRect.x + 2, kRect.y) & 0xFFFF, kColourFocus);
    EXPECT_NE(Lcd_GetPixel(barX + 1, kRect.y + 13) & 0xFFFF, kColourFocus);
}

TEST_F(TextEntryFieldTest, AHiddenFieldPaintsNothing)
{
    Text("abc", 3);
    Ui_Send(F(), UiMsg_Set, UiProp_Hidden, 1, 0);
    // A hidden text field answers 0 to a paint, whereas a hidden status item answers 1.
    EXPECT_EQ(Ui_Send(F(), UiMsg_Paint, 0, 0, 0), 0);
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

}  // namespace
