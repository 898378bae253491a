/*
 * Draws what widgets ask for on the LCD. A paint message goes to the current painter object, and
 * its procedure hands the request to ScreenPainter_Paint, which fills the screen, draws a
 * background, formats a text from the widget's properties, or finds a table entry that draws from
 * whatever c points at. A non-zero answer marks the display base dirty, and a later flush reports
 * the written area to the shell. Page paints are recorded in two draw lists used in turn, so
 * repainting the same page replays just the damaged parts. The painter, its hooks and the text
 * buffer exist once and are shared by all requests.
 */
#include "panel/widgets/ScreenPainter.h"

#include "device/notify/ShellHooks.h"
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/NumberFormat.h"
#include "panel/draw/Palette.h"
#include "panel/draw/Tga.h"
#include "panel/widgets/LayoutRow.h"
#include "panel/widgets/WidgetSupport.h"
#include "panel/object/UiHooks.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Filled in by InitRecord on the first call of Painter(), so code that may run first has to go
// through that function and not read this directly.
ScreenPainter g_painter;
// The object that receives paint messages. It stays null until first asked for and then becomes
// the built-in painter; a build message can put another object here.
UiObject* g_pointer = nullptr;
ScreenPainterHooks g_hooks;
ScreenPainterTextHooks g_textHooks;
// A widget that is sent a focus paint after a new background has been drawn, because the image
// would cover it. Null means there is none.
UiObject* g_overloadItem = nullptr;

// The records of the last page paint and of the one being taken, and the page they belong to.
struct PageRecords {
    // list[last] keeps what the previous page paint drew while the other list records the next
    // one, so the old record stays whole for the comparison.
    DrawList list[2];
    int last = 0;
    // Compared by address and not read through, so it serves as an identity and nothing more.
    const UiObject* page = nullptr;  // null: no record to compare with
    // Set for the length of a page paint, so that a page painted inside it joins the same record
    // and does not start its own.
    bool painting = false;
    // When false, each page paint is drawn in full; its record is still taken.
    bool partial = true;
};
PageRecords& Records()
{
    // A function-local static is constructed on the first call, so the lists are ready for
    // whichever caller comes first.
    static PageRecords records;
    return records;
}
// Every formatted request builds its text here; a value with its unit is the longest.
char g_text[kPainterTextSize];

// The fresh value has to be assigned before UiObject_Init, since it would wipe the procedures that
// call stores in the head. Assigning it also drops a dirty flag or background left from earlier
// use.
void InitRecord()
{
    g_painter = ScreenPainter{};
    UiObject_Init(&g_painter.base.head, &ScreenPainter_Proc, &ScreenBase_Proc, nullptr);
    g_painter.base.width = kLcdWidth;
    g_painter.base.height = kLcdHeight;
    g_painter.digitImage = kImageGothBig;
}

// The record is complete before anything paints: the first use sets it up.
ScreenPainter& Painter()
{
    // The initialiser of a local static runs once, on the first call. InitRecord therefore writes
    // g_painter directly: calling Painter() from inside it would re-enter an initialisation that
    // is still running.
    static const bool ready = [] {
        InitRecord();
        return true;
    }();
    (void)ready;
    return g_painter;
}

// Messages carry a UiObject pointer that is turned back into the painter by way of its ScreenBase,
// so the base has to sit at the very start.
static_assert(offsetof(ScreenPainter, base) == 0);
ScreenPainter* FromObject(UiObject* object)
{
    return UiObject_AsClassOf<ScreenPainter, ScreenBase>(object, &ScreenPainter_Proc);
}

// ---- widget queries ---------------------------------------------------------------------------

intptr_t Get(UiObject* w, int property, intptr_t b = 0) { return Ui_Send(w, UiMsg_Get, property, b, 0); }

// The result starts zeroed, so a widget that does not fill it in yields an empty rectangle at 0,0.
UiRect GetRect(UiObject* w, int property, intptr_t qualifier)
{
    UiRect r{};
    Ui_SendPointer(w, UiMsg_Get, property, qualifier, &r);
    return r;
}

// The widget writes the row's address into the local pointer. It stays null when the widget has no
// layout row, and the callers check for that.
const LayoutRow* GetLayoutRow(UiObject* w)
{
    const LayoutRow* row = nullptr;
    Ui_SendPointer(w, UiMsg_Get, UiProp_Layout, 0, &row);
    return row;
}

// ---- drawing helpers --------------------------------------------------------------------------

int Sat(int64_t v) { return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int>(v)); }
// The far corner of a rectangle: x + w (or x + w - 1), kept within the words the frame buffer takes.
int Far(int32_t from, int32_t size, int adjust = 0) { return Sat(int64_t{from} + size + adjust); }

// Grows the display's update rectangle before something is drawn there. The far corner is x + w: x
// 10 and w 20 claim 10 to 30, while a fill of the same rectangle ends at column 29.
void Clip(const UiRect& r) { Lcd_AddDirtyRect(r.x, r.y, Far(r.x, r.w), Far(r.y, r.h)); }

void DrawImage(int imageNumber, int x, int y) { Tga_Draw(Image_Name(imageNumber), x, y); }

// The ten digits lie side by side in one image, in cells 30 pixels wide for the big face and 16
// for the other, and the first column of each cell is skipped. Digit 7 is cut from column 211 in
// the big image and from column 113 in the small one. A digit outside 0..9 draws nothing.
void DrawDigit(int imageNumber, int digit, int x, int y)
{
    if (digit < 0 || digit > 9) {
        return;
    }
    if (imageNumber == kImageGothBig) {
        Tga_DrawPart(Image_Name(imageNumber), x, y, 30 * digit + 1, 0, 29, 29);
    } else {
        Tga_DrawPart(Image_Name(imageNumber), x, y, 16 * digit + 1, 0, 15, 16);
    }
}

