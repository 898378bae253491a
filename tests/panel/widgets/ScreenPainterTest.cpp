/*
 * Sends requests to the real screen painter and compares display cells, update rectangle and
 * invalidated areas with worked expectations. A paint request carries a code, a word b and a
 * pointer c, which is a rectangle for some codes and a FakeWidget for others; the widget supplies
 * its rectangles, colours, value and text. Drawing is clipped to the update rectangle, which
 * rectangle requests grow; a flush hands the written cells to the invalidate hook, and Lcd_Flush
 * empties them. Display, painter and hooks are global, so the fixture resets them around each
 * test. Image tests use synthetic images of known colours, while text tests compare with
 * Font_DrawText.
 */
#include "FakeWidget.h"
#include "panel/PanelTestSupport.h"

#include "device/notify/ShellHooks.h"
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Palette.h"
#include "panel/draw/Tga.h"
#include "panel/object/UiHooks.h"
#include "panel/draw/Lcd.h"
#include "panel/widgets/ScreenPainter.h"

#include <gtest/gtest.h>

#include <climits>

#include <array>
#include <string>
#include <vector>

using namespace widgettest;
using paneltest::MakeTga;

namespace {

// Kept outside the fixture because the invalidate callback is a plain function that ignores its
// context pointer; SetUp empties the list.
std::vector<std::array<int, 4>>& Invalidated()
{
    static std::vector<std::array<int, 4>> v;
    return v;
}

// Stores edges, not sizes: left, top, right, bottom, with right and bottom one past the last cell.
void RecordInvalidate(void*, int l, int t, int r, int b) { Invalidated().push_back({l, t, r, b}); }

class ScreenPainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        Invalidated().clear();
        ShellHooks view;
        view.invalidate = &RecordInvalidate;
        Shell_SetHooks(view);
        FakeWidget_Init(&w);
    }
    // The guards are checked after each test of this fixture, so a test can fail here although its
    // own expectations held. The last call undoes the switch to synthetic images that some tests
    // make.
    void TearDown() override
    {
        paneltest::SnapIfFailed();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
        Shell_SetHooks({});
        ScreenPainter_ResetForTest();
        paneltest::UseEmbedded();
    }
    static intptr_t Paint(int code, intptr_t b, intptr_t c)
    {
        return UiObject_Send(ScreenPainter_Pointer(), UiMsg_Paint, code, b, c);
    }
    // The pointer leads to this call's own copy of the rectangle and is valid only until the
    // request returns.
    static intptr_t Paint(int code, intptr_t b, UiRect r) { return Paint(code, b, reinterpret_cast<intptr_t>(&r)); }
    intptr_t PaintW(int code, intptr_t b = 0) { return Paint(code, b, reinterpret_cast<intptr_t>(&w)); }
    static LcdRect Update() { return Lcd_Get()->update; }
    // Copies the whole screen, so that one drawing can be kept across a display reset and compared
    // with the next.
    static std::vector<uint32_t> Cells() { return {Lcd_Cells(), Lcd_Cells() + kLcdWidth * kLcdHeight}; }
    FakeWidget w;
};

// ---- update rectangle, fills, dirty flag and flush ---------------------------------------------

