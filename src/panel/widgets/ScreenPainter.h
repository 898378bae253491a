// The screen painter: the one object that draws into the frame buffer. Widgets send it paint
// requests (a code, one word and either themselves or a rectangle); it grows the update
// rectangle, draws with the frame-buffer, image and font primitives, formats value texts and
// asks the shell to repaint what changed.
#pragma once

#include "panel/draw/Geometry.h"
#include "panel/draw/Palette.h"
#include "panel/object/UiObject.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Paint request codes (message 10 or 11 with the code in a, a word in b, and in c the widget that
// asks, or a UiRect; PaintReq_Line's c points to four int32_t x0, y0, x1, y1; PaintReq_Lines' and
// PaintReq_Fills' c to a PaintBatch).
// The painter's request codes, by number as the widgets send them (not image numbers).
enum : int {
    PaintReq_Outline = 53,
    PaintReq_Fill = 54,
    PaintReq_Line = 56,
    PaintReq_Image = 63,
    PaintReq_ImagePart = 64,
    PaintReq_Background = 80,
    PaintReq_RestoreBackground = 81,
    PaintReq_PageBackground = 521,  // same as PaintReq_Background; the code pages send
    PaintReq_ValueUnit = 582,
    PaintReq_ValueHalf = 586,
    PaintReq_ValueQuarter = 587,
    PaintReq_Text = 590,
    PaintReq_OnOff = 591,
    PaintReq_YesNo = 592,
    PaintReq_Percent = 593,
    PaintReq_LevelDb = 594,
    PaintReq_Level = 595,
    PaintReq_FreqUnit = 596,
    PaintReq_Freq = 597,
    PaintReq_FreqKUnit = 598,
    PaintReq_FreqK = 599,
    PaintReq_Gradient = 641,
    PaintReq_TextPtr = 670,
    PaintReq_ImageAt = 751,
    PaintReq_Icon = 753,
    PaintReq_ExitImage = 755,
    PaintReq_Arrow = 756,
    PaintReq_FocusArrow = 757,
    PaintReq_ChannelSlash = 760,
    PaintReq_ChannelNumber = 761,
    PaintReq_ChannelNumberSmall = 762,
    PaintReq_WidgetImage = 763,
    PaintReq_WidgetImagePart = 764,
    PaintReq_ParEqBand = 0x3000,
    PaintReq_ParEqType = 0x3005,
    PaintReq_BarPart = 0x4005,
    PaintReq_Lines = 0x5000,  // many PaintReq_Line requests of one colour at once
    PaintReq_Fills = 0x5001,  // many PaintReq_Fill requests of one colour at once
};

// The items of PaintReq_Lines (a line's ends x0, y0, x1, y1) or PaintReq_Fills (a rectangle as
// x, y, w, h, as PaintReq_Fill takes it), four numbers an item.
struct PaintBatch {
    const int32_t* items;
    int32_t count;
};

// Image numbers the painter draws by name (resource numbers, a numbering of their own).
enum : int {
    kImageGothBig = 37,
    kImageGothSm = 38,
    kImageChSlash = 40,
    kImageArrDown = 45,
    kImageArrRight = 46,
    kImageArrR = 47,
    kImageArrRG = 48,
    kImageParEqBnd = 52,
    kImageParEqTp0 = 53,
    kImageExit = 76,
    kImageExitS = 77,
    kImageIcon000 = 82,
};
inline constexpr int kIconCount = 91;      // "Icon000".."Icon090"
inline constexpr int kParEqTypeCount = 7;  // "ParEQTp0".."ParEQTp3a"
inline constexpr size_t kPainterTextSize = 256;

// A display object: the head, then its rectangle, the current background and the dirty flag.
struct ScreenBase {
    UiObject head;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t background;  // ImageNumber, 0 = none
    int32_t dirty;
};

struct ScreenPainter {
    ScreenBase base;
    int32_t digitImage;  // the big digits ("GothBig"); the small ones are the next image ("GothSm")
};

// The painter record (static, complete at start) and the global painter pointer that every
// widget paints through. Tests swap the pointer for a recorder.
ScreenPainter* ScreenPainter_Instance();
UiObject* ScreenPainter_Pointer();
void ScreenPainter_SetPointer(UiObject* painter);

intptr_t ScreenPainter_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ScreenBase_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

void ScreenPainter_SetClip(ScreenPainter* painter, const UiRect* rect);
intptr_t ScreenPainter_Paint(ScreenPainter* painter, int code, intptr_t b, intptr_t c);
void ScreenPainter_DrawText(ScreenPainter* painter, UiObject* widget, const char* text);
void ScreenPainter_DrawTextIn(ScreenPainter* painter, const UiRect* rect, int alignment, int fontIndex, uint32_t colour,
                              const char* text);