// The widget's value is a channel index from 0, shown as index + 1. An unlinked channel shows its
// own number. A linked one shows both numbers of its pair in the big form, and just its own,
// shifted towards its partner, in the small form.
void DrawChannelNumber(ScreenPainter* p, UiObject* widget, bool big)
{
    const int v = static_cast<int>(Get(widget, UiProp_Value));
    const UiRect r = GetRect(widget, UiProp_Rect, 1);
    // Claimed before the range check, so the field's area is marked for update even when no number
    // is drawn.
    Clip(r);
    if (v < 0 || v > 63) {
        return;  // no channel of the station: nothing to show
    }
    constexpr int32_t kFarAway = 1 << 16;  // nothing out there is on the screen
    // With the corner kept in this range, the offsets added below, such as r.x + 29, cannot
    // overflow.
    if (r.x < -kFarAway || r.x > kFarAway || r.y < -kFarAway || r.y > kFarAway || r.h > kFarAway) {
        return;
    }
    const int bigDigits = p->digitImage;
    // The small digits must be the image numbered directly after the big ones.
    const int smallDigits = p->digitImage + 1;
    const bool linked = ScreenPainter_PairLink(v) != 0;
    if (!linked) {
        const int n = v + 1;
        if (big) {
            if (n >= 10) {
                DrawDigit(bigDigits, n / 10, r.x, r.y);
            }
            // The units digit keeps its column when there is no tens digit, so 5 stands exactly
            // where the 5 of 15 would.
            DrawDigit(bigDigits, n % 10, r.x + 29, r.y);
        } else if (n >= 10) {
            DrawDigit(smallDigits, n / 10, r.x + 3, r.y);
            DrawDigit(smallDigits, n % 10, r.x + 16, r.y);
        } else {
            // A lone small digit is set between the two places used above, at 10 where a pair
            // would take 3 and 16.
            DrawDigit(smallDigits, n, r.x + 10, r.y);
        }
        return;
    }
    if (big) {
        // The pair, odd number first, in small digits with a line between them.
        const int pairFirst = v - (v % 2) + 1;
        // Both members of a pair reach the same numbers: index 4 gives 4 - 0 + 1 = 5 and index 5
        // gives 5 - 1 + 1 = 5, so either one shows 5 and 6.
        const int pairSecond = pairFirst + 1;
        const int row = r.y + 7;
        int x = r.x;
        if (pairFirst >= 10) {
            DrawDigit(smallDigits, pairFirst / 10, x, row);
        }
        // Advances even when the tens digit was left out, which keeps the units at r.x + 14 and
        // the line at r.x + 31 for every pair.
        x += 14;
        DrawDigit(smallDigits, pairFirst % 10, x, row);
        Lcd_DrawLine(x + 17, r.y, x + 17, r.y + r.h, kColourWell);
        x += 20;
        // The second number starts at r.x + 34 in either case: without a tens digit its single
        // digit takes that place, so no gap follows the line.
        if (pairSecond >= 10) {
            DrawDigit(smallDigits, pairSecond / 10, x, row);
            x += 14;
        }
        DrawDigit(smallDigits, pairSecond % 10, x, row);
        return;
    }
    const int n = v + 1;
    if (n >= 10) {
        DrawDigit(smallDigits, n / 10, r.x, r.y);
        DrawDigit(smallDigits, n % 10, r.x + 14, r.y);
    } else {
        // A single digit leans towards its partner's field: index 4 shows 5 at the right (+14) and
        // index 5 shows 6 at the left (+2).
        DrawDigit(smallDigits, n, v % 2 == 0 ? r.x + 14 : r.x + 2, r.y);
    }
}

// ---- value texts ------------------------------------------------------------------------------

// The number of a value field with the unit of its layout row placed before or after it.
void PlaceUnit(const LayoutRow* row, const char* number, char* out, size_t size)
{
    // With the unit "ms" and the number 12, placement 1 gives "ms 12" with a space and placement 2
    // gives "12ms" without one. Other placements, a row without a unit and a missing row give the
    // bare number.
    const char* unit = row != nullptr ? row->unit : nullptr;
    const int placement = row != nullptr ? row->unitPlacement : 0;
    if (unit != nullptr && placement == 1) {
        std::snprintf(out, size, "%s %s", unit, number);
    } else if (unit != nullptr && placement == 2) {
        std::snprintf(out, size, "%s%s", number, unit);
    } else {
        std::snprintf(out, size, "%s", number);
    }
}

// Adds the widget's UiProp_Offset in 64 bits and narrows the sum to int afterwards. The number is
// built in a local buffer first, because its unit may have to go in front of it.
void FormatValue(int code, UiObject* widget, int64_t value, char* out, size_t size)
{
    const LayoutRow* row = GetLayoutRow(widget);
    const int64_t shown = value + Get(widget, UiProp_Offset);
    const int v = static_cast<int>(shown);
    char number[64];
    if (code == PaintReq_ValueUnit) {
        char fixed[kFmtBufferSize];
        // The row says how many decimals the value has; without a row it is treated as a whole
        // number.
        Fmt_FixedPoint(fixed, v, row != nullptr ? row->decimals : 0);
        std::snprintf(number, sizeof number, "%s", fixed);
    } else if (code == PaintReq_ValueHalf) {
        std::snprintf(number, sizeof number, "%.1f", Fmt_Half(v));
    } else {
        std::snprintf(number, sizeof number, "%.2f", Fmt_Quarter(v));
    }
    PlaceUnit(row, number, out, size);
}

