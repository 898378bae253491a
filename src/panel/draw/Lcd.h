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
void Lcd_Flush();
void Lcd_AddDirtyRect(int x0, int y0, int x1, int y1);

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
    if (static_cast<unsigned>(x) < static_cast<unsigned>(kLcdWidth) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(kLcdHeight)) {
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
