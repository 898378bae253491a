/*
 * Checks how TGA images are found, converted to 565 and drawn, using small images put into an
 * in-memory resource store. A drawing test puts an image, adds an update rectangle, draws, then
 * reads cells back or counts those that changed. The frame buffer and the update rectangle are
 * shared state: drawing has no effect until a rectangle is added, so tests that draw in several
 * rounds reset and add it again each time. The image name table and the font paths are checked at
 * the end without drawing.
 */
#include "PanelTestSupport.h"

#include "panel/draw/ImageNames.h"
#include "panel/draw/Tga.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using paneltest::MakeTga;

struct TgaTest : ::testing::Test {
    void SetUp() override
    {
        Lcd_ResetForTest();
        Lcd_Init(nullptr);
        // Has to come before the first Put, because it empties the store.
        paneltest::UseSynthetic();
        // 3 x 2: top row 1 2 3, bottom row 4 5 6 (as ARGB1555 words).
        paneltest::Put("SMALL.TGA", MakeTga(3, 2, {1, 2, 3, 4, 5, 6}));
    }
    void TearDown() override
    {
        // Checked after each test of the fixture, so a draw that overwrites the guards fails the
        // test that did it. It comes before the snapshot, which is written only if a failure is
        // already recorded.
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
        paneltest::SnapIfFailed();
        // Later tests in the same process expect the built-in resources again.
        paneltest::UseEmbedded();
    }
};

// A 4 x 3 picture whose pixel at column c, line r (from the top) is 10 * r + c + 1.
std::vector<uint16_t> Numbered(int w, int h)
{
    std::vector<uint16_t> v;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Values below 32 use only the blue bits, which 565 keeps in the same place, so a cell
            // reads back as the number itself. In a 4 x 3 picture the last pixel is 10 * 2 + 3 + 1
            // = 24.
            v.push_back(uint16_t(10 * r + c + 1));
        }
    }
    return v;
}

TEST_F(TgaTest, PixelsMapFromArgb1555To565)
{
    // Green grows from five bits to six by a shift, leaving its lowest bit 0: full green 31
    // becomes 62, so white is 0xFFDF and not 0xFFFF.
    EXPECT_EQ(Tga_PixelTo565(0x7FFF), 0xFFDFu);
    EXPECT_EQ(Tga_PixelTo565(0x001F), 0x001Fu);
    // The top bit is alpha and is dropped, so this is plain black.
    EXPECT_EQ(Tga_PixelTo565(0x8000), 0x0000u);
    EXPECT_EQ(Tga_PixelTo565(0x7C00), 0xF800u);
    EXPECT_EQ(Tga_PixelTo565(0x03E0), 0x07C0u);

    paneltest::Put("MAP.TGA", MakeTga(3, 1, {0x7FFF, 0x001F, 0x8000}));
    Lcd_FillRect(0, 0, 5, 5, 0x1234);  // nothing: no update rectangle yet
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Lcd_FillRect(0, 0, 5, 5, 0x1234);
    Tga_Draw("map", 1, 1);
    EXPECT_EQ(Lcd_GetPixel(1, 1), 0xFFDFu);
    EXPECT_EQ(Lcd_GetPixel(2, 1), 0x001Fu);
    EXPECT_EQ(Lcd_GetPixel(3, 1), 0x0000u);
    EXPECT_EQ(Lcd_GetPixel(4, 1), 0x1234u);
}

// Rows wide enough for the eight-at-a-time copy, with every odd length of tail, at offsets and
// clips that cut both ends: each cell is its own pixel converted, and nothing beside it changes.
TEST_F(TgaTest, WideRowsConvertEveryPixelWhateverTheirLengthAndPlace)
{
    // 301 = 37 * 8 + 5, so an unclipped row ends in a tail of five pixels.
    constexpr int w = 301;
    constexpr int h = 3;
    std::vector<uint16_t> words;
    for (int i = 0; i < w * h; ++i) {
        // The odd multiplier scatters the words over the 16-bit range, and every third one has its
        // alpha bit flipped, which must not show in the result.
        words.push_back(uint16_t(i * 40503u + (i % 3 == 0 ? 0x8000u : 0u)));
    }
    paneltest::Put("WIDE.TGA", MakeTga(w, h, words));
    // Clip columns are inclusive. With x = 3 and clip 11 to 30, source columns 8 to 27 are drawn;
    // with x = 1 and clip 4 to 4, just source column 3; with x = -5, the first five columns are
    // cut off.
    struct Case {
        int x;
        int clipX0;
        int clipX1;
    } cases[] = {{0, 0, 319}, {7, 0, 319}, {-5, 0, 319}, {3, 11, 30}, {2, 9, 17}, {1, 4, 4}};
    for (const Case& c : cases) {
        Lcd_ResetForTest();
        Lcd_Init(nullptr);
        Lcd_AddDirtyRect(0, 0, 319, 239);
        Lcd_FillRect(0, 0, 319, 239, 0x1234);
        // Drops the full-screen update rectangle but keeps the filled cells. Without this the
        // narrower rectangle below would not limit the draw.
        Lcd_Init(nullptr);
        Lcd_AddDirtyRect(c.clipX0, 0, c.clipX1, 239);
        Tga_Draw("wide", c.x, 10);
        // Takes in one line above and one below the picture, to catch writes outside it.
        for (int y = 9; y < 10 + h + 1; ++y) {
            for (int x = 0; x < kLcdWidth; ++x) {
                const int col = x - c.x;
                const int line = y - 10;
                const bool drawn = x >= c.clipX0 && x <= c.clipX1 && col >= 0 && col < w && line >= 0 && line < h;
                const uint32_t want = drawn ? Tga_PixelTo565(words[size_t(line * w + col)]) : 0x1234u;
                ASSERT_EQ(Lcd_GetPixel(x, y), want) << "x " << x << " y " << y << " case x " << c.x;
            }
        }
    }
}

