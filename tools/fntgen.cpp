// Renders one bitmap font for the front panel from a TrueType/OpenType file with FreeType:
// the 16 x 14 glyph sheet of the Windows-1252 characters 32..255 as a 1-bit BMP with the panel's
// magic words, followed by the text metric, the ABC widths and the logical font, and then the
// layout table (Font.h): each glyph's advance at the target size in 1/64 pixel, where its
// pixels sit against the pen, the outline's own ink extent, the rows its pixels were rendered in, and the font's kerning pairs. Text
// is laid out with those and rounded once per string; the whole-pixel ABC widths stay for any
// reader that knows only them.
//
// Glyphs are hinted by FreeType's auto-hinter for monochrome output: the font's own hints make
// uneven stems at these sizes ("m" reading as "rn"). Accented capitals are put together from
// the base letter and the accent so that the accent keeps its shape above the letter and still
// fits the cell.
//
//   panel-fntgen <font file> <pixel size> <cell width> <cell height> <baseline> <weight> <face> <out.FNT>
//
// The files under res/fonts were made with tools/make-fonts.sh; the output is committed so a
// build needs neither FreeType nor the font packages.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Windows-1252 0x80..0x9F; 0 marks the codes the code page leaves undefined.
constexpr uint32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t ToUnicode(int code)
{
    if (code == 127) {
        return 0;
    }
    if (code >= 0x80 && code <= 0x9F) {
        return kCp1252High[code - 0x80];
    }
    return static_cast<uint32_t>(code);
}

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i) {
        v[at + i] = uint8_t(x >> (8 * i));
    }
}

struct Abc {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};

// One glyph's rendered ink, rows top-down from `top` pixels above the baseline.
struct Ink {
    int left = 0;  // first column against the origin
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> on;  // width x rows
    bool At(int x, int y) const { return on[size_t(y) * width + x] != 0; }
};

// What the layout table holds for one glyph, in 1/64 pixel.
struct Fine {
    int32_t advance = 0;
    int32_t inkOffset = 0;  // where the first column of the glyph's pixels goes against the pen
    int32_t idealLeft = 0;  // the outline's ink, unhinted, against the pen
    int32_t idealRight = 0;
    int32_t pixelTop = 0;  // the rendered ink's rows: the first this many above the baseline
    int32_t pixelRows = 0;
};

// Accented capitals put together: code, base letter, accent (Unicode spacing accents).
struct Composed {
    int code;
    uint32_t base;
    uint32_t accent;
};
constexpr uint32_t kGrave = 0x60, kAcute = 0xB4, kCircumflex = 0x2C6, kTilde = 0x2DC, kDiaeresis = 0xA8, kRing = 0x2DA,
                   kCaron = 0x2C7, kDotlessI = 0x131;