// Fetches the widget's text (its UiProp_Text) into the painter's buffer, bounded by it.
void FetchText(UiObject* widget)
{
    // Clearing the buffer and forcing the last byte to zero leaves a terminated string whatever
    // the widget writes, with nothing remaining from the previous request.
    std::memset(g_text, 0, sizeof g_text);
    Ui_GetText(widget, g_text, sizeof g_text);
    g_text[sizeof g_text - 1] = '\0';
}

// The text of a value request for the given value: false when the text does not follow the value
// (a text field shows its own words).
bool FormatValueText(int code, UiObject* widget, int64_t value, char* out, size_t size)
{
    switch (code) {
    case PaintReq_ValueUnit:
    case PaintReq_ValueHalf:
    case PaintReq_ValueQuarter: FormatValue(code, widget, value, out, size); return true;
    case PaintReq_Text: {
        const LayoutRow* row = GetLayoutRow(widget);
        // Without value texts the words do not depend on the value, so the answer is false and
        // FormatRequest fetches the widget's own text instead.
        if (row == nullptr || row->valueTexts == nullptr) {
            return false;
        }
        std::snprintf(out, size, "%s", LayoutRow_ValueText(row, value));
        return true;
    }
    // From here on the value is used as it stands: neither UiProp_Offset nor the unit of the
    // layout row is applied.
    case PaintReq_OnOff: std::snprintf(out, size, "%s", value != 0 ? "On" : "Off"); return true;
    case PaintReq_YesNo: std::snprintf(out, size, "%s", value != 0 ? "Yes" : "No"); return true;
    case PaintReq_Percent: std::snprintf(out, size, "%d%%", static_cast<int>(value)); return true;
    case PaintReq_LevelDb:
    case PaintReq_Level:
        ScreenPainter_FormatLevel(out, size, static_cast<int>(value), code == PaintReq_LevelDb);
        return true;
    case PaintReq_FreqUnit:
    case PaintReq_Freq: {
        char f[kFmtBufferSize];
        Fmt_FrequencyUnit(f, static_cast<int>(value), code == PaintReq_FreqUnit);
        std::snprintf(out, size, "%s", f);
        return true;
    }
    case PaintReq_FreqKUnit:
    case PaintReq_FreqK: {
        const int v = static_cast<int>(value);
        // Just a negative value reads Off; 0 is formatted as a frequency like the rest.
        if (v < 0) {
            std::snprintf(out, size, "Off");
        } else {
            char f[kFmtBufferSize];
            Fmt_Frequency(f, v, code == PaintReq_FreqKUnit);
            std::snprintf(out, size, "%s", f);
        }
        return true;
    }
    default: return false;
    }
}

// Builds the text of a text request into the painter's buffer; false when there is none.
bool FormatRequest(int code, UiObject* widget)
{
    // Tries the text that follows the value first. When that is refused, a plain text request
    // still succeeds with the widget's own words, and other codes have no text.
    if (FormatValueText(code, widget, Get(widget, UiProp_Value), g_text, sizeof g_text)) {
        return true;
    }
    if (code == PaintReq_Text) {
        FetchText(widget);
        return true;
    }
    return false;
}

// Has to name the same codes as FormatValueText. A code handled there but absent here would go on
// to the paint table, not be found, and be answered 0 with nothing drawn.
bool IsTextRequest(int code)
{
    switch (code) {
    case PaintReq_ValueUnit:
    case PaintReq_ValueHalf:
    case PaintReq_ValueQuarter:
    case PaintReq_Text:
    case PaintReq_OnOff:
    case PaintReq_YesNo:
    case PaintReq_Percent:
    case PaintReq_LevelDb:
    case PaintReq_Level:
    case PaintReq_FreqUnit:
    case PaintReq_Freq:
    case PaintReq_FreqKUnit:
    case PaintReq_FreqK: return true;
    default: return false;
    }
}

// A non-zero b becomes the current background and is remembered, both for later calls with 0 and
// for PaintReq_RestoreBackground, which cuts its pieces from the same image.
void DrawBackground(ScreenPainter* p, intptr_t b)
{
    if (b != 0) {
        p->base.background = static_cast<int32_t>(b);
    }
    ScreenPainter_SetClip(p, nullptr);
    DrawImage(p->base.background, 0, 0);
    // Sent after the image, which covers the whole screen and would otherwise hide the item. A
    // plain redraw with b equal to 0 does not send it.
    if (b != 0 && g_overloadItem != nullptr) {
        Ui_Send(g_overloadItem, UiMsg_PaintFocus, 0, 0, 0);
    }
}

}  // namespace

ScreenPainter* ScreenPainter_Instance() { return &Painter(); }

// A null pointer falls back to the built-in painter on the next call, so passing null to
// ScreenPainter_SetPointer undoes a redirection.
UiObject* ScreenPainter_Pointer()
{
    if (g_pointer == nullptr) {
        g_pointer = &Painter().base.head;
    }
    return g_pointer;
}

void ScreenPainter_SetPointer(UiObject* painter) { g_pointer = painter; }

intptr_t ScreenPainter_Send(int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return Ui_Send(ScreenPainter_Pointer(), msg, a, b, c);
}

intptr_t Ui_Paint(int msg, int code, intptr_t b, intptr_t c) { return ScreenPainter_Send(msg, code, b, c); }

// The hook is ScreenPainter_Send, which looks up the current painter on each call, so a later
// ScreenPainter_SetPointer takes effect without installing again.
void ScreenPainter_InstallHooks()
{
    UiPainterHooks hooks;
    hooks.send = &ScreenPainter_Send;
    UiPainter_SetHooks(hooks);
}

void ScreenPainter_SetHooks(const ScreenPainterHooks& hooks) { g_hooks = hooks; }

void ScreenPainter_SetTextHooks(const ScreenPainterTextHooks& hooks) { g_textHooks = hooks; }

