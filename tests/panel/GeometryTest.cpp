/*
 * Checks the colour arithmetic and rectangle helpers against fixed values, with no screen or
 * fixture involved. The colour tests cover conversion between RGB565 and 24-bit colour, then hue,
 * lightness and saturation, then shading, which builds on both and is partly judged by converting
 * its 565 results back. The rectangle message test carries one UiRect from step to step, so
 * inserting or reordering a step changes the values expected later.
 */
#include "panel/draw/Geometry.h"

#include <gtest/gtest.h>

namespace {

bool Same(const UiRect& a, const UiRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(ColourConversion, TableOfKnownValues)
{
    struct Case {
        uint32_t in565;
        uint32_t out888;
    };
    for (const Case& c : {Case{0xFFFF, 0xFFFFFF}, Case{0x0000, 0}, Case{0xF800, 0xFF0000}, Case{0x07E0, 0x00FF00},
                          Case{0x001F, 0x0000FF}, Case{0x0841, 0x080808}, Case{0xBDF7, 0xBDBEBD}}) {
        EXPECT_EQ(Color_565To888(c.in565), c.out888) << std::hex << c.in565;
    }
    EXPECT_EQ(Color_888To565(0xFFFFFF), 0xFFFFu);
    // Channels are scaled and truncated, not shifted: 128 * 31 / 255 = 15.6 gives 15 and 128 * 63
    // / 255 = 31.6 gives 31, where a shift would give 16 and 32.
    EXPECT_EQ(Color_888To565(0x808080), 0x7BEFu);
    EXPECT_EQ(Color_888To565(0x000000), 0u);
    // Truncating both ways loses the lowest step of a channel: 0x0841 goes to 0x080808 and back
    // to 0x0020, while full channels survive.
    EXPECT_EQ(Color_888To565(Color_565To888(0x0841)), 0x0020u);
    EXPECT_EQ(Color_888To565(Color_565To888(0xF81F)), 0xF81Fu);
}

TEST(ColourHls, GreysKeepHue159AndSaturation0)
{
    for (uint32_t v : {0u, 0x40u, 0x80u, 0xC0u, 0xFFu}) {
        int h = -1, l = -1, s = -1;
        Color_RgbToHls(v | v << 8 | v << 16, &h, &l, &s);
        EXPECT_EQ(h, 159);
        EXPECT_EQ(s, 0);
        // Adding 255, half the divisor, rounds to nearest: 0x80 gives (61184 + 255) / 510 = 120.
        EXPECT_EQ(l, (int(v) * 2 * 239 + 255) / 510);
    }
    int h, l, s;
    Color_RgbToHls(0x0000FF, &h, &l, &s);  // first channel (low byte) full
    EXPECT_EQ(h, 0);
    EXPECT_EQ(l, 120);
    EXPECT_EQ(s, 239);
    Color_RgbToHls(0x00FF00, &h, &l, &s);
    EXPECT_EQ(h, 79);
    Color_RgbToHls(0xFF0000, &h, &l, &s);
    // The high byte's pure hue equals the one greys report, so only saturation tells the two
    // apart.
    EXPECT_EQ(h, 159);
    // m2 = 239 and m1 = 1 at this lightness, so the weak channels come back as 1, not 0.
    EXPECT_EQ(Color_HlsToRgb(0, 120, 239), 0x0101FFu);
    EXPECT_EQ(Color_HlsToRgb(79, 120, 239), 0x01FF07u);  // hue + 79 = 158 still ramps
    EXPECT_EQ(Color_HlsToRgb(159, 120, 239), 0xFF0101u);
    EXPECT_EQ(Color_HlsToRgb(159, 400, 0), 0xFFFFFFu);  // lightness limited to 239
}

TEST(ColourShade, ExtremesAndGreys)
{
    EXPECT_EQ(Color_Shade565(0xBDF7, -300), 0x0000u);
    EXPECT_EQ(Color_Shade565(0x630C, 1000), 0xFFFFu);
    EXPECT_EQ(Color_Shade565(0x07E0, 1000), 0xFFFFu);
    const uint32_t lighter = Color_Shade565(0x630C, 20);
    const uint32_t darker = Color_Shade565(0x630C, -20);
    for (uint32_t c : {lighter, darker}) {  // a grey stays a grey
        const uint32_t rgb = Color_565To888(c);
        // Only the two five-bit channels are compared; green has six bits and may differ by a
        // step, as 0xBDF7 widens to BD, BE, BD.
        EXPECT_EQ(rgb & 0xFF, (rgb >> 16) & 0xFF);
    }
    EXPECT_GT(Color_565To888(lighter) & 0xFF, Color_565To888(0x630C) & 0xFF);
    EXPECT_LT(Color_565To888(darker) & 0xFF, Color_565To888(0x630C) & 0xFF);
    // A colour keeps its hue when shaded.
    int h0, l0, s0, h1, l1, s1;
    Color_RgbToHls(Color_565To888(0x549C), &h0, &l0, &s0);
    Color_RgbToHls(Color_565To888(Color_Shade565(0x549C, -20)), &h1, &l1, &s1);
    // The tolerance absorbs the rounding of a second trip through 565 and integer hue.
    EXPECT_NEAR(h0, h1, 3);
    EXPECT_LT(l1, l0);
}

TEST(UiRect, ShrinkAndGrow)
{
    UiRect r{2, 3, 10, 10};
    UiRect_Shrink(&r, 3);
    EXPECT_TRUE(Same(r, {5, 6, 4, 4}));
    r = {2, 3, 10, 10};
    UiRect_Shrink(&r, 6);
    // The size would be 10 - 12 = -2 and is held at 0, yet the origin still moves by the full 6.
    EXPECT_TRUE(Same(r, {8, 9, 0, 0}));
    r = {0, 0, 10, 10};
    UiRect_Shrink(&r, -1);
    // The size grows by 2 while the origin stays at 0 instead of going to -1.
    EXPECT_TRUE(Same(r, {0, 0, 12, 12}));
}

TEST(UiRect, ProcGetSetAdjust)
{
    UiRect r{10, 0, 20, 5};
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Set, UiProp_Left, 5, 0), 5);
    // Setting Left keeps the right edge at 30, so the width takes up the difference; Top does the
    // same with the bottom edge.
    EXPECT_TRUE(Same(r, {5, 0, 25, 5}));
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Set, UiProp_Top, -2, 0), -2);
    EXPECT_TRUE(Same(r, {5, -2, 25, 7}));

    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Get, UiProp_X, 0, 0), 5);
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Get, UiProp_Height, 0, 0), 7);
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Get, 99, 0, 0), 0);
    UiRect copy{};
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Get, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&copy)), 1);
    EXPECT_TRUE(Same(copy, r));
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Get, UiProp_Rect, 0, 0), 0);

    const UiRect other{1, 2, 3, 4};
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Set, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&other)), 1);
    EXPECT_TRUE(Same(r, other));
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Set, UiProp_Rect, 0, 0), 0);
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Set, UiProp_Width, 7, 0), 7);  // the value travels in b
    EXPECT_EQ(r.w, 7);

    r = {10, 20, 30, 40};
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Adjust, UiProp_X, 5, 0), 15);
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Adjust, UiProp_Height, -10, 0), 30);
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Adjust, UiProp_Left, 3, 0), 18);
    // Adjusting X moved the rectangle at constant width, but Left moves one edge: the right edge
    // stays at 45 and the width drops from 30 to 27.
    EXPECT_TRUE(Same(r, {18, 20, 27, 30}));
    EXPECT_EQ(UiRect_Proc(&r, UiMsg_Adjust, UiProp_Top, -4, 0), 16);
    EXPECT_TRUE(Same(r, {18, 16, 27, 34}));
    EXPECT_EQ(UiRect_Proc(&r, 7, UiProp_X, 1, 0), 0);
    EXPECT_EQ(UiRect_Proc(nullptr, UiMsg_Get, UiProp_X, 0, 0), 0);
}

}  // namespace
