// A widget that answers the properties the painter asks for from plain fields, so painter tests
// can set up any state directly.
#pragma once

#include "panel/draw/Geometry.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/LayoutRow.h"

#include <cstdio>
#include <cstring>

namespace widgettest {

// A message carries only the UiObject pointer and FakeWidgetProc casts it back, so head must
// remain the first member. The row and text pointers are borrowed and must stay valid while the
// widget is asked for them.
struct FakeWidget {
    UiObject head;
    UiRect outer{0, 0, 0, 0};
    UiRect inner{0, 0, 0, 0};
    UiRect place{0, 0, 0, 0};
    int value = 0;
    int offset = 0;
    int font = 0;
    int align = 0;
    int focus = 0;
    int image = 0;
    uint32_t colour = 0;
    uint32_t colourA = 0;
    uint32_t colourB = 0;
    const LayoutRow* row = nullptr;
    const char* text = nullptr;  // answered by 672 (copied) and 670 (pointer)
    int lastQualifier = -1;      // b of the last rectangle get
};

inline intptr_t FakeWidgetProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    FakeWidget* w = reinterpret_cast<FakeWidget*>(o);
    if (msg != UiMsg_Get) {
        return 0;
    }
    switch (a) {
    case UiProp_Value: return w->value;
    case UiProp_Offset: return w->offset;
    case UiProp_Font: return w->font;
    case UiProp_Align: return w->align;
    case UiProp_Focus: return w->focus;
    case UiProp_Image: return w->image;
    case UiProp_TextColour: return w->colour;
    case UiProp_ColourA: return w->colourA;
    case UiProp_ColourB: return w->colourB;
    case UiProp_Layout: *reinterpret_cast<const LayoutRow**>(c) = w->row; return 1;
    case UiProp_Rect:
        // b picks the rectangle, 0 for outer and anything else for inner. Storing it lets a test
        // check which one was asked for.
        w->lastQualifier = static_cast<int>(b);
        *reinterpret_cast<UiRect*>(c) = b != 0 ? w->inner : w->outer;
        return 1;
    case UiProp_PlaceRect: *reinterpret_cast<UiRect*>(c) = w->place; return 1;
    case UiProp_TextPtr: *reinterpret_cast<const char**>(c) = w->text; return 1;
    case UiProp_Text:
        if (w->text != nullptr) {
            // b is the buffer size, and without a positive one 256 bytes are assumed. Longer text
            // is cut and still terminated: with b = 4, "hello" becomes "hel". A null text leaves
            // the buffer untouched, yet the answer is 1.
            std::snprintf(reinterpret_cast<char*>(c), b > 0 ? size_t(b) : 256, "%s", w->text);
        }
        return 1;
    default: return 0;
    }
}

inline void FakeWidget_Init(FakeWidget* w)
{
    *w = FakeWidget{};
    // Has to follow the reset, which wipes head as well.
    UiObject_Init(&w->head, &FakeWidgetProc, nullptr, nullptr);
}

}  // namespace widgettest