// Builds the text in the caller's buffer and leaves the shared one alone. It answers false, with
// the buffer untouched, for a code that is no text request and for a plain text whose row has no
// value texts.
bool ScreenPainter_FormatValue(int code, UiObject* widget, int64_t value, char* out, size_t size)
{
    if (widget == nullptr || out == nullptr || size == 0) {
        return false;
    }
    return FormatValueText(code, widget, value, out, size);
}

// Answers 0, meaning not linked, without a hook or outside channels 0..63, so the hook is called
// with valid indices alone.
int ScreenPainter_PairLink(int channel)
{
    if (g_hooks.pairLink == nullptr || channel < 0 || channel > 63) {
        return 0;
    }
    return g_hooks.pairLink(channel);
}

void ScreenPainter_SetOverloadItem(UiObject* item) { g_overloadItem = item; }

void ScreenPainter_ResetForTest()
{
    // Makes sure the one-time set-up has already run. Otherwise the first real use after this
    // reset would run InitRecord again and wipe what a test had set since.
    Painter();
    InitRecord();
    g_pointer = &g_painter.base.head;
    g_hooks = {};
    g_overloadItem = nullptr;
    std::memset(g_text, 0, sizeof g_text);
    Records().page = nullptr;
    Records().partial = true;
}

void ScreenPainter_FormatLevel(char* out, size_t size, int v, bool withDb)
{
    // Has to come before the formula, which would turn 0 into -120.0.
    if (v == 0) {
        std::snprintf(out, size, "Off");
        return;
    }
    // Levels are 16-bit model values; anything a widget holds beyond them is shown at the limit,
    // and the arithmetic below can then never overflow.
    v = v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v);
    // Two straight scales that meet at 120, which is -60.0. Below it a step is half a decibel, so
    // 119 gives -60.5; from it upwards a step is a tenth, so 720 gives 0.0 and 820 gives 10.0.
    const double db = v < 120 ? (v - 120) * 0.5 - 60.0 : (v - 720) * 0.1;
    std::snprintf(out, size, withDb ? "%.1fdB" : "%.1f", db);
}

// Claims the area that is about to be drawn. A null rectangle stands for the painter's whole width
// and height.
void ScreenPainter_SetClip(ScreenPainter* painter, const UiRect* rect)
{
    if (rect == nullptr) {
        Lcd_AddDirtyRect(0, 0, painter->base.width - 1, painter->base.height - 1);
        return;
    }
    Clip(*rect);
}

namespace {

// Where the text's ink lies whole within left..right in the face, or false. A right-aligned text
// whose last glyph's ink runs past its advance is set left-aligned so that its ink ends at right.
bool Places(int font, const char* text, int left, int right, int rightAlign, TextPlace* at)
{
    *at = TextPlace{font, left, right, rightAlign};
    FontTextInk ink{};
    if (!Font_TextInk(Font_Path(font), text, left, 0, right, rightAlign, &ink)) {
        return true;  // nothing of it can be drawn either
    }
    // The ink is what has to fit, not the advance widths, so blank columns beside the first or
    // last glyph do not count against the field.
    if (ink.complete && ink.left >= left && ink.right <= right) {
        return true;
    }
    // Moving the start helps a right-aligned text alone. A left-aligned one already starts at the
    // edge, so the caller has to try another face or a wider field.
    if (rightAlign == 0 || !ink.complete) {
        return false;
    }
    // Measured from 0 with an edge four screens away, so that the field does not cut it; its right
    // value then tells how far the ink reaches from the start. With right at 100 and ink reaching
    // to 42, the search begins at 58 and tries 57, 56 and so on until the text is whole or would
    // pass the left edge.
    FontTextInk free{};
    Font_TextInk(Font_Path(font), text, 0, 0, kLcdWidth * 4, 0, &free);
    // Left-aligned, a glyph's whole cell must end before the edge; start where the ink ends at
    // right and step left while that cuts the last glyph (a cell holds a column or two of air).
    for (int start = right - free.right; free.complete && start + free.left >= left && start > right - 2 * kLcdWidth;
         --start) {
        // Each start is measured again against the real right edge, because whether the last
        // glyph's cell is cut there decides if this start will do.
        FontTextInk placed{};
        Font_TextInk(Font_Path(font), text, start, 0, right, 0, &placed);
        if (placed.complete && placed.left >= left && placed.right <= right) {
            *at = TextPlace{font, start, right, 0};
            return true;
        }
    }
    return false;
}

}  // namespace

// Tries the field's own face first, then the narrow face inside the inner rectangle, then the
// narrow face over the outer one where that is allowed. The result carries the face, edges and
// alignment to draw with, which may all differ from those asked for.
TextPlace ScreenPainter_PlaceText(const UiRect& inner, const UiRect& outer, int alignment, int fontIndex,
                                  const char* text)
{
    // Fields and words are often both fixed. A text too long for its field's face is drawn whole
    // in the panel's narrow face, within the field's margins when it fits there, else over them
    // (the field's own rectangle still holds it); only a text that no face holds is cut.
    const int align = alignment & 0xFFFF;
    TextPlace at{fontIndex, inner.x, Far(inner.x, inner.w), align};
    if (text == nullptr || Places(fontIndex, text, inner.x, Far(inner.x, inner.w), align, &at)) {
        return at;
    }
    // Only a field whose margins are thinner than a box's padding (3 pixels) gives them up: the
    // lines of boxes and menus keep their words clear of their edges.
    const bool thinMargins = inner.x - outer.x < kTextPadding;
    // With inner.x at 12 and outer.x at 10 the margin is 2, under the padding, so the second try
    // may use the outer rectangle. With wider margins it repeats the inner one and fails in the
    // same way.
    const UiRect* tries[2] = {&inner, thinMargins ? &outer : &inner};
    for (const UiRect* r : tries) {
        TextPlace narrow{};
        if (Places(kNarrowFont, text, r->x, Far(r->x, r->w), align, &narrow)) {
            return narrow;
        }
    }
    // No face holds the text, so it goes back to the field's own face inside the inner rectangle
    // and is cut there.
    return TextPlace{fontIndex, inner.x, Far(inner.x, inner.w), align};
}

