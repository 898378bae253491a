// The front panel's frame buffer: 320 x 240 cells of RGB565, an update rectangle that collects
// what changed since the last flush, and the primitives every widget ends up calling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The screen's cells; its rectangles are inclusive corners, unlike the widgets' UiRect.
inline constexpr int kLcdWidth = 320;
inline constexpr int kLcdHeight = 240;

// Inclusive corners; empty while x1 < 0.
struct LcdRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

using LcdFlushProc = void (*)(const uint32_t* pixels, const LcdRect* rect);

struct LcdFrameBuffer {
    uint32_t* pixels;  // cell (x, y) at y * 320 + x, RGB565 in the low 16 bits
    LcdFlushProc flush;
    LcdRect update;
};

void Lcd_Init(LcdFlushProc callback);
// Hands every rectangle of cells written since the last flush to the callback (one call each,
// never the cells a paint only claimed), then empties the update rectangle and the written area.
void Lcd_Flush();
void Lcd_AddDirtyRect(int x0, int y0, int x1, int y1);

// A few rectangles that together cover an area; rectangles that come close are merged, and past
// the capacity the two whose union grows least become one, so the cover never loses a cell.
inline constexpr int kLcdRegionRects = 8;
struct LcdRegion {
    LcdRect rect[kLcdRegionRects];
    int count;
};
void LcdRegion_Add(LcdRegion* region, LcdRect rect);
bool LcdRegion_Intersects(const LcdRegion& region, const LcdRect& rect);
// The bounds of the whole region (x1 < 0 when empty).
LcdRect LcdRegion_Bounds(const LcdRegion& region);

// The cells written since the last flush, as a region (what the flush converts).
const LcdRegion& Lcd_Written();
// The cells written since the last mark, wherever the writing came from; the page painter marks
// after each page paint, so what is written between two page paints is known at the next one.
const LcdRegion& Lcd_WrittenSinceMark();
void Lcd_Mark();
// Notes cells written by a primitive of the drawing base (inclusive corners, already on the
// screen); the image and font primitives call it.
void Lcd_Touch(int x0, int y0, int x1, int y1);
// A scissor every primitive keeps to besides the update rectangle (null: the whole screen), so
// a drawing can be repeated for a part of the screen and leave every other cell as it was.
void Lcd_SetLimit(const LcdRect* limit);
const LcdRect& Lcd_Limit();

void Lcd_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour);
void Lcd_DrawRect(int x0, int y0, int x1, int y1, uint32_t colour);
void Lcd_FillRect(int x0, int y0, int x1, int y1, uint32_t colour);
void Lcd_FillGradient(int x0, int y0, int x1, int y1, uint32_t colour0, uint32_t colour1);
// Many lines or filled rectangles of one colour in one call (the segments of a curve, the columns
// under it): four numbers an item (a line's ends, a rectangle's corners), each drawn in order
// exactly as Lcd_DrawLine or Lcd_FillRect draws it. A record keeps the batch as one entry and
// compares it item by item, so a curve costs one entry but damages only the segments that moved.
void Lcd_DrawLines(const int32_t* items, int count, uint32_t colour);
void Lcd_FillRects(const int32_t* items, int count, uint32_t colour);

// The frame buffer record (never null; its cells are valid before Lcd_Init too).
const LcdFrameBuffer* Lcd_Get();
uint32_t* Lcd_Cells();
inline uint32_t Lcd_GetPixel(int x, int y) { return Lcd_Cells()[y * kLcdWidth + x]; }

// The cells clipped to both the update rectangle and the screen; false when nothing is left.
bool Lcd_UpdateClip(LcdRect* clip);
// One cell, written only when it lies on the screen (images and text use this).
inline void Lcd_PutScreen(int x, int y, uint32_t colour)
{
    const LcdRect& l = Lcd_Limit();
    if (x >= l.x0 && x <= l.x1 && y >= l.y0 && y <= l.y1) {
        Lcd_Cells()[y * kLcdWidth + x] = colour;
    }
}

// Converts count cells to 24-bit pixels, three bytes each in blue, green, red order, with the
// colour scale of Color_565To888 (full white stays full white). This is what a window does with
// every flushed rectangle, so it runs at the speed of a table lookup without the table.
void Lcd_ConvertTo24(const uint32_t* cells, size_t count, uint8_t* bgr);

// Tests: clear cells, rectangle and callback, and check that the guard cells around the buffer
// were never written.
void Lcd_ResetForTest();
bool Lcd_GuardsIntactForTest();

// ---- Records of drawings ----------------------------------------------------------------------
// A record of what the drawing primitives were asked to draw: each call with its arguments and
// the screen cells it may reach. Two records of the same picture taken one after the other
// differ only where the picture changed, so comparing them tells which cells a new drawing of
// it would change, and drawing the record again for those cells alone gives exactly the picture
// a complete drawing would give.
enum class DrawOp : uint8_t { Line, Rect, Fill, Gradient, Image, Text, Lines, Fills };

struct DrawEntry {
    DrawOp op;
    int32_t v[8];  // the primitive's numbers, in the order of its arguments
    uint32_t colour0;
    uint32_t colour1;
    uint32_t nameAt;  // image name or font path, in the record's text store (offset + 1; 0: none)
    uint32_t textAt;  // the text drawn (offset + 1; 0: none)
    LcdRect box;      // every cell the primitive may write, on the screen
    // Draws an image or a text entry again (the image and font primitives record it, so the
    // frame buffer needs to know neither): name, text, the numbers and the colour.
    void (*replay)(const char* name, const char* text, const int32_t* v, uint32_t colour);
};

struct DrawList {
    std::vector<DrawEntry> entries;
    std::vector<int32_t> items;  // the four numbers of each item of Lines and Fills entries
    std::string text;            // names and texts, each ending in '\0'
    bool overflow = false;       // more was drawn than a record holds: good for nothing
};

// Caps that keep a record bounded whatever a page draws.
inline constexpr size_t kDrawListEntries = 8192;
inline constexpr size_t kDrawListText = 64 * 1024;
inline constexpr size_t kDrawListItems = 4 * 8192;

// Starts recording into list (emptied first); with draw false the primitives only record and
// leave every cell as it is. Null ends the recording.
void DrawList_Begin(DrawList* list, bool draw);
void DrawList_End();
// The record being taken (null: none) and whether its primitives draw as well.
DrawList* DrawList_Recording();
bool DrawList_Drawing();
// Adds one primitive call to the record being taken.
void DrawList_Add(const DrawEntry& entry, const char* name, const char* text);

// Adds to damage the cells where a drawing of `after` may differ from one of `before`: both
// boxes of every call that differs at its place, and everything from where the lengths part.
void DrawList_Diff(const DrawList& before, const DrawList& after, LcdRegion* damage);
// Draws the record again, each rectangle of the region on its own with the primitives held to
// it; calls that reach none of the region are left out.
void DrawList_Replay(const DrawList& list, const LcdRegion& region);
