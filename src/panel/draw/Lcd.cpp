#include "panel/draw/Lcd.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// Guard cells on both sides of the picture; nothing may ever write them. They cost 8 KB and let
// tests prove the clipping instead of hoping for it.
constexpr int kGuardCells = 1024;
constexpr uint32_t kGuardValue = 0xA5A5F00Du;
constexpr int kCellCount = kLcdWidth * kLcdHeight;

struct Storage {
    uint32_t front[kGuardCells];
    uint32_t cells[kCellCount];
    uint32_t back[kGuardCells];
};

Storage& Store()
{
    static Storage s;
    static const bool guarded = [] {
        std::fill(std::begin(s.front), std::end(s.front), kGuardValue);
        std::fill(std::begin(s.back), std::end(s.back), kGuardValue);
        return true;
    }();
    (void)guarded;
    return s;
}

// The rectangle starts empty and the pixel pointer valid, so a paint or flush that comes in
// before the view has installed its callback does no harm.
LcdFrameBuffer g_lcd{nullptr, nullptr, {-1, -1, -1, -1}};

LcdFrameBuffer& Lcd()
{
    if (g_lcd.pixels == nullptr) {
        g_lcd.pixels = Store().cells;
    }
    return g_lcd;
}

// Draws cells (x, y) for the run from..to along one axis, each only on the screen.
void HorizontalRun(int y, int from, int to, uint32_t colour)
{
    if (y < 0 || y >= kLcdHeight) {
        return;
    }
    from = std::max(from, 0);
    to = std::min(to, kLcdWidth - 1);
    uint32_t* row = Lcd_Cells() + y * kLcdWidth;
    for (int x = from; x <= to; ++x) {
        row[x] = colour;
    }
}

void VerticalRun(int x, int from, int to, uint32_t colour)
{
    if (x < 0 || x >= kLcdWidth) {
        return;
    }
    from = std::max(from, 0);
    to = std::min(to, kLcdHeight - 1);
    uint32_t* cells = Lcd_Cells();
    for (int y = from; y <= to; ++y) {
        cells[y * kLcdWidth + x] = colour;
    }
}

}  // namespace

const LcdFrameBuffer* Lcd_Get() { return &Lcd(); }
uint32_t* Lcd_Cells() { return Store().cells; }

void Lcd_Init(LcdFlushProc callback)
{
    LcdFrameBuffer& lcd = Lcd();
    lcd.pixels = Store().cells;
    lcd.flush = callback;
    lcd.update = {-1, -1, -1, -1};
}

void Lcd_AddDirtyRect(int x0, int y0, int x1, int y1)
{
    LcdRect& u = Lcd().update;
    if (u.x1 < 0) {
        u = {x0, y0, x1, y1};
        return;
    }
    u.x0 = std::min(u.x0, x0);
    u.y0 = std::min(u.y0, y0);
    u.x1 = std::max(u.x1, x1);
    u.y1 = std::max(u.y1, y1);
}

void Lcd_Flush()
{
    LcdFrameBuffer& lcd = Lcd();
    if (lcd.update.x1 >= 0 && lcd.flush != nullptr) {
        lcd.flush(lcd.pixels, &lcd.update);
    }
    lcd.update = {-1, -1, -1, -1};
}

bool Lcd_UpdateClip(LcdRect* clip)
{
    const LcdRect& u = Lcd().update;
    if (u.x1 < 0) {
        return false;
    }
    clip->x0 = std::max(u.x0, 0);
    clip->y0 = std::max(u.y0, 0);
    clip->x1 = std::min(u.x1, kLcdWidth - 1);
    clip->y1 = std::min(u.y1, kLcdHeight - 1);
    return clip->x0 <= clip->x1 && clip->y0 <= clip->y1;
}

void Lcd_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    const LcdRect u = Lcd().update;
    // 64-bit error terms: corners come from callers unchecked and 2*dx may not fit 32 bits.
    const int64_t dx = std::llabs(int64_t{x1} - x0);
    const int64_t dy = std::llabs(int64_t{y1} - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    int64_t x = x0;
    int64_t y = y0;
    auto plot = [&] {
        if (x >= u.x0 && x <= u.x1 && y >= u.y0 && y <= u.y1) {
            Lcd_PutScreen(static_cast<int>(x), static_cast<int>(y), colour);
        }
    };
    plot();
    // Once the line has run past the screen along its main axis nothing later can show, so a
    // wild end point costs no more than the screen is wide.
    auto gone = [&](int64_t v, int step, int limit) { return step > 0 ? v >= limit : v < 0; };
    if (dx < dy) {
        int64_t d = 2 * dx - dy;
        for (int64_t i = 0; i < dy - 1; ++i) {
            if (d > 0) {
                x += sx;
                d += 2 * (dx - dy);
            } else {
                d += 2 * dx;
            }
            y += sy;
            if (gone(y, sy, kLcdHeight)) {
                break;
            }
            plot();
        }
    } else {
        int64_t d = 2 * dy - dx;
        for (int64_t i = 0; i < dx - 1; ++i) {
            if (d > 0) {
                y += sy;
                d += 2 * (dy - dx);
            } else {
                d += 2 * dy;
            }
            x += sx;
            if (gone(x, sx, kLcdWidth)) {
                break;
            }
            plot();
        }
    }
}