void ScreenPainter_DrawTextIn(ScreenPainter* painter, const UiRect* rect, int alignment, int fontIndex, uint32_t colour,
                              const char* text)
{
    if (rect == nullptr || text == nullptr) {
        return;
    }
    // The same rectangle serves as inner and outer, so the text has no margins to spread over.
    ScreenPainter_DrawTextWithin(painter, rect, rect, alignment, fontIndex, colour, text);
}

void ScreenPainter_DrawTextWithin(ScreenPainter* painter, const UiRect* inner, const UiRect* outer, int alignment,
                                  int fontIndex, uint32_t colour, const char* text)
{
    if (inner == nullptr || outer == nullptr || text == nullptr) {
        return;
    }
    const TextPlace at = ScreenPainter_PlaceText(*inner, *outer, alignment, fontIndex, text);
    // Over the margins only sideways: the text keeps its row.
    const bool within = at.left >= inner->x && at.right <= Far(inner->x, inner->w);
    // When the chosen place leaves the inner rectangle sideways, the claimed area takes the outer
    // x and width so that it covers the spread text; y and height stay those of the inner one.
    const UiRect used = within ? *inner : UiRect{outer->x, inner->y, outer->w, inner->h};
    ScreenPainter_SetClip(painter, &used);
    Font_DrawText(Font_Path(at.font), text, at.left, used.y, at.right, Far(used.y, used.h), colour, at.alignment);
}

// Takes the alignment, face, colour and both rectangles (1 is the inner, 0 the outer) from the
// widget, while the text comes from the caller.
void ScreenPainter_DrawText(ScreenPainter* painter, UiObject* widget, const char* text)
{
    const int alignment = static_cast<int>(Get(widget, UiProp_Align) & 0xFFFF);
    const int font = static_cast<int>(Get(widget, UiProp_Font));
    const uint32_t colour = static_cast<uint32_t>(Get(widget, UiProp_TextColour));
    const UiRect inner = GetRect(widget, UiProp_Rect, 1);
    const UiRect outer = GetRect(widget, UiProp_Rect, 0);
    ScreenPainter_DrawTextWithin(painter, &inner, &outer, alignment, font, colour, text);
}

// Reports the area to the shell at once, unlike the paint requests, which wait for a flush.
void ScreenPainter_Clear(ScreenPainter* painter, uint32_t colour)
{
    ScreenPainter_SetClip(painter, nullptr);
    Lcd_FillRect(0, 0, kLcdWidth, kLcdHeight, colour);
    const LcdRect u = Lcd_Get()->update;
    Shell_InvalidateRect(u.x0, u.y0, u.x1, u.y1);
}

void ScreenPainter_Invalidate(ScreenPainter* /*painter*/)
{
    // What was written, not all the update rectangle claims: a page paint that changed one
    // field claims the screen.
    const LcdRect u = LcdRegion_Bounds(Lcd_Written());
    // A negative right edge means that nothing was written, so the shell has nothing to redraw.
    if (u.x1 < 0) {
        return;
    }
    Shell_InvalidateRect(u.x0, u.y0, u.x1, u.y1);
}

// Without a page to match, the next ScreenPainter_PaintPage draws everything and starts a new
// record.
void ScreenPainter_ForgetPage() { Records().page = nullptr; }

void ScreenPainter_SetPartialForTest(bool partial) { Records().partial = partial; }

// The page is just the key that tells whether the last record can be compared; the drawing itself
// is done by paint(object, a, b). A comparable page is recorded without drawing, compared with the
// previous record, and replayed where the two differ. Any other page is drawn in full while it is
// being recorded.
void ScreenPainter_PaintPage(const UiObject* page, void (*paint)(UiObject* page, intptr_t a, intptr_t b),
                             UiObject* object, intptr_t a, intptr_t b)
{
    PageRecords& r = Records();
    // A page painted inside a page paint is part of that paint's record; a painter that is not
    // this one (a test's recorder) draws nothing to compare.
    if (r.painting || DrawList_Recording() != nullptr || ScreenPainter_Pointer() != &Painter().base.head) {
        paint(object, a, b);
        return;
    }
    r.painting = true;
    DrawList& before = r.list[r.last];
    DrawList& after = r.list[1 - r.last];
    // An overflowed record lacks some of its drawing, so a comparison with it could miss a change.
    const bool compare = r.partial && r.page == page && !before.overflow;
    if (compare) {
        // Starts from what was written since the last page paint ended. Those areas no longer show
        // the recorded page and need repainting even where both lists agree. It has to be read
        // before the new paint begins.
        LcdRegion damage = Lcd_WrittenSinceMark();
        DrawList_Begin(&after, false);
        paint(object, a, b);
        DrawList_End();
        const LcdRect u = Lcd_Get()->update;
        // The comparison holds for a paint that claims the whole screen, as one starting with its
        // background does. If the update rectangle falls short of an edge, unclaimed parts could
        // keep old pixels.
        if (after.overflow || u.x0 > 0 || u.y0 > 0 || u.x1 < kLcdWidth - 1 || u.y1 < kLcdHeight - 1) {
            // Not a page paint that starts with its background: everything again, as recorded.
            damage = {};
            LcdRegion_Add(&damage, LcdRect{0, 0, kLcdWidth - 1, kLcdHeight - 1});
        } else {
            DrawList_Diff(before, after, &damage);
        }
        DrawList_Replay(after, damage);
    } else {
        // The calls have to reach the screen while they are recorded, as no replay follows on this
        // path.
        DrawList_Begin(&after, true);
        paint(object, a, b);
        DrawList_End();
    }
    r.last = 1 - r.last;
    // An incomplete record is not kept for comparison, so the next paint of this page is a full
    // one.
    r.page = after.overflow ? nullptr : page;
    // Set after the replay, so that the page's own drawing does not count as damage next time.
    Lcd_Mark();
    r.painting = false;
}

