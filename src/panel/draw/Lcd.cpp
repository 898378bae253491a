#include "panel/draw/Lcd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
constexpr LcdRect kScreen{0, 0, kLcdWidth - 1, kLcdHeight - 1};
LcdRect g_limit = kScreen;
LcdRegion g_written{};
LcdRegion g_sinceMark{};

bool Empty(const LcdRect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

LcdRect Intersect(const LcdRect& a, const LcdRect& b)
{
    return LcdRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

LcdRect Union(const LcdRect& a, const LcdRect& b)
{
    return LcdRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

int64_t Area(const LcdRect& r) { return Empty(r) ? 0 : int64_t{r.x1 - r.x0 + 1} * (r.y1 - r.y0 + 1); }

// Two rectangles that overlap or lie this close cost less as one than as two flushes.
constexpr int kMergeGap = 16;
bool Near(const LcdRect& a, const LcdRect& b)
{
    return a.x0 <= b.x1 + kMergeGap && b.x0 <= a.x1 + kMergeGap && a.y0 <= b.y1 + kMergeGap && b.y0 <= a.y1 + kMergeGap;
}

// The rectangle the latest writes grew, kept apart while the writes stay close together (the
// segments of a curve, the glyphs of a text), so most writes cost a comparison and a union.
LcdRect g_pending{0, 0, -1, -1};

void NoteWritten(const LcdRect& r)
{
    // Most writes land inside a rectangle already noted (a glyph in its text, a run in its box).
    const auto inside = [&r](const LcdRegion& g) {
        for (int i = 0; i < g.count; ++i) {
            const LcdRect& o = g.rect[i];
            if (r.x0 >= o.x0 && r.x1 <= o.x1 && r.y0 >= o.y0 && r.y1 <= o.y1) {
                return true;
            }
        }
        return false;
    };
    if (!inside(g_written)) {
        LcdRegion_Add(&g_written, r);
    }
    if (!inside(g_sinceMark)) {
        LcdRegion_Add(&g_sinceMark, r);
    }
}

void SettlePending()
{
    if (!Empty(g_pending)) {
        NoteWritten(g_pending);
        g_pending = LcdRect{0, 0, -1, -1};
    }
}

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
    if (y < g_limit.y0 || y > g_limit.y1) {
        return;
    }
    from = std::max(from, g_limit.x0);
    to = std::min(to, g_limit.x1);
    if (from > to) {
        return;
    }
    uint32_t* row = Lcd_Cells() + y * kLcdWidth;
    for (int x = from; x <= to; ++x) {
        row[x] = colour;
    }
    Lcd_Touch(from, y, to, y);
}

void VerticalRun(int x, int from, int to, uint32_t colour)
{
    if (x < g_limit.x0 || x > g_limit.x1) {
        return;
    }
    from = std::max(from, g_limit.y0);
    to = std::min(to, g_limit.y1);
    if (from > to) {
        return;
    }
    uint32_t* cells = Lcd_Cells();
    for (int y = from; y <= to; ++y) {
        cells[y * kLcdWidth + x] = colour;
    }
    Lcd_Touch(x, from, x, to);
}

// Visits the cells of the line from (x0, y0) towards (x1, y1), its end cell left out, in order.
// Once the line has run past the screen along its main axis nothing later can show, so a wild end
// point costs no more than the screen is wide. 64-bit error terms: corners come from callers
// unchecked and 2*dx may not fit 32 bits.
template <class Visit>
inline void LineCells(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Visit visit)
{
    const int64_t dx = std::llabs(x1 - x0);
    const int64_t dy = std::llabs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    auto gone = [](int64_t v, int step, int limit) { return step > 0 ? v >= limit : v < 0; };
    int64_t x = x0;
    int64_t y = y0;
    visit(x, y);
    // The steep and the flat line step mirrored axes; each half keeps its own axis and bound in
    // the loop rather than swapping them through references at every cell.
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
            visit(x, y);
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
            visit(x, y);
        }
    }
}

// The screen cells a primitive may reach inside the corners it was given, for the recorder.
LcdRect OnScreen(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return LcdRect{static_cast<int32_t>(std::max<int64_t>(std::min(x0, x1), 0)),
                   static_cast<int32_t>(std::max<int64_t>(std::min(y0, y1), 0)),
                   static_cast<int32_t>(std::min<int64_t>(std::max(x0, x1), kLcdWidth - 1)),
                   static_cast<int32_t>(std::min<int64_t>(std::max(y0, y1), kLcdHeight - 1))};
}

