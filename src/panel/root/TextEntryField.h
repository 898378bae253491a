// The panel's single-line text editor. It edits a text buffer its user supplies (with a maximum
// length) at a cursor and draws the part that fits: the characters before the cursor, scrolled so
// that they fit, a 2-pixel cursor bar, then the characters after the cursor. The on-screen keyboard
// types into it; the shell sends PC characters, Backspace, Delete, Home and End to it.
#pragma once

#include "panel/draw/Palette.h"
#include "panel/widgets/TextWidgets.h"

inline constexpr int32_t kTextEntryDefaultMax = 126;

struct TextEntryField {
    UiObject head;
    LabelBox label;
    int32_t maxLength;  // 775
    int32_t cursor;     // 774, 0 .. text length
};

void TextEntryField_Create(TextEntryField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t TextEntryField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The first character shown: the smallest i whose run i .. s - 1 (s the cursor) fits the field;
// a single character too wide for the field is shown from itself.
int32_t TextEntryField_VisibleStart(TextEntryField* field);
intptr_t TextEntryField_InsertChar(TextEntryField* field, const char* character);
intptr_t TextEntryField_DeleteChar(TextEntryField* field, intptr_t b);
// Draws the cursor bar (focus colour, or the background to erase it) and the text after it.
void TextEntryField_Paint(TextEntryField* field, bool focus);
