// Renders one bitmap font for the front panel from a TrueType/OpenType file with FreeType:
// the 16 x 14 glyph sheet of the Windows-1252 characters 32..255 as a 1-bit BMP with the panel's
// magic words, followed by the text metric, the ABC widths and the logical font.
//
//   panel-fntgen <font file> <pixel size> <cell width> <cell height> <baseline> <weight> <face> <out.FNT>
//
// The files under res/fonts were made with tools/make-fonts.sh; the output is committed so a
// build needs neither FreeType nor the font packages.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    int maxB = 0;
    int sumAdvance = 0;
    int clippedRows = 0;
    for (int code = 32; code < 256; ++code) {
        const int cellX = ((code - 32) % 16) * cellW;
        const int cellY = ((code - 32) / 16) * cellH;
        const uint32_t uc = ToUnicode(code);
        Abc& r = abc[code];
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
            sumAdvance += w + 2;
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(ft, uc);
        if (FT_Load_Glyph(ft, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
            std::fprintf(stderr, "glyph %d failed\n", code);
            return 1;
        }
        const FT_GlyphSlot g = ft->glyph;
        const int advance = int((g->advance.x + 32) >> 6);
        const FT_Bitmap& bm = g->bitmap;
        int width = int(bm.width);
        if (code == 32 || code == 160) {
            width = 0;
        }
        if (width > cellW) {
            std::fprintf(stderr, "glyph %d is %d wide, cell %d\n", code, width, cellW);
            return 1;
        }
        r.a = width == 0 ? 0 : g->bitmap_left;
        r.b = uint32_t(width);
        r.c = advance - r.a - width;
        maxB = std::max(maxB, width);
        sumAdvance += advance;
        for (int y = 0; y < int(bm.rows) && width > 0; ++y) {
            const int row = baseline - g->bitmap_top + y;
            if (row < 0 || row >= cellH) {
                ++clippedRows;
                continue;
            }
            const uint8_t* src = bm.buffer + y * bm.pitch;
            for (int x = 0; x < width; ++x) {
                if (src[x / 8] & (0x80 >> (x % 8))) {
                    setInk(cellX + x, cellY + row);
                }
            }
        }
    }

    const uint32_t offBits = 14 + 40 + 8;
    const uint32_t imageSize = uint32_t(stride) * sheetH;
    const uint32_t bfSize = offBits + imageSize;
    const uint32_t trailer = 56 + 224 * 12 + 60;
    std::vector<uint8_t> out(bfSize + trailer, 0);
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

    FILE* f = std::fopen(outFile, "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", outFile);
        return 1;
    }
    std::printf("%s: %dx%d cells, widest ink %d, %d glyph rows outside the cell\n", outFile, cellW, cellH, maxB,
                clippedRows);
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    return 0;
}