// Reports a primitive to the recorder when one listens; true when its cells are to be left alone.
bool Recorded(DrawOp op, int32_t v0, int32_t v1, int32_t v2, int32_t v3, uint32_t c0, uint32_t c1, const LcdRect& box)
{
    if (DrawList_Recording() == nullptr) {
        return false;
    }
    DrawEntry e{};
    e.op = op;
    e.v[0] = v0;
    e.v[1] = v1;
    e.v[2] = v2;
    e.v[3] = v3;
    e.colour0 = c0;
    e.colour1 = c1;
    e.box = box;
    DrawList_Add(e, nullptr, nullptr);
    return !DrawList_Drawing();
}

// x * 255 / 31 and x * 255 / 63 for every 5- and 6-bit x, as a multiply and a shift that fit
// 16-bit lanes (checked against the division for every input by the tests).
constexpr uint32_t Scale5(uint32_t x) { return (x * 1053u) >> 7; }
constexpr uint32_t Scale6(uint32_t x) { return (x * 259u + 3u) >> 6; }

inline void Convert24One(uint32_t c, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(Scale5(c & 0x1F));
    out[1] = static_cast<uint8_t>(Scale6((c >> 5) & 0x3F));
    out[2] = static_cast<uint8_t>(Scale5((c >> 11) & 0x1F));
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
    g_written = {};
    g_pending = LcdRect{0, 0, -1, -1};
    // Whatever the cells hold now was drawn by nobody the page painter knows.
    LcdRegion_Add(&g_sinceMark, kScreen);
}

void LcdRegion_Add(LcdRegion* region, LcdRect rect)
{
    if (region == nullptr || Empty(rect)) {
        return;
    }
    for (int i = 0; i < region->count; ++i) {
        const LcdRect& o = region->rect[i];
        if (rect.x0 >= o.x0 && rect.x1 <= o.x1 && rect.y0 >= o.y0 && rect.y1 <= o.y1) {
            return;  // covered already
        }
    }
    // Merge with every rectangle it comes near, as often as the grown one reaches another.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < region->count; ++i) {
            if (Near(region->rect[i], rect)) {
                rect = Union(rect, region->rect[i]);
                region->rect[i] = region->rect[--region->count];
                merged = true;
                break;
            }
        }
    }
    if (region->count < kLcdRegionRects) {
        region->rect[region->count++] = rect;
        return;
    }
    // Full: the new rectangle joins the one whose union with it grows least.
    int best = 0;
    int64_t growth = INT64_MAX;
    for (int i = 0; i < region->count; ++i) {
        const int64_t g = Area(Union(region->rect[i], rect)) - Area(region->rect[i]);
        if (g < growth) {
            growth = g;
            best = i;
        }
    }
    const LcdRect joined = Union(region->rect[best], rect);
    region->rect[best] = region->rect[--region->count];
    LcdRegion_Add(region, joined);
}

bool LcdRegion_Intersects(const LcdRegion& region, const LcdRect& rect)
{
    for (int i = 0; i < region.count; ++i) {
        if (!Empty(Intersect(region.rect[i], rect))) {
            return true;
        }
    }
    return false;
}

LcdRect LcdRegion_Bounds(const LcdRegion& region)
{
    LcdRect b{-1, -1, -1, -1};
    for (int i = 0; i < region.count; ++i) {
        b = i == 0 ? region.rect[i] : Union(b, region.rect[i]);
    }
    return b;
}

const LcdRegion& Lcd_Written()
{
    SettlePending();
    return g_written;
}

const LcdRegion& Lcd_WrittenSinceMark()
{
    SettlePending();
    return g_sinceMark;
}

void Lcd_Mark()
{
    SettlePending();
    g_sinceMark = {};
}

void Lcd_Touch(int x0, int y0, int x1, int y1)
{
    const LcdRect r{x0, y0, x1, y1};
    if (!Empty(g_pending) && Near(g_pending, r)) {
        g_pending = Union(g_pending, r);
        return;
    }
    SettlePending();
    g_pending = r;
}