namespace {

// What a request's c points at.
enum class PaintReads { Rect, Widget, Words, Batch };

// One member is set, the one named by the entry's PaintReads value, and the others stay null. A
// draw function may therefore use that member alone, and needs no null check for it because a
// request with c equal to 0 does not get that far.
struct PaintTarget {
    const UiRect* rect;
    UiObject* widget;
    const int32_t* words;
    const PaintBatch* batch;
};

// The painter's requests, each with what its c points at and how it draws; a request that comes
// without c draws nothing and answers `withoutTarget`.
struct PaintEntry {
    int code;
    PaintReads reads;
    void (*draw)(ScreenPainter* p, intptr_t b, const PaintTarget& t);
    intptr_t withoutTarget = 1;
};

// Each item is four words: x, y, width and height. They are turned into inclusive corners and
// passed on in groups, so that a batch of any length needs just a fixed buffer. 1200 rectangles go
// out as 512, 512 and 176; a count of 0 or less does nothing.
void FillBatch(const PaintBatch& batch, uint32_t colour)
{
    if (batch.items == nullptr) {
        return;
    }
    // As PaintReq_Fill for each rectangle: the update rectangle grows, then the corners are filled.
    constexpr int32_t kChunk = 512;
    int32_t corners[4 * kChunk];
    for (int32_t done = 0; done < batch.count; done += kChunk) {
        const int32_t n = std::min(kChunk, batch.count - done);
        // The update rectangle grows by each rectangle's clip; their union grows it as much.
        int32_t clip[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t k = 0; k < n; ++k) {
            // Widened to size_t before multiplying, so the index of a very long batch does not
            // overflow 32 bits.
            const int32_t* item = batch.items + 4 * size_t(done + k);
            const UiRect r{item[0], item[1], item[2], item[3]};
            clip[0] = std::min(clip[0], r.x);
            clip[1] = std::min(clip[1], r.y);
            clip[2] = std::max(clip[2], Far(r.x, r.w));
            clip[3] = std::max(clip[3], Far(r.y, r.h));
            corners[4 * k] = r.x;
            corners[4 * k + 1] = r.y;
            corners[4 * k + 2] = Far(r.x, r.w, -1);
            corners[4 * k + 3] = Far(r.y, r.h, -1);
        }
        if (n > 0) {
            Lcd_AddDirtyRect(clip[0], clip[1], clip[2], clip[3]);
        }
        Lcd_FillRects(corners, n, colour);
    }
}

// An image at the corner of the widget's inner (1) or outer (0) rectangle.
void WidgetImageAt(UiObject* widget, int rect, int image)
{
    const UiRect r = GetRect(widget, UiProp_Rect, rect);
    Clip(r);
    DrawImage(image, r.x, r.y);
}

uint32_t Colour(intptr_t b) { return static_cast<uint32_t>(b); }

// One entry per request, searched in order by its code. What b means depends on the entry: a
// colour, an image number, an index or a choice. The PaintReads value must match the member its
// function uses, since that is the one ScreenPainter_Paint fills in.
constexpr PaintEntry kPaintTable[] = {
    {PaintReq_Outline, PaintReads::Rect,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         const UiRect& r = *t.rect;
         Clip(r);
         Lcd_DrawRect(r.x, r.y, Far(r.x, r.w, -1), Far(r.y, r.h, -1), Colour(b));
     }},
    {PaintReq_Fill, PaintReads::Rect,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         const UiRect& r = *t.rect;
         Clip(r);
         Lcd_FillRect(r.x, r.y, Far(r.x, r.w, -1), Far(r.y, r.h, -1), Colour(b));
     }},
    {PaintReq_Line, PaintReads::Words,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         // The words are the start x and y followed by the end x and y.
         Lcd_DrawLine(t.words[0], t.words[1], t.words[2], t.words[3], Colour(b));
     }},
    {PaintReq_Lines, PaintReads::Batch,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         Lcd_DrawLines(t.batch->items, t.batch->count, Colour(b));
     }},
    {PaintReq_Fills, PaintReads::Batch,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) { FillBatch(*t.batch, Colour(b)); }},
    {PaintReq_Image, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) { WidgetImageAt(t.widget, 1, static_cast<int>(b)); }},
    {PaintReq_ImagePart, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         // With b equal to 0 the widget's own image is used. UiProp_PlaceRect says where on the
         // screen the piece goes, and the inner rectangle which part of the image it is cut from.
         const int image = b != 0 ? static_cast<int>(b) : static_cast<int>(Get(t.widget, UiProp_Image));
         const UiRect place = GetRect(t.widget, UiProp_PlaceRect, 0);
         const UiRect part = GetRect(t.widget, UiProp_Rect, 1);
         Clip(place);
         Tga_DrawPart(Image_Name(image), place.x, place.y, part.x, part.y, part.w, part.h);
     }},
    {PaintReq_RestoreBackground, PaintReads::Rect,
     [](ScreenPainter* p, intptr_t, const PaintTarget& t) {
         const UiRect& r = *t.rect;
         Clip(r);
         // The background is drawn with its corner at 0,0, so a screen position is also a position
         // in the image, and the same x and y serve as target and source.
         Tga_DrawPart(Image_Name(p->base.background), r.x, r.y, r.x, r.y, r.w, r.h);
     }},
    // Without a widget there are no colours to shade between: refused, not drawn.
    {PaintReq_Gradient, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         const UiRect outer = GetRect(t.widget, UiProp_Rect, 0);
         // With b equal to 0 the shade runs from colour A to colour B; otherwise it runs from
         // colour B to the colour in b.
         const uint32_t top = Colour(b == 0 ? Get(t.widget, UiProp_ColourA) : Get(t.widget, UiProp_ColourB));
         const uint32_t bottom = b == 0 ? Colour(Get(t.widget, UiProp_ColourB)) : Colour(b);
         Clip(outer);
         Lcd_FillGradient(outer.x, outer.y, Far(outer.x, outer.w, -1), Far(outer.y, outer.h, -1), top, bottom);
     },
     0},
    {PaintReq_TextPtr, PaintReads::Widget,
     [](ScreenPainter* p, intptr_t, const PaintTarget& t) {
         if (const char* text = Ui_GetTextPointer(t.widget)) {
             ScreenPainter_DrawText(p, t.widget, text);
         }
     }},
    {PaintReq_ImageAt, PaintReads::Rect,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         Clip(*t.rect);
         DrawImage(static_cast<int>(b), t.rect->x, t.rect->y);
     }},
    {PaintReq_Icon, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         const UiRect inner = GetRect(t.widget, UiProp_Rect, 1);
         Clip(inner);
         // An index outside the icon set draws nothing, though the area has already been claimed.
         if (b >= 0 && b < kIconCount) {
             DrawImage(kImageIcon000 + static_cast<int>(b), inner.x, inner.y);
         }
     }},
    {PaintReq_ExitImage, PaintReads::Widget,
     [](ScreenPainter*, intptr_t, const PaintTarget& t) {
         WidgetImageAt(t.widget, 0, Get(t.widget, UiProp_Focus) == 0 ? kImageExit : kImageExitS);
     }},
    {PaintReq_Arrow, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         WidgetImageAt(t.widget, 1, b == 1 ? kImageArrDown : kImageArrRight);
     }},
    {PaintReq_FocusArrow, PaintReads::Widget,
     [](ScreenPainter*, intptr_t, const PaintTarget& t) {
         WidgetImageAt(t.widget, 0, Get(t.widget, UiProp_Focus) == 0 ? kImageArrR : kImageArrRG);
     }},
    {PaintReq_ChannelSlash, PaintReads::Rect,
     [](ScreenPainter*, intptr_t, const PaintTarget& t) {
         Clip(*t.rect);
         DrawImage(kImageChSlash, t.rect->x, t.rect->y);
     }},
    {PaintReq_ChannelNumber, PaintReads::Widget,
     [](ScreenPainter* p, intptr_t, const PaintTarget& t) { DrawChannelNumber(p, t.widget, true); }},
    {PaintReq_ChannelNumberSmall, PaintReads::Widget,
     [](ScreenPainter* p, intptr_t, const PaintTarget& t) { DrawChannelNumber(p, t.widget, false); }},
    {PaintReq_WidgetImage, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) { WidgetImageAt(t.widget, 0, static_cast<int>(b)); }},
    {PaintReq_WidgetImagePart, PaintReads::Widget,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         const UiRect place = GetRect(t.widget, UiProp_PlaceRect, b);
         const UiRect part = GetRect(t.widget, UiProp_Rect, b);
         Clip(place);
         Tga_DrawPart(Image_Name(static_cast<int>(b)), place.x, place.y, part.x, part.y, part.w, part.h);
     }},
    {PaintReq_ParEqBand, PaintReads::Rect,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         // The marker sits 6 to the right of the given point and 8 above it: 100,50 becomes
         // 106,42. Its cells are 8 pixels wide and start at column 2, so band 5 is cut from column
         // 42.
         const UiRect at{Far(t.rect->x, 6), Far(t.rect->y, -8), t.rect->w, t.rect->h};
         Clip(at);
         if (b >= 0 && b < 64) {
             Tga_DrawPart(Image_Name(kImageParEqBnd), at.x, at.y, 8 * static_cast<int>(b) + 2, 0, 8, 8);
         }
     }},
    {PaintReq_ParEqType, PaintReads::Rect,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         Clip(*t.rect);
         if (b >= 0 && b < kParEqTypeCount) {
             DrawImage(kImageParEqTp0 + static_cast<int>(b), t.rect->x, t.rect->y);
         }
     }},
    {PaintReq_BarPart, PaintReads::Rect,
     [](ScreenPainter*, intptr_t b, const PaintTarget& t) {
         Clip(*t.rect);
         // Cut from the image's top left corner at the rectangle's size, so a shorter rectangle
         // shows a shorter piece of the bar instead of a squeezed one.
         Tga_DrawPart(Image_Name(static_cast<int>(b)), t.rect->x, t.rect->y, 0, 0, t.rect->w, t.rect->h);
     }},
};

