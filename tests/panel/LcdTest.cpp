#include "PanelTestSupport.h"

#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace {

struct LcdTest : ::testing::Test {
    void SetUp() override
    {
        Lcd_ResetForTest();
        calls.clear();
        Lcd_Init(&Record);
    }
    void TearDown() override
    {
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
        paneltest::SnapIfFailed();
    }

    static void Record(const uint32_t* pixels, const LcdRect* rect)
    {
        EXPECT_EQ(pixels, Lcd_Cells());
        calls.push_back(*rect);
    }
    static std::vector<LcdRect> calls;

    static std::set<std::pair<int, int>> Lit(uint32_t background = 0)
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < kLcdHeight; ++y) {
            for (int x = 0; x < kLcdWidth; ++x) {
                if (Lcd_GetPixel(x, y) != background) {
                    s.insert({x, y});
                }
            }
        }
        return s;
    }
};
std::vector<LcdRect> LcdTest::calls;

TEST_F(LcdTest, FlushHandsOnlyTheWrittenCellsAndEmptiesTheRectangle)
{
    Lcd_Flush();
    EXPECT_TRUE(calls.empty());

    // A claimed rectangle with nothing drawn in it converts nothing.
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    Lcd_Flush();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Lcd_Get()->update.x1, -1);

    // Two fills far apart are two rectangles, not the screen between them; two that touch are one.
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    Lcd_FillRect(10, 20, 30, 40, 0xF800);
    Lcd_FillRect(300, 200, 310, 210, 0x07E0);
    Lcd_FillRect(31, 20, 35, 40, 0x001F);
    Lcd_Flush();
    ASSERT_EQ(calls.size(), 2u);
    std::sort(calls.begin(), calls.end(), [](const LcdRect& a, const LcdRect& b) { return a.x0 < b.x0; });
    EXPECT_EQ((std::array<int, 4>{calls[0].x0, calls[0].y0, calls[0].x1, calls[0].y1}),
              (std::array<int, 4>{10, 20, 35, 40}));
    EXPECT_EQ((std::array<int, 4>{calls[1].x0, calls[1].y0, calls[1].x1, calls[1].y1}),
              (std::array<int, 4>{300, 200, 310, 210}));
    EXPECT_EQ(Lcd_Get()->update.x1, -1);
    Lcd_Flush();
    EXPECT_EQ(calls.size(), 2u);
}

// However many rectangles are written, the flush hands at most a few, and they cover every cell.
TEST_F(LcdTest, WrittenRegionStaysBoundedAndCoversEveryWrite)
{
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    std::vector<LcdRect> drawn;
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 37) % 300;
        const int y = (i * 53) % 220;
        Lcd_FillRect(x, y, x + 3, y + 2, 0xFFFF);
        drawn.push_back(LcdRect{x, y, x + 3, y + 2});
    }
    Lcd_Flush();
    ASSERT_LE(calls.size(), size_t(kLcdRegionRects));
    for (const LcdRect& d : drawn) {
        const bool covered = std::any_of(calls.begin(), calls.end(), [&d](const LcdRect& c) {
            return d.x0 >= c.x0 && d.x1 <= c.x1 && d.y0 >= c.y0 && d.y1 <= c.y1;
        });
        EXPECT_TRUE(covered) << d.x0 << "," << d.y0;
    }
}

TEST_F(LcdTest, DirtyRectangleKeepsCornersBeyondTheScreen)
{
    Lcd_AddDirtyRect(-50, -10, 400, 300);
    const LcdRect u = Lcd_Get()->update;
    EXPECT_EQ(u.x0, -50);
    EXPECT_EQ(u.y0, -10);
    EXPECT_EQ(u.x1, 400);
    EXPECT_EQ(u.y1, 300);
}

TEST_F(LcdTest, FlushBeforeInitOnlyEmpties)
{
    Lcd_ResetForTest();  // no callback installed
    Lcd_AddDirtyRect(0, 0, 5, 5);
    Lcd_Flush();
    EXPECT_EQ(Lcd_Get()->update.x1, -1);
    EXPECT_NE(Lcd_Get()->pixels, nullptr);
}