TEST_F(ScreenPainterTest, RectanglesGrowTheUpdateRectangleOneBeyondTheirFarEdges)
{
    EXPECT_EQ(Paint(PaintReq_Fill, 0x1234, UiRect{10, 20, 30, 40}), 1);
    EXPECT_EQ(Update().x0, 10);
    EXPECT_EQ(Update().y0, 20);
    EXPECT_EQ(Update().x1, 40);
    EXPECT_EQ(Update().y1, 60);
    // Exactly the rectangle is filled, although the update rectangle reaches one further.
    EXPECT_EQ(paneltest::CountChanged(), 30 * 40);
    EXPECT_EQ(Lcd_GetPixel(10, 20), 0x1234u);
    EXPECT_EQ(Lcd_GetPixel(39, 59), 0x1234u);
    EXPECT_EQ(Lcd_GetPixel(40, 59), 0u);

    // Message 9 adds a rectangle without drawing; null adds the whole screen.
    UiRect r{200, 5, 10, 10};
    UiObject_Send(ScreenPainter_Pointer(), UiMsg_Update, 0, 0, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(Update().x1, 210);
    // The update rectangle grows to the union: the new right edge is 200 + 10 = 210, and the top
    // moves up from 20 to 5 while the left stays.
    EXPECT_EQ(Update().y0, 5);
    UiObject_Send(ScreenPainter_Pointer(), UiMsg_Update, 0, 0, 0);
    EXPECT_EQ(Update().x0, 0);
    EXPECT_EQ(Update().y0, 0);
    // The whole screen is entered with its last cells, 319 and 239, whereas a rectangle enters x +
    // w and y + h.
    EXPECT_EQ(Update().x1, 319);
    EXPECT_EQ(Update().y1, 239);
}

TEST_F(ScreenPainterTest, AFillWithoutRectangleCoversTheWholeScreen)
{
    // A null rectangle means the full screen for a fill only; an outline with null draws nothing.
    EXPECT_EQ(Paint(PaintReq_Fill, 0x0841, 0), 1);
    EXPECT_EQ(paneltest::CountChanged(), kLcdWidth * kLcdHeight);
}

TEST_F(ScreenPainterTest, OutlinesAndLinesStayInsideTheUpdateRectangle)
{
    Paint(PaintReq_Outline, 0xF800, UiRect{5, 5, 4, 3});
    // The border of a 4 x 3 rectangle has 2 * 4 + 2 * 3 - 4 = 10 cells; its far corner is (8, 7),
    // and (6, 6) lies inside it.
    EXPECT_EQ(paneltest::CountChanged(), 10);
    EXPECT_EQ(Lcd_GetPixel(8, 7), 0xF800u);
    EXPECT_EQ(Lcd_GetPixel(6, 6), 0u);

    // A line does not grow the update rectangle: only its part inside it is drawn.
    const int32_t line[4] = {0, 6, 20, 6};
    EXPECT_EQ(Paint(PaintReq_Line, 0x07E0, reinterpret_cast<intptr_t>(line)), 1);
    for (int x = 0; x < 20; ++x) {
        // The outline left the update rectangle at 5..9, one beyond its own last column 8, so the
        // line shows in five columns.
        EXPECT_EQ(Lcd_GetPixel(x, 6), (x >= 5 && x <= 9) ? 0x07E0u : 0u) << x;
    }
}

TEST_F(ScreenPainterTest, FlushInvalidatesOnlyAfterAPaintThatDrew)
{
    UiObject* p = ScreenPainter_Pointer();
    UiObject_Send(p, UiMsg_Flush, 0, 0, 0);
    EXPECT_EQ(Paint(12345, 0, 0), 0);  // unknown request: nothing, not dirty
    UiObject_Send(p, UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Invalidated().empty());

    // The cells the fill wrote (its corners are inclusive), not the one more the request claims.
    Paint(PaintReq_Fill, 1, UiRect{10, 20, 30, 40});
    EXPECT_EQ(UiObject_Send(p, UiMsg_Flush, 0, 0, 0), 1);
    ASSERT_EQ(Invalidated().size(), 1u);
    // Right and bottom are exclusive: the last written cell is (39, 59).
    EXPECT_EQ(Invalidated()[0], (std::array<int, 4>{10, 20, 40, 60}));

    // The written cells are emptied by the view's flush, not by the painter's: after it there is
    // nothing to show again.
    UiObject_Send(p, UiMsg_Flush, 0, 0, 0);
    ASSERT_EQ(Invalidated().size(), 2u);
    Lcd_Flush();
    UiObject_Send(p, UiMsg_Flush, 0, 0, 0);
    EXPECT_EQ(Invalidated().size(), 2u);
}

TEST_F(ScreenPainterTest, TheObjectModelsFlushesReachThePainterThroughItsHook)
{
    ScreenPainter_InstallHooks();
    Paint(PaintReq_Fill, 1, UiRect{0, 0, 4, 4});
    EXPECT_EQ(UiPainter_Send(UiMsg_Flush, 0, 0, 0), 1);
    EXPECT_EQ(Invalidated().size(), 1u);
    UiHooks_Reset();
    EXPECT_EQ(UiPainter_Send(UiMsg_Flush, 0, 0, 0), 0);
    // Nothing has called Lcd_Flush, so the written cells are still pending; a flush that got
    // through would have added a second entry.
    EXPECT_EQ(Invalidated().size(), 1u);
}

TEST_F(ScreenPainterTest, RectanglesFarOffTheScreenDrawNothing)
{
    // Each of these breaks plain 32-bit sums: INT32_MAX - 5 + 100 overflows, and the last one has
    // a negative width at the lowest coordinate. The requests still have to return 1 and write no
    // cell.
    const UiRect wild[] = {{INT32_MAX - 5, 0, 100, 100}, {0, INT32_MAX, 10, INT32_MAX}, {INT32_MIN, INT32_MIN, -5, 7}};
    for (const UiRect& r : wild) {
        EXPECT_EQ(Paint(PaintReq_Fill, 0xFFFF, r), 1);
        EXPECT_EQ(Paint(PaintReq_Outline, 0xFFFF, r), 1);
        EXPECT_EQ(Paint(PaintReq_ParEqBand, 1, r), 1);
        // Both rectangles are set because the gradient asks for the outer one and the texts for
        // the inner one; the text has to be non-empty for there to be anything to place.
        w.outer = r;
        w.inner = r;
        w.text = "x";
        EXPECT_EQ(PaintW(PaintReq_Gradient, 0), 1);
        EXPECT_EQ(PaintW(PaintReq_TextPtr), 1);
        EXPECT_EQ(PaintW(PaintReq_ChannelNumber), 1);
    }
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

TEST_F(ScreenPainterTest, ClearFillsTheScreenAndInvalidatesIt)
{
    EXPECT_EQ(UiObject_Send(ScreenPainter_Pointer(), UiMsg_Clear, 0, 0x001F, 0), 1);
    EXPECT_EQ(paneltest::CountChanged(), kLcdWidth * kLcdHeight);
    // Clear invalidates by itself, with no flush message in between.
    ASSERT_EQ(Invalidated().size(), 1u);
    EXPECT_EQ(Invalidated()[0], (std::array<int, 4>{0, 0, 320, 240}));
    EXPECT_EQ(UiObject_Send(ScreenPainter_Pointer(), UiMsg_Restore, 0, 0, 0), 1);
}

TEST_F(ScreenPainterTest, NullTargetsAndUnknownCodes)
{
    // The gradient reports a missing widget with 0, as unknown codes do; the requests in the loop
    // accept null and return 1 without drawing.
    EXPECT_EQ(Paint(PaintReq_Gradient, 0, 0), 0);
    for (int code : {PaintReq_Outline, PaintReq_Image, PaintReq_Text, PaintReq_LevelDb, PaintReq_ChannelNumber,
                     PaintReq_ParEqBand, PaintReq_BarPart, PaintReq_TextPtr}) {
        EXPECT_EQ(Paint(code, 0, 0), 1) << code;
    }
    EXPECT_EQ(Paint(55, 0, 0), 0);
    EXPECT_EQ(paneltest::CountChanged(), 0);
    // -1 is the right edge of the empty update rectangle after a reset, so none of these requests
    // has grown it.
    EXPECT_EQ(Update().x1, -1);
}

TEST_F(ScreenPainterTest, PropertiesAndTheBuildMessage)
{
    UiObject* p = ScreenPainter_Pointer();
    EXPECT_EQ(UiObject_Send(p, UiMsg_Get, UiProp_Width, 0, 0), 320);
    EXPECT_EQ(UiObject_Send(p, UiMsg_Get, UiProp_Height, 0, 0), 240);
    EXPECT_EQ(UiObject_Send(p, UiMsg_Get, UiProp_Font, 0, 0), 0);
    UiRect r{};
    EXPECT_EQ(UiObject_Send(p, UiMsg_Get, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&r)), 1);
    EXPECT_EQ(r.w, 320);
    // Setting the background returns the number that was set.
    EXPECT_EQ(UiObject_Send(p, UiMsg_Set, UiProp_Background, 7, 0), 7);
    EXPECT_EQ(UiObject_Send(p, UiMsg_Get, UiProp_Background, 0, 0), 7);

    // The build message with c names the display object every widget paints through.
    UiObject other;
    UiObject_Init(&other, nullptr, nullptr, nullptr);
    EXPECT_EQ(UiObject_Send(p, UiMsg_Build, 0, 0, reinterpret_cast<intptr_t>(&other)), 1);
    // The painter pointer now leads to a local object, so nothing may paint after this; the reset
    // in TearDown drops it.
    EXPECT_EQ(ScreenPainter_Pointer(), &other);
}

// ---- images -------------------------------------------------------------------------------------

// Digit sheets whose cells each hold one colour (digit d -> d + 1); the gaps between cells 0x1F.
void PutDigits()
{
    // A sheet is ten cells of 29 columns, each after one gap column: digit 9 starts at 30 * 9 + 1
    // = 271 and ends with the sheet at 300. A cut that is off by one column picks up the gap
    // colour and fails the comparison.
    std::vector<uint16_t> big(300 * 29, 0x1F);
    for (int y = 0; y < 29; ++y) {
        for (int d = 0; d < 10; ++d) {
            for (int x = 0; x < 29; ++x) {
                // Starts at 1, so that digit 0 differs from an untouched cell, which is 0.
                big[size_t(y) * 300 + 30 * d + 1 + x] = uint16_t(d + 1);
            }
        }
    }
    paneltest::Put("GOTHBIG.TGA", MakeTga(300, 29, big));
    std::vector<uint16_t> small(160 * 16, 0x1F);
    for (int y = 0; y < 16; ++y) {
        for (int d = 0; d < 10; ++d) {
            for (int x = 0; x < 15; ++x) {
                // Green has one bit more in 565, so its lowest bit moves from 0x20 to 0x40, while
                // the digit sits in the blue bits and stays as it is.
                small[size_t(y) * 160 + 16 * d + 1 + x] = uint16_t(0x20 + d);  // 565: 0x40 + d
            }
        }
    }
    paneltest::Put("GOTHSM.TGA", MakeTga(160, 16, small));
}

constexpr uint32_t Big(int d) { return uint32_t(d + 1); }
constexpr uint32_t Small(int d) { return uint32_t(0x40 + d); }

// Every cell of the w x h block at (x, y) holds colour.
::testing::AssertionResult Block(int x, int y, int w, int h, uint32_t colour)
{
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (Lcd_GetPixel(x + i, y + j) != colour) {
                return ::testing::AssertionFailure() << "cell (" << x + i << ", " << y + j << ") is 0x" << std::hex
                                                     << Lcd_GetPixel(x + i, y + j) << ", wanted 0x" << colour;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Offsets count from the corner of the widget's inner rectangle. The last number of a digit
// chooses its sheet: 1 for the small cells of 15 x 16, 0 for the big ones of 29 x 29.
struct ChannelCase {
    const char* name;
    int code;
    int channel;
    bool linked;
    std::vector<std::array<int, 4>> digits;  // {x offset, y offset, digit, small?}
};

int g_linkedChannels = 0;  // bit per channel below 32
// Answers for channels below 32, one bit each; shifting an int by 32 or more is undefined, so
// higher channels count as unlinked.
int PairLink(int ch) { return ch < 32 ? (g_linkedChannels >> ch) & 1 : 0; }

TEST_F(ScreenPainterTest, ChannelNumbersForLinkedAndUnlinkedPairs)
{
    paneltest::UseSynthetic();
    PutDigits();
    ScreenPainter_SetHooks({&PairLink});
    // The number shown is the channel plus one. A linked pair in the big form uses small digits, 7
    // down to centre 16 lines in 30, with columns 0 and 14 for the left number and 34 and 48 for
    // the right; 9 leaves its tens column blank. In the small form each half shows its own number
    // and leans towards its partner: channel 2 starts at 14, channel 3 at 2.
    const std::vector<ChannelCase> cases = {
        {"big 1..9 keeps the units column", PaintReq_ChannelNumber, 4, false, {{29, 0, 5, 0}}},
        {"big 12", PaintReq_ChannelNumber, 11, false, {{0, 0, 1, 0}, {29, 0, 2, 0}}},
        {"small 9", PaintReq_ChannelNumberSmall, 8, false, {{10, 0, 9, 1}}},
        {"small 10", PaintReq_ChannelNumberSmall, 9, false, {{3, 0, 1, 1}, {16, 0, 0, 1}}},
        {"big pair 9/10 from 9", PaintReq_ChannelNumber, 9, true, {{14, 7, 9, 1}, {34, 7, 1, 1}, {48, 7, 0, 1}}},
        {"big pair 9/10 from 8", PaintReq_ChannelNumber, 8, true, {{14, 7, 9, 1}, {34, 7, 1, 1}, {48, 7, 0, 1}}},
        {"big pair 11/12",
         PaintReq_ChannelNumber,
         11,
         true,
         {{0, 7, 1, 1}, {14, 7, 1, 1}, {34, 7, 1, 1}, {48, 7, 2, 1}}},
        {"small left of a pair", PaintReq_ChannelNumberSmall, 2, true, {{14, 0, 3, 1}}},
        {"small right of a pair", PaintReq_ChannelNumberSmall, 3, true, {{2, 0, 4, 1}}},
        {"small 10 linked", PaintReq_ChannelNumberSmall, 9, true, {{0, 0, 1, 1}, {14, 0, 0, 1}}},
    };
    for (const ChannelCase& k : cases) {
        SCOPED_TRACE(k.name);
        Lcd_ResetForTest();
        // Only the painted channel's own bit is set, not its partner's, so both halves of pair
        // 9/10 have to find the link from their own number.
        g_linkedChannels = k.linked ? (1 << k.channel) : 0;
        w.value = k.channel;
        w.inner = {100, 100, 70, 30};
        EXPECT_EQ(PaintW(k.code), 1);
        EXPECT_EQ(Update().x0, 100);
        EXPECT_EQ(Update().y1, 130);
        // The expected screen: each digit's cell in order (a later digit covers the edge of an
        // earlier one, as on the panel), and the separator of a shown pair.
        std::vector<uint32_t> expected(size_t(kLcdWidth) * kLcdHeight, 0);
        for (const auto& d : k.digits) {
            const int dw = d[3] ? 15 : 29;
            const int dh = d[3] ? 16 : 29;
            for (int y = 0; y < dh; ++y) {
                for (int x = 0; x < dw; ++x) {
                    // Digits overlap: in the small 10 the tens cell covers offsets 3 to 17 and the
                    // units cell starts at 16, so the order in the case table matters.
                    expected[size_t(100 + d[1] + y) * kLcdWidth + 100 + d[0] + x] = d[3] ? Small(d[2]) : Big(d[2]);
                }
            }
        }
        // The separator belongs to the big form alone. It is one column at offset 31, between the
        // two numbers, over the full 30 lines of the inner rectangle.
        if (k.linked && k.code == PaintReq_ChannelNumber) {
            for (int y = 100; y < 130; ++y) {
                expected[size_t(y) * kLcdWidth + 131] = kColourWell;
            }
        }
        const auto cells = Cells();
        for (size_t i = 0; i < cells.size(); ++i) {
            ASSERT_EQ(cells[i], expected[i]) << "cell (" << i % kLcdWidth << ", " << i / kLcdWidth << ")";
        }
    }
    // Without a reader every channel is unlinked, and channels outside 0..63 draw nothing.
    ScreenPainter_SetHooks({});
    Lcd_ResetForTest();
    w.value = 9;
    PaintW(PaintReq_ChannelNumberSmall);
    // Only 13 of the tens cell's 15 columns stay visible, since the units cell covers it from
    // column 116.
    EXPECT_TRUE(Block(103, 100, 13, 16, Small(1)));
    EXPECT_TRUE(Block(116, 100, 15, 16, Small(0)));
    Lcd_ResetForTest();
    for (int v : {-1, 64, 1000}) {
        w.value = v;
        EXPECT_EQ(PaintW(PaintReq_ChannelNumber), 1);
    }
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

// A 40 x 30 background whose cell (x, y) is x + 32 y (ARGB1555 kept below 0x400).
uint32_t BackgroundCell(int x, int y) { return Tga_PixelTo565(uint16_t(x + 32 * (y % 30))); }

void PutBackground()
{
    std::vector<uint16_t> px(40 * 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The largest value is 39 + 32 * 29 = 967. Columns from 32 on repeat the values of the
            // next line's start, so a cell's colour alone does not name its place.
            px[size_t(y) * 40 + x] = uint16_t(x + 32 * y);
        }
    }
    paneltest::Put("CHANNEL.TGA", MakeTga(40, 30, px));
}

int g_overloadPaints = 0;
intptr_t OverloadProc(UiObject*, int msg, intptr_t, intptr_t, intptr_t)
{
    // Counts the focus-paint message only; other messages to the item leave the counter alone.
    g_overloadPaints += msg == UiMsg_PaintFocus;
    return 1;
}

TEST_F(ScreenPainterTest, BackgroundsAndRestores)
{
    paneltest::UseSynthetic();
    PutBackground();
    UiObject overload;
    UiObject_Init(&overload, &OverloadProc, nullptr, nullptr);
    // The painter keeps a pointer to this local item until TearDown resets it. The counter below
    // is global and therefore starts again from 0.
    ScreenPainter_SetOverloadItem(&overload);
    g_overloadPaints = 0;

    // No background yet: request 80 with 0 clips the screen, draws nothing, repaints no item.
    EXPECT_EQ(Paint(PaintReq_Background, 0, 0), 1);
    EXPECT_EQ(paneltest::CountChanged(), 0);
    EXPECT_EQ(g_overloadPaints, 0);
    EXPECT_EQ(Update().x1, 319);

    EXPECT_EQ(Paint(PaintReq_PageBackground, 1, 0), 1);
    EXPECT_EQ(ScreenPainter_Instance()->base.background, 1);
    // Putting up a page background repaints the overload item, which the new image may have
    // covered.
    EXPECT_EQ(g_overloadPaints, 1);
    EXPECT_EQ(Lcd_GetPixel(39, 29), BackgroundCell(39, 29));

    // Cover a part, then restore it from the current background.
    Paint(PaintReq_Fill, 0xFFFF, UiRect{0, 0, 40, 30});
    Lcd_Flush();
    EXPECT_EQ(Paint(PaintReq_RestoreBackground, 0, UiRect{5, 6, 10, 8}), 1);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The restore spans the rectangle's h + 1 lines, which its update rectangle admits.
            const bool restored = x >= 5 && x < 15 && y >= 6 && y <= 14;
            ASSERT_EQ(Lcd_GetPixel(x, y), restored ? BackgroundCell(x, y) : 0xFFFFu) << x << "," << y;
        }
    }
    // Request 80 with 0 keeps the current background and draws it again.
    Paint(PaintReq_Background, 0, 0);
    EXPECT_EQ(Lcd_GetPixel(0, 0), BackgroundCell(0, 0));
    // Unlike the page request, this one leaves the overload item alone, so the count is still 1.
    EXPECT_EQ(g_overloadPaints, 1);
}

TEST_F(ScreenPainterTest, ImageRequestsPlaceTheirImagesAndRefuseNumbersOutsideTheirTables)
{
    paneltest::UseSynthetic();
    // Every image holds its own small numbers. They stay below 0x20, where the conversion to 565
    // changes nothing, so one pixel tells which image was drawn and which of its cells.
    paneltest::Put("ICON005.TGA", MakeTga(2, 2, {1, 2, 3, 4}));
    paneltest::Put("PAREQTP2.TGA", MakeTga(1, 1, {9}));
    paneltest::Put("FOLDER.TGA", MakeTga(2, 1, {5, 6}));
    paneltest::Put("EXIT.TGA", MakeTga(1, 1, {7}));
    paneltest::Put("EXITS.TGA", MakeTga(1, 1, {8}));
    paneltest::Put("ARRDOWN.TGA", MakeTga(1, 1, {10}));
    paneltest::Put("ARRRIGHT.TGA", MakeTga(1, 1, {11}));
    paneltest::Put("CHSLASH.TGA", MakeTga(1, 1, {12}));
    w.outer = {50, 60, 20, 20};
    w.inner = {52, 61, 16, 18};

    // The icon goes to the corner of the inner rectangle, (52, 61), while the widget image and the
    // exit image go to the outer one, (50, 60).
    PaintW(PaintReq_Icon, 5);
    EXPECT_EQ(Lcd_GetPixel(52, 61), 1u);
    EXPECT_EQ(Lcd_GetPixel(53, 62), 4u);
    PaintW(PaintReq_WidgetImage, 41);
    EXPECT_EQ(Lcd_GetPixel(50, 60), 5u);
    PaintW(PaintReq_ExitImage);
    EXPECT_EQ(Lcd_GetPixel(50, 60), 7u);
    w.focus = 1;
    // The same request picks the other exit image once the widget has the focus.
    PaintW(PaintReq_ExitImage);
    EXPECT_EQ(Lcd_GetPixel(50, 60), 8u);
    // The number selects the arrow's direction: 1 is the down image, 3 the right one.
    PaintW(PaintReq_Arrow, 1);
    EXPECT_EQ(Lcd_GetPixel(52, 61), 10u);
    PaintW(PaintReq_Arrow, 3);
    EXPECT_EQ(Lcd_GetPixel(52, 61), 11u);
    Paint(PaintReq_ParEqType, 3, UiRect{200, 100, 1, 1});
    // Type 3 shows PAREQTP2, so type numbers run one ahead of the numbers in the file names.
    EXPECT_EQ(Lcd_GetPixel(200, 100), 9u);
    Paint(PaintReq_ChannelSlash, 0, UiRect{210, 100, 1, 1});
    EXPECT_EQ(Lcd_GetPixel(210, 100), 12u);
    Paint(PaintReq_ImageAt, 41, UiRect{220, 100, 2, 1});
    // The second cell of the two-cell image that number 41 also gave the widget above, this time
    // placed by a plain rectangle.
    EXPECT_EQ(Lcd_GetPixel(221, 100), 6u);

    // Numbers outside the image list, the icon table or the type table draw nothing.
    Lcd_ResetForTest();
    // Icons and types start at 0, so -1 is refused, while image number 0 counts as no image. Such
    // requests are still handled and return 1.
    for (int icon : {-1, 91, 500}) {
        EXPECT_EQ(PaintW(PaintReq_Icon, icon), 1);
    }
    for (int type : {-1, 7}) {
        EXPECT_EQ(Paint(PaintReq_ParEqType, type, UiRect{0, 0, 5, 5}), 1);
    }
    for (int image : {0, -3, 173, 100000}) {
        EXPECT_EQ(Paint(PaintReq_ImageAt, image, UiRect{0, 0, 5, 5}), 1);
        EXPECT_EQ(PaintW(PaintReq_Image, image), 1);
        EXPECT_EQ(PaintW(PaintReq_WidgetImage, image), 1);
        EXPECT_EQ(Paint(PaintReq_BarPart, image, UiRect{0, 0, 5, 5}), 1);
    }
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

TEST_F(ScreenPainterTest, ImagePartsBandCellsAndBarParts)
{
    paneltest::UseSynthetic();
    // 50 x 8 band sheet: column x holds x.
    std::vector<uint16_t> band(50 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 50; ++x) {
            band[size_t(y) * 50 + x] = uint16_t(x);
        }
    }
    paneltest::Put("PAREQBND.TGA", MakeTga(50, 8, band));
    paneltest::Put("GBAR.TGA", MakeTga(50, 8, band));
    // The rectangle gives only the position here: the cell drawn is 8 x 8, whatever the 19 x 19
    // says.
    Paint(PaintReq_ParEqBand, 2, UiRect{100, 50, 19, 19});
    // Cell 2 starts at column 18 of the sheet and lands at (x + 6, y - 8).
    EXPECT_EQ(Lcd_GetPixel(106, 42), 18u);
    EXPECT_EQ(Lcd_GetPixel(113, 49), 25u);
    EXPECT_EQ(Lcd_GetPixel(114, 42), 0u);
    EXPECT_EQ(Lcd_GetPixel(106, 50), 0u);

    // The rectangle is both target and size, and the part is taken from the image's origin: column
    // 12 on the screen shows column 2 of the image.
    Paint(PaintReq_BarPart, 49, UiRect{10, 10, 3, 2});
    EXPECT_EQ(Lcd_GetPixel(10, 10), 0u);
    EXPECT_EQ(Lcd_GetPixel(12, 11), 2u);
    EXPECT_EQ(Lcd_GetPixel(13, 10), 0u);

    // Image part of a widget: placed at its rectangle 52, cut at its inner rectangle.
    w.place = {200, 200, 4, 2};
    w.inner = {30, 1, 4, 2};
    // With 0 in the request the image number comes from the widget itself.
    w.image = 49;
    PaintW(PaintReq_ImagePart, 0);
    EXPECT_EQ(Lcd_GetPixel(200, 200), 30u);
    // 30 + 3 = 33 no longer fits the five blue bits, so this expectation needs the conversion to
    // 565 while the 30 above does not.
    EXPECT_EQ(Lcd_GetPixel(203, 201), Tga_PixelTo565(33));
    EXPECT_EQ(Lcd_GetPixel(204, 200), 0u);

    // The keyboard's form: image b, both rectangles asked with b as qualifier.
    Lcd_ResetForTest();
    w.place = {100, 150, 2, 1};
    w.inner = {40, 0, 2, 1};
    PaintW(PaintReq_WidgetImagePart, 49);
    // The widget was asked with the image number as qualifier, which lets one widget give a
    // different rectangle for each image.
    EXPECT_EQ(w.lastQualifier, 49);
    EXPECT_EQ(Lcd_GetPixel(100, 150), Tga_PixelTo565(40));
    EXPECT_EQ(Lcd_GetPixel(101, 150), Tga_PixelTo565(41));
    EXPECT_EQ(Lcd_GetPixel(102, 150), 0u);
}

TEST_F(ScreenPainterTest, GradientRunsFromTheWidgetsColours)
{
    w.outer = {0, 10, 4, 32};
    w.colourA = 0x0000;
    w.colourB = 0xF800;
    // 0 in b means that no colour is given, and the gradient runs from colour A to colour B.
    EXPECT_EQ(PaintW(PaintReq_Gradient, 0), 1);
    EXPECT_EQ(Lcd_GetPixel(0, 10), 0u);
    // The ends are exact: the 32 lines run from 10 to 41, and the last one holds colour B unmixed.
    EXPECT_EQ(Lcd_GetPixel(3, 41), 0xF800u);
    EXPECT_EQ(Update().y1, 42);
    // With a colour in b the gradient runs from colour B to it.
    PaintW(PaintReq_Gradient, 0x001F);
    EXPECT_EQ(Lcd_GetPixel(0, 10), 0xF800u);
    EXPECT_EQ(Lcd_GetPixel(0, 41), 0x001Fu);
}

// ---- texts --------------------------------------------------------------------------------------

struct TextCase {
    const char* expected;
    int code;
    int value;
    int offset;
    const LayoutRow* row;
    const char* widgetText;
};

TEST_F(ScreenPainterTest, ValueTextsLevelsAndFrequenciesDrawTheirTexts)
{
    // The list ends with a null pointer, and the painter gets no count.
    static const char* const kTexts[] = {"Low", "High", nullptr};
    static const LayoutRow rowTexts{1, 0, 0, 0, 0, kTexts, nullptr, 0, 0, PaintReq_Text, nullptr};
    // The number after the unit places it: 2 appends it, 1 puts it in front with a space, 0 leaves
    // it out. The next number gives the decimals, so 1234 with one decimal reads 123.4.
    static const LayoutRow dbAfter{1, 0, 0, 0, 0, nullptr, "dB", 2, 0, 0, nullptr};
    static const LayoutRow dbBefore{1, 0, 0, 0, 0, nullptr, "dB", 1, 0, 0, nullptr};
    static const LayoutRow dbNone{1, 0, 0, 0, 0, nullptr, "dB", 0, 0, 0, nullptr};
    static const LayoutRow tenths{1, 0, 0, 0, 0, nullptr, nullptr, 0, 1, 0, nullptr};
    static const LayoutRow msAfter{1, 0, 0, 0, 0, nullptr, "ms", 2, 2, 0, nullptr};
    static const LayoutRow msBefore{1, 0, 0, 0, 0, nullptr, "ms", 1, 2, 0, nullptr};
    // Half and quarter values are the value plus offset divided by 2 or 4: (2 + 1) / 4 = 0.75. The
    // unit form adds the offset too, 700 - 720 = -20 giving -2.0, and keeps the minus when the
    // whole part is 0. A text list is indexed by the value alone, so offset 7 does not matter to
    // "High". The K frequencies count in steps half as large: 272 there is 136 in the others.
    const std::vector<TextCase> cases = {
        {"Off", PaintReq_LevelDb, 0, 0, nullptr, nullptr},
        {"-119.5dB", PaintReq_LevelDb, 1, 0, nullptr, nullptr},
        {"-60.5dB", PaintReq_LevelDb, 119, 0, nullptr, nullptr},
        {"-60.0dB", PaintReq_LevelDb, 120, 0, nullptr, nullptr},
        {"0.0dB", PaintReq_LevelDb, 720, 99, nullptr, nullptr},  // levels take no offset
        {"-0.1", PaintReq_Level, 719, 0, nullptr, nullptr},
        {"3.5dB", PaintReq_ValueHalf, 7, 0, &dbAfter, nullptr},
        {"dB 3.5", PaintReq_ValueHalf, 7, 0, &dbBefore, nullptr},
        {"3.5", PaintReq_ValueHalf, 7, 0, &dbNone, nullptr},
        {"-1.25", PaintReq_ValueQuarter, -5, 0, nullptr, nullptr},
        {"0.75dB", PaintReq_ValueQuarter, 2, 1, &dbAfter, nullptr},
        {"123.4", PaintReq_ValueUnit, 1234, 0, &tenths, nullptr},
        {"-2.0", PaintReq_ValueUnit, 700, -720, &tenths, nullptr},
        {"-0.05ms", PaintReq_ValueUnit, -5, 0, &msAfter, nullptr},
        {"ms 1.00", PaintReq_ValueUnit, 100, 0, &msBefore, nullptr},
        {"High", PaintReq_Text, 1, 7, &rowTexts, nullptr},
        {"Hello", PaintReq_Text, 1, 0, nullptr, "Hello"},
        {"On", PaintReq_OnOff, 3, 0, nullptr, nullptr},
        {"Off", PaintReq_OnOff, 0, 0, nullptr, nullptr},
        {"Yes", PaintReq_YesNo, 1, 0, nullptr, nullptr},
        {"No", PaintReq_YesNo, 0, 0, nullptr, nullptr},
        {"50%", PaintReq_Percent, 50, 0, nullptr, nullptr},
        {"20.00Hz", PaintReq_FreqUnit, 0, 0, nullptr, nullptr},
        {"1.00kHz", PaintReq_FreqUnit, 136, 0, nullptr, nullptr},
        {"1.00", PaintReq_Freq, 136, 0, nullptr, nullptr},
        {"1.00kHz", PaintReq_FreqKUnit, 272, 0, nullptr, nullptr},
        {"1k00", PaintReq_FreqK, 272, 0, nullptr, nullptr},
        {"10k0", PaintReq_FreqK, 432, 0, nullptr, nullptr},
        {"Off", PaintReq_FreqK, -1, 0, nullptr, nullptr},
        {"Ptr", PaintReq_TextPtr, 0, 0, nullptr, "Ptr"},
    };
    w.inner = {20, 30, 150, 20};
    w.font = 3;
    w.colour = 0x0841;
    for (int align : {0, 1}) {
        // A set higher bit must not turn a left-aligned text into another alignment.
        w.align = align | 0x10000;  // only the low 16 bits count
        for (const TextCase& k : cases) {
            SCOPED_TRACE(std::string(k.expected) + (align ? " right" : " left"));
            w.value = k.value;
            w.offset = k.offset;
            w.row = k.row;
            w.text = k.widgetText;
            Lcd_ResetForTest();
            EXPECT_EQ(PaintW(k.code), 1);
            EXPECT_EQ(Update().x0, 20);
            EXPECT_EQ(Update().y1, 50);
            // Kept before the reset, since the reference text is drawn onto the same display.
            const auto painted = Cells();
            Lcd_ResetForTest();
            // Drawing is clipped to the update rectangle, which is empty after the reset; a direct
            // font call does not grow it, so the whole screen is opened first.
            Lcd_AddDirtyRect(0, 0, 319, 239);
            // The right limit is an edge, not a width: 20 + 150 = 170.
            Font_DrawText(Font_Path(3), k.expected, 20, 30, 170, 0, 0x0841, align);
            // Two blank screens would compare as equal, so the reference must have left ink.
            EXPECT_GT(paneltest::CountChanged(), 0);
            EXPECT_TRUE(painted == Cells());
        }
    }
    // A value outside the value-text list shows nothing.
    Lcd_ResetForTest();
    w.row = &rowTexts;
    // The list has two texts, so index 2 is its closing null pointer.
    w.value = 2;
    EXPECT_EQ(PaintW(PaintReq_Text), 1);
    w.value = -1;
    EXPECT_EQ(PaintW(PaintReq_Text), 1);
    EXPECT_EQ(paneltest::CountChanged(), 0);
}

TEST_F(ScreenPainterTest, TextInAnExplicitRectangleAndAnUnknownFont)
{
    UiRect r{10, 10, 100, 16};
    // Font 9 does not exist for the painter: no text appears, and no other font steps in.
    ScreenPainter_DrawTextIn(ScreenPainter_Instance(), &r, 0, 9, 0xFFFF, "nothing");
    EXPECT_EQ(paneltest::CountChanged(), 0);
    EXPECT_EQ(Update().x1, 110);  // the rectangle is still announced
    ScreenPainter_DrawTextIn(ScreenPainter_Instance(), &r, 0, 0, 0xFFFF, "ink");
    EXPECT_GT(paneltest::CountChanged(), 0);
}

// A text too long for its field's face is placed whole: in the narrow face within the margins,
// else in it over the margins; a right-aligned text whose last ink runs past its advance ends its
// ink at the edge. Each case's ink lies inside the field's own rectangle.
TEST_F(ScreenPainterTest, TextsTooLongForTheirFaceArePlacedWhole)
{
    struct Case {
        const char* text;
        UiRect inner;
        UiRect outer;
        int align;
        int font;
        int expectedFont;
    };
    // The outer rectangle adds a margin of 2 on each side of the inner one: 12..42 inside 10..44
    // in the first two cases. The same field takes "-30.0" in its own face but needs the narrow
    // one for the longer "-114.0".
    const Case cases[] = {
        {"-30.0", {12, 40, 30, 14}, {10, 40, 34, 14}, 1, 0, 0},                              // fits as it is
        {"-114.0", {12, 40, 30, 14}, {10, 40, 34, 14}, 1, 0, kNarrowFont},                   // narrow, inside
        {"Kestrel Narrow.Wide", {165, 171, 79, 16}, {163, 171, 83, 16}, 0, 3, kNarrowFont},  // over margins
    };
    for (const Case& c : cases) {
        // Only decides: it returns the face, the limits and the alignment to draw with and paints
        // nothing.
        const TextPlace at = ScreenPainter_PlaceText(c.inner, c.outer, c.align, c.font, c.text);
        EXPECT_EQ(at.font, c.expectedFont) << c.text;
        FontTextInk ink{};
        // Measures where the ink of that placement would fall. A failure ends the test, since the
        // checks below would read a result that was never filled in.
        ASSERT_TRUE(Font_TextInk(Font_Path(at.font), c.text, at.left, c.inner.y, at.right, at.alignment, &ink));
        EXPECT_TRUE(ink.complete) << c.text;
        EXPECT_GE(ink.left, c.outer.x) << c.text;
        EXPECT_LE(ink.right, c.outer.x + c.outer.w) << c.text;
        // Holds for both level texts, told by their minus sign; the long name is left out because
        // it is allowed to use the margins.
        if (c.expectedFont == c.font || c.text[0] == '-') {
            EXPECT_GE(ink.left, c.inner.x) << c.text;  // within the margins where that is room enough
            EXPECT_LE(ink.right, c.inner.x + c.inner.w) << c.text;
        }
    }
}

TEST(ScreenPainterLevels, FormatsEveryRange)
{
    char text[32];
    // Levels have two slopes that meet at 120. Below it a step is 0.5, so 119 gives -120 + 59.5 =
    // -60.5; from there on a step is 0.1 with 720 as zero, so 700 gives -2.0. Level 0 is a word of
    // its own. The extremes are first limited to 16 bits: -32768 gives -120 - 16384 = -16504.0,
    // and 32767 gives (32767 - 720) / 10 = 3204.7.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "Off"},
        {1, "-119.5"},
        {60, "-90.0"},
        {119, "-60.5"},
        {120, "-60.0"},
        {700, "-2.0"},
        {720, "0.0"},
        // Beyond the 16-bit levels a widget may hold anything: shown at the limits, never overflowing.
        {INT_MIN, "-16504.0"},
        {INT_MAX, "3204.7"}};
    for (const auto& [v, expected] : cases) {
        ScreenPainter_FormatLevel(text, sizeof text, v, false);
        EXPECT_STREQ(text, expected) << v;
    }
    // The last argument appends the unit.
    ScreenPainter_FormatLevel(text, sizeof text, 720, true);
    EXPECT_STREQ(text, "0.0dB");
}

}  // namespace