const PaintEntry* FindPaintEntry(int code)
{
    for (const PaintEntry& e : kPaintTable) {
        if (e.code == code) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

// Answers 1 for a request it knows, even if a missing widget or an index out of range left nothing
// to draw, and 0 for an unknown code. The caller marks the display dirty on any non-zero answer.
intptr_t ScreenPainter_Paint(ScreenPainter* p, int code, intptr_t b, intptr_t c)
{
    // Requests that need no c, or treat its absence as their own.
    if (code == PaintReq_Fill && c == 0) {
        // A fill without a rectangle means the whole screen. It must be caught before the table
        // search, where a missing c would end the request with nothing drawn.
        ScreenPainter_SetClip(p, nullptr);
        Lcd_FillRect(0, 0, kLcdWidth - 1, kLcdHeight - 1, Colour(b));
        return 1;
    }
    if (code == PaintReq_Background || code == PaintReq_PageBackground) {
        DrawBackground(p, b);
        return 1;
    }
    if (IsTextRequest(code)) {
        UiObject* widget = reinterpret_cast<UiObject*>(c);
        if (widget != nullptr && FormatRequest(code, widget)) {
            ScreenPainter_DrawText(p, widget, g_text);
            // Runs after the text is on the screen, and just for requests that produced one.
            if (g_textHooks.valueFieldDrawn != nullptr) {
                g_textHooks.valueFieldDrawn(code, widget);
            }
        }
        return 1;
    }
    const PaintEntry* entry = FindPaintEntry(code);
    if (entry == nullptr) {
        return 0;  // not a request of this painter: nothing drawn, not dirty
    }
    if (c == 0) {
        return entry->withoutTarget;
    }
    PaintTarget target{};
    // c is a bare number with no type of its own, so the sender has to pass the kind of pointer
    // that the entry expects.
    switch (entry->reads) {
    case PaintReads::Rect: target.rect = reinterpret_cast<const UiRect*>(c); break;
    case PaintReads::Widget: target.widget = reinterpret_cast<UiObject*>(c); break;
    case PaintReads::Words: target.words = reinterpret_cast<const int32_t*>(c); break;
    case PaintReads::Batch: target.batch = reinterpret_cast<const PaintBatch*>(c); break;
    }
    entry->draw(p, b, target);
    return 1;
}

// Holds the position, size, background and dirty flag common to a display. The procedure and owner
// properties go to UiObject_DefaultProc, and whatever is not handled here goes to Ui_Fallback.
intptr_t ScreenBase_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ScreenBase* s = UiObject_AsClass<ScreenBase>(object, &ScreenBase_Proc);
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_Rect:
            if (c == 0) {
                return 0;
            }
            *reinterpret_cast<UiRect*>(c) = UiRect{s->x, s->y, s->width, s->height};
            return 1;
        case UiProp_Width: return s->width;
        case UiProp_Height: return s->height;
        case UiProp_Background: return s->background;
        case UiProp_Proc:
        case UiProp_BaseProc:
        case UiProp_Owner: return UiObject_DefaultProc(object, msg, a, b, c);
        default: break;
        }
        break;
    case UiMsg_Set:
        switch (a) {
        case UiProp_Rect:
            if (c == 0) {
                return 0;
            }
            {
                // Copied whole before the fields are written, so the four values belong together
                // even if c points into this same object.
                const UiRect r = *reinterpret_cast<const UiRect*>(c);
                s->x = r.x;
                s->y = r.y;
                s->width = r.w;
                s->height = r.h;
            }
            return 1;
        case UiProp_Width: s->width = static_cast<int32_t>(b); return s->width;
        case UiProp_Height: s->height = static_cast<int32_t>(b); return s->height;
        case UiProp_Background: s->background = static_cast<int32_t>(b); return s->background;
        case UiProp_Proc:
        case UiProp_BaseProc:
        case UiProp_Owner: return UiObject_DefaultProc(object, msg, a, b, c);
        default: break;
        }
        break;
    case UiMsg_Update: s->dirty = 1; return 1;
    // Makes the object in c the current painter: later ScreenPainter_Send calls go there, and page
    // paints are then not recorded.
    case UiMsg_Build: ScreenPainter_SetPointer(reinterpret_cast<UiObject*>(c)); return 1;
    default: break;
    }
    return Ui_Fallback(object, &ScreenBase_Proc, msg, a, b, c);
}

