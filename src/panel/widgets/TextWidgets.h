// Text on the front panel: a text string (text, font, colour, alignment), a label box (a frame
// with a text string inside) and a value field (a frame and a text string that show one
// parameter model in the place and style of a layout row).
#pragma once

#include "panel/draw/Palette.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/LayoutRow.h"

#include <cstddef>
#include <cstdint>

// Texts copied out by get 672 are bounded by b (the destination's size); a caller that gives no
// size gets at most this many bytes.
inline constexpr size_t kUiTextCopyDefault = 256;

struct TextString {
    UiObject head;
    char* text;          // owned by the caller: a buffer or an external text
    int32_t limit;       // length limit of the buffer (the buffer holds limit + 1 characters)
    int32_t font;        // 48, FontIndex
    int32_t attribute;   // 49, kept and answered only
    uint32_t colour;     // 50
    uint16_t alignment;  // 65, non-zero = right-aligned
};

struct LabelBox {
    UiObject head;
    Frame frame;
    TextString text;
};

struct ValueField {
    UiObject head;
    Frame frame;
    TextString text;
    UiObject* model;       // the bound ParamModel, null when unbound
    const LayoutRow* row;  // null until set
};

void TextString_Create(TextString* string, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t TextString_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

void LabelBox_Create(LabelBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t LabelBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

void ValueField_Create(ValueField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ValueField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The field record behind a head; debug builds check that the object is a value field.
inline ValueField* ValueField_Of(UiObject* object) { return UiObject_AsClass<ValueField>(object, &ValueField_Proc); }

// Copies at most size - 1 characters of `from` and a terminating zero into `to` (size > 0).
void Ui_CopyText(char* to, size_t size, const char* from);
