/*
 * Holds the text-bearing widgets: an editable string over a borrowed buffer, a label made of a
 * frame and a string, and a field that shows a model's number. Messages enter through a procedure
 * for each kind, which answers them itself or hands them to a part, the owner, the model or a base
 * procedure. Both composite widgets own their parts, and a part reaches its widget again through
 * its owner pointer. A field must be given a layout row and a model before it can show a value; it
 * then repaints when told that this model changed.
 */
#include "panel/widgets/TextWidgets.h"

#include "panel/draw/Palette.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdio>
#include <cstring>

// Copies at most size - 1 characters and ends the result with a zero, so "Hello" into a size of 4
// becomes "Hel". A null source empties the target. The two buffers must not overlap, because
// memcpy does the copying.
void Ui_CopyText(char* to, size_t size, const char* from)
{
    if (to == nullptr || size == 0) {
        return;
    }
    if (from == nullptr) {
        to[0] = '\0';
        return;
    }
    const size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

namespace {

// The b word of a text request is the size of the caller's buffer. With zero or less the default
// applies, so such a caller must provide at least kUiTextCopyDefault characters.
size_t CopySize(intptr_t b) { return b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault; }

// ---- TextString -------------------------------------------------------------------------------

int32_t Length(const TextString* s) { return s->text != nullptr ? static_cast<int32_t>(std::strlen(s->text)) : 0; }

// Answers 1 only when the character went in. The test stops one short of limit: with limit 8, a
// text of 6 characters takes another and a text of 7 takes none.
intptr_t AppendChar(TextString* s, const char* c)
{
    if (s->text == nullptr || c == nullptr) {
        return 0;
    }
    const int32_t length = Length(s);
    if (length + 1 >= s->limit) {
        return 0;
    }
    s->text[length] = *c;
    s->text[length + 1] = '\0';
    return 1;
}

// Unlike AppendChar this takes what fits and always answers 1. With limit 8, "Chan" plus " Twelve"
// needs 11 characters, so room is 4 and the text ends as "Chan Twe".
intptr_t AppendText(TextString* s, const char* c)
{
    if (s->text == nullptr || c == nullptr) {
        return 1;
    }
    const int32_t length = Length(s);
    const size_t more = std::strlen(c);
    // The sum is formed in 64 bits so that a very long addition cannot wrap round and pass the
    // test.
    if (int64_t{length} + static_cast<int64_t>(more) >= s->limit) {
        // The buffer holds limit + 1 characters: what fits, then a zero at index limit.
        const int32_t room = s->limit - length;
        // Room is zero or negative when the text already reaches or passes limit; nothing is
        // copied then, but the zero below still cuts the text at limit.
        if (room > 0) {
            std::memcpy(s->text + length, c, static_cast<size_t>(room));
        }
        // A negative limit would put the zero in front of the buffer.
        if (s->limit >= 0) {
            s->text[s->limit] = '\0';
        }
        return 1;
    }
    std::memcpy(s->text + length, c, more + 1);
    return 1;
}

// Control characters are refused without an error. The comparison is unsigned so that bytes from
// 128 up count as printable where char is signed. A limit of zero or less means the size is
// unknown, and the caller must then make sure there is room for one more character.
intptr_t InsertChar(TextString* s, intptr_t index, const char* c)
{
    if (s->text == nullptr || c == nullptr || static_cast<unsigned char>(*c) < 32) {
        return 1;
    }
    const int32_t length = Length(s);
    // Only inside the text (or at its end), and never past a known buffer limit.
    if (index < 0 || index > length || (s->limit > 0 && length + 1 > s->limit)) {
        return 1;
    }
    // The tail moves together with its terminating zero, hence the + 1. Inserting at 2 in "abd"
    // moves two bytes, the 'd' and the zero. The regions overlap, so this must be memmove.
    std::memmove(s->text + index + 1, s->text + index, static_cast<size_t>(length - index) + 1);
    s->text[index] = *c;
    return 1;
}

// An index at or past the end removes the last character, which lets a cursor standing behind the
// text delete backwards; a negative index removes nothing.
intptr_t DeleteChar(TextString* s, intptr_t index)
{
    if (index < 0 || s->text == nullptr) {
        return 1;
    }
    const int32_t length = Length(s);
    if (length == 0) {
        return 1;
    }
    if (index >= length) {
        index = length - 1;
    }
    // The count includes the terminating zero: for index 1 in "abc" two bytes move down, 'c' and
    // the zero.
    std::memmove(s->text + index, s->text + index + 1, static_cast<size_t>(length - index));
    return 1;
}

intptr_t StringGet(TextString* s, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &s->head;
    switch (a) {
    case UiProp_Max: return s->limit;
    // A string has no frame of its own, so questions about place and colours go to the owner,
    // which answers from its frame when it is a label or a field.
    case UiProp_FrameObject:
    case UiProp_MarginX:
    case UiProp_MarginY:
    case UiProp_ColourA:
    case UiProp_BackColour:
    case UiProp_Rect: return Ui_Send(self->owner, UiMsg_Get, a, b, c);
    case UiProp_Font: return s->font;
    case UiProp_TextAttr: return s->attribute;
    // For frame kinds 20 and 21 the focus colour replaces the text's own colour while focused. The
    // string asks itself by message; this switch has no case for those three properties, so they
    // travel on through the fallbacks below.
    case UiProp_TextColour: {
        const intptr_t kind = Ui_Send(self, UiMsg_Get, UiProp_FrameKind);
        if ((kind == 20 || kind == 21) && Ui_Send(self, UiMsg_Get, UiProp_Focus) != 0) {
            return Ui_Send(self, UiMsg_Get, UiProp_FocusColour);
        }
        return s->colour;
    }
    case UiProp_Align: return s->alignment;
    // Gives a pointer into the live buffer, not a copy. An index equal to the length is allowed
    // and points at the terminating zero, whereas setting a character there is refused.
    case UiProp_Char:
        if (c == 0 || s->text == nullptr || b < 0 || b > Length(s)) {
            return 0;
        }
        *Ui_Ptr<char*>(c) = s->text + b;
        return 1;
    case UiProp_TextLength: return Length(s);
    case UiProp_TextPtr:
    case UiProp_TextBuffer:
        if (c != 0) {
            *Ui_Ptr<char*>(c) = s->text;
        }
        return 1;
    // A null text still answers 1 but leaves the caller's buffer untouched, so the caller should
    // not rely on the answer to know that it was filled.
    case UiProp_Text:
        if (c != 0 && s->text != nullptr) {
            Ui_CopyText(Ui_Ptr<char>(c), CopySize(b), s->text);
        }
        return 1;
    default: break;
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(self, UiMsg_Get, a, b, c);
    }
    return Ui_Fallback(self, &TextString_Proc, UiMsg_Get, a, b, c);
}

intptr_t StringSet(TextString* s, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &s->head;
    switch (a) {
    case UiProp_Font: s->font = static_cast<int32_t>(b); return 1;
    case UiProp_TextAttr: s->attribute = static_cast<int32_t>(b); return 1;
    case UiProp_TextColour: s->colour = static_cast<uint32_t>(b); return 1;
    case UiProp_Align: s->alignment = static_cast<uint16_t>(b & 0xFFFF); return 1;
    case UiProp_Char:
        // Only a character inside the text's buffer; the terminating zero stays in place.
        if (c == 0 || s->text == nullptr || b < 0 || b >= Length(s)) {
            return 0;
        }
        s->text[b] = *Ui_Ptr<const char>(c);
        return 1;
    // The size passed on is limit + 1 to count the zero: limit 12 keeps up to 12 characters. With
    // a limit of zero or less the size is 1, which leaves an empty text.
    case PaintReq_Text:  // 590: copy a text into the buffer
        if (s->text != nullptr && c != 0) {
            Ui_CopyText(s->text, static_cast<size_t>(s->limit > 0 ? s->limit + 1 : 1), Ui_Ptr<const char>(c));
        }
        return 1;
    // Adopts the caller's buffer without copying, so it must outlive its use here. The limit
    // becomes the present length, which keeps later copies from growing past the text that was
    // handed in.
    case UiProp_TextPtr:
        s->text = Ui_Ptr<char>(c);
        s->limit = s->text != nullptr ? static_cast<int32_t>(std::strlen(s->text)) : 0;
        return 1;
    // Also adopts the buffer but keeps the limit as it was, for a buffer with more room than its
    // present text; limit must therefore match the new buffer. Only a null pointer resets it.
    case UiProp_TextBuffer:
        s->text = Ui_Ptr<char>(c);
        if (s->text == nullptr) {
            s->limit = 0;
        }
        return 1;
    default: break;
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(self, UiMsg_Set, a, b, c);
    }
    return Ui_Fallback(self, &TextString_Proc, UiMsg_Set, a, b, c);
}

// ---- ValueField -------------------------------------------------------------------------------

ValueField* AsField(UiObject* o) { return UiObject_AsClass<ValueField>(o, &ValueField_Proc); }

bool FieldHidden(ValueField* f) { return Ui_Send(&f->frame.head, UiMsg_Get, UiProp_Hidden) != 0; }

intptr_t ModelId(ValueField* f) { return f->model != nullptr ? Ui_Send(f->model, UiMsg_Get, UiProp_Id) : 0; }

// Needs a bound model. The number shown is value plus offset, and a row's value texts win over its
// unit. Value 5, offset 1 and unit "CH" give "CH 6" with placement 1 and "6 CH" with placement 2.
void FormatFieldText(ValueField* f, char* out, size_t size)
{
    const int64_t v = Ui_Send(f->model, UiMsg_Get, UiProp_Value) + Ui_Send(f->model, UiMsg_Get, UiProp_Offset);
    const LayoutRow* row = f->row;
    if (row != nullptr && row->valueTexts != nullptr) {
        // The text goes through "%s" so that a percent sign in it is printed and not read as a
        // format.
        std::snprintf(out, size, "%s", LayoutRow_ValueText(row, v));
    } else if (row != nullptr && row->unitPlacement == 1 && row->unit != nullptr) {
        std::snprintf(out, size, "%s %lld", row->unit, static_cast<long long>(v));
    } else if (row != nullptr && row->unitPlacement == 2 && row->unit != nullptr) {
        std::snprintf(out, size, "%lld %s", static_cast<long long>(v), row->unit);
    } else {
        std::snprintf(out, size, "%lld", static_cast<long long>(v));
    }
}

// Binds model c; the hub row of the old model follows the field to the new id.
void Bind(ValueField* f, UiObject* model)
{
    if (f->model != nullptr) {
        UiObject* target = Ui_ModelNotifyTarget(f->model);
        if (target != nullptr) {
            // Unbinding passes 0 as the new id. The message must go out before f->model changes,
            // because both the target and the old id are read from the old model.
            const intptr_t newId = model != nullptr ? Ui_Send(model, UiMsg_Get, UiProp_Id) : 0;
            Ui_SendPointer(target, UiMsg_Rebind, ModelId(f), newId, &f->head);
        }
    }
    f->model = model;
}

// The destinations of a property a field does not handle itself. Last is the end of the chain: a
// base procedure, else the model.
enum class Route { Text, Model, Frame, Owner, Head, Last };

Route RouteOf(intptr_t a)
{
    switch (a) {
    case UiProp_Font:
    case UiProp_TextAttr:
    case UiProp_TextColour:
    case UiProp_Align:
    case UiProp_Char: return Route::Text;
    case UiProp_Id:
    case UiProp_Descriptors:
    case UiProp_Value:
    case UiProp_Offset: return Route::Model;
    case UiProp_FrameObject:
    case UiProp_Style:
    case UiProp_Margins:
    case UiProp_MarginX:
    case UiProp_MarginY:
    case UiProp_ColourA:
    case UiProp_ColourB:
    case UiProp_FocusColour:
    case UiProp_Rect:
    case UiProp_X:
    case UiProp_Y:
    case UiProp_Width:
    case UiProp_Height:
    case UiProp_Left:
    case UiProp_Top:
    case UiProp_Hidden:
    case UiProp_NoFocus:
    case UiProp_Focus:
    case UiProp_Background:
    case UiProp_FrameKind:
    case UiProp_BorderColour: return Route::Frame;
    case UiProp_BackColour: return Route::Owner;
    case UiProp_Proc:
    case UiProp_BaseProc:
    case UiProp_Owner: return Route::Head;
    default: return Route::Last;
    }
}

// Handing the message to baseProc when that is ValueField_Proc would enter this code again without
// end, so in that case, or without a base, the chain ends at the model. Only a field built on
// another base procedure passes the message there.
intptr_t FieldLast(ValueField* f, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &f->head;
    if (self->proc == &ValueField_Proc || self->baseProc == &ValueField_Proc || self->baseProc == nullptr) {
        // A field bound to nothing behaves as a plain frame; no message reaches a null model.
        if (f->model == nullptr) {
            return UiObject_DefaultProc(self, msg, a, b, c);
        }
        return Ui_Send(f->model, msg, a, b, c);
    }
    return self->baseProc(self, msg, a, b, c);
}

intptr_t FieldRouted(ValueField* f, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (RouteOf(a)) {
    case Route::Text: return Ui_Send(&f->text.head, msg, a, b, c);
    case Route::Model: return f->model != nullptr ? Ui_Send(f->model, msg, a, b, c) : 0;
    case Route::Frame: return Ui_Send(&f->frame.head, msg, a, b, c);
    // The message is replaced by a read of the owner's ColourA, so setting the back colour through
    // a field changes nothing and just answers that colour.
    case Route::Owner: return Ui_Send(f->head.owner, UiMsg_Get, UiProp_ColourA, 0, 0);
    case Route::Head: return UiObject_DefaultProc(&f->head, msg, a, b, c);
    case Route::Last:
    default: return FieldLast(f, msg, a, b, c);
    }
}

intptr_t FieldGet(ValueField* f, intptr_t a, intptr_t b, intptr_t c)
{
    switch (a) {
    case UiProp_Id: return ModelId(f);
    case UiProp_Record:
    case UiProp_Layout:
        if (c == 0) {
            return 0;
        }
        *Ui_Ptr<const LayoutRow*>(c) = f->row;
        return 1;
    // Asks whether the field is bound to the model with id b. The answer is 0 for another id; on a
    // match c, when given, receives the model pointer.
    case UiProp_Binding:
        if (f->model == nullptr || ModelId(f) != b) {
            return 0;
        }
        if (c != 0) {
            *Ui_Ptr<UiObject*>(c) = f->model;
        }
        return 1;
    case UiProp_RowId: return f->row != nullptr ? f->row->id : 0;
    case UiProp_TextPtr: return Ui_Send(&f->text.head, UiMsg_Get, UiProp_TextBuffer, b, c);
    // The text is formatted afresh from the model and not taken from the string part, so it
    // follows the current value even if nothing was painted.
    case UiProp_Text:
        if (f->model == nullptr) {
            return 0;
        }
        if (c != 0) {
            FormatFieldText(f, Ui_Ptr<char>(c), CopySize(b));
        }
        return 1;
    default: return FieldRouted(f, UiMsg_Get, a, b, c);
    }
}

intptr_t FieldSet(ValueField* f, intptr_t a, intptr_t b, intptr_t c)
{
    Frame* frame = &f->frame;
    switch (a) {
    case UiProp_Record:
    case UiProp_Layout: {
        // The row with id b is looked up before anything changes, so an unknown id leaves the
        // field's row, place and alignment as they were. The field keeps a pointer to the row, so
        // the table must outlive it.
        const LayoutRow* row = LayoutRow_Find(Ui_Ptr<const LayoutRow>(c), static_cast<int32_t>(b));
        if (row == nullptr) {
            return 0;
        }
        f->row = row;
        UiRect r{row->x, row->y, row->width, row->height};
        const intptr_t answer = Ui_SetPointer(&frame->head, UiProp_Rect, &r);
        // Rows that show words are set left; other styles get a non-zero alignment, which the
        // painter takes as right-aligned, so that digits line up.
        Ui_Send(&f->text.head, UiMsg_Set, UiProp_Align, row->style == PaintReq_Text ? 0 : 1);
        return answer;
    }
    case UiProp_Binding: Bind(f, Ui_Ptr<UiObject>(c)); return 1;
    case UiProp_Value:
        if (f->model == nullptr) {
            return 0;
        }
        // A hidden field answers 1 as if it had taken the value but leaves the model alone;
        // UiMsg_Adjust follows the same rule.
        if (FieldHidden(f)) {
            return 1;
        }
        return Ui_Send(f->model, UiMsg_Set, a, b, c);
    // The lock goes to the model and also bars the frame from focus while b is non-zero. The
    // answer is the model's, or 0 when unbound, though the frame is told either way.
    case UiProp_LockClass: {
        const intptr_t answer = f->model != nullptr ? Ui_Send(f->model, UiMsg_Set, a, b, c) : 0;
        Ui_Send(&frame->head, UiMsg_Set, UiProp_NoFocus, b);
        return answer;
    }
    case UiProp_NoFocus: return Ui_Send(&frame->head, UiMsg_Set, UiProp_NoFocus, b);
    case UiProp_Focus: return Ui_Send(&frame->head, UiMsg_Set, UiProp_Focus, b);
    case UiProp_TakeFocus: return Ui_Send(&frame->head, UiMsg_Set, UiProp_Focus, 1);
    case UiProp_NotifyTarget: return f->model != nullptr ? Ui_Send(f->model, UiMsg_Set, a, b, c) : 0;
    case UiProp_TextPtr: return Ui_Send(&f->text.head, UiMsg_Set, a, b, c);
    default: return FieldRouted(f, UiMsg_Set, a, b, c);
    }
}

// The frame paints first because the value is drawn on top of it. It gets 0 in place of c, and its
// answer decides whether anything else is drawn.
intptr_t FieldPaint(ValueField* f, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const intptr_t answer = Ui_Send(&f->frame.head, msg, a, b, 0);
    UiRect r = Frame_Rect(f->frame);
    if (answer == 0) {
        // When the frame answers 0 the field's area is covered with the body colour, so an old
        // value does not stay on screen. An empty rectangle is not sent.
        if (r.w > 0 && r.h > 0) {
            Ui_PaintRect(msg, PaintReq_Fill, kColourBody, r);
        }
        return answer;
    }
    if (a == PaintReq_Fill || a == PaintReq_Background) {
        Ui_PaintRect(msg, static_cast<int>(a), b, r);
    } else if (a == PaintReq_TextPtr) {
        Ui_PaintWidget(msg, PaintReq_TextPtr, b, &f->head);
    } else if (f->row != nullptr && f->row->style != 0) {
        // The row's style is itself the painter's request code: 586 sends PaintReq_ValueHalf with
        // the field as the asking widget. Style 2 is the exception and calls the row's own
        // paintProc, while 0 draws no value.
        if (f->row->style == 2) {
            if (f->row->paintProc != nullptr) {
                f->row->paintProc(&f->head, msg, a, b, c);
            }
        } else {
            Ui_PaintWidget(msg, f->row->style, b, &f->head);
        }
    }
    return answer;
}

}  // namespace

// ---- TextString -------------------------------------------------------------------------------

void TextString_Create(TextString* string, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(string, &TextString_Proc, procedure, baseProcedure, owner);
}

intptr_t TextString_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    TextString* s = UiObject_AsClass<TextString>(object, &TextString_Proc);
    switch (msg) {
    case UiMsg_Get: return StringGet(s, a, b, c);
    case UiMsg_Set: return StringSet(s, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        if (a == PaintReq_Text || a == PaintReq_TextPtr) {
            // A caller may name another widget in c whose text is to be drawn; with 0 the string
            // offers itself.
            return Ui_Paint(msg, static_cast<int>(a), b, c != 0 ? c : Ui_Word(object));
        }
        return 0;
    case UiMsg_Append:
        if (a == UiProp_Char) {
            return AppendChar(s, Ui_Ptr<const char>(c));
        }
        if (a == UiProp_TextBuffer) {
            AppendText(s, Ui_Ptr<const char>(c));
            // Answers 0 whatever was appended, so only the single-character form tells the caller
            // whether it fitted.
            return 0;
        }
        break;
    case UiMsg_InsertAt:
        if (a == UiProp_Char) {
            return InsertChar(s, b, Ui_Ptr<const char>(c));
        }
        break;
    case UiMsg_Remove:
        if (a == UiProp_Char) {
            return DeleteChar(s, b);
        }
        break;
    default: break;
    }
    return Ui_Fallback(object, &TextString_Proc, msg, a, b, c);
}

// ---- LabelBox ---------------------------------------------------------------------------------

void LabelBox_Create(LabelBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(box, &LabelBox_Proc, procedure, baseProcedure, owner);
    // With the box as owner, the string's questions about rectangle and margins come back to
    // LabelBox_Proc, which passes them to the frame.
    TextString_Create(&box->text, nullptr, nullptr, &box->head);
    Frame_CreatePart(&box->frame, &box->head);
}

namespace {

// A label's frame also holds its record and back colour, where a field's frame holds the second
// colour: the two lists of frame properties differ.
bool LabelFrameProperty(intptr_t a)
{
    switch (a) {
    case UiProp_Record:
    case UiProp_FrameObject:
    case UiProp_Style:
    case UiProp_Margins:
    case UiProp_MarginX:
    case UiProp_MarginY:
    case UiProp_ColourA:
    case UiProp_BackColour:
    case UiProp_FocusColour:
    case UiProp_Rect:
    case UiProp_X:
    case UiProp_Y:
    case UiProp_Width:
    case UiProp_Height:
    case UiProp_Focus:
    case UiProp_FrameKind: return true;
    default: return false;
    }
}

// A label's string holds its real content, so Max, TextLength and TextBuffer belong to it; for a
// field RouteOf sends these three to Last.
bool LabelTextProperty(intptr_t a)
{
    switch (a) {
    case UiProp_Max:
    case UiProp_Font:
    case UiProp_TextAttr:
    case UiProp_TextColour:
    case UiProp_Align:
    case UiProp_Char:
    case UiProp_TextLength:
    case UiProp_TextPtr:
    case UiProp_Text:
    case UiProp_TextBuffer: return true;
    default: return false;
    }
}

// Ends the chain by the same test as FieldLast, but with the frame as the last stop, since a label
// has no model.
intptr_t LabelOther(LabelBox* box, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &box->head;
    if (self->proc == &LabelBox_Proc || self->baseProc == &LabelBox_Proc || self->baseProc == nullptr) {
        return Ui_Send(&box->frame.head, msg, a, b, c);
    }
    return self->baseProc(self, msg, a, b, c);
}

}  // namespace

intptr_t LabelBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    LabelBox* box = UiObject_AsClass<LabelBox>(object, &LabelBox_Proc);
    switch (msg) {
    case UiMsg_Get:
    case UiMsg_Set:
    case UiMsg_Adjust:
        if (LabelFrameProperty(a)) {
            return Ui_Send(&box->frame.head, msg, a, b, c);
        }
        if (LabelTextProperty(a)) {
            return Ui_Send(&box->text.head, msg, a, b, c);
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return LabelOther(box, msg, a, b, c);
    // The text string always paints its own text: containers pass themselves in c, and handing
    // that on would print the container's text in the box.
    case UiMsg_Paint: {
        const intptr_t answer = Ui_Send(&box->frame.head, UiMsg_Paint, a, b, c);
        // The frame's answer and its hidden flag must both allow it before words are drawn,
        // otherwise they would appear without their box.
        if (answer != 0 && box->frame.hidden == 0) {
            Ui_Send(&box->text.head, UiMsg_Paint, PaintReq_Text, b, 0);
        }
        return answer;
    }
    // Only the words are drawn again for a focus change; the frame gets no message, and the answer
    // is 1 even when hidden.
    case UiMsg_PaintFocus:
        if (box->frame.hidden == 0) {
            Ui_Send(&box->text.head, UiMsg_PaintFocus, PaintReq_Text, b, 0);
        }
        return 1;
    case UiMsg_Append:
    case UiMsg_InsertAt:
    case UiMsg_Remove: return Ui_Send(&box->text.head, msg, a, b, c);
    default: return LabelOther(box, msg, a, b, c);
    }
}

// ---- ValueField -------------------------------------------------------------------------------

void ValueField_Create(ValueField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(field, &ValueField_Proc, procedure, baseProcedure, owner);
    Frame_CreatePart(&field->frame, &field->head);
    TextString_Create(&field->text, nullptr, nullptr, &field->head);
}

intptr_t ValueField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ValueField* f = AsField(object);
    switch (msg) {
    case UiMsg_Get: return FieldGet(f, a, b, c);
    case UiMsg_Set: return FieldSet(f, a, b, c);
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            if (f->model == nullptr) {
                return 0;
            }
            return FieldHidden(f) ? 1 : Ui_Send(f->model, UiMsg_Adjust, a, b, c);
        }
        return FieldRouted(f, msg, a, b, c);
    case UiMsg_Activate:
        // c is the hub to subscribe to. The model is updated first, then the field is entered
        // under the model's id, the same id that UiMsg_Notify compares. Without a hub or model
        // nothing happens, yet the answer is 1.
        if (c != 0 && f->model != nullptr) {
            Ui_Send(f->model, UiMsg_Update, 1, 0, 0);
            return Ui_Subscribe(Ui_Ptr<UiObject>(c), ModelId(f), object);
        }
        return 1;
    case UiMsg_Notify:
        if (a == kUiNotifyChange && f->model != nullptr && b == ModelId(f)) {
            // Sent to the object and not called directly, so a procedure layered over this one
            // sees the paint too. Code 0 makes FieldPaint draw by the row's style.
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    case UiMsg_Update:
        if (f->model == nullptr) {
            return 0;
        }
        Ui_Send(f->model, UiMsg_Update, 0, 0, 0);
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return FieldPaint(f, msg, a, b, c);
    case UiMsg_Rebind:
        // Here a is the old id, b the new one and c the new model. A field bound to another id
        // answers 0 and keeps its model.
        if (f->model == nullptr || ModelId(f) != a) {
            return 0;
        }
        // The old model's notify target must hear of the change before f->model is replaced, as it
        // can only be found through the old model.
        Ui_SendPointer(Ui_ModelNotifyTarget(f->model), UiMsg_Rebind, a, b, object);
        f->model = Ui_Ptr<UiObject>(c);
        return 1;
    default: return FieldLast(f, msg, a, b, c);
    }
}
