/*
 * Keeps a rectangle with focus and hidden flags and paints its background, fill and border by way
 * of messages. Frame_Proc sorts messages into reading, writing, adjusting and painting; what those
 * do not know goes to the head's default procedure or to Ui_Fallback. Reads take style values from
 * whatever style the frame points at, while a style write first goes through OwnStyle. Painting
 * picks one fill (gradient, image or colour) and draws the border over it. The frame's own setters
 * do not repaint, so whoever changes a frame must also send a paint message.
 */
#include "panel/widgets/Frame.h"

#include "panel/draw/Palette.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

Frame* AsFrame(UiObject* object) { return UiObject_AsClass<Frame>(object, &Frame_Proc); }

// Edge moves saturate instead of wrapping: a wild delta leaves a huge frame, not undefined maths.
int32_t Sat(int64_t v) { return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v)); }

// The style a frame may write: its own copy, taken from the shared style on the first write, so
// that no set reaches another frame of the same style. Null while the frame has no style.
FrameStyle* OwnStyle(Frame* f)
{
    if (f->style == nullptr) {
        return nullptr;
    }
    // Copied once; after that style already points at own and earlier writes are kept. A new
    // shared style set later makes this test true again, and the next write replaces own with that
    // style.
    if (f->style != &f->own) {
        f->own = *f->style;
        f->style = &f->own;
    }
    return &f->own;
}

// Style fields read as 0 while the frame has no style.
const int32_t* StyleField(const FrameStyle* s, intptr_t property)
{
    if (s == nullptr) {
        return nullptr;
    }
    // A property listed here must also stand in IsStyleProperty, which both callers ask first. One
    // missing there never reaches this switch; one missing here reads as 0 and cannot be set.
    switch (property) {
    case UiProp_MarginX: return &s->marginX;
    case UiProp_MarginY: return &s->marginY;
    case UiProp_ColourA: return reinterpret_cast<const int32_t*>(&s->colourA);
    case UiProp_ColourB: return reinterpret_cast<const int32_t*>(&s->colourB);
    case UiProp_PaintCode: return &s->paintCode;
    case UiProp_FocusColour: return reinterpret_cast<const int32_t*>(&s->focusColour);
    case UiProp_FrameKind: return &s->kind;
    case UiProp_BorderColour: return reinterpret_cast<const int32_t*>(&s->borderColour);
    default: return nullptr;
    }
}

bool IsStyleProperty(intptr_t a)
{
    switch (a) {
    case UiProp_MarginX:
    case UiProp_MarginY:
    case UiProp_ColourA:
    case UiProp_ColourB:
    case UiProp_PaintCode:
    case UiProp_FocusColour:
    case UiProp_FrameKind:
    case UiProp_BorderColour: return true;
    default: return false;
    }
}

uint32_t StyleColour(const Frame* f, uint32_t FrameStyle::*field) { return f->style != nullptr ? f->style->*field : 0; }

intptr_t Get(Frame* f, intptr_t a, intptr_t b, intptr_t c)
{
    if (IsStyleProperty(a)) {
        const int32_t* field = StyleField(f->style, a);
        return field != nullptr ? *field : 0;
    }
    switch (a) {
    case UiProp_FrameObject:
        if (c != 0) {
            *Ui_Ptr<UiObject*>(c) = &f->head;
        }
        return 1;
    case UiProp_Record:
    case UiProp_Style: return 1;
    case UiProp_Rect: {
        if (c == 0) {
            return 0;
        }
        UiRect r = Frame_Rect(*f);
        // A non-zero b asks for the area inside the margins: x 10, width 100 and marginX 4 give x
        // 14 and width 92. Margins wider than half the frame give a negative size: width 6 with
        // marginX 4 gives -2.
        if (b != 0) {
            const int32_t mx = f->style != nullptr ? f->style->marginX : 0;
            const int32_t my = f->style != nullptr ? f->style->marginY : 0;
            r = UiRect{Sat(int64_t{f->x} + mx), Sat(int64_t{f->y} + my), Sat(f->width - 2 * int64_t{mx}),
                       Sat(f->height - 2 * int64_t{my})};
        }
        *Ui_Ptr<UiRect>(c) = r;
        return 1;
    }
    case UiProp_X: return f->x;
    case UiProp_Y: return f->y;
    case UiProp_Width: return f->width;
    case UiProp_Height: return f->height;
    case UiProp_Hidden: return f->hidden;
    case UiProp_NoFocus: return f->noFocus;
    case UiProp_Focus: return f->focused;
    case UiProp_Background: return f->background;
    default: break;
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(&f->head, UiMsg_Get, a, b, c);
    }
    return Ui_Fallback(&f->head, &Frame_Proc, UiMsg_Get, a, b, c);
}

