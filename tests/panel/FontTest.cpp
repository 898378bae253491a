#include "PanelTestSupport.h"

#include "panel/draw/Font.h"
#include "panel/draw/Lcd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

namespace {

using paneltest::GlyphAbc;
using paneltest::MakeFnt;

constexpr const char* kPath = "\\Sonvale\\FNT\\ArialT.fnt";

// Cells of 6 x 3. 'A' is 2 wide with A = 1, C = 1; 'B' 3 wide with no spacing; '|' one column;
// code 228 ('ä' in Windows-1252) has ink only in its top-left cell so its place can be seen.
std::vector<uint8_t> TestFont()
{
    return MakeFnt(6, 3, {{'A', {1, 2, 1}}, {'B', {0, 3, 0}}, {'|', {0, 1, 0}}, {228, {2, 4, 1}}, {' ', {0, 0, 3}}},
                   {{228, {"#...", "....", "...."}}});
}

struct FontTest : ::testing::Test {
    void SetUp() override
    {
        Lcd_ResetForTest();
        paneltest::UseSynthetic();
        paneltest::Put("ARIALT.FNT", TestFont());
    }
    void TearDown() override
    {
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
        paneltest::SnapIfFailed();
        paneltest::UseEmbedded();
    }
    static std::set<int> Columns(int row)
    {
        std::set<int> s;
        for (int x = 0; x < kLcdWidth; ++x) {
            if (Lcd_GetPixel(x, row) != 0) {
                s.insert(x);
            }
        }
        return s;
    }
};

TEST_F(FontTest, LoadFillsTheRecordFromThePartOfThePathFromArial)
{
    FontRecord* f = nullptr;
    ASSERT_EQ(Font_Load(kPath, &f), 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cellWidth, 6);
    EXPECT_EQ(f->cellHeight, 3);
    EXPECT_EQ(f->abc[size_t('A')].a, 1);
    EXPECT_EQ(f->abc[size_t('A')].b, 2u);
    EXPECT_EQ(f->glyph[size_t('A')].left, ((('A' - 32) % 16) * 6));
    EXPECT_EQ(f->glyph[size_t('A')].top, (('A' - 32) / 16) * 3);
    EXPECT_EQ(f->glyph[228].advance, 5);
    EXPECT_EQ(Font_Load("\\Sonvale\\FNT\\Helvetica.fnt", &f), 0);
    EXPECT_EQ(Font_Load("\\Sonvale\\FNT\\ArialX.fnt", &f), 0);
    EXPECT_EQ(Font_Load(nullptr, &f), 0);
}

TEST_F(FontTest, LoadRefusesBadMagicAndFontsThatDoNotFitTheirSheet)
{
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"BM", [](std::vector<uint8_t>& b) { b[1] = 'X'; }},
        {"DD", [](std::vector<uint8_t>& b) { b[6] = 'X'; }},
        {"FF", [](std::vector<uint8_t>& b) { b[9] = 'X'; }},
        {"width below 16", [](std::vector<uint8_t>& b) { Le_PutU32(&b[18], 15); }},
        {"height below 14", [](std::vector<uint8_t>& b) { Le_PutU32(&b[22], 13); }},
        {"negative height", [](std::vector<uint8_t>& b) { Le_PutU32(&b[22], uint32_t(-42)); }},
        {"bits past the end", [](std::vector<uint8_t>& b) { Le_PutU32(&b[22], 14 * 300); }},
        {"offset past the end", [](std::vector<uint8_t>& b) { Le_PutU32(&b[10], uint32_t(b.size())); }},
        {"trailer past the end", [](std::vector<uint8_t>& b) { Le_PutU32(&b[2], uint32_t(b.size() - 100)); }},
        {"two bits a pixel", [](std::vector<uint8_t>& b) { Le_PutU16(&b[28], 2); }},
        {"ink wider than the cell",
         [](std::vector<uint8_t>& b) {
             const size_t abc = Le_GetU32(&b[2]) + kFntTextMetricSize + ('B' - 32) * kFntAbcSize;
             Le_PutU32(&b[abc + 4], 7);
         }},
        {"huge spacing",
         [](std::vector<uint8_t>& b) {
             const size_t abc = Le_GetU32(&b[2]) + kFntTextMetricSize;
             Le_PutU32(&b[abc + 8], 0x7FFFFFFF);
         }},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(30); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TestFont();
        c.spoil(bytes);
        paneltest::Put("ARIALT.FNT", bytes);
        FontRecord* f = nullptr;
        EXPECT_EQ(Font_Load(kPath, &f), 0) << c.what;
        Lcd_AddDirtyRect(0, 0, 319, 239);
        Font_DrawText(kPath, "AB", 0, 0, 300, 0, 0xFFFF, 0);
        int sum = 7;
        int last = 8;
        int height = 9;
        Font_MeasureText(kPath, "AB", 2, &sum, 0, &last, &height);
        EXPECT_EQ(sum, 7) << c.what;
        EXPECT_EQ(last, 8) << c.what;
        EXPECT_EQ(height, 9) << c.what;
    }
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

