// The front panel's frame buffer: 320 x 240 cells of RGB565, an update rectangle that collects
// what changed since the last flush, and the primitives every widget ends up calling.
#pragma once

#include <cstddef>
#include <cstdint>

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
