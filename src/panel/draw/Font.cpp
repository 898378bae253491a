#include "panel/draw/Font.h"

#include "RORiv/Node/ByteOrder.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Resource.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Limits well above any real font; they keep every sum below in 32 bits.
constexpr int32_t kMaxSheetWidth = 16 * 256;
constexpr int32_t kMaxSheetHeight = 14 * 256;
constexpr int32_t kMaxSpacing = 1024;
constexpr size_t kMinInfoHeader = 40;

// The fonts parsed so far, by the path they were asked for: a page draws its texts in a few
// fonts by turns, and looking one up and parsing it again for every text cost more than drawing
// the text. An entry holds until the resources change (another provider, another generation).
constexpr int kFontCache = 8;
constexpr size_t kFontPathSize = 64;
struct CachedFont {
    char path[kFontPathSize];
    uint32_t generation;
    FontRecord record;
};
CachedFont g_fonts[kFontCache];
int g_fontCount = 0;
int g_fontNext = 0;  // the entry a new font replaces once all are taken

const FontRecord* LoadFont(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const uint32_t generation = Resource_Generation();
    const size_t length = std::strlen(path);
    const bool cacheable = length < kFontPathSize;
    for (int i = 0; cacheable && i < g_fontCount; ++i) {
        if (g_fonts[i].generation == generation && std::strcmp(g_fonts[i].path, path) == 0) {
            return &g_fonts[i].record;
        }
    }
    const char* from = std::strstr(path, "Arial");
    if (from == nullptr) {
        return nullptr;
    }
    const std::span<const uint8_t> bytes = Resource_Find(from);
    if (bytes.empty()) {
        return nullptr;
    }
    static FontRecord uncached;
    CachedFont* slot = nullptr;
    if (cacheable) {
        slot = g_fontCount < kFontCache ? &g_fonts[g_fontCount++] : &g_fonts[g_fontNext++ % kFontCache];
        slot->path[0] = '\0';
    }
    FontRecord* record = slot != nullptr ? &slot->record : &uncached;
    if (!Font_Parse(bytes, record)) {
        return nullptr;
    }
    if (slot != nullptr) {
        std::memcpy(slot->path, path, length + 1);
        slot->generation = generation;
    }
    return record;
}

inline unsigned Code(char c) { return static_cast<unsigned char>(c); }

// The pen runs in 1/64 pixel; each glyph's pixels go to the nearest whole column, then move by
// a column where rounding alone would make them touch the previous glyph although the outlines
// stand a pixel or more apart, or leave a gap more than a pixel wider than the outlines' own.
// Only the pixels move, never the pen, so no error adds up along the text.
struct Pen {
    const FontRecord& f;
    int64_t at64 = 0;
    unsigned prev = 0;
    int64_t prevAt64 = 0;    // where the previous glyph's pen stood
    int64_t prevInkEnd = 0;  // one past the previous glyph's last pixel column
    // First pixel column of the next glyph (the pen starts at 0 or where it was set); moves the
    // pen past it.
    int64_t Place(unsigned code)
    {
        if (prev != 0) {
            at64 += Font_Kerning(f, prev, code);
        }
        int64_t ink = (at64 + f.inkOffset64[code] + 32) >> 6;
        if (prev != 0 && f.abc[prev].b != 0 && f.abc[code].b != 0) {
            const int64_t idealGap64 = at64 + f.idealLeft64[code] - (prevAt64 + f.idealRight64[prev]);
            const int64_t gap = ink - prevInkEnd;
            const int64_t most = (idealGap64 + 64) >> 6;
            if (idealGap64 >= 64 && gap < 1) {
                ink += 1 - gap;
            } else if (idealGap64 > -64 && gap < 0) {
                ink -= gap;  // less than a pixel of overlap in the outlines: side by side
            } else if (gap > most) {
                ink -= gap - most;
            }
        }
        prev = code;
        prevAt64 = at64;
        prevInkEnd = ink + f.abc[code].b;
        at64 += f.advance64[code];
        return ink;
    }
};

int64_t Rounded(int64_t v64) { return (v64 + 32) >> 6; }

