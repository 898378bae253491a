// Bitmap fonts from the panel's resources: a 16 x 14 sheet of glyph cells for the characters
// 32..255 (Windows-1252) with ABC widths, measured and drawn in one colour.
//
// A font may carry a layout table after its logical font: the magic "SVLT", u16 version 1,
// u16 glyph count 224, u32 pair count; per glyph six i16: four in 1/64 pixel (advance, where
// the glyph's first pixel column goes against the pen, the outline's ink left and right), then
// the rows of its pixels as rendered (how many above the baseline, how many in all); then
// the kerning pairs (u8 left code, u8 right code, i16 kerning in 1/64 pixel), sorted and
// unique. Text then runs on a fractional pen and is rounded once per string; without the table
// the ABC widths give the same numbers in whole pixels.
#pragma once

#include <cstdint>
#include <span>

// The byte sizes of a font file's records as stored, which the parser bounds every read by.
inline constexpr int kFntFileHeaderSize = 14;
inline constexpr int kFntTextMetricSize = 56;
inline constexpr int kFntAbcSize = 12;
inline constexpr int kFntAbcCount = 224;
inline constexpr int kFntLogFontSize = 60;
inline constexpr int kFntTrailerSize = kFntTextMetricSize + kFntAbcCount * kFntAbcSize + kFntLogFontSize;
static_assert(kFntTrailerSize == 2804);
inline constexpr int kFntLayoutHeaderSize = 12;
inline constexpr int kFntLayoutGlyphSize = 12;
inline constexpr int kFntKernPairSize = 4;

struct FontAbc {
    int32_t a;
    uint32_t b;
    int32_t c;
};

struct FontGlyph {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t advance;
};

// The ink of one glyph within its cell: columns [col0, col1) and rows [row0, row1); col0 == col1
// when the glyph has none.
struct FontInk {
    int32_t col0;
    int32_t col1;
    int32_t row0;
    int32_t row1;
};

struct FontRecord {
    const uint8_t* infoHeader;
    const uint8_t* bits;  // bottom-up rows of the sheet, rowStride bytes each
    uint8_t textMetric[kFntTextMetricSize];
    FontAbc abc[256];  // by character code; 0..31 stay zero
    uint8_t logFont[kFntLogFontSize];
    FontGlyph glyph[256];
    FontInk ink[256];  // by character code, read once from the sheet so measuring needs no bits
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t sheetWidth;
    int32_t sheetHeight;
    int32_t rowStride;
    // Layout in 1/64 pixel, from the layout table or else from the ABC widths.
    int32_t advance64[256];
    int32_t inkOffset64[256];
    int32_t idealLeft64[256];  // the outline's ink against the pen (the pixels' own without a table)
    int32_t idealRight64[256];
    int32_t pixelTop[256];  // rows rendered above the baseline and in all (table only, else 0)
    int32_t pixelRows[256];
    bool layoutTable;
    const uint8_t* kernPairs;  // kernCount sorted pairs in the resource's bytes, or null
    uint32_t kernCount;
};

// Kerning between two codes in 1/64 pixel (0 without a pair).
int32_t Font_Kerning(const FontRecord& f, unsigned left, unsigned right);

// Lays out the first `count` characters of text from pen 0: inkX[i] (when given, count
// entries) the first pixel column of each glyph. Answers the advance of the whole run in whole
// pixels, rounded once.
int Font_Layout(const FontRecord& f, const char* text, int count, int32_t* inkX);

// Parses and checks a font resource into *record. Refuses wrong magic words and any font whose
// sheet, cells, widths or bits do not fit the bytes it came in.
bool Font_Parse(std::span<const uint8_t> bytes, FontRecord* record);

// Takes the path from "Arial" on as resource name. Answers 1 and the static record, else 0.
int Font_Load(const char* path, FontRecord** record);

// Width of the first `count` characters added to *widthSum; *lastWidth the last one's width,
// *height the cell height. An empty text answers the width of "A" and leaves the sum alone.
void Font_MeasureText(const char* path, const char* text, int count, int* widthSum, int unused, int* lastWidth,
                      int* height);

// Draws text from `left` (or ending at `right` when rightAlign != 0), glyph tops at `top`.
// `bottom` (one past the field's last row, 0 when there is none) only goes to the hook below.
void Font_DrawText(const char* path, const char* text, int left, int top, int right, int bottom, uint32_t colour,
                   int rightAlign);
// The same drawing without telling the text hook (a recorded drawing given back).
void Font_DrawTextQuiet(const char* path, const char* text, int left, int top, int right, int bottom, uint32_t colour,
                        int rightAlign);

// Each text drawing as asked for, so tests can measure every text against its field.
struct FontTextDraw {
    const char* path;
    const char* text;
    int left;
    int top;
    int right;
    int bottom;
    int rightAlign;
};
struct FontHooks {
    void (*textDrawn)(const FontTextDraw& draw) = nullptr;
};
// The record is copied; an empty record reports nothing.
void Font_SetHooks(const FontHooks& hooks);

// The ink the drawing would put down (right and bottom one past), and whether every glyph with
// ink gets drawn within the limits. False when the font is missing.
struct FontTextInk {
    bool complete;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
bool Font_TextInk(const char* path, const char* text, int left, int top, int right, int rightAlign, FontTextInk* ink);

// Tests and tools: forget the kept font so the next call parses again.
void Font_ResetForTest();