// Handles drawing, flushing and clearing itself and leaves the stored properties to
// ScreenBase_Proc. A painter has no face of its own, so it answers 0 for the font.
intptr_t ScreenPainter_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ScreenPainter* p = FromObject(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Width) {
            return p->base.width;
        }
        if (a == UiProp_Height) {
            return p->base.height;
        }
        if (a == UiProp_Font) {
            return 0;
        }
        return ScreenBase_Proc(object, msg, a, b, c);
    case UiMsg_Set: return ScreenBase_Proc(object, msg, a, b, c);
    // At this level an update claims an area of the screen, the whole of it when c is null; in
    // ScreenBase_Proc the same message sets the dirty flag.
    case UiMsg_Update: ScreenPainter_SetClip(p, reinterpret_cast<const UiRect*>(c)); return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        const intptr_t answer = ScreenPainter_Paint(p, static_cast<int>(a), b, c);
        if (answer != 0) {
            // Sent straight to the base procedure and not through Ui_Send, which would come back
            // to the update case above and claim the whole screen without setting the dirty flag.
            UiProc base = UiObject_Base(object);
            (base != nullptr ? base : &ScreenBase_Proc)(object, UiMsg_Update, 0, 0, 0);
        }
        return answer;
    }
    case UiMsg_Flush:
        // Nothing is reported to the shell until a paint request has been answered with a non-zero
        // value.
        if (p->base.dirty != 0) {
            ScreenPainter_Invalidate(p);
        }
        return 1;
    case UiMsg_Clear: ScreenPainter_Clear(p, static_cast<uint32_t>(b)); return 1;
    case UiMsg_Restore: return 1;
    default: break;
    }
    // Everything else is the display base's (the build message among it).
    const UiProc base = UiObject_Base(object);
    // If the base were this same procedure, the call would recurse without end, so ScreenBase_Proc
    // takes the message in that case and when no base is set.
    if (base != nullptr && base != &ScreenPainter_Proc) {
        return base(object, msg, a, b, c);
    }
    return ScreenBase_Proc(object, msg, a, b, c);
}