void ScreenPainter_Clear(ScreenPainter* painter, uint32_t colour);
// Where a field's text is drawn: in its own face within the field's margins (inner); when the
// words would be cut there, in the panel's narrow face within the margins, else (thin margins
// only) within the field's own rectangle (outer) sideways; a right-aligned text whose last glyph's ink runs past its
// advance is set so that its ink ends at the edge. A text that no face holds is drawn as asked.
inline constexpr int kNarrowFont = 1;
// The least room a box's or a menu's words keep from its edges; fields with thinner margins may
// give them up for a text that is whole only without them.
inline constexpr int kTextPadding = 3;
struct TextPlace {
    int font = 0;
    int left = 0;
    int right = 0;
    int alignment = 0;  // non-zero: right-aligned against right
};
TextPlace ScreenPainter_PlaceText(const UiRect& inner, const UiRect& outer, int alignment, int fontIndex,
                                  const char* text);
// Draws text as ScreenPainter_PlaceText places it.
void ScreenPainter_DrawTextWithin(ScreenPainter* painter, const UiRect* inner, const UiRect* outer, int alignment,
                                  int fontIndex, uint32_t colour, const char* text);

// Paints a whole page (paint draws its background and every part) so that only the cells where
// the picture changed since the page's last paint are drawn: the drawing is first taken as a
// record without touching a cell, compared with the record of the last paint of the same page,
// and drawn again for the changed cells and those other paints wrote in the meantime. The cells
// end exactly as a complete paint would leave them. A first paint, a page switch, or a paint
// inside another page's paint draws completely.
void ScreenPainter_PaintPage(const UiObject* page, void (*paint)(UiObject* page, intptr_t a, intptr_t b),
                             UiObject* object, intptr_t a, intptr_t b);
// The next page paint draws completely (tests compare both ways; a painter swap forgets).
void ScreenPainter_ForgetPage();
// Tests: every page paint draws completely (false) or only what changed (true, the default), so
// a walk can be played both ways and its frames compared.
void ScreenPainter_SetPartialForTest(bool partial);
void ScreenPainter_Invalidate(ScreenPainter* painter);

// Value texts of the painter, exposed for the widgets and tests: the level text of a value
// (0 "Off", 1..119 half-dB steps below -60 dB, from 120 tenth-dB steps up to 0 dB at 720).
void ScreenPainter_FormatLevel(char* out, size_t size, int v, bool withDb);

// Whether channel ch is the half of a linked stereo pair. The channel status model installs the
// reader; until then every channel reads as not linked.
struct ScreenPainterHooks {
    // 1 when channel (0..63) is the half of a linked stereo pair.
    int (*pairLink)(int channel) = nullptr;
};
// The record is copied; an empty record reads every channel as not linked.
void ScreenPainter_SetHooks(const ScreenPainterHooks& hooks);
int ScreenPainter_PairLink(int channel);

// Who watches the value texts the painter draws (tests that measure every value a field can
// show against the field); kept apart from the hooks above, which the pages fill.
struct ScreenPainterTextHooks {
    // A value field's text was drawn with the request code (after the drawing).
    void (*valueFieldDrawn)(int code, UiObject* widget) = nullptr;
};
// The record is copied; an empty record reports nothing.
void ScreenPainter_SetTextHooks(const ScreenPainterTextHooks& hooks);
// The text a value request draws for the field at another value: false when the request's text
// does not follow the value (a text field's own words).
bool ScreenPainter_FormatValue(int code, UiObject* widget, int64_t value, char* out, size_t size);

// The status item that repaints over every new page background (the overload mark). Installed by
// the UI build; null until then.
void ScreenPainter_SetOverloadItem(UiObject* item);

// Tests: the painter record back to its start state, the pointer back to it, hooks cleared.
void ScreenPainter_ResetForTest();

// A request to whatever the painter pointer names (0 when it names nothing). Fills the object
// model's painter hook when installed.
intptr_t ScreenPainter_Send(int msg, intptr_t a, intptr_t b, intptr_t c);
// The widgets' paint requests: ScreenPainter_Send (tests install a recorder as the painter).
intptr_t Ui_Paint(int msg, int code, intptr_t b, intptr_t c);
// Typed forms of the paint requests, so that call sites do not cast by hand: a request about a
// rectangle (fill, outline, restore the background, an image placed at its corner), and one
// about the widget that asks (the painter reads the widget's frame and text).
inline intptr_t Ui_PaintRect(int msg, int code, intptr_t b, const UiRect& rect)
{
    return Ui_Paint(msg, code, b, reinterpret_cast<intptr_t>(&rect));
}
template <class Widget>
inline intptr_t Ui_PaintWidget(int msg, int code, intptr_t b, const Widget* widget)
{
    static_assert(std::is_standard_layout_v<Widget>, "a widget is a plain record");
    return Ui_Paint(msg, code, b, reinterpret_cast<intptr_t>(widget));
}
// Points the object model's painter hook (flushes of models and hubs) at ScreenPainter_Send. The
// UI build calls it first thing, with setting the painter pointer.
void ScreenPainter_InstallHooks();