TEST_F(LcdTest, LinesStopOnePixelShortOfTheirEnd)
{
    Lcd_AddDirtyRect(0, 0, 319, 239);
    struct Case {
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> pixels;
    };
    const std::vector<Case> cases = {
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        {5, 5, 6, 6, {{5, 5}}},
        {10, 10, 10, 13, {{10, 10}, {10, 11}, {10, 12}}},
        // Steep: x moves once over four rows.
        {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {4, 4, 0, 0, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        Lcd_ResetForTest();
        Lcd_AddDirtyRect(0, 0, 319, 239);
        Lcd_DrawLine(c.x0, c.y0, c.x1, c.y1, 0xFFFF);
        EXPECT_EQ(Lit(), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST_F(LcdTest, ABatchDrawsAsItsItemsOneByOneAndARecordDamagesOnlyTheItemsThatMoved)
{
    // Segments of a curve (one running off the screen) and columns under it, one a wrong way round.
    const std::vector<int32_t> lines = {10, 50, 11, 40, 11, 40, 12, 41, 12, 41, 30, 41, 300, 200, 400, 260};
    const std::vector<int32_t> fills = {10, 50, 10, 60, 11, 40, 11, 60, 20, 60, 12, 50};
    auto cells = [] { return std::vector<uint32_t>(Lcd_Cells(), Lcd_Cells() + kLcdWidth * kLcdHeight); };
    Lcd_AddDirtyRect(0, 0, 319, 239);
    for (size_t k = 0; k < lines.size(); k += 4) {
        Lcd_DrawLine(lines[k], lines[k + 1], lines[k + 2], lines[k + 3], 0x1234);
    }
    for (size_t k = 0; k < fills.size(); k += 4) {
        Lcd_FillRect(fills[k], fills[k + 1], fills[k + 2], fills[k + 3], 0x4321);
    }
    const std::vector<uint32_t> oneByOne = cells();
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Lcd_DrawLines(lines.data(), static_cast<int>(lines.size() / 4), 0x1234);
    Lcd_FillRects(fills.data(), static_cast<int>(fills.size() / 4), 0x4321);
    EXPECT_EQ(cells(), oneByOne);

    // Recorded, the batch is one entry; a second record with one segment moved damages that
    // segment's cells, before and after, and nothing else.
    DrawList before;
    DrawList after;
    DrawList_Begin(&before, false);
    Lcd_DrawLines(lines.data(), static_cast<int>(lines.size() / 4), 0x1234);
    DrawList_End();
    std::vector<int32_t> moved = lines;
    moved[7] = 45;  // the second segment now ends at (12, 45)
    DrawList_Begin(&after, false);
    Lcd_DrawLines(moved.data(), static_cast<int>(moved.size() / 4), 0x1234);
    DrawList_End();
    ASSERT_EQ(after.entries.size(), 1u);
    LcdRegion damage{};
    DrawList_Diff(before, after, &damage);
    const LcdRect b = LcdRegion_Bounds(damage);
    EXPECT_EQ((std::array<int, 4>{b.x0, b.y0, b.x1, b.y1}), (std::array<int, 4>{11, 40, 12, 45}));

    // On the old picture, with the damage cleared (a page's record starts with its background),
    // replaying the new record over the damage alone gives the new picture.
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Lcd_DrawLines(lines.data(), static_cast<int>(lines.size() / 4), 0x1234);
    Lcd_FillRect(b.x0, b.y0, b.x1, b.y1, 0);
    DrawList_Replay(after, damage);
    const std::vector<uint32_t> replayed = cells();
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(0, 0, 319, 239);
    Lcd_DrawLines(moved.data(), static_cast<int>(moved.size() / 4), 0x1234);
    EXPECT_EQ(replayed, cells());
}

TEST_F(LcdTest, EmptyUpdateRectangleAdmitsNothing)
{
    Lcd_DrawLine(0, 0, 100, 50, 0xFFFF);
    Lcd_DrawRect(0, 0, 100, 50, 0xFFFF);
    Lcd_FillRect(0, 0, 319, 239, 0xFFFF);
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

TEST_F(LcdTest, OutlineEdgesNeedTheirStartInsideTheUpdateRectangle)
{
    Lcd_AddDirtyRect(10, 10, 50, 50);
    // Left edge one column left of the rectangle: no top, bottom or left edge; the right edge is
    // drawn because it starts inside.
    Lcd_DrawRect(9, 12, 20, 30, 0xFFFF);
    std::set<std::pair<int, int>> expected;
    for (int y = 12; y <= 30; ++y) {
        expected.insert({20, y});
    }
    EXPECT_EQ(Lit(), expected);

    // Fully inside: all four edges, corners once each.
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(10, 10, 50, 50);
    Lcd_DrawRect(12, 12, 15, 14, 0xFFFF);
    EXPECT_EQ(Lit().size(), 10u);

    // Edges run only to the rectangle's far edge.
    Lcd_ResetForTest();
    Lcd_AddDirtyRect(10, 10, 20, 20);
    Lcd_DrawRect(15, 15, 40, 40, 0xFFFF);
    expected.clear();
    for (int i = 15; i <= 20; ++i) {
        expected.insert({i, 15});
        expected.insert({15, i});
    }
    EXPECT_EQ(Lit(), expected);
}

TEST_F(LcdTest, FillTouchesOnlyTheUpdateRectangle)
{
    Lcd_AddDirtyRect(10, 10, 19, 19);
    Lcd_FillRect(0, 0, 319, 239, 0x1234);
    EXPECT_EQ(paneltest::CountChanged(), 100);
    EXPECT_EQ(Lcd_GetPixel(10, 10), 0x1234u);
    EXPECT_EQ(Lcd_GetPixel(19, 19), 0x1234u);
    EXPECT_EQ(Lcd_GetPixel(20, 19), 0u);

    Lcd_FillRect(15, 15, 14, 16, 0xFFFF);  // x0 > x1
    Lcd_FillRect(15, 16, 16, 15, 0xFFFF);  // y0 > y1
    EXPECT_EQ(paneltest::CountChanged(0x1234) - (kLcdWidth * kLcdHeight - 100), 0);
}

TEST_F(LcdTest, GradientFollowsTheAlgorithmAndIgnoresTheUpdateRectangle)
{
    Lcd_FillGradient(0, 0, 3, 31, 0x0000, 0xFFFF);
    EXPECT_EQ(Lcd_GetPixel(0, 0), 0x0000u);
    // Red and blue step exactly; green steps 16128 / 31 = 520 per row and so ends on 62, not 63.
    EXPECT_EQ(Lcd_GetPixel(3, 31), 0xFFDFu);
    EXPECT_EQ(Lcd_GetPixel(0, 1), (1u << 11) | (2u << 5) | 1u);      // 256, 520, 256 -> 1, 2, 1
    EXPECT_EQ(Lcd_GetPixel(0, 16), (16u << 11) | (32u << 5) | 16u);  // 8320 >> 8 = 32
    EXPECT_EQ(Lcd_GetPixel(4, 0), 0u);
    EXPECT_EQ(Lcd_GetPixel(0, 32), 0u);

    // Falling channels truncate toward zero too.
    Lcd_FillGradient(10, 0, 10, 2, 0xF800, 0x0000);
    EXPECT_EQ(Lcd_GetPixel(10, 0), 0xF800u);
    EXPECT_EQ(Lcd_GetPixel(10, 1), 15u << 11);  // 7936 - 3968 = 3968 -> 15.5 -> 15
    EXPECT_EQ(Lcd_GetPixel(10, 2), 0u);
}

TEST_F(LcdTest, GradientOfOneRowIsColourZeroAndUpsideDownDrawsNothing)
{
    Lcd_FillGradient(0, 5, 9, 5, 0x1111, 0xFFFF);
    EXPECT_EQ(Lcd_GetPixel(0, 5), 0x1111u);
    EXPECT_EQ(Lcd_GetPixel(9, 5), 0x1111u);
    EXPECT_EQ(paneltest::CountChanged(), 10);
    Lcd_FillGradient(0, 10, 9, 9, 0x1111, 0xFFFF);
    EXPECT_EQ(paneltest::CountChanged(), 10);
}

// Every primitive stays inside the 320 x 240 cells whatever the coordinates and the update
// rectangle say; the guard cells (checked in TearDown) prove nothing was written around them.
TEST_F(LcdTest, PrimitivesClipToTheScreen)
{
    Lcd_AddDirtyRect(-1000, -1000, 5000, 5000);
    Lcd_DrawLine(-500, -40, 900, 700, 0xFFFF);
    Lcd_DrawLine(-1000000, 0, INT_MAX, 3, 0xFFFF);
    Lcd_DrawLine(5, 5, INT_MIN, INT_MIN, 0xFFFF);
    Lcd_DrawLine(7, 7, 8, INT_MAX, 0xFFFF);
    Lcd_DrawRect(-5, -5, 400, 300, 0xFFFF);
    Lcd_FillRect(-100, 230, 500, 400, 0x00FF);
    Lcd_FillGradient(-30, -30, 330, 260, 0x0000, 0xFFFF);
    Lcd_FillGradient(300, 235, 320, 240, 0x0000, 0xFFFF);
    Lcd_FillGradient(310, INT_MIN, 313, INT_MAX, 0x0000, 0xFFFF);  // a wild span stays cheap
    EXPECT_EQ(Lcd_GetPixel(310, 100), 0x0000u);                    // over 2^32 rows every step truncates to 0
    EXPECT_EQ(Lcd_Get()->update.x1, 5000);                         // the stored rectangle keeps its values
    // The gradient ran through rows above the screen: row 0 shows its 30th step, not colour 0.
    EXPECT_NE(Lcd_GetPixel(0, 0), 0u);
    const LcdRect before = Lcd_Get()->update;
    Lcd_DrawRect(-5, -5, 400, 300, 0xFFFF);
    EXPECT_EQ(Lcd_Get()->update.x0, before.x0);
}

}  // namespace

namespace {

// Every RGB565 colour comes out as Color_565To888 gives it, in blue, green, red byte order, for
// every length (the wide steps and the tail), the cells' upper bits are ignored, and no byte
// after the last pixel is written.
TEST(LcdConvert, EveryColourAndEveryLengthMatchTheColourHelperAndStayInBounds)
{
    std::vector<uint32_t> cells(65536 + 40);
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = static_cast<uint32_t>(i & 0xFFFF) | (i % 5 == 0 ? 0xABCD0000u : 0u);
    }
    std::vector<uint8_t> out(cells.size() * 3 + 8);
    auto check = [&](size_t offset, size_t count) {
        std::fill(out.begin(), out.end(), uint8_t{0xEE});
        Lcd_ConvertTo24(cells.data() + offset, count, out.data());
        for (size_t i = 0; i < count; ++i) {
            const uint32_t want = Color_565To888(cells[offset + i] & 0xFFFF);
            ASSERT_EQ(out[3 * i], want & 0xFF) << "blue of cell " << offset + i;
            ASSERT_EQ(out[3 * i + 1], (want >> 8) & 0xFF) << "green of cell " << offset + i;
            ASSERT_EQ(out[3 * i + 2], (want >> 16) & 0xFF) << "red of cell " << offset + i;
        }
        for (size_t b = count * 3; b < count * 3 + 8; ++b) {
            ASSERT_EQ(out[b], 0xEE) << "byte after the last pixel, count " << count;
        }
    };
    check(0, 65536);
    for (size_t count = 0; count <= 40; ++count) {
        check(65536 - 13 + count % 7, count);
    }
}

}  // namespace
