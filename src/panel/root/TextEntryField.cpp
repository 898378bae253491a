/*
 * Edits a caller's text in place: the characters stay in the label's string, and the field adds a
 * cursor and a length limit. TextEntryField_Proc sends cursor moves, insertions and removals to
 * the helpers here and hands other messages to the label. TextEntryField_VisibleStart works the
 * scroll out from the cursor at each use, so no stored scroll position can go stale. Code that
 * changes the text must leave the cursor within it.
 */
#include "panel/root/TextEntryField.h"

#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Palette.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstring>
#include <string>

namespace {

TextEntryField* AsField(UiObject* o) { return UiObject_AsClass<TextEntryField>(o, &TextEntryField_Proc); }

const char* Text(const TextEntryField* f) { return f->label.text.text != nullptr ? f->label.text.text : ""; }
int32_t Length(const TextEntryField* f) { return static_cast<int32_t>(std::strlen(Text(f))); }
const char* FontOf(const TextEntryField* f) { return Font_Path(f->label.text.font); }

struct Measure {
    int width = 0;   // advance sum of the run
    int last = 0;    // width of its last character (of "A" for an empty run)
    int height = 0;  // the font's cell height
};

// Measures the characters [from, to) of the text as one run of their own.
Measure MeasureRun(const TextEntryField* f, int32_t from, int32_t to)
{
    Measure m;
    const std::string run(Text(f) + from, static_cast<size_t>(to > from ? to - from : 0));
    Font_MeasureText(FontOf(f), run.c_str(), static_cast<int>(run.size()), &m.width, 0, &m.last, &m.height);
    return m;
}

int32_t Shown(const TextEntryField* f) { return f->label.frame.hidden == 0 ? 1 : 0; }

intptr_t SetCursor(TextEntryField* f, int64_t cursor)
{
    const int32_t length = Length(f);
    // The length itself is a valid cursor, the place for appending. The 64-bit parameter lets a
    // sum be clamped before it is narrowed.
    f->cursor = static_cast<int32_t>(cursor < 0 ? 0 : (cursor > length ? length : cursor));
    return 1;
}

// Turns a click's x, in the frame's coordinates, into a cursor by growing the run from the first
// visible character. With 10-pixel characters and nothing scrolled away, an offset of 25 misses
// 0..10 and 10..20 and matches 20..30, so the cursor becomes 2. An offset on a shared edge goes to
// the earlier position. A click that matches nothing leaves the cursor alone.
intptr_t Click(TextEntryField* f, intptr_t x)
{
    const int64_t xr = static_cast<int64_t>(x) - f->label.frame.x;
    const int32_t start = TextEntryField_VisibleStart(f);
    const int32_t length = Length(f);
    // The search ends at the end of the text: a click right of a short text finds no character.
    for (int32_t j = start; j <= length; ++j) {
        const Measure m = MeasureRun(f, start, j);
        if (m.width <= xr && xr <= m.width + m.last) {
            return SetCursor(f, j);
        }
        if (m.width + m.last >= f->label.frame.width) {
            break;
        }
    }
    return 1;
}

void VisibleBeforeCursor(TextEntryField* f, char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    const int32_t start = TextEntryField_VisibleStart(f);
    const int32_t end = f->cursor < Length(f) ? f->cursor : Length(f);
    const size_t n = end > start ? static_cast<size_t>(end - start) : 0;
    // One byte is kept for the terminator: a 4-byte buffer takes at most 3 characters.
    const size_t take = n < size - 1 ? n : size - 1;
    std::memcpy(out, Text(f) + start, take);
    out[take] = '\0';
}

intptr_t Get(TextEntryField* f, intptr_t a, intptr_t b, intptr_t c)
{
    switch (a) {
    case UiProp_Text:
        // Text answers only the visible run before the cursor, not the whole buffer;
        // TextEntryField_Paint draws what follows.
        VisibleBeforeCursor(f, Ui_Ptr<char>(c), b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault);
        return 1;
    case UiProp_Cursor: return f->cursor;
    case UiProp_MaxLength: {
        // Reading this property gives the number of characters held, not the limit that Set
        // stored: 5 characters under a limit of 126 answer 5.
        const int32_t length = Length(f);
        return length < f->maxLength ? length : f->maxLength;
    }
    // These belong to the field's own head; the default branch would answer with the label's.
    case UiProp_Proc:
    case UiProp_BaseProc:
    case UiProp_Owner: return UiObject_DefaultProc(&f->head, UiMsg_Get, a, b, c);
    default: return Ui_Send(&f->label.head, UiMsg_Get, a, b, c);
    }
}

intptr_t Set(TextEntryField* f, intptr_t a, intptr_t b, intptr_t c)
{
    switch (a) {
    case UiProp_Cursor: return SetCursor(f, b);
    case UiProp_MaxLength:
        f->maxLength = static_cast<int32_t>(b < 0 ? 0 : (b > INT32_MAX ? INT32_MAX : b));
        // The string refuses insertions past it too, so no path writes beyond the user's buffer.
        f->label.text.limit = f->maxLength;
        return 1;
    case UiProp_TextWidth: return Click(f, b);
    case UiProp_TextBuffer:
        Ui_Send(&f->label.head, UiMsg_Set, a, b, c);
        // The limit is written again once the label has taken the new buffer, and the cursor is
        // clamped because the new text may be shorter: 20 over 5 characters becomes 5.
        f->label.text.limit = f->maxLength;
        SetCursor(f, f->cursor);
        return 1;
    case UiProp_Proc:
    case UiProp_BaseProc:
    case UiProp_Owner: return UiObject_DefaultProc(&f->head, UiMsg_Set, a, b, c);
    default: Ui_Send(&f->label.head, UiMsg_Set, a, b, c); return 1;
    }
}

intptr_t OnPaint(TextEntryField* f)
{
    if (!Shown(f)) {
        return 0;
    }
    // The frame goes first because text and bar lie on top of it; when it answers 0, nothing more
    // is drawn.
    const intptr_t answer = Ui_Send(&f->label.frame.head, UiMsg_Paint, 0, 0, 0);
    if (answer != 0) {
        Ui_PaintWidget(UiMsg_Paint, PaintReq_Text, 0, &f->head);
        TextEntryField_Paint(f, true);
    }
    return answer;
}

}  // namespace