void Lcd_SetLimit(const LcdRect* limit) { g_limit = limit != nullptr ? Intersect(*limit, kScreen) : kScreen; }
const LcdRect& Lcd_Limit() { return g_limit; }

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
    SettlePending();
    if (lcd.flush != nullptr) {
        const LcdRegion written = g_written;
        for (int i = 0; i < written.count; ++i) {
            lcd.flush(lcd.pixels, &written.rect[i]);
        }
    }
    g_written = {};
    lcd.update = {-1, -1, -1, -1};
}

bool Lcd_UpdateClip(LcdRect* clip)
{
    const LcdRect& u = Lcd().update;
    if (u.x1 < 0) {
        return false;
    }
    clip->x0 = std::max(u.x0, g_limit.x0);
    clip->y0 = std::max(u.y0, g_limit.y0);
    clip->x1 = std::min(u.x1, g_limit.x1);
    clip->y1 = std::min(u.y1, g_limit.y1);
    return clip->x0 <= clip->x1 && clip->y0 <= clip->y1;
}

void Lcd_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (Recorded(DrawOp::Line, x0, y0, x1, y1, colour, 0, OnScreen(x0, y0, x1, y1))) {
        return;
    }
    LcdRect u = Lcd().update;
    u = Intersect(u, g_limit);
    uint32_t* const cells = Lcd_Cells();
    if (x0 >= u.x0 && x0 <= u.x1 && y0 >= u.y0 && y0 <= u.y1 && x1 >= u.x0 && x1 <= u.x1 && y1 >= u.y0 && y1 <= u.y1) {
        // Both ends inside (the usual segment of a curve): every cell between is too, and the line
        // runs one way on each axis, so its first and last cells bound what it writes.
        int64_t lastX = x0;
        int64_t lastY = y0;
        LineCells(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
            cells[y * kLcdWidth + x] = colour;
            lastX = x;
            lastY = y;
        });
        const int xl = static_cast<int>(lastX);
        const int yl = static_cast<int>(lastY);
        Lcd_Touch(std::min(x0, xl), std::min(y0, yl), std::max(x0, xl), std::max(y0, yl));
        return;
    }
    // The cells written, for the flush; the update rectangle and the limit lie on the screen.
    int32_t left = kLcdWidth;
    int32_t top = kLcdHeight;
    int32_t right = -1;
    int32_t bottom = -1;
    LineCells(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
        if (x >= u.x0 && x <= u.x1 && y >= u.y0 && y <= u.y1) {
            const int32_t cx = static_cast<int32_t>(x);
            const int32_t cy = static_cast<int32_t>(y);
            cells[cy * kLcdWidth + cx] = colour;
            left = std::min(left, cx);
            right = std::max(right, cx);
            top = std::min(top, cy);
            bottom = std::max(bottom, cy);
        }
    });
    if (right >= 0) {
        Lcd_Touch(left, top, right, bottom);
    }
}

void Lcd_DrawRect(int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (Recorded(DrawOp::Rect, x0, y0, x1, y1, colour, 0, OnScreen(x0, y0, x1, y1))) {
        return;
    }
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
    if (Recorded(DrawOp::Fill, x0, y0, x1, y1, colour, 0, OnScreen(x0, y0, x1, y1))) {
        return;
    }
    LcdRect c;
    if (x0 > x1 || y0 > y1 || !Lcd_UpdateClip(&c)) {
        return;
    }
    const int fx0 = std::max(x0, c.x0);
    const int fx1 = std::min(x1, c.x1);
    const int fy0 = std::max(y0, c.y0);
    const int fy1 = std::min(y1, c.y1);
    if (fx0 > fx1 || fy0 > fy1) {
        return;
    }
    uint32_t* const cells = Lcd_Cells();
    for (int y = fy0; y <= fy1; ++y) {
        std::fill(cells + y * kLcdWidth + fx0, cells + y * kLcdWidth + fx1 + 1, colour);
    }
    Lcd_Touch(fx0, fy0, fx1, fy1);
}