bool ParseLayout(std::span<const uint8_t> table, FontRecord* f)
{
    if (table.size() < size_t{kFntLayoutHeaderSize} || std::memcmp(table.data(), "SVLT", 4) != 0) {
        return true;  // a font without the table runs on its ABC widths
    }
    const uint8_t* p = table.data();
    const uint16_t version = Le_GetU16(p + 4);
    const uint16_t glyphs = Le_GetU16(p + 6);
    const uint32_t pairs = Le_GetU32(p + 8);
    if (version != 1 || glyphs != kFntAbcCount || pairs > uint32_t{kFntAbcCount} * kFntAbcCount) {
        return false;
    }
    const size_t need =
        size_t{kFntLayoutHeaderSize} + size_t{kFntAbcCount} * kFntLayoutGlyphSize + size_t{pairs} * kFntKernPairSize;
    if (table.size() < need) {
        return false;
    }
    const uint8_t* g = p + kFntLayoutHeaderSize;
    for (int i = 0; i < kFntAbcCount; ++i, g += kFntLayoutGlyphSize) {
        const int c = 32 + i;
        f->advance64[c] = static_cast<int16_t>(Le_GetU16(g));
        f->inkOffset64[c] = static_cast<int16_t>(Le_GetU16(g + 2));
        f->idealLeft64[c] = static_cast<int16_t>(Le_GetU16(g + 4));
        f->idealRight64[c] = static_cast<int16_t>(Le_GetU16(g + 6));
        f->pixelTop[c] = static_cast<int16_t>(Le_GetU16(g + 8));
        f->pixelRows[c] = static_cast<int16_t>(Le_GetU16(g + 10));
    }
    // Pairs must be printable codes, strictly ascending, so a binary search finds each one.
    uint32_t previousKey = 0;
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint8_t* r = g + size_t{i} * kFntKernPairSize;
        const uint32_t key = (uint32_t{r[0]} << 8) | r[1];
        if (r[0] < 32 || r[1] < 32 || key <= previousKey) {
            return false;
        }
        previousKey = key;
    }
    f->kernPairs = pairs == 0 ? nullptr : g;
    f->kernCount = pairs;
    f->layoutTable = true;
    return true;
}

// Where a glyph's set pixels lie in its cell (its first abc.b columns, cellHeight rows).
FontInk GlyphInk(const FontRecord& f, unsigned code)
{
    const FontGlyph& g = f.glyph[code];
    FontInk ink{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (int32_t k = 0; k < f.cellHeight; ++k) {
        const uint8_t* row = f.bits + size_t(f.sheetHeight - 1 - (g.top + k)) * f.rowStride;
        for (int32_t col = 0; col < static_cast<int32_t>(f.abc[code].b); ++col) {
            const int32_t sx = g.left + col;
            if (row[sx >> 3] & (0x80 >> (sx & 7))) {
                ink.col0 = std::min(ink.col0, col);
                ink.col1 = std::max(ink.col1, col + 1);
                ink.row0 = std::min(ink.row0, k);
                ink.row1 = std::max(ink.row1, k + 1);
            }
        }
    }
    return ink.col1 == INT32_MIN ? FontInk{0, 0, 0, 0} : ink;
}

void DrawGlyph(const FontRecord& f, unsigned code, int x, int top, uint32_t colour)
{
    const FontGlyph& g = f.glyph[code];
    const int32_t inkWidth = static_cast<int32_t>(f.abc[code].b);
    // Glyphs keep to the screen (and the limit, which lies on it), not to the update rectangle.
    const LcdRect& limit = Lcd_Limit();
    const int64_t firstX = std::max<int64_t>(x, limit.x0);
    const int64_t lastX = std::min<int64_t>(int64_t{x} + inkWidth - 1, limit.x1);
    const int64_t firstY = std::max<int64_t>(top, limit.y0);
    const int64_t lastY = std::min<int64_t>(int64_t{top} + f.cellHeight - 1, limit.y1);
    if (firstX > lastX || firstY > lastY) {
        return;
    }
    for (int32_t k = 0; k < f.cellHeight; ++k) {
        const int64_t screenY = int64_t{top} + k;
        if (screenY < limit.y0 || screenY > limit.y1) {
            continue;
        }
        const int32_t sheetRow = g.top + k;
        const uint8_t* row = f.bits + size_t(f.sheetHeight - 1 - sheetRow) * f.rowStride;
        for (int32_t col = 0; col < inkWidth; ++col) {
            const int32_t sx = g.left + col;
            if (row[sx >> 3] & (0x80 >> (sx & 7))) {
                const int64_t screenX = int64_t{x} + col;
                if (screenX >= limit.x0 && screenX <= limit.x1) {
                    Lcd_Cells()[screenY * kLcdWidth + screenX] = colour;
                }
            }
        }
    }
    Lcd_Touch(static_cast<int>(firstX), static_cast<int>(firstY), static_cast<int>(lastX), static_cast<int>(lastY));
}

}  // namespace

