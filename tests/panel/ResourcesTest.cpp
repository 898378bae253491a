// The resources built into the panel: every image the list names, in the size its users need,
// and the six fonts.
#include "PanelTestSupport.h"

#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Resource.h"
#include "panel/draw/Tga.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Size {
    int w;
    int h;
};

// Sizes implied by where the images are drawn; 0 x 0 marks a name with no resource.
std::map<int, Size> ExpectedSizes()
{
    std::map<int, Size> m;
    auto range = [&m](int from, int to, Size s) {
        for (int n = from; n <= to; ++n) {
            m[n] = s;
        }
    };
    range(1, 16, {320, 240});
    m[17] = {150, 100};  // the whole confirm pop-up
    for (int n : {18, 24, 30}) {
        m[n] = {157, 17};
    }
    range(19, 23, {157, 60});
    range(25, 29, {157, 60});
    range(31, 35, {157, 60});
    m[28] = m[34] = {0, 0};  // the focused and current sheets of the international small letters
    m[36] = {161, 125};
    m[37] = {300, 29};
    m[38] = m[39] = {160, 16};
    m[40] = {7, 18};
    m[41] = {20, 14};
    m[42] = {16, 16};
    m[43] = m[44] = {0, 0};
    range(45, 48, {14, 14});
    m[49] = m[50] = {6, 50};
    m[51] = {1, 120};
    m[52] = {50, 8};
    range(53, 59, {19, 19});
    m[57] = m[59] = {0, 0};
    m[60] = m[61] = {5, 5};
    m[62] = {0, 0};
    m[63] = m[64] = {5, 5};
    range(65, 67, {285, 33});
    m[68] = m[69] = {0, 0};
    m[70] = {5, 5};
    m[71] = {35, 11};
    m[72] = m[73] = {301, 102};
    m[74] = {91, 10};
    m[75] = {16, 16};
    m[76] = m[77] = {58, 14};
    range(78, 81, {298, 36});
    range(82, 150, {32, 32});
    range(151, 172, {0, 0});
    return m;
}

TEST(Resources, EveryNamedImageHasItsSizeAndADrawableHeader)
{
    paneltest::UseEmbedded();
    const auto expected = ExpectedSizes();
    ASSERT_EQ(expected.size(), size_t(kImageCount));
    int present = 0;
    for (const auto& [n, size] : expected) {
        const char* name = Image_Name(n);
        TgaHeader h{};
        const uint8_t* pixels = nullptr;
        const int found = Tga_Find(name, &h, &pixels);
        if (size.w == 0) {
            EXPECT_EQ(found, 0) << name;
            EXPECT_TRUE(Image_HasNoResource(n)) << name;
            continue;
        }
        ++present;
        ASSERT_EQ(found, 1) << name;
        EXPECT_FALSE(Image_HasNoResource(n)) << name;
        EXPECT_EQ(h.width, size.w) << name;
        EXPECT_EQ(h.height, size.h) << name;
        EXPECT_TRUE(Tga_IsDrawable(h)) << name;
        EXPECT_EQ(h.idLength, 0) << name;
        const auto bytes = Resource_Find(std::string(name) + ".TGA");
        EXPECT_EQ(bytes.size(), size_t(kTgaHeaderSize) + size_t(size.w) * size.h * 2) << name;
    }
    EXPECT_EQ(present, 141);
    // Nothing else is built in but the six fonts.
    EXPECT_EQ(Resource_EmbeddedTable().size(), size_t(141 + kFontCount));
}

TEST(Resources, LookupIgnoresCase)
{
    paneltest::UseEmbedded();
    EXPECT_FALSE(Resource_Find("channel.tga").empty());
    EXPECT_FALSE(Resource_Find("CHANNEL.TGA").empty());
    EXPECT_FALSE(Resource_Find("ChAnNeL.TgA").empty());
    EXPECT_TRUE(Resource_Find("Channel").empty());
    EXPECT_TRUE(Resource_Find("").empty());
    EXPECT_TRUE(Resource_Find("ZZZZ.TGA").empty());
    EXPECT_FALSE(Resource_Find("arial8.fnt").empty());
}

TEST(Resources, SixFontsLoadWithWholeCellsAndInkForEveryPrintableCharacter)
{
    paneltest::UseEmbedded();
    struct Expect {
        int cellW;
        int cellH;
    };
    const Expect sizes[kFontCount] = {{12, 14}, {12, 14}, {12, 14}, {14, 16}, {16, 16}, {18, 19}};
    for (int i = 0; i < kFontCount; ++i) {
        FontRecord* f = nullptr;
        ASSERT_EQ(Font_Load(Font_Path(i), &f), 1) << Font_Path(i);
        EXPECT_EQ(f->cellWidth, sizes[i].cellW) << i;
        EXPECT_EQ(f->cellHeight, sizes[i].cellH) << i;
        for (int c = 33; c < 256; ++c) {
            if (c == 127 || c == 129 || c == 141 || c == 143 || c == 144 || c == 157 || c == 160 || c == 173) {
                continue;  // undefined codes (a box), the no-break space and the soft hyphen
            }
            EXPECT_GT(f->abc[c].b, 0u) << "font " << i << " code " << c;
            EXPECT_GT(f->glyph[c].advance + f->abc[c].a, 0) << "font " << i << " code " << c;
        }
        EXPECT_EQ(f->abc[size_t(' ')].b, 0u);
        EXPECT_GT(f->abc[size_t(' ')].c, 0);
    }
    // Bigger sizes measure wider.
    int w8 = 0, w10 = 0, w12 = 0, last = 0, h = 0;
    Font_MeasureText(Font_Path(0), "Channel 12", 10, &w8, 0, &last, &h);
    Font_MeasureText(Font_Path(3), "Channel 12", 10, &w10, 0, &last, &h);
    Font_MeasureText(Font_Path(5), "Channel 12", 10, &w12, 0, &last, &h);
    EXPECT_LT(w8, w10);
    EXPECT_LT(w10, w12);
}

TEST(Resources, BackgroundFillsTheScreenWithStripAndBody)
{
    paneltest::UseEmbedded();
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Tga_Draw("Channel", 0, 0);
    // The stored images carry five bits of green, so the body reads 0xBDD7 beside the widgets'
    // 0xBDF7 fills; the strip is darker than the body.
    EXPECT_EQ(Lcd_GetPixel(160, 120), 0xBDD7u);
    EXPECT_LT(Lcd_GetPixel(300, 8), 0x4000u);
    EXPECT_TRUE(Lcd_GuardsIntactForTest());
}

}  // namespace