void Lcd_FillGradient(int x0, int y0, int x1, int y1, uint32_t colour0, uint32_t colour1)
{
    if (y0 > y1) {
        return;
    }
    if (Recorded(DrawOp::Gradient, x0, y0, x1, y1, colour0, colour1, OnScreen(x0, y0, x1, y1))) {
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
    // Gradients ignore the update rectangle but keep to the screen and the limit; rows above it
    // still advance the colour (all at once) so the visible part is the same as if it were all
    // drawn.
    const int cx0 = std::max(x0, g_limit.x0);
    const int cx1 = std::min(x1, g_limit.x1);
    const int64_t lastRow = std::min<int64_t>(y1, g_limit.y1);
    if (cx0 > cx1 || y0 > lastRow) {
        return;
    }
    int64_t y = y0;
    if (y < g_limit.y0) {
        const int64_t skipped = g_limit.y0 - y;
        r += stepR * skipped;
        g += stepG * skipped;
        b += stepB * skipped;
        y = g_limit.y0;
    }
    if (y <= lastRow) {
        Lcd_Touch(cx0, static_cast<int>(y), cx1, static_cast<int>(lastRow));
    }
    uint32_t* const cells = Lcd_Cells();
    for (; y <= lastRow; ++y) {
        const uint32_t colour = static_cast<uint32_t>(((r >> 8) << 11) | ((g >> 8) << 5) | (b >> 8));
        uint32_t* row = cells + y * kLcdWidth;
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
    g_limit = kScreen;
    g_written = {};
    g_pending = LcdRect{0, 0, -1, -1};
    g_sinceMark = {};
    LcdRegion_Add(&g_sinceMark, kScreen);
}

bool Lcd_GuardsIntactForTest()
{
    const Storage& s = Store();
    return std::all_of(std::begin(s.front), std::end(s.front), [](uint32_t v) { return v == kGuardValue; }) &&
           std::all_of(std::begin(s.back), std::end(s.back), [](uint32_t v) { return v == kGuardValue; });
}

void Lcd_ConvertTo24(const uint32_t* cells, size_t count, uint8_t* bgr)
{
    for (size_t i = 0; i < count; ++i) {
        Convert24One(cells[i], bgr + i * 3);
    }
}

// ---- Records of drawings ----------------------------------------------------------------------

namespace {

DrawList* g_list = nullptr;
bool g_draw = true;

uint32_t Keep(DrawList* list, const char* s)
{
    if (s == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(s);
    if (list->text.size() + length + 1 > kDrawListText) {
        list->overflow = true;
        return 0;
    }
    const uint32_t at = static_cast<uint32_t>(list->text.size()) + 1;
    list->text.append(s, length + 1);
    return at;
}

const char* At(const DrawList& list, uint32_t at) { return at == 0 ? nullptr : list.text.data() + (at - 1); }

bool SameText(const DrawList& a, uint32_t atA, const DrawList& b, uint32_t atB)
{
    const char* x = At(a, atA);
    const char* y = At(b, atB);
    return x == nullptr || y == nullptr ? x == y : std::strcmp(x, y) == 0;
}

bool Batch(DrawOp op) { return op == DrawOp::Lines || op == DrawOp::Fills; }

const int32_t* Items(const DrawList& list, const DrawEntry& e) { return list.items.data() + e.v[0]; }

// The cells one item of a batch may reach (as OnScreen, in 32 bits: no sum is taken).
inline LcdRect ItemBox(const int32_t* item)
{
    return LcdRect{std::max(std::min(item[0], item[2]), 0), std::max(std::min(item[1], item[3]), 0),
                   std::min(std::max(item[0], item[2]), kLcdWidth - 1),
                   std::min(std::max(item[1], item[3]), kLcdHeight - 1)};
}

// Two batches of one kind, colour and length: their items may differ one by one.
bool SameShape(const DrawEntry& x, const DrawEntry& y)
{
    return Batch(x.op) && x.op == y.op && x.v[1] == y.v[1] && x.colour0 == y.colour0;
}

bool Same(const DrawList& a, const DrawEntry& x, const DrawList& b, const DrawEntry& y)
{
    if (Batch(x.op) || Batch(y.op)) {
        return SameShape(x, y) && std::memcmp(Items(a, x), Items(b, y), sizeof(int32_t) * 4 * size_t(x.v[1])) == 0;
    }
    return x.op == y.op && std::memcmp(x.v, y.v, sizeof x.v) == 0 && x.colour0 == y.colour0 && x.colour1 == y.colour1 &&
           x.box.x0 == y.box.x0 && x.box.y0 == y.box.y0 && x.box.x1 == y.box.x1 && x.box.y1 == y.box.y1 &&
           SameText(a, x.nameAt, b, y.nameAt) && SameText(a, x.textAt, b, y.textAt);
}

bool Meets(const LcdRect& a, const LcdRect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1 && a.x0 <= a.x1 && a.y0 <= a.y1;
}

// Whether the entry, drawn again, writes every cell of part: a fill, a gradient or an image
// (pictures have no transparent cells) whose box holds part whole. What was drawn under it there
// cannot show.
bool Covers(const DrawEntry& e, const LcdRect& part)
{
    const bool opaque = e.op == DrawOp::Image ||
                        ((e.op == DrawOp::Fill || e.op == DrawOp::Gradient) && e.v[0] <= e.v[2] && e.v[1] <= e.v[3]);
    return opaque && e.box.x0 <= part.x0 && e.box.y0 <= part.y0 && e.box.x1 >= part.x1 && e.box.y1 >= part.y1;
}

void DrawAgain(const DrawList& list, const DrawEntry& e)
{
    const int32_t* v = e.v;
    switch (e.op) {
    case DrawOp::Line: Lcd_DrawLine(v[0], v[1], v[2], v[3], e.colour0); break;
    case DrawOp::Rect: Lcd_DrawRect(v[0], v[1], v[2], v[3], e.colour0); break;
    case DrawOp::Fill: Lcd_FillRect(v[0], v[1], v[2], v[3], e.colour0); break;
    case DrawOp::Gradient: Lcd_FillGradient(v[0], v[1], v[2], v[3], e.colour0, e.colour1); break;
    case DrawOp::Image:
    case DrawOp::Text:
        if (e.replay != nullptr) {
            e.replay(At(list, e.nameAt), At(list, e.textAt), v, e.colour0);
        }
        break;
    case DrawOp::Lines:
    case DrawOp::Fills: break;  // item by item, by the caller
    }
}

// Draws again the items of a batch that reach part.
void DrawItemsAgain(const DrawList& list, const DrawEntry& e, const LcdRect& part)
{
    const int32_t* item = Items(list, e);
    for (int32_t k = 0; k < e.v[1]; ++k, item += 4) {
        if (Meets(ItemBox(item), part)) {
            if (e.op == DrawOp::Lines) {
                Lcd_DrawLine(item[0], item[1], item[2], item[3], e.colour0);
            } else {
                Lcd_FillRect(item[0], item[1], item[2], item[3], e.colour0);
            }
        }
    }
}

// Records a batch as one entry; true when its cells are to be left alone.
bool RecordedBatch(DrawOp op, const int32_t* items, int count, uint32_t colour)
{
    DrawList* list = g_list;
    if (list == nullptr) {
        return false;
    }
    if (!list->overflow) {
        if (list->items.size() + 4 * size_t(count) > kDrawListItems) {
            list->overflow = true;
        } else {
            DrawEntry e{};
            e.op = op;
            e.v[0] = static_cast<int32_t>(list->items.size());
            e.v[1] = count;
            e.colour0 = colour;
            LcdRect box = ItemBox(items);
            for (int k = 1; k < count; ++k) {
                const LcdRect b = ItemBox(items + 4 * k);
                box.x0 = std::min(box.x0, b.x0);
                box.y0 = std::min(box.y0, b.y0);
                box.x1 = std::max(box.x1, b.x1);
                box.y1 = std::max(box.y1, b.y1);
            }
            e.box = box;
            list->items.insert(list->items.end(), items, items + 4 * size_t(count));
            DrawList_Add(e, nullptr, nullptr);
        }
    }
    return !g_draw;
}

// Draws a batch item by item with no recorder listening (the batch was recorded whole).
template <class Draw>
void DrawItems(const int32_t* items, int count, Draw draw)
{
    DrawList* const recording = g_list;
    const bool drawing = g_draw;
    g_list = nullptr;
    g_draw = true;
    for (int k = 0; k < count; ++k, items += 4) {
        draw(items[0], items[1], items[2], items[3]);
    }
    g_list = recording;
    g_draw = drawing;
}

}  // namespace

void DrawList_Begin(DrawList* list, bool draw)
{
    g_list = list;
    g_draw = list == nullptr || draw;
    if (list != nullptr) {
        list->entries.clear();
        list->items.clear();
        list->text.clear();
        list->overflow = false;
    }
}

void DrawList_End()
{
    g_list = nullptr;
    g_draw = true;
}

DrawList* DrawList_Recording() { return g_list; }
bool DrawList_Drawing() { return g_draw; }

void DrawList_Add(const DrawEntry& entry, const char* name, const char* text)
{
    DrawList* list = g_list;
    if (list == nullptr || list->overflow) {
        return;
    }
    if (list->entries.size() >= kDrawListEntries) {
        list->overflow = true;
        return;
    }
    DrawEntry e = entry;
    e.nameAt = Keep(list, name);
    e.textAt = Keep(list, text);
    list->entries.push_back(e);
}

void DrawList_Diff(const DrawList& before, const DrawList& after, LcdRegion* damage)
{
    const size_t common = std::min(before.entries.size(), after.entries.size());
    // Differences come in runs (the segments of a curve that moved): a run that stays together is
    // one rectangle before it reaches the region.
    LcdRect run{0, 0, -1, -1};
    const auto add = [&run, damage](const LcdRect& box) {
        if (box.x1 < box.x0 || box.y1 < box.y0) {
            return;
        }
        if (run.x1 >= run.x0 && box.x0 <= run.x1 + 8 && run.x0 <= box.x1 + 8 && box.y0 <= run.y1 + 8 &&
            run.y0 <= box.y1 + 8) {
            run = LcdRect{std::min(run.x0, box.x0), std::min(run.y0, box.y0), std::max(run.x1, box.x1),
                          std::max(run.y1, box.y1)};
            return;
        }
        LcdRegion_Add(damage, run);
        run = box;
    };
    size_t i = 0;
    for (; i < common; ++i) {
        const DrawEntry& x = before.entries[i];
        const DrawEntry& y = after.entries[i];
        if (Same(before, x, after, y)) {
            continue;
        }
        if (SameShape(x, y)) {
            const int32_t* a = Items(before, x);
            const int32_t* b = Items(after, y);
            for (int32_t k = 0; k < x.v[1]; ++k, a += 4, b += 4) {
                if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3]) {
                    add(ItemBox(a));
                    add(ItemBox(b));
                }
            }
            continue;
        }
        add(x.box);
        add(y.box);
    }
    LcdRegion_Add(damage, run);
    for (size_t k = i; k < before.entries.size(); ++k) {
        LcdRegion_Add(damage, before.entries[k].box);
    }
    for (size_t k = i; k < after.entries.size(); ++k) {
        LcdRegion_Add(damage, after.entries[k].box);
    }
}

void DrawList_Replay(const DrawList& list, const LcdRegion& region)
{
    DrawList* const recording = g_list;
    const bool drawing = g_draw;
    DrawList_End();
    for (int r = 0; r < region.count; ++r) {
        const LcdRect& part = region.rect[r];
        Lcd_SetLimit(&part);
        // Drawing starts at the last entry that covers the part: the layers under it (the page's
        // background, a graph's back) would only be drawn over.
        size_t first = list.entries.size();
        while (first > 0 && !Covers(list.entries[first - 1], part)) {
            --first;
        }
        first = first > 0 ? first - 1 : 0;
        for (size_t k = first; k < list.entries.size(); ++k) {
            const DrawEntry& e = list.entries[k];
            if (!Meets(e.box, part)) {
                continue;
            }
            if (Batch(e.op)) {
                DrawItemsAgain(list, e, part);
            } else {
                DrawAgain(list, e);
            }
        }
    }
    Lcd_SetLimit(nullptr);
    g_list = recording;
    g_draw = drawing;
}

void Lcd_DrawLines(const int32_t* items, int count, uint32_t colour)
{
    if (items == nullptr || count <= 0 || RecordedBatch(DrawOp::Lines, items, count, colour)) {
        return;
    }
    DrawItems(items, count, [colour](int x0, int y0, int x1, int y1) { Lcd_DrawLine(x0, y0, x1, y1, colour); });
}

void Lcd_FillRects(const int32_t* items, int count, uint32_t colour)
{
    if (items == nullptr || count <= 0 || RecordedBatch(DrawOp::Fills, items, count, colour)) {
        return;
    }
    DrawItems(items, count, [colour](int x0, int y0, int x1, int y1) { Lcd_FillRect(x0, y0, x1, y1, colour); });
}