bool Font_Parse(std::span<const uint8_t> bytes, FontRecord* record)
{
    const size_t size = bytes.size();
    const uint8_t* p = bytes.data();
    if (size < kFntFileHeaderSize + kMinInfoHeader) {
        return false;
    }
    if (p[0] != 'B' || p[1] != 'M' || p[6] != 'D' || p[7] != 'D' || p[8] != 'F' || p[9] != 'F') {
        return false;
    }
    const uint32_t bfSize = Le_GetU32(p + 2);
    const uint32_t bfOffBits = Le_GetU32(p + 10);
    const uint8_t* info = p + kFntFileHeaderSize;
    const uint32_t infoSize = Le_GetU32(info);
    const int32_t width = Le_GetI32(info + 4);
    const int32_t height = Le_GetI32(info + 8);
    const uint16_t bitCount = Le_GetU16(info + 14);
    if (infoSize < kMinInfoHeader || infoSize > size - kFntFileHeaderSize || bitCount != 1) {
        return false;
    }
    // The sheet must be 16 x 14 whole cells, stored bottom-up, and fit in the bytes given.
    if (width < 16 || height < 14 || width > kMaxSheetWidth || height > kMaxSheetHeight) {
        return false;
    }
    const int32_t stride = ((width + 31) / 32) * 4;
    if (bfOffBits < kFntFileHeaderSize + infoSize || bfOffBits > size ||
        size_t(stride) * size_t(height) > size - bfOffBits) {
        return false;
    }
    if (bfSize > size || size - bfSize < size_t{kFntTrailerSize}) {
        return false;
    }
    FontRecord& f = *record;
    std::memset(&f, 0, sizeof f);
    f.infoHeader = info;
    f.bits = p + bfOffBits;
    f.sheetWidth = width;
    f.sheetHeight = height;
    f.rowStride = stride;
    f.cellWidth = width >> 4;
    f.cellHeight = height / 14;
    const uint8_t* trailer = p + bfSize;
    std::memcpy(f.textMetric, trailer, kFntTextMetricSize);
    const uint8_t* abc = trailer + kFntTextMetricSize;
    for (int i = 0; i < kFntAbcCount; ++i) {
        const uint8_t* r = abc + i * kFntAbcSize;
        FontAbc& e = f.abc[32 + i];
        e.a = Le_GetI32(r);
        e.b = Le_GetU32(r + 4);
        e.c = Le_GetI32(r + 8);
        // Ink wider than its cell would be read from the neighbour (or past the sheet).
        if (e.b > uint32_t(f.cellWidth) || e.a < -kMaxSpacing || e.a > kMaxSpacing || e.c < -kMaxSpacing ||
            e.c > kMaxSpacing) {
            return false;
        }
    }
    std::memcpy(f.logFont, abc + kFntAbcCount * kFntAbcSize, kFntLogFontSize);
    for (int c = 32; c < 256; ++c) {
        FontGlyph& g = f.glyph[c];
        g.left = ((c - 32) % 16) * f.cellWidth;
        g.top = ((c - 32) / 16) * f.cellHeight;
        g.bottom = g.top + f.cellHeight;
        g.right = g.left + static_cast<int32_t>(f.abc[c].b);
        g.advance = static_cast<int32_t>(f.abc[c].b) + f.abc[c].c;
        f.advance64[c] = (f.abc[c].a + g.advance) * 64;
        f.inkOffset64[c] = f.abc[c].a * 64;
        f.idealLeft64[c] = f.abc[c].a * 64;
        f.idealRight64[c] = (f.abc[c].a + static_cast<int32_t>(f.abc[c].b)) * 64;
    }
    for (int c = 32; c < 256; ++c) {
        f.ink[c] = GlyphInk(f, static_cast<unsigned>(c));
    }
    const size_t layoutAt = size_t{bfSize} + kFntTrailerSize;
    return ParseLayout(bytes.subspan(layoutAt), &f);
}