TEST_F(FontTest, MeasureAddsFullWidthsAndAnswersTheLastOne)
{
    int sum = 0;
    int last = -1;
    int height = -1;
    Font_MeasureText(kPath, "AB", 2, &sum, 0, &last, &height);
    EXPECT_EQ(sum, 4 + 3);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(height, 3);

    // Empty text: width of "A", the sum untouched.
    sum = 100;
    Font_MeasureText(kPath, "", 0, &sum, 0, &last, &height);
    EXPECT_EQ(sum, 100);
    EXPECT_EQ(last, 4);

    // Count 0 of a text: the last width is that of code 0.
    sum = 0;
    Font_MeasureText(kPath, "AB", 0, &sum, 0, &last, &height);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(last, 0);

    // A count beyond the text stops at its end; bytes >= 128 are codes, not negative indexes.
    sum = 0;
    Font_MeasureText(kPath, "A\xE4", 50, &sum, 0, &last, &height);
    EXPECT_EQ(sum, 4 + 7);
    EXPECT_EQ(last, 7);
}

TEST_F(FontTest, LeftAlignedTextStopsBeforeAGlyphThatWouldReachTheLimit)
{
    Lcd_AddDirtyRect(0, 0, 0, 0);  // text ignores the update rectangle
    // A at x 11..12, B at 14..16, B at 17..19: with right = 20 the third glyph would end at 19
    // (x + B = 20 >= 20): it stops there.
    Font_DrawText(kPath, "ABB", 10, 5, 20, 0, 0xFFFF, 0);
    EXPECT_EQ(Columns(5), (std::set<int>{11, 12, 14, 15, 16}));
    EXPECT_EQ(Columns(7), Columns(5));
    EXPECT_TRUE(Columns(8).empty());
    Lcd_ResetForTest();
    Font_DrawText(kPath, "ABB", 10, 5, 21, 0, 0xFFFF, 0);
    EXPECT_EQ(Columns(5), (std::set<int>{11, 12, 14, 15, 16, 17, 18, 19}));
}

TEST_F(FontTest, RightAlignedTextEndsAtTheLimitAndStopsAtTheLeft)
{
    // From the right: B at 47..49, x -= A(0); A: x = 47 - 3 = 44, draws 44..45, x -= 1 -> 43;
    // next A: 43 - 3 = 40 <= left 40: stops.
    Font_DrawText(kPath, "AAB", 40, 0, 50, 0, 0xFFFF, 1);
    EXPECT_EQ(Columns(0), (std::set<int>{44, 45, 47, 48, 49}));
    Lcd_ResetForTest();
    Font_DrawText(kPath, "AAB", 39, 0, 50, 0, 0xFFFF, 1);
    EXPECT_EQ(Columns(0), (std::set<int>{40, 41, 44, 45, 47, 48, 49}));
}

TEST_F(FontTest, HighCodesUseTheirOwnCellAndTextClipsToTheScreen)
{
    Font_DrawText(kPath, "\xE4", 100, 100, 300, 0, 0xFFFF, 0);
    EXPECT_EQ(paneltest::CountChanged(), 1);
    EXPECT_EQ(Lcd_GetPixel(102, 100), 0xFFFFu);

    Lcd_ResetForTest();
    Font_DrawText(kPath, "BBBB", 315, 238, 100000, 0, 0xFFFF, 0);
    Font_DrawText(kPath, "BBBB", -5, -1, 100000, 0, 0xFFFF, 0);
    Font_DrawText(kPath, "BBBB", -5, 1000, 100000, 0, 0xFFFF, 0);
    // (315..319) x (238..239) from the first, columns 0..6 of rows 0..1 from the second, less the
    // gap between the glyphs at column -2 .. 0: B at -5..-3, -2..0, 1..3, 4..6.
    EXPECT_EQ(paneltest::CountChanged(), 5 * 2 + 7 * 2);
}