constexpr Composed kComposed[] = {
    {0x8A, 'S', kCaron},
    {0x8E, 'Z', kCaron},
    {0x9F, 'Y', kDiaeresis},
    {0xC0, 'A', kGrave},
    {0xC1, 'A', kAcute},
    {0xC2, 'A', kCircumflex},
    {0xC3, 'A', kTilde},
    {0xC4, 'A', kDiaeresis},
    {0xC5, 'A', kRing},
    {0xC8, 'E', kGrave},
    {0xC9, 'E', kAcute},
    {0xCA, 'E', kCircumflex},
    {0xCB, 'E', kDiaeresis},
    {0xCC, 'I', kGrave},
    {0xCD, 'I', kAcute},
    {0xCE, 'I', kCircumflex},
    {0xCF, 'I', kDiaeresis},
    {0xD1, 'N', kTilde},
    {0xD2, 'O', kGrave},
    {0xD3, 'O', kAcute},
    {0xD4, 'O', kCircumflex},
    {0xD5, 'O', kTilde},
    {0xD6, 'O', kDiaeresis},
    {0xD9, 'U', kGrave},
    {0xDA, 'U', kAcute},
    {0xDB, 'U', kCircumflex},
    {0xDC, 'U', kDiaeresis},
    {0xDD, 'Y', kAcute},
    // Small letters too: at the narrow size the font's own grave and acute come out alike.
    {0x9A, 's', kCaron},
    {0x9E, 'z', kCaron},
    {0xE0, 'a', kGrave},
    {0xE1, 'a', kAcute},
    {0xE2, 'a', kCircumflex},
    {0xE3, 'a', kTilde},
    {0xE4, 'a', kDiaeresis},
    {0xE5, 'a', kRing},
    {0xE8, 'e', kGrave},
    {0xE9, 'e', kAcute},
    {0xEA, 'e', kCircumflex},
    {0xEB, 'e', kDiaeresis},
    {0xEC, kDotlessI, kGrave},
    {0xED, kDotlessI, kAcute},
    {0xEE, kDotlessI, kCircumflex},
    {0xEF, kDotlessI, kDiaeresis},
    {0xF1, 'n', kTilde},
    {0xF2, 'o', kGrave},
    {0xF3, 'o', kAcute},
    {0xF4, 'o', kCircumflex},
    {0xF5, 'o', kTilde},
    {0xF6, 'o', kDiaeresis},
    {0xF9, 'u', kGrave},
    {0xFA, 'u', kAcute},
    {0xFB, 'u', kCircumflex},
    {0xFC, 'u', kDiaeresis},
    {0xFD, 'y', kAcute},
    {0xFF, 'y', kDiaeresis},
};

