// The visual box almost every widget embeds: a rectangle with focus, no-focus and hidden flags,
// an optional background image and a shared style that gives margins, colours and border kind.
#pragma once

#include "panel/draw/Geometry.h"
#include "panel/object/UiObject.h"

#include <cstdint>

// Style records of the pages, shared by many frames and never written through a frame: a frame
// that is told a style property (a margin, a colour, its border) first takes its own copy of the
// style, so the set changes that frame alone. A shared style written through one field once moved
// the text of every field drawn with it.
struct FrameStyle {
    int32_t id;             // belongs to the page that uses the style; the frame never reads it
    int32_t marginX;        // 41
    int32_t marginY;        // 42
    uint32_t colourA;       // 43: fill, gradient top
    uint32_t colourB;       // 45: gradient bottom, bar colour of bar meters
    int32_t paintCode;      // 641: non-zero paints a gradient instead of the fill
    uint32_t focusColour;   // 47
    int32_t kind;           // 82: the border drawn after the fill
    uint32_t borderColour;  // 644: border of kinds 21..23 while not focused
};

// Border kinds, the numbers a frame style stores.
enum : int32_t {
    FrameKind_None = 0,
    FrameKind_Complement = 1,
    FrameKind_White = 2,
    FrameKind_Black = 3,
    FrameKind_Erase = 9,
    FrameKind_Rounded = 10,
    FrameKind_Ring = 20,
    FrameKind_BorderRing = 21,
    FrameKind_Border = 22,
    FrameKind_BorderNoFill = 23,
    FrameKind_Bevel = 30,
};

struct Frame {
    UiObject head;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t focused;          // 74
    int32_t noFocus;          // 73
    int32_t hidden;           // 72
    int32_t background;       // 80: ImageNumber shown instead of the fill
    const FrameStyle* style;  // 25, 37: shared, or `own` once a style property was set
    FrameStyle own;           // this frame's copy of its style, made by the first style property set
};

void Frame_Create(Frame* frame, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t Frame_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Used by every class that embeds a frame: constructs it with the class procedure, the given
// owner and no style.
void Frame_CreatePart(Frame* frame, UiObject* owner);
inline UiRect Frame_Rect(const Frame& f) { return UiRect{f.x, f.y, f.width, f.height}; }