// The test font with a layout table: 'A' advances 4.5 pixels with its pixels 1.25 in, 'B' 3.25
// with its pixels at the pen, the others their ABC widths; the pair "AB" kerns by -1 pixel.
std::vector<uint8_t> WithLayout(std::vector<uint8_t> bytes,
                                std::vector<std::array<uint8_t, 4>> pairs = {{'A', 'B', 0xC0, 0xFF}})
{
    std::vector<uint8_t> t(kFntLayoutHeaderSize + kFntAbcCount * kFntLayoutGlyphSize, 0);
    std::memcpy(t.data(), "SVLT", 4);
    Le_PutU16(&t[4], 1);
    Le_PutU16(&t[6], kFntAbcCount);
    Le_PutU32(&t[8], uint32_t(pairs.size()));
    const size_t abc = Le_GetU32(&bytes[2]) + kFntTextMetricSize;
    for (int c = 32; c < 256; ++c) {
        uint8_t* g = &t[kFntLayoutHeaderSize + size_t(c - 32) * kFntLayoutGlyphSize];
        const uint8_t* r = &bytes[abc + size_t(c - 32) * kFntAbcSize];
        const int32_t a = Le_GetI32(r);
        const int32_t adv = a + int32_t(Le_GetU32(r + 4)) + Le_GetI32(r + 8);
        int32_t advance = adv * 64;
        int32_t offset = a * 64;
        if (c == 'A') {
            advance = 288;
            offset = 80;
        } else if (c == 'B') {
            advance = 208;
            offset = 0;
        }
        Le_PutU16(g, uint16_t(int16_t(advance)));
        Le_PutU16(g + 2, uint16_t(int16_t(offset)));
        Le_PutU16(g + 4, uint16_t(int16_t(offset)));
        Le_PutU16(g + 6, uint16_t(int16_t(offset + int32_t(Le_GetU32(r + 4)) * 64)));
    }
    for (const auto& p : pairs) {
        t.insert(t.end(), p.begin(), p.end());
    }
    bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

TEST_F(FontTest, ALayoutTableRunsTextOnAFractionalPenWithKerningRoundedOncePerString)
{
    paneltest::Put("ARIALT.FNT", WithLayout(TestFont()));
    FontRecord* f = nullptr;
    ASSERT_EQ(Font_Load(kPath, &f), 1);
    EXPECT_EQ(Font_Kerning(*f, 'A', 'B'), -64);
    EXPECT_EQ(Font_Kerning(*f, 'B', 'A'), 0);
    // Three A: 13.5 pixels, one rounding (whole-pixel advances would give 15 or 12).
    int sum = 0, last = 0, height = 0;
    Font_MeasureText(kPath, "AAA", 3, &sum, 0, &last, &height);
    EXPECT_EQ(sum, 14);
    EXPECT_EQ(last, 5);  // 4.5 rounds half up
    // A's pixels at round(1.25) = 1 and 4.5 + 1.25 -> 6; "AB": B at 4.5 - 1 = 3.5 -> 4.
    Font_DrawText(kPath, "AA", 10, 0, 100, 0, 0xFFFF, 0);
    EXPECT_EQ(Columns(0), (std::set<int>{11, 12, 16, 17}));
    Lcd_ResetForTest();
    Font_DrawText(kPath, "AB", 10, 0, 100, 0, 0xFFFF, 0);
    EXPECT_EQ(Columns(0), (std::set<int>{11, 12, 14, 15, 16}));
    // Right-aligned, the run's advance (4.5 - 1 + 3.25 = 6.75) ends at the limit: the pen starts
    // at 43.25, A's pixels at 44.5 -> 45, B's at 46.75 -> 47.
    Lcd_ResetForTest();
    Font_DrawText(kPath, "AB", 0, 0, 50, 0, 0xFFFF, 1);
    EXPECT_EQ(Columns(0), (std::set<int>{45, 46, 47, 48, 49}));
}

TEST_F(FontTest, ABrokenLayoutTableRefusesTheFontAndAnUnknownTrailerIsIgnored)
{
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&, size_t table);
    };
    const Case cases[] = {
        {"version", [](std::vector<uint8_t>& b, size_t t) { Le_PutU16(&b[t + 4], 2); }},
        {"glyph count", [](std::vector<uint8_t>& b, size_t t) { Le_PutU16(&b[t + 6], 223); }},
        {"pairs past the end", [](std::vector<uint8_t>& b, size_t t) { Le_PutU32(&b[t + 8], 2); }},
        {"huge pair count", [](std::vector<uint8_t>& b, size_t t) { Le_PutU32(&b[t + 8], 0xFFFFFFFF); }},
        {"cut glyph table", [](std::vector<uint8_t>& b, size_t t) { b.resize(t + 100); }},
        {"pair of a control code",
         [](std::vector<uint8_t>& b, size_t t) {
             b[t + kFntLayoutHeaderSize + kFntAbcCount * kFntLayoutGlyphSize] = 7;
         }},
    };
    const size_t table = TestFont().size();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = WithLayout(TestFont());
        c.spoil(bytes, table);
        paneltest::Put("ARIALT.FNT", bytes);
        FontRecord* f = nullptr;
        EXPECT_EQ(Font_Load(kPath, &f), 0) << c.what;
    }
    // Pairs out of order (or twice) would hide each other from the search.
    for (const auto& pairs : {std::vector<std::array<uint8_t, 4>>{{'B', 'A', 0, 0}, {'A', 'B', 0, 0}},
                              std::vector<std::array<uint8_t, 4>>{{'A', 'B', 0, 0}, {'A', 'B', 0, 0}}}) {
        paneltest::Put("ARIALT.FNT", WithLayout(TestFont(), pairs));
        FontRecord* f = nullptr;
        EXPECT_EQ(Font_Load(kPath, &f), 0);
    }
    // Bytes after the logical font that are not a layout table leave the ABC widths in charge.
    std::vector<uint8_t> other = TestFont();
    other.insert(other.end(), {'X', 'Y', 'Z', 'W', 1, 0, 224, 0, 0, 0, 0, 0});
    paneltest::Put("ARIALT.FNT", other);
    int sum = 0, last = 0, height = 0;
    Font_MeasureText(kPath, "AB", 2, &sum, 0, &last, &height);
    EXPECT_EQ(sum, 7);
}

}  // namespace