TEST_F(TgaTest, RowsAreBottomUpWhateverTheDescriptorSays)
{
    // Descriptor bit 0x20 declares rows stored from the top. MakeTga stores them bottom-up in both
    // rounds, and both must draw alike.
    for (uint8_t descriptor : {uint8_t{0x00}, uint8_t{0x20}}) {
        paneltest::Put("SMALL.TGA", MakeTga(3, 2, {1, 2, 3, 4, 5, 6}, descriptor));
        Lcd_ResetForTest();
        Lcd_AddDirtyRect(0, 0, 319, 239);
        Tga_Draw("Small", 10, 20);
        EXPECT_EQ(Lcd_GetPixel(10, 20), 1u);
        EXPECT_EQ(Lcd_GetPixel(12, 20), 3u);
        EXPECT_EQ(Lcd_GetPixel(10, 21), 4u);
        EXPECT_EQ(Lcd_GetPixel(12, 21), 6u);
        EXPECT_EQ(paneltest::CountChanged(), 6);
    }
}

TEST_F(TgaTest, FindAnswersHeaderAndPixelsAfterTheImageId)
{
    paneltest::Put("WITHID.TGA", MakeTga(2, 1, {7, 8}, 0, 2, 16, 5));
    TgaHeader h{};
    const uint8_t* pixels = nullptr;
    ASSERT_EQ(Tga_Find("WithId", &h, &pixels), 1);
    EXPECT_EQ(h.width, 2);
    EXPECT_EQ(h.height, 1);
    EXPECT_EQ(h.idLength, 5);
    // The pixels start at 18 + 5 = 23. A pointer that ignored the image id would read its zero
    // bytes instead of 7.
    EXPECT_EQ(Le_GetU16(pixels), 7);
    EXPECT_EQ(Tga_Find("Nothing", &h, &pixels), 0);
    EXPECT_EQ(Tga_Find(nullptr, &h, &pixels), 0);
    EXPECT_EQ(Tga_Find(std::string(70, 'A').c_str(), &h, &pixels), 0);
}

TEST_F(TgaTest, UnsupportedShortAndMissingImagesDrawNothing)
{
    paneltest::Put("RLE.TGA", MakeTga(2, 2, {1, 2, 3, 4}, 0, 10));
    paneltest::Put("DEEP.TGA", MakeTga(2, 2, {1, 2, 3, 4}, 0, 2, 24));
    auto cmap = MakeTga(2, 2, {1, 2, 3, 4});
    // Byte 1 of the header is the colour map type.
    cmap[1] = 1;
    paneltest::Put("CMAP.TGA", cmap);
    auto shortImage = MakeTga(4, 4, Numbered(4, 4));
    // The header gives 18 + 4 * 4 * 2 = 50 bytes and 49 are left. One missing byte is enough to
    // refuse the whole image, so no partial picture appears.
    shortImage.resize(shortImage.size() - 1);
    paneltest::Put("SHORT.TGA", shortImage);
    paneltest::Put("EMPTY.TGA", {});
    paneltest::Put("HEADERONLY.TGA", std::vector<uint8_t>(10, 0));
    Lcd_AddDirtyRect(0, 0, 319, 239);
    for (const char* name : {"RLE", "DEEP", "CMAP", "SHORT", "EMPTY", "HEADERONLY", "Overflow", "Missing"}) {
        Tga_Draw(name, 0, 0);
        Tga_DrawPart(name, 0, 0, 0, 0, 2, 1);
    }
    EXPECT_EQ(paneltest::CountChanged(), 0);
    EXPECT_EQ(Tga_Find("SHORT", nullptr, nullptr), 0);
}