intptr_t Set(Frame* f, intptr_t a, intptr_t b, intptr_t c)
{
    if (IsStyleProperty(a)) {
        // The field's place in the frame's own copy; the cast only drops the const of the reader.
        int32_t* field = const_cast<int32_t*>(StyleField(OwnStyle(f), a));
        if (field == nullptr) {
            return 0;  // no style to write into
        }
        *field = static_cast<int32_t>(b);
        return b;
    }
    const int32_t v = static_cast<int32_t>(b);
    switch (a) {
    case UiProp_Record:
    // Only the pointer is kept, so the record must outlive its use here. Values set earlier in own
    // are no longer seen, and a null c leaves the frame without a style.
    case UiProp_Style: f->style = Ui_Ptr<const FrameStyle>(c); return 1;
    case UiProp_Margins: {
        FrameStyle* own = OwnStyle(f);
        if (own == nullptr) {
            return 0;
        }
        own->marginX = v;
        own->marginY = v;
        return b;
    }
    case UiProp_Rect:
        if (c == 0) {
            return 0;
        }
        {
            const UiRect r = *Ui_Ptr<const UiRect>(c);
            f->x = r.x;
            f->y = r.y;
            f->width = r.w;
            f->height = r.h;
        }
        return 1;
    case UiProp_X: f->x = v; return b;
    case UiProp_Y: f->y = v; return b;
    case UiProp_Width: f->width = v; return b;
    case UiProp_Height: f->height = v; return b;
    case UiProp_Left:
        // The right edge stays put: x 10 and width 50 with a new left of 20 give width 40 and
        // still end at 60. The width has to be worked out first, while x holds the old edge.
        f->width = Sat(int64_t{f->width} + f->x - v);
        f->x = v;
        return b;
    case UiProp_Top:
        f->height = Sat(int64_t{f->height} + f->y - v);
        f->y = v;
        return b;
    case UiProp_Hidden: f->hidden = v; return b;
    case UiProp_NoFocus: f->noFocus = v; return b;
    case UiProp_Focus:
    case UiProp_FocusRow:
    case UiProp_FocusColumn: f->focused = v; return 1;
    case UiProp_TakeFocus: f->focused = 1; return 1;
    case UiProp_Background: f->background = v; return b;
    default: break;
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(&f->head, UiMsg_Set, a, b, c);
    }
    return Ui_Fallback(&f->head, &Frame_Proc, UiMsg_Set, a, b, c);
}

intptr_t Adjust(Frame* f, intptr_t a, intptr_t b, intptr_t c)
{
    const int64_t d = b;
    switch (a) {
    case UiProp_X: f->x = Sat(f->x + d); return f->x;
    case UiProp_Y: f->y = Sat(f->y + d); return f->y;
    case UiProp_Left:
        // The step moves the left edge and takes the same amount off the width, so 5 turns x 10,
        // width 50 into x 15, width 45. The answer is the new x.
        f->x = Sat(f->x + d);
        f->width = Sat(f->width - d);
        return f->x;
    case UiProp_Top:
        f->y = Sat(f->y + d);
        f->height = Sat(f->height - d);
        return f->y;
    default: return Ui_Fallback(&f->head, &Frame_Proc, UiMsg_Adjust, a, b, c);
    }
}