void Lcd_DrawRect(int x0, int y0, int x1, int y1, uint32_t colour)
{
    const LcdRect u = Lcd().update;
    if (u.x1 < 0) {
        return;
    }
    // Each edge is drawn only when its starting corner is inside the update rectangle, then runs
    // to its end or the rectangle's far edge, whichever comes first.
    const bool x0In = x0 >= u.x0 && x0 <= u.x1;
    if (x0In) {
        if (y0 >= u.y0 && y0 <= u.y1) {
            HorizontalRun(y0, x0, std::min(x1, u.x1), colour);
        }
        if (y1 >= u.y0 && y1 <= u.y1) {
            HorizontalRun(y1, x0, std::min(x1, u.x1), colour);
        }
    }
    if (y0 >= u.y0 && y0 <= u.y1) {
        if (x0In) {
            VerticalRun(x0, y0, std::min(y1, u.y1), colour);
        }
        if (x1 >= u.x0 && x1 <= u.x1) {
            VerticalRun(x1, y0, std::min(y1, u.y1), colour);
        }
    }
}

void Lcd_FillRect(int x0, int y0, int x1, int y1, uint32_t colour)
{
    LcdRect c;
    if (x0 > x1 || y0 > y1 || !Lcd_UpdateClip(&c)) {
        return;
    }
    const int fx0 = std::max(x0, c.x0);
    const int fx1 = std::min(x1, c.x1);
    const int fy0 = std::max(y0, c.y0);
    const int fy1 = std::min(y1, c.y1);
    for (int y = fy0; y <= fy1; ++y) {
        uint32_t* row = Lcd_Cells() + y * kLcdWidth;
        for (int x = fx0; x <= fx1; ++x) {
            row[x] = colour;
        }
    }
}

void Lcd_FillGradient(int x0, int y0, int x1, int y1, uint32_t colour0, uint32_t colour1)
{
    if (y0 > y1) {
        return;
    }
    const int64_t n = int64_t{y1} - y0;
    const int r0 = static_cast<int>((colour0 >> 11) & 0x1F);
    const int g0 = static_cast<int>((colour0 >> 5) & 0x3F);
    const int b0 = static_cast<int>(colour0 & 0x1F);
    const int r1 = static_cast<int>((colour1 >> 11) & 0x1F);
    const int g1 = static_cast<int>((colour1 >> 5) & 0x3F);
    const int b1 = static_cast<int>(colour1 & 0x1F);
    // One row has nothing to step over: it stays in colour 0 instead of dividing by zero.
    const int64_t stepR = n > 0 ? ((r1 - r0) * 256) / n : 0;
    const int64_t stepG = n > 0 ? ((g1 - g0) * 256) / n : 0;
    const int64_t stepB = n > 0 ? ((b1 - b0) * 256) / n : 0;
    int64_t r = r0 * 256;
    int64_t g = g0 * 256;
    int64_t b = b0 * 256;
    // Gradients ignore the update rectangle but never leave the screen; rows above it still
    // advance the colour (all at once) so the visible part is the same as if it were all drawn.
    const int cx0 = std::max(x0, 0);
    const int cx1 = std::min(x1, kLcdWidth - 1);
    const int64_t lastRow = std::min<int64_t>(y1, kLcdHeight - 1);
    int64_t y = y0;
    if (y < 0) {
        const int64_t skipped = -y;
        r += stepR * skipped;
        g += stepG * skipped;
        b += stepB * skipped;
        y = 0;
    }
    for (; y <= lastRow; ++y) {
        const uint32_t colour = static_cast<uint32_t>(((r >> 8) << 11) | ((g >> 8) << 5) | (b >> 8));
        uint32_t* row = Lcd_Cells() + y * kLcdWidth;
        for (int x = cx0; x <= cx1; ++x) {
            row[x] = colour;
        }
        r += stepR;
        g += stepG;
        b += stepB;
    }
}

void Lcd_ResetForTest()
{
    Storage& s = Store();
    std::fill(std::begin(s.cells), std::end(s.cells), 0u);
    std::fill(std::begin(s.front), std::end(s.front), kGuardValue);
    std::fill(std::begin(s.back), std::end(s.back), kGuardValue);
    g_lcd = {s.cells, nullptr, {-1, -1, -1, -1}};
}

bool Lcd_GuardsIntactForTest()
{
    const Storage& s = Store();
    return std::all_of(std::begin(s.front), std::end(s.front), [](uint32_t v) { return v == kGuardValue; }) &&
           std::all_of(std::begin(s.back), std::end(s.back), [](uint32_t v) { return v == kGuardValue; });
}