int32_t Font_Kerning(const FontRecord& f, unsigned left, unsigned right)
{
    if (f.kernPairs == nullptr || left > 255 || right > 255) {
        return 0;
    }
    const uint32_t key = (left << 8) | right;
    uint32_t lo = 0;
    uint32_t hi = f.kernCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* r = f.kernPairs + size_t{mid} * kFntKernPairSize;
        const uint32_t k = (uint32_t{r[0]} << 8) | r[1];
        if (k == key) {
            return static_cast<int16_t>(Le_GetU16(r + 2));
        }
        if (k < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return 0;
}

int Font_Layout(const FontRecord& f, const char* text, int count, int32_t* inkX)
{
    if (text == nullptr) {
        return 0;
    }
    Pen pen{f};
    for (int i = 0; i < count && text[i] != '\0'; ++i) {
        const int64_t x = pen.Place(Code(text[i]));
        if (inkX != nullptr) {
            inkX[i] = static_cast<int32_t>(x);
        }
    }
    return static_cast<int>(Rounded(pen.at64));
}

int Font_Load(const char* path, FontRecord** record)
{
    const FontRecord* f = LoadFont(path);
    if (f == nullptr) {
        return 0;
    }
    if (record != nullptr) {
        *record = const_cast<FontRecord*>(f);
    }
    return 1;
}

void Font_MeasureText(const char* path, const char* text, int count, int* widthSum, int /*unused*/, int* lastWidth,
                      int* height)
{
    const FontRecord* f = LoadFont(path);
    if (f == nullptr) {
        return;
    }
    auto full = [f](unsigned code) { return static_cast<int>(Rounded(f->advance64[code])); };
    if (text == nullptr || text[0] == '\0') {
        if (lastWidth != nullptr) {
            *lastWidth = full('A');
        }
        if (height != nullptr) {
            *height = f->cellHeight;
        }
        return;
    }
    int sum = widthSum != nullptr ? *widthSum : 0;
    unsigned last = 0;
    // Counting stops at the end of the text, so a count longer than the text reads nothing more.
    int n = 0;
    while (n < count && text[n] != '\0') {
        last = Code(text[n]);
        ++n;
    }
    sum += Font_Layout(*f, text, n, nullptr);
    if (widthSum != nullptr) {
        *widthSum = sum;
    }
    if (lastWidth != nullptr) {
        *lastWidth = full(last);
    }
    if (height != nullptr) {
        *height = f->cellHeight;
    }
}

namespace {

// Visits each glyph the drawing places, with its first pixel column; answers false when a
// glyph with ink is left out at the limits.
template <class Visit>
bool Walk(const FontRecord& f, const char* text, int left, int right, int rightAlign, Visit visit)
{
    if (rightAlign == 0) {
        Pen pen{f};
        for (const char* s = text; *s != '\0'; ++s) {
            const unsigned code = Code(*s);
            const int64_t x = int64_t{left} + pen.Place(code);
            if (x + int64_t{f.abc[code].b} >= right) {
                for (; *s != '\0'; ++s) {
                    if (f.abc[Code(*s)].b != 0) {
                        return false;
                    }
                }
                return true;
            }
            visit(code, x);
        }
        return true;
    }
    // Right-aligned text ends its advance at `right`; from the right, the first glyph that starts
    // at or left of `left` stops it, and nothing before that glyph is drawn.
    const size_t n = std::strlen(text);
    Pen measure{f};
    for (size_t i = 0; i < n; ++i) {
        measure.Place(Code(text[i]));
    }
    const int64_t start64 = int64_t{right} * 64 - measure.at64;
    size_t firstDrawn = 0;
    Pen find{f, start64};
    for (size_t i = 0; i < n; ++i) {
        if (find.Place(Code(text[i])) <= left) {
            firstDrawn = i + 1;
        }
    }
    bool complete = true;
    Pen draw{f, start64};
    for (size_t i = 0; i < n; ++i) {
        const unsigned code = Code(text[i]);
        const int64_t x = draw.Place(code);
        if (i >= firstDrawn) {
            visit(code, x);
        } else if (f.abc[code].b != 0) {
            complete = false;
        }
    }
    return complete;
}

FontHooks g_hooks;

void ReplayText(const char* path, const char* text, const int32_t* v, uint32_t colour)
{
    Font_DrawTextQuiet(path, text, v[0], v[1], v[2], v[3], colour, v[4]);
}

}  // namespace

void Font_SetHooks(const FontHooks& hooks) { g_hooks = hooks; }

void Font_DrawText(const char* path, const char* text, int left, int top, int right, int bottom, uint32_t colour,
                   int rightAlign)
{
    if (g_hooks.textDrawn != nullptr && path != nullptr && text != nullptr) {
        g_hooks.textDrawn(FontTextDraw{path, text, left, top, right, bottom, rightAlign});
    }
    Font_DrawTextQuiet(path, text, left, top, right, bottom, colour, rightAlign);
}

void Font_DrawTextQuiet(const char* path, const char* text, int left, int top, int right, int bottom, uint32_t colour,
                        int rightAlign)
{
    const FontRecord* f = LoadFont(path);
    if (f == nullptr || text == nullptr) {
        return;
    }
    if (DrawList_Recording() != nullptr) {
        // The cells the glyphs may reach: the span the walk places them in, the cell height down.
        int64_t x0 = INT64_MAX;
        int64_t x1 = INT64_MIN;
        Walk(*f, text, left, right, rightAlign, [&](unsigned code, int64_t x) {
            if (x > -kMaxSheetWidth && x < kLcdWidth && f->abc[code].b != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + int64_t{f->abc[code].b} - 1);
            }
        });
        DrawEntry e{};
        e.op = DrawOp::Text;
        e.replay = &ReplayText;
        const int32_t numbers[5] = {left, top, right, bottom, rightAlign};
        std::copy(std::begin(numbers), std::end(numbers), e.v);
        e.colour0 = colour;
        const int64_t y1 = int64_t{top} + f->cellHeight - 1;
        e.box = x0 > x1 ? LcdRect{0, 0, -1, -1}
                        : LcdRect{static_cast<int32_t>(std::max<int64_t>(x0, 0)),
                                  static_cast<int32_t>(std::max<int64_t>(top, 0)),
                                  static_cast<int32_t>(std::min<int64_t>(x1, kLcdWidth - 1)),
                                  static_cast<int32_t>(std::min<int64_t>(y1, kLcdHeight - 1))};
        DrawList_Add(e, path, text);
        if (!DrawList_Drawing()) {
            return;
        }
    }
    Walk(*f, text, left, right, rightAlign, [&](unsigned code, int64_t x) {
        if (x > -kMaxSheetWidth && x < kLcdWidth) {
            DrawGlyph(*f, code, static_cast<int>(x), top, colour);
        }
    });
}

bool Font_TextInk(const char* path, const char* text, int left, int top, int right, int rightAlign, FontTextInk* ink)
{
    const FontRecord* f = LoadFont(path);
    if (f == nullptr || text == nullptr || ink == nullptr) {
        return false;
    }
    FontTextInk box{true, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    box.complete = Walk(*f, text, left, right, rightAlign, [&](unsigned code, int64_t x) {
        const FontInk& g = f->ink[code];
        if (g.col0 < g.col1) {
            box.left = static_cast<int32_t>(std::min<int64_t>(box.left, x + g.col0));
            box.right = static_cast<int32_t>(std::max<int64_t>(box.right, x + g.col1));
            box.top = std::min(box.top, top + g.row0);
            box.bottom = std::max(box.bottom, top + g.row1);
        }
    });
    if (box.right == INT32_MIN) {
        box.left = box.right = left;
        box.top = box.bottom = top;
    }
    *ink = box;
    return true;
}

void Font_ResetForTest()
{
    g_fontCount = 0;
    g_fontNext = 0;
}