void TextEntryField_Create(TextEntryField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(field, &TextEntryField_Proc, procedure, baseProcedure, owner);
    LabelBox_Create(&field->label, nullptr, nullptr, owner);
    Ui_SetPointer(&field->label.frame.head, UiProp_Style, &kFieldStyle);
    field->maxLength = kTextEntryDefaultMax;
}

int32_t TextEntryField_VisibleStart(TextEntryField* f)
{
    const int32_t length = Length(f);
    const int32_t s = length > 0 ? (f->cursor < length ? f->cursor : length) : 0;
    // The test leaves room for the 2-pixel bar and one more character as wide as the last. In a
    // field 100 wide with 10-pixel characters and the cursor at 12, i = 3 gives 90 + 10 + 2 = 102
    // and fails, i = 4 gives 92 and fits, so drawing starts at character 4.
    for (int32_t i = 0; i < s; ++i) {
        const Measure m = MeasureRun(f, i, s);
        if (m.width + m.last + 2 < f->label.frame.width) {
            return i;
        }
    }
    return s > 0 ? s - 1 : 0;
}

intptr_t TextEntryField_InsertChar(TextEntryField* f, const char* character)
{
    if (character == nullptr || f->label.text.text == nullptr || Length(f) >= f->maxLength) {
        return 0;
    }
    if (Shown(f)) {
        // The old bar is erased before anything changes, since its place is computed from the
        // cursor and the text.
        TextEntryField_Paint(f, false);
    }
    const intptr_t answer = Ui_SendPointer(&f->label.text.head, UiMsg_InsertAt, UiProp_Char, f->cursor, character);
    Ui_Send(&f->head, UiMsg_Adjust, UiProp_Cursor, 1, 0);
    return answer;
}

intptr_t TextEntryField_DeleteChar(TextEntryField* f, intptr_t b)
{
    const int32_t length = Length(f);
    const int32_t k = f->cursor;
    const bool backspace = b > 0;
    // Backspace needs a character before the cursor, Delete one at it.
    if ((backspace && k < 1) || (!backspace && (k < 0 || k >= length))) {
        return 0;
    }
    // Backspace takes the character at k - 1 and pulls the cursor back with it; Delete takes the
    // one at k and leaves the cursor where it is.
    const intptr_t answer = Ui_Send(&f->label.text.head, UiMsg_Remove, UiProp_Char, backspace ? k - 1 : k, 0);
    if (answer != 0 && backspace) {
        SetCursor(f, k - 1);
    }
    return answer;
}

void TextEntryField_Paint(TextEntryField* f, bool focus)
{
    const Frame& frame = f->label.frame;
    const int32_t start = TextEntryField_VisibleStart(f);
    const Measure before = MeasureRun(f, start, f->cursor);
    const int width = f->cursor > start ? before.width : 0;
    UiRect bar{frame.x + 2 + width, frame.y, 2, before.height};
    Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, focus ? kColourFocus : kColourWell, bar);
    // One pixel stays free after the bar. A frame at x = 10, 100 wide, with a 40-pixel run before
    // the cursor puts the bar at 52 and gives the remaining text 55 up to 107.
    const int left = bar.x + 3;
    const int right = frame.x + frame.width - 3;
    if (right <= left) {
        return;
    }
    const UiRect rest{left, frame.y, right - left, frame.height};
    const int32_t cursor = f->cursor < Length(f) ? f->cursor : Length(f);
    ScreenPainter_DrawTextIn(ScreenPainter_Instance(), &rest, f->label.text.alignment, f->label.text.font,
                             f->label.text.colour, Text(f) + cursor);
}

// An entry field edits its own text at a cursor, where a value field steps its model: they share
// the shape of a field's procedure, not its work.
intptr_t TextEntryField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    TextEntryField* f = AsField(object);
    switch (msg) {
    case UiMsg_Get: return Get(f, a, b, c);
    case UiMsg_Set: return Set(f, a, b, c);
    case UiMsg_Adjust:
        if (a == UiProp_Cursor) {
            SetCursor(f, int64_t{f->cursor} + b);
            OnPaint(f);
            return 1;
        }
        return Ui_Send(&f->label.head, msg, a, b, c);
    case UiMsg_Activate:
        f->cursor = Length(f);
        Ui_Send(&f->label.frame.head, UiMsg_Set, UiProp_Hidden, 0, 0);
        return 1;
    case UiMsg_Paint: return OnPaint(f);
    case UiMsg_InsertAt:
        if (a == UiProp_Char) {
            return TextEntryField_InsertChar(f, Ui_Ptr<const char>(c));
        }
        return 0;
    case UiMsg_Remove:
        if (a == UiProp_Char) {
            return TextEntryField_DeleteChar(f, b);
        }
        return 0;
    default: return Ui_Send(&f->label.head, msg, a, b, c);
    }
}