void PaintRect(int code, uint32_t colour, UiRect r) { Ui_PaintRect(UiMsg_Paint, code, colour, r); }
UiRect Box(int64_t x, int64_t y, int64_t w, int64_t h) { return UiRect{Sat(x), Sat(y), Sat(w), Sat(h)}; }
void Fill(UiRect r, uint32_t colour) { PaintRect(PaintReq_Fill, colour, r); }
void Outline(UiRect r, uint32_t colour) { PaintRect(PaintReq_Outline, colour, r); }

void DrawBorder(Frame* f, uint32_t fill)
{
    const int32_t kind = f->style != nullptr ? f->style->kind : 0;
    const uint32_t focusColour = StyleColour(f, &FrameStyle::focusColour);
    const uint32_t borderColour = StyleColour(f, &FrameStyle::borderColour);
    const bool focused = Ui_Send(&f->head, UiMsg_Get, UiProp_Focus) != 0;
    const UiRect r = Frame_Rect(*f);
    const int64_t x = r.x, y = r.y, w = r.w, h = r.h;
    auto ownerColour = [f] { return static_cast<uint32_t>(Ui_Send(f->head.owner, UiMsg_Get, UiProp_BackColour)); };
    switch (kind) {
    // Complement within 16 bits, so fill 0xF800 gets the outline 0x07FF. The fill passed in is the
    // colour Paint chose, even when a gradient or an image was painted in its place.
    case FrameKind_Complement: Outline(r, ~fill & 0xFFFFu); break;
    case FrameKind_White: Outline(r, kColourWhite); break;
    case FrameKind_Black: Outline(r, kColourBlack); break;
    case FrameKind_Erase: Outline(r, ownerColour()); break;
    case FrameKind_Rounded: {
        // Each corner gives its 2 by 2 square to the owner's colour, then gets back the pixel
        // nearest the middle in the fill, so three pixels per corner look cut away. The squares
        // must come first, since they cover those single pixels.
        const uint32_t owner = ownerColour();
        Fill(Box(x, y, 2, 2), owner);
        Fill(Box(x + w - 2, y + h - 2, 2, 2), owner);
        Fill(Box(x + w - 2, y, 2, 2), owner);
        Fill(Box(x, y + h - 2, 2, 2), owner);
        Fill(Box(x + 1, y + 1, 1, 1), fill);
        Fill(Box(x + w - 2, y + h - 2, 1, 1), fill);
        Fill(Box(x + w - 2, y + 1, 1, 1), fill);
        Fill(Box(x + 1, y + h - 2, 1, 1), fill);
        break;
    }
    case FrameKind_Ring:
    case FrameKind_BorderRing: {
        // The rectangle grown by 1 and by 2 on every side, x and y not below 0.
        auto grown = [&](int64_t n) {
            return Box(std::max<int64_t>(x - n, 0), std::max<int64_t>(y - n, 0), std::max<int64_t>(w + 2 * n, 0),
                       std::max<int64_t>(h + 2 * n, 0));
        };
        // Both outlines lie outside the frame's rectangle, in space the layout has to leave free:
        // x 10, width 50 gives an outer ring at x 8, width 54.
        const UiRect inner = grown(1);
        const UiRect outer = grown(2);
        uint32_t innerColour;
        uint32_t outerColour;
        if (focused) {
            innerColour = outerColour = focusColour;
        } else {
            // Without focus the outer ring, and for FrameKind_Ring the inner one too, is drawn in
            // the owner's colour, which wipes a focus ring painted before.
            outerColour = ownerColour();
            innerColour = kind == FrameKind_Ring ? outerColour : borderColour;
        }
        Outline(inner, innerColour);
        Outline(outer, outerColour);
        break;
    }
    case FrameKind_Border:
    case FrameKind_BorderNoFill: Outline(r, focused ? focusColour : borderColour); break;
    case FrameKind_Bevel: {
        const uint32_t colourA = StyleColour(f, &FrameStyle::colourA);
        const uint32_t light = focused ? Color_Shade565(focusColour, 30) : Color_Shade565(colourA, 20);
        const uint32_t dark = focused ? Color_Shade565(focusColour, -10) : Color_Shade565(colourA, -20);
        // Light goes on the top and left first, then dark on the bottom and right. The outermost
        // dark lines start one pixel in and cover the ends of the light ones, which slants the
        // corners; the other order would lose that.
        Fill(Box(x, y, 2, h), light);
        Fill(Box(x, y, w, 2), light);
        Fill(Box(x + 2, y + h - 2, w - 4, 1), dark);
        Fill(Box(x + 1, y + h - 1, w - 2, 1), dark);
        Fill(Box(x + w - 2, y + 2, 1, h - 4), dark);
        Fill(Box(x + w - 1, y + 1, 1, h - 2), dark);
        break;
    }
    default: break;
    }
}