TEST_F(TgaTest, DrawIsClippedToTheUpdateRectangleAndTheScreen)
{
    paneltest::Put("NUM.TGA", MakeTga(4, 3, Numbered(4, 3)));
    Lcd_AddDirtyRect(11, 0, 12, 1);
    Tga_Draw("NUM", 10, 0);
    EXPECT_EQ(paneltest::CountChanged(), 4);
    EXPECT_EQ(Lcd_GetPixel(11, 0), 2u);
    EXPECT_EQ(Lcd_GetPixel(12, 1), 13u);

    Lcd_ResetForTest();
    Lcd_AddDirtyRect(-100, -100, 1000, 1000);
    // Only the top left 2 x 2 cells fit on the screen.
    Tga_Draw("NUM", 318, 238);
    // Only the last column of the last line stays on the screen: the single cell 24 at (0, 0).
    Tga_Draw("NUM", -3, -2);
    // An edge sum that wrapped round could land on the screen and raise the count.
    Tga_Draw("NUM", INT_MIN, INT_MAX);
    EXPECT_EQ(Lcd_GetPixel(318, 238), 1u);
    EXPECT_EQ(Lcd_GetPixel(319, 239), 12u);
    EXPECT_EQ(Lcd_GetPixel(0, 0), 24u);
    EXPECT_EQ(paneltest::CountChanged(), 4 + 1);
}

TEST_F(TgaTest, PartCoversHPlusOneLinesAndStopsBeforeTheLastColumnWhenItRunsOver)
{
    paneltest::Put("NUM.TGA", MakeTga(4, 3, Numbered(4, 3)));
    Lcd_AddDirtyRect(0, 0, 319, 239);

    // h = 1 -> two lines; w = 2 from column 1 -> columns 1 and 2.
    Tga_DrawPart("NUM", 50, 60, 1, 0, 2, 1);
    EXPECT_EQ(paneltest::CountChanged(), 4);
    EXPECT_EQ(Lcd_GetPixel(50, 60), 2u);
    EXPECT_EQ(Lcd_GetPixel(51, 61), 13u);

    // Columns 2.. with w = 2 end exactly at the edge: both drawn. w = 3 runs over: the part ends
    // at width - 2, so only column 2 shows.
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Tga_DrawPart("NUM", 0, 0, 2, 0, 2, 0);
    EXPECT_EQ(paneltest::CountChanged(), 2);
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Tga_DrawPart("NUM", 0, 0, 2, 0, 3, 0);
    EXPECT_EQ(paneltest::CountChanged(), 1);
    EXPECT_EQ(Lcd_GetPixel(0, 0), 3u);

    // Lines below the picture are skipped.
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Tga_DrawPart("NUM", 0, 0, 0, 1, 4, 10);
    EXPECT_EQ(paneltest::CountChanged(), 8);
    EXPECT_EQ(Lcd_GetPixel(0, 0), 11u);
}

TEST_F(TgaTest, PartWithNegativeOrOversizeSourceIsClippedToThePicture)
{
    paneltest::Put("NUM.TGA", MakeTga(4, 3, Numbered(4, 3)));
    Lcd_AddDirtyRect(0, 0, 319, 239);
    // Source starts 2 columns left and 1 line above: picture cell (0, 0) lands at (x + 2, y + 1).
    Tga_DrawPart("NUM", 100, 100, -2, -1, 4, 2);
    EXPECT_EQ(Lcd_GetPixel(102, 101), 1u);
    EXPECT_EQ(Lcd_GetPixel(103, 102), 12u);
    EXPECT_EQ(paneltest::CountChanged(), 4);

    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Tga_DrawPart("NUM", 0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    Tga_DrawPart("NUM", 0, 0, 0, 0, -5, -5);
    Tga_DrawPart("NUM", 0, 0, 100, 100, 10, 10);
    // The width runs over, so the part ends at column 2, and the screen edge then cuts it to
    // columns 0 and 1. Two columns on three lines are the 6 cells counted; the three calls before
    // add none.
    Tga_DrawPart("NUM", 318, 0, 0, 0, 100000, 100000);
    EXPECT_EQ(paneltest::CountChanged(), 2 * 3);
}

TEST(ImageNames, ListAndFontPaths)
{
    EXPECT_STREQ(Image_Name(1), "Channel");
    EXPECT_STREQ(Image_Name(17), "Confirm");
    // An entry without a resource still has a name.
    EXPECT_STREQ(Image_Name(43), "Overflow");
    EXPECT_STREQ(Image_Name(81), "GroupNoBF");
    EXPECT_STREQ(Image_Name(82), "Icon000");
    EXPECT_STREQ(Image_Name(172), "Icon090");
    // Image numbers start at 1, while font numbers start at 0.
    EXPECT_EQ(Image_Name(0), nullptr);
    EXPECT_EQ(Image_Name(173), nullptr);
    EXPECT_EQ(Image_Name(-1), nullptr);
    EXPECT_STREQ(Font_Path(0), "\\Sonvale\\FNT\\Arial8.fnt");
    EXPECT_STREQ(Font_Path(5), "\\Sonvale\\FNT\\Arial12.fnt");
    EXPECT_EQ(Font_Path(6), nullptr);
    int missing = 0;
    for (int n = 1; n <= kImageCount; ++n) {
        missing += Image_HasNoResource(n);
    }
    EXPECT_EQ(kImageCount - missing, 141);  // 147 resources, six of them named by no entry
}

}  // namespace
