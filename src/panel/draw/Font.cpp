#include "panel/draw/Font.h"

#include "RORiv/Node/ByteOrder.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Resource.h"

#include <cstring>
#include <string_view>

namespace {

// Limits well above any real font; they keep every sum below in 32 bits.
constexpr int32_t kMaxSheetWidth = 16 * 256;
constexpr int32_t kMaxSheetHeight = 14 * 256;
constexpr int32_t kMaxSpacing = 1024;
constexpr size_t kMinInfoHeader = 40;

FontRecord g_font;
// The record is rebuilt only when another resource (or another provider) is asked for.
const uint8_t* g_fontBytes = nullptr;
uint32_t g_fontGeneration = 0;

const FontRecord* LoadFont(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const char* from = std::strstr(path, "Arial");
    if (from == nullptr) {
        return nullptr;
    }
    const std::span<const uint8_t> bytes = Resource_Find(from);
    if (bytes.empty()) {
        return nullptr;
    }
    if (bytes.data() == g_fontBytes && g_fontGeneration == Resource_Generation()) {
        return &g_font;
    }
    g_fontBytes = nullptr;
    if (!Font_Parse(bytes, &g_font)) {
        return nullptr;
    }
    g_fontBytes = bytes.data();
    g_fontGeneration = Resource_Generation();
    return &g_font;
}

inline unsigned Code(char c) { return static_cast<unsigned char>(c); }

void DrawGlyph(const FontRecord& f, unsigned code, int x, int top, uint32_t colour)
{
    const FontGlyph& g = f.glyph[code];
    const int32_t inkWidth = static_cast<int32_t>(f.abc[code].b);
    for (int32_t k = 0; k < f.cellHeight; ++k) {
        const int64_t screenY = int64_t{top} + k;
        if (screenY < 0 || screenY >= kLcdHeight) {
            continue;
        }
        const int32_t sheetRow = g.top + k;
        const uint8_t* row = f.bits + size_t(f.sheetHeight - 1 - sheetRow) * f.rowStride;
        for (int32_t col = 0; col < inkWidth; ++col) {
            const int32_t sx = g.left + col;
            if (row[sx >> 3] & (0x80 >> (sx & 7))) {
                const int64_t screenX = int64_t{x} + col;
                if (screenX >= 0 && screenX < kLcdWidth) {
                    Lcd_Cells()[screenY * kLcdWidth + screenX] = colour;
                }
            }
        }
    }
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
    }
    return true;
}

int Font_Load(const char* path, FontRecord** record)
{
    const FontRecord* f = LoadFont(path);
    if (f == nullptr) {
        return 0;
    }
    if (record != nullptr) {
        *record = &g_font;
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
    auto full = [f](unsigned code) { return f->abc[code].a + static_cast<int32_t>(f->abc[code].b) + f->abc[code].c; };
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
    for (int i = 0; i < count && text[i] != '\0'; ++i) {
        last = Code(text[i]);
        sum += full(last);
    }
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

void Font_DrawText(const char* path, const char* text, int left, int top, int right, int /*unused*/, uint32_t colour,
                   int rightAlign)
{
    const FontRecord* f = LoadFont(path);
    if (f == nullptr || text == nullptr) {
        return;
    }
    if (rightAlign == 0) {
        int64_t x = left;
        for (const char* s = text; *s != '\0'; ++s) {
            const FontAbc& abc = f->abc[Code(*s)];
            x += abc.a;
            if (x + int64_t{abc.b} >= right) {
                break;
            }
            if (x > -kMaxSheetWidth && x < kLcdWidth) {
                DrawGlyph(*f, Code(*s), static_cast<int>(x), top, colour);
            }
            x += int64_t{abc.b} + abc.c;
        }
        return;
    }
    int64_t x = right;
    for (size_t i = std::strlen(text); i > 0; --i) {
        const FontAbc& abc = f->abc[Code(text[i - 1])];
        x -= int64_t{abc.b} + abc.c;
        if (x <= left) {
            break;
        }
        if (x > -kMaxSheetWidth && x < kLcdWidth) {
            DrawGlyph(*f, Code(text[i - 1]), static_cast<int>(x), top, colour);
        }
        x -= abc.a;
    }
}

void Font_ResetForTest()
{
    g_fontBytes = nullptr;
    g_fontGeneration = 0;
}