intptr_t Paint(Frame* f, intptr_t a, intptr_t b)
{
    const intptr_t answer = f->hidden != 0 ? 0 : 1;
    // An empty frame paints nothing, yet a visible one still answers 1: the answer tells shown
    // from hidden, not whether anything was drawn.
    if (f->width < 1 || f->height < 1) {
        return answer;
    }
    const UiRect r = Frame_Rect(*f);
    const uint32_t colourA = StyleColour(f, &FrameStyle::colourA);
    // These three explicit requests are carried out even while the frame is hidden, with 0 as the
    // answer. Ordinary painting stops at the hidden test further down.
    switch (a) {
    case PaintReq_Outline: Outline(r, static_cast<uint32_t>(b)); return answer;
    case PaintReq_Fill: Fill(r, static_cast<uint32_t>(b)); return answer;
    case PaintReq_Background:
        if (f->background != 0) {
            Ui_PaintWidget(UiMsg_Paint, PaintReq_Background, f->background, f);
        } else {
            Fill(r, colourA);
        }
        return answer;
    default: break;
    }
    if (f->hidden != 0) {
        return 0;
    }
    const int32_t kind = f->style != nullptr ? f->style->kind : 0;
    uint32_t fill = colourA;
    // Kinds 20 to 23 show the focus by their outlines and keep the normal fill; the others, the
    // bevel included, change the fill. A focus colour of 0 counts as none, so the value 0 cannot
    // serve as a focus fill.
    if (f->noFocus == 0 && f->focused != 0 && (kind < FrameKind_Ring || kind > FrameKind_BorderNoFill)) {
        const uint32_t focusColour = StyleColour(f, &FrameStyle::focusColour);
        if (focusColour != 0) {
            fill = focusColour;
        }
    }
    // First match wins: gradient, then image, then plain fill. FrameKind_BorderNoFill skips just
    // the plain fill and leaves what lies underneath in view.
    if (Ui_Send(&f->head, UiMsg_Get, UiProp_PaintCode) != 0) {
        Ui_PaintWidget(UiMsg_Paint, PaintReq_Gradient, 0, f);
    } else if (f->background != 0) {
        Ui_PaintWidget(UiMsg_Paint, PaintReq_Image, f->background, f);
    } else if (kind != FrameKind_BorderNoFill) {
        Fill(r, fill);
    }
    DrawBorder(f, fill);
    return 1;
}

}  // namespace

void Frame_Create(Frame* frame, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(frame, &Frame_Proc, procedure, baseProcedure, owner);
}

void Frame_CreatePart(Frame* frame, UiObject* owner)
{
    Frame_Create(frame, nullptr, nullptr, owner);
    // With a null style the colours, margins and kind read as 0 until the embedding widget sets a
    // style.
    Ui_Send(&frame->head, UiMsg_Set, UiProp_Style, 0, 0);
}

intptr_t Frame_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Frame* f = AsFrame(object);
    switch (msg) {
    case UiMsg_Get: return Get(f, a, b, c);
    case UiMsg_Set: return Set(f, a, b, c);
    case UiMsg_Adjust: return Adjust(f, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return Paint(f, a, b);
    default: return Ui_Fallback(object, &Frame_Proc, msg, a, b, c);
    }
}