bool Render(FT_Face ft, uint32_t uc, Ink* ink, FT_Pos* linearAdvance)
{
    const FT_UInt index = FT_Get_Char_Index(ft, uc);
    if (FT_Load_Glyph(ft, index, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0) {
        return false;
    }
    const FT_GlyphSlot g = ft->glyph;
    const FT_Bitmap& bm = g->bitmap;
    ink->left = g->bitmap_left;
    ink->top = g->bitmap_top;
    ink->width = int(bm.width);
    ink->rows = int(bm.rows);
    ink->on.assign(size_t(ink->width) * ink->rows, 0);
    for (int y = 0; y < ink->rows; ++y) {
        const uint8_t* src = bm.buffer + y * bm.pitch;
        for (int x = 0; x < ink->width; ++x) {
            ink->on[size_t(y) * ink->width + x] = (src[x / 8] & (0x80 >> (x % 8))) != 0;
        }
    }
    // Blank edge columns and rows would hide the ink's true extent from the layout: trim them.
    int first = ink->width;
    int last = -1;
    int firstRow = ink->rows;
    int lastRow = -1;
    for (int y = 0; y < ink->rows; ++y) {
        for (int x = 0; x < ink->width; ++x) {
            if (ink->At(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
        }
    }
    if (last < 0) {
        ink->width = 0;
        ink->rows = 0;
        ink->on.clear();
    } else if (first > 0 || last < ink->width - 1 || firstRow > 0 || lastRow < ink->rows - 1) {
        Ink t;
        t.left = ink->left + first;
        t.top = ink->top - firstRow;
        t.width = last - first + 1;
        t.rows = lastRow - firstRow + 1;
        t.on.assign(size_t(t.width) * t.rows, 0);
        for (int y = 0; y < t.rows; ++y) {
            for (int x = 0; x < t.width; ++x) {
                t.on[size_t(y) * t.width + x] = ink->At(first + x, firstRow + y);
            }
        }
        *ink = std::move(t);
    }
    if (linearAdvance != nullptr) {
        *linearAdvance = (g->linearHoriAdvance + 512) >> 10;  // 16.16 -> 26.6
    }
    return true;
}

// The outline's own ink extent at the target size, unhinted, in 1/64 pixel.
bool IdealInk(FT_Face ft, uint32_t uc, int32_t* left, int32_t* right)
{
    if (FT_Load_Glyph(ft, FT_Get_Char_Index(ft, uc), FT_LOAD_NO_HINTING) != 0) {
        return false;
    }
    const FT_Glyph_Metrics& m = ft->glyph->metrics;
    *left = int32_t(m.horiBearingX);
    *right = int32_t(m.horiBearingX + m.width);
    return true;
}

// Puts the accent above the base letter, one clear row between them when the cell allows it,
// centred on the base's ink as the font centres it.
Ink Compose(const Ink& base, const Ink& accent, int baseline, int* clippedRows)
{
    const int baseTop = base.top;  // rows above the baseline
    int gap = 1;
    if (baseTop + gap + accent.rows > baseline) {
        gap = 0;
    }
    // Where even that is too tall (the ring at the large size) the accent sits into the letter's
    // top rather than lose its own.
    const int accentTop = std::min(baseTop + gap + accent.rows, baseline);
    if (accent.rows > baseline) {
        *clippedRows += accent.rows - baseline;
    }
    const int baseCentre2 = 2 * base.left + base.width;
    const int accentLeft = (baseCentre2 - accent.width + 1) / 2;  // columns against the origin
    Ink out;
    out.left = std::min(base.left, accentLeft);
    const int right = std::max(base.left + base.width, accentLeft + accent.width);
    out.width = right - out.left;
    out.top = std::max(accentTop, base.top);
    const int bottom = std::min(base.top - base.rows, accentTop - accent.rows);
    out.rows = out.top - bottom;
    out.on.assign(size_t(out.width) * out.rows, 0);
    auto put = [&](const Ink& part, int partLeft, int partTop) {
        for (int y = 0; y < part.rows; ++y) {
            for (int x = 0; x < part.width; ++x) {
                if (part.At(x, y)) {
                    out.on[size_t(out.top - partTop + y) * out.width + (partLeft - out.left + x)] = 1;
                }
            }
        }
    };
    put(base, base.left, base.top);
    put(accent, accentLeft, accentTop);
    return out;
}

// Where hinting merges the two dots of a diaeresis into one bar (it would read as a macron),
// clears the columns between them again.
void SeparateDots(Ink* accent)
{
    const int w = accent->width;
    bool solid = w >= 3;
    for (int y = 0; y < accent->rows && solid; ++y) {
        for (int x = 0; x < w; ++x) {
            solid = solid && accent->At(x, y);
        }
    }
    if (!solid) {
        return;
    }
    const int dot = std::max(1, (w - 2) / 2);
    for (int y = 0; y < accent->rows; ++y) {
        for (int x = dot; x < w - dot; ++x) {
            accent->on[size_t(y) * w + x] = 0;
        }
    }
}

void PutLayout(std::vector<uint8_t>& v, size_t at, int32_t x) { Put16(v, at, uint32_t(uint16_t(int16_t(x)))); }

struct Pair {
    uint8_t left;
    uint8_t right;
    int16_t kern;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: %s font px cellw cellh baseline weight face out\n", argv[0]);
        return 2;
    }
    const char* fontFile = argv[1];
    const int px = std::atoi(argv[2]);
    const int cellW = std::atoi(argv[3]);
    const int cellH = std::atoi(argv[4]);
    const int baseline = std::atoi(argv[5]);
    const int weight = std::atoi(argv[6]);
    const std::string face = argv[7];
    const char* outFile = argv[8];

    FT_Library lib;
    FT_Face ft;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, fontFile, 0, &ft) != 0 ||
        FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(px)) != 0) {
        std::fprintf(stderr, "cannot open %s\n", fontFile);
        return 1;
    }

    const int sheetW = cellW * 16;
    const int sheetH = cellH * 14;
    const int stride = ((sheetW + 31) / 32) * 4;
    std::vector<uint8_t> sheet(size_t(stride) * sheetH, 0);  // top-down while drawing
    auto setInk = [&](int x, int y) { sheet[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8)); };

    Abc abc[256];
    Fine fine[256];
    int maxB = 0;
    int sumAdvance = 0;
    int clippedRows = 0;
    for (int code = 32; code < 256; ++code) {
        const int cellX = ((code - 32) % 16) * cellW;
        const int cellY = ((code - 32) / 16) * cellH;
        const uint32_t uc = ToUnicode(code);
        Abc& r = abc[code];
        Fine& d = fine[code];
        if (uc == 0) {
            // An undefined code shows a hollow box the width of a digit.
            const int w = std::max(3, px / 2 - 1);
            const int top = baseline - (px * 7) / 10;
            for (int x = 0; x < w; ++x) {
                setInk(cellX + x, cellY + top);
                setInk(cellX + x, cellY + baseline - 1);
            }
            for (int y = top; y < baseline; ++y) {
                setInk(cellX, cellY + y);
                setInk(cellX + w - 1, cellY + y);
            }
            r = {1, uint32_t(w), 1};
            d = {(w + 2) * 64, 64, 64, (w + 1) * 64, baseline - top, baseline - top};
            sumAdvance += w + 2;
            continue;
        }
        Ink ink;
        FT_Pos linear = 0;
        if (!Render(ft, uc, &ink, &linear)) {
            std::fprintf(stderr, "glyph %d failed\n", code);
            return 1;
        }
        for (const Composed& c : kComposed) {
            if (c.code != code) {
                continue;
            }
            Ink base;
            Ink accent;
            if (!Render(ft, c.base, &base, nullptr) || !Render(ft, c.accent, &accent, nullptr)) {
                std::fprintf(stderr, "glyph %d: base or accent failed\n", code);
                return 1;
            }
            if (c.accent == kDiaeresis) {
                SeparateDots(&accent);
            }
            ink = Compose(base, accent, baseline, &clippedRows);
        }
        if (code == 32 || code == 160) {
            ink.width = 0;
        }
        if (ink.width > cellW) {
            std::fprintf(stderr, "glyph %d is %d wide, cell %d\n", code, ink.width, cellW);
            return 1;
        }
        int32_t idealLeft = 0;
        int32_t idealRight = 0;
        if (!IdealInk(ft, uc, &idealLeft, &idealRight)) {
            std::fprintf(stderr, "glyph %d: no outline\n", code);
            return 1;
        }
        r.a = ink.width == 0 ? 0 : ink.left;
        r.b = uint32_t(ink.width);
        r.c = int32_t((linear + 32) >> 6) - r.a - ink.width;
        // The hinted pixels are centred where the outline's ink is.
        d.advance = int32_t(linear);
        d.idealLeft = ink.width == 0 ? 0 : idealLeft;
        d.idealRight = ink.width == 0 ? 0 : idealRight;
        d.inkOffset = ink.width == 0 ? 0 : (idealLeft + idealRight) / 2 - ink.width * 32;
        d.pixelTop = ink.width == 0 ? 0 : ink.top;
        d.pixelRows = ink.width == 0 ? 0 : ink.rows;
        maxB = std::max(maxB, ink.width);
        sumAdvance += int((linear + 32) >> 6);
        for (int y = 0; y < ink.rows && ink.width > 0; ++y) {
            const int row = baseline - ink.top + y;
            if (row < 0 || row >= cellH) {
                ++clippedRows;
                continue;
            }
            for (int x = 0; x < ink.width; ++x) {
                if (ink.At(x, y)) {
                    setInk(cellX + x, cellY + row);
                }
            }
        }
    }

    // Kerning pairs of the font at this size, sorted by left then right code.
    std::vector<Pair> pairs;
    if (FT_HAS_KERNING(ft)) {
        for (int l = 32; l < 256; ++l) {
            const uint32_t ul = ToUnicode(l);
            if (ul == 0) {
                continue;
            }
            for (int rc = 32; rc < 256; ++rc) {
                const uint32_t ur = ToUnicode(rc);
                FT_Vector k{};
                if (ur == 0 || FT_Get_Kerning(ft, FT_Get_Char_Index(ft, ul), FT_Get_Char_Index(ft, ur),
                                              FT_KERNING_UNFITTED, &k) != 0) {
                    continue;
                }
                if (k.x != 0) {
                    pairs.push_back({uint8_t(l), uint8_t(rc), int16_t(k.x)});
                }
            }
        }
    }

    const uint32_t offBits = 14 + 40 + 8;
    const uint32_t imageSize = uint32_t(stride) * sheetH;
    const uint32_t bfSize = offBits + imageSize;
    const uint32_t trailer = 56 + 224 * 12 + 60;
    const uint32_t layout = 12 + 224 * 12 + uint32_t(pairs.size()) * 4;
    std::vector<uint8_t> out(bfSize + trailer + layout, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, bfSize);
    out[6] = 'D';
    out[7] = 'D';
    out[8] = 'F';
    out[9] = 'F';
    Put32(out, 10, offBits);
    Put32(out, 14, 40);
    Put32(out, 18, uint32_t(sheetW));
    Put32(out, 22, uint32_t(sheetH));
    Put16(out, 26, 1);
    Put16(out, 28, 1);
    Put32(out, 34, imageSize);
    Put32(out, 38, 2835);
    Put32(out, 42, 2835);
    Put32(out, 46, 2);
    Put32(out, 50, 2);
    // Palette: 0 paper (white), 1 ink (black), so the sheet reads in any picture viewer.
    out[54] = out[55] = out[56] = 0xFF;
    for (int y = 0; y < sheetH; ++y) {
        std::memcpy(&out[offBits + size_t(sheetH - 1 - y) * stride], &sheet[size_t(y) * stride], size_t(stride));
    }
    // TEXTMETRICA.
    size_t t = bfSize;
    const int32_t metric[11] = {cellH, baseline, cellH - baseline, 0, 0, sumAdvance / 224, maxB, weight, 0, 96, 96};
    for (int i = 0; i < 11; ++i) {
        Put32(out, t + 4 * i, uint32_t(metric[i]));
    }
    out[t + 44] = 32;    // first char
    out[t + 45] = 255;   // last char
    out[t + 46] = 127;   // default char
    out[t + 47] = 32;    // break char
    out[t + 51] = 0x22;  // variable pitch, swiss
    out[t + 52] = 0;     // ANSI charset
    t += 56;
    for (int code = 32; code < 256; ++code) {
        Put32(out, t, uint32_t(abc[code].a));
        Put32(out, t + 4, abc[code].b);
        Put32(out, t + 8, uint32_t(abc[code].c));
        t += 12;
    }
    // LOGFONTA.
    Put32(out, t, uint32_t(-px));
    Put32(out, t + 16, uint32_t(weight));
    out[t + 27] = 0x22;
    std::memcpy(&out[t + 28], face.c_str(), std::min<size_t>(face.size(), 31));
    t += 60;
    // Layout table.
    std::memcpy(&out[t], "SVLT", 4);
    Put16(out, t + 4, 1);
    Put16(out, t + 6, 224);
    Put32(out, t + 8, uint32_t(pairs.size()));
    t += 12;
    for (int code = 32; code < 256; ++code) {
        PutLayout(out, t, fine[code].advance);
        PutLayout(out, t + 2, fine[code].inkOffset);
        PutLayout(out, t + 4, fine[code].idealLeft);
        PutLayout(out, t + 6, fine[code].idealRight);
        PutLayout(out, t + 8, fine[code].pixelTop);
        PutLayout(out, t + 10, fine[code].pixelRows);
        t += 12;
    }
    for (const Pair& p : pairs) {
        out[t] = p.left;
        out[t + 1] = p.right;
        PutLayout(out, t + 2, p.kern);
        t += 4;
    }

    FILE* f = std::fopen(outFile, "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", outFile);
        return 1;
    }
    std::printf("%s: %dx%d cells, widest ink %d, %d glyph rows outside the cell, %zu kerning pairs\n", outFile, cellW,
                cellH, maxB, clippedRows, pairs.size());
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    return 0;
}
