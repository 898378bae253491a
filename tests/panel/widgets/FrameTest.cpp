/*
 * Pins down the exact paint requests a frame makes for its kind, focus and visibility, and how its
 * properties answer. The fixture builds one frame with an owner and a style; tests change the
 * style or the frame, send a message and compare Log() with the expected list, order included. The
 * frame reads the style through the pointer it was given, so a direct change to the fixture's
 * style shows in the next paint. A style property set through the frame goes to the frame's own
 * copy instead.
 */
#include "RecordingPainter.h"

#include "panel/draw/Geometry.h"
#include "panel/widgets/Frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;

namespace {

// All different, so each colour in the log can be traced back to the one field it came from.
constexpr uint32_t kA = 0x1111;
constexpr uint32_t kB = 0x2222;
constexpr uint32_t kFocus = 0x07E0;
constexpr uint32_t kBorder = 0x3333;
constexpr uint32_t kOwnerColour = 0x4444;
// Right edge 40 and bottom edge 34; the expected strips and edge moves below are worked out from
// these.
constexpr UiRect kR{10, 20, 30, 14};

// The object that holds the frame; answers its background colour (46).
intptr_t OwnerProc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t)
{
    return msg == UiMsg_Get && a == UiProp_BackColour ? kOwnerColour : 0;
}

class FrameTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        UiObject_Init(&owner, &OwnerProc, nullptr, nullptr);
        Frame_Create(&frame, nullptr, nullptr, &owner);
        style = FrameStyle{0, 2, 1, kA, kB, 0, kFocus, 0, kBorder};
        Ui(UiMsg_Set, UiProp_Style, 0, reinterpret_cast<intptr_t>(&style));
        UiRect r = kR;
        Ui(UiMsg_Set, UiProp_Rect, 0, reinterpret_cast<intptr_t>(&r));
    }
    intptr_t Ui(int msg, intptr_t a, intptr_t b = 0, intptr_t c = 0)
    {
        return UiObject_Send(&frame.head, msg, a, b, c);
    }
    UiObject owner;
    Frame frame;
    FrameStyle style;
};

// Works on a copy and grows it by shrinking by a negative amount.
UiRect Grown(UiRect r, int n)
{
    UiRect_Shrink(&r, -n);
    return r;
}

struct KindCase {
    std::string name;
    int32_t kind;
    int focused;
    int noFocus;
    std::vector<Req> expected;
};

TEST_F(FrameTest, EachKindPaintsItsFillAndBorderInOrder)
{
    const UiRect g1 = Grown(kR, 1);
    const UiRect g2 = Grown(kR, 2);
    // Bevel shades depend on the focus: 20 up and 20 down around colour A, but 30 up and 10 down
    // around the focus colour.
    const uint32_t lightA = Color_Shade565(kA, 20);
    const uint32_t darkA = Color_Shade565(kA, -20);
    const uint32_t lightF = Color_Shade565(kFocus, 30);
    const uint32_t darkF = Color_Shade565(kFocus, -10);
    // Light strips two pixels thick come first, left then top. The dark lines follow, bottom then
    // right, each longer towards the outside (26 wide at y = 32, 28 at y = 33), which gives
    // stepped corners.
    auto bevel = [&](uint32_t fill, uint32_t light, uint32_t dark) {
        return std::vector<Req>{Fill(kR, fill),
                                Fill({10, 20, 2, 14}, light),
                                Fill({10, 20, 30, 2}, light),
                                Fill({12, 32, 26, 1}, dark),
                                Fill({11, 33, 28, 1}, dark),
                                Fill({38, 22, 1, 10}, dark),
                                Fill({39, 21, 1, 12}, dark)};
    };
    // Order matters because later requests cover earlier ones: rounded corners first paint 2 by 2
    // squares in the owner's colour and then put back one fill pixel in each, (11, 21) at the top
    // left. Kinds 20 to 22 keep colour A when focused and show the focus in their outline, while
    // 0, 1 and 30 switch the fill itself. The mask on the complement drops the upper bits that ~
    // sets in a 32-bit value: 0x1111 gives 0xEEEE.
    const std::vector<KindCase> cases = {
        {"plain", 0, 0, 0, {Fill(kR, kA)}},
        {"plain focused takes the focus colour", 0, 1, 0, {Fill(kR, kFocus)}},
        {"plain focused but no-focus keeps colour A", 0, 1, 1, {Fill(kR, kA)}},
        {"unlisted kind draws no border", 7, 0, 0, {Fill(kR, kA)}},
        {"complement", 1, 0, 0, {Fill(kR, kA), Outline(kR, ~kA & 0xFFFF)}},
        {"complement of the focus fill", 1, 1, 0, {Fill(kR, kFocus), Outline(kR, ~kFocus & 0xFFFF)}},
        {"white", 2, 0, 0, {Fill(kR, kA), Outline(kR, 0xFFFF)}},
        {"black", 3, 0, 0, {Fill(kR, kA), Outline(kR, 0)}},
        {"erased border", 9, 0, 0, {Fill(kR, kA), Outline(kR, kOwnerColour)}},
        {"rounded corners",
         10,
         0,
         0,
         {Fill(kR, kA), Fill({10, 20, 2, 2}, kOwnerColour), Fill({38, 32, 2, 2}, kOwnerColour),
          Fill({38, 20, 2, 2}, kOwnerColour), Fill({10, 32, 2, 2}, kOwnerColour), Fill({11, 21, 1, 1}, kA),
          Fill({38, 32, 1, 1}, kA), Fill({38, 21, 1, 1}, kA), Fill({11, 32, 1, 1}, kA)}},
        {"ring unfocused in the owner colour",
         20,
         0,
         0,
         {Fill(kR, kA), Outline(g1, kOwnerColour), Outline(g2, kOwnerColour)}},
        {"ring focused keeps colour A inside", 20, 1, 0, {Fill(kR, kA), Outline(g1, kFocus), Outline(g2, kFocus)}},
        {"border ring unfocused", 21, 0, 0, {Fill(kR, kA), Outline(g1, kBorder), Outline(g2, kOwnerColour)}},
        {"border ring focused", 21, 1, 0, {Fill(kR, kA), Outline(g1, kFocus), Outline(g2, kFocus)}},
        {"border", 22, 0, 0, {Fill(kR, kA), Outline(kR, kBorder)}},
        {"border focused", 22, 1, 0, {Fill(kR, kA), Outline(kR, kFocus)}},
        {"border without fill", 23, 0, 0, {Outline(kR, kBorder)}},
        {"border without fill focused", 23, 1, 0, {Outline(kR, kFocus)}},
        {"bevel", 30, 0, 0, bevel(kA, lightA, darkA)},
        {"bevel focused", 30, 1, 0, bevel(kFocus, lightF, darkF)},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        Log().clear();
        style.kind = k.kind;
        frame.focused = k.focused;
        frame.noFocus = k.noFocus;
        EXPECT_EQ(Ui(UiMsg_Paint, 0), 1);
        EXPECT_EQ(Log(), k.expected);
    }
}

// Only the fill is replaced; the outline still follows it. The image number travels in the
// request, as the 41 shows.
TEST_F(FrameTest, GradientAndImageReplaceTheFill)
{
    style.kind = 22;
    style.paintCode = 1;
    Ui(UiMsg_Paint, 0);
    EXPECT_EQ(Log(), (std::vector<Req>{On(PaintReq_Gradient, 0, &frame), Outline(kR, kBorder)}));

    Log().clear();
    style.paintCode = 0;
    Ui(UiMsg_Set, UiProp_Background, 41);
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_Background), 41);
    style.kind = 23;  // no fill, but the image is still drawn
    Ui(UiMsg_Paint, 0);
    EXPECT_EQ(Log(), (std::vector<Req>{On(PaintReq_Image, 41, &frame), Outline(kR, kBorder)}));
}

// With a = 0 a paint is a full one, and a hidden frame ignores it. A request code in a asks for a
// single step, which is carried out even while hidden, although the answer is still 0.
TEST_F(FrameTest, HiddenFramesSkipTheFullPaintButStillFillOutlineAndBackground)
{
    Ui(UiMsg_Set, UiProp_Hidden, 1);
    EXPECT_EQ(Ui(UiMsg_Paint, 0), 0);
    EXPECT_EQ(Ui(UiMsg_PaintFocus, 0), 0);
    EXPECT_TRUE(Log().empty());

    EXPECT_EQ(Ui(UiMsg_Paint, PaintReq_Fill, 0x1234), 0);
    EXPECT_EQ(Ui(UiMsg_Paint, PaintReq_Outline, 0x4321), 0);
    EXPECT_EQ(Ui(UiMsg_Paint, PaintReq_Background, 0), 0);  // no image: colour A
    Ui(UiMsg_Set, UiProp_Background, 9);
    Ui(UiMsg_Paint, PaintReq_Background, 0);
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(kR, 0x1234), Outline(kR, 0x4321), Fill(kR, kA),
                                       On(PaintReq_Background, 9, &frame)}));
}

// Unlike a hidden frame, an empty one answers 1. The width goes back to 30 before the height turns
// negative, so each dimension is tried on its own.
TEST_F(FrameTest, AnEmptyRectanglePaintsNothing)
{
    Ui(UiMsg_Set, UiProp_Width, 0);
    EXPECT_EQ(Ui(UiMsg_Paint, 0), 1);
    EXPECT_EQ(Ui(UiMsg_Paint, PaintReq_Fill, 5), 1);
    Ui(UiMsg_Set, UiProp_Width, 30);
    Ui(UiMsg_Set, UiProp_Height, -3);
    EXPECT_EQ(Ui(UiMsg_Paint, 0), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameTest, PropertiesRectanglesAndSharedStyle)
{
    UiRect inner{};
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_Rect, 1, reinterpret_cast<intptr_t>(&inner)), 1);
    // Margins come off both sides: x 10 + 2, y 20 + 1, width 30 - 4, height 14 - 2.
    EXPECT_EQ(inner.x, 12);
    EXPECT_EQ(inner.y, 21);
    EXPECT_EQ(inner.w, 26);
    EXPECT_EQ(inner.h, 12);
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_Rect, 0, 0), 0);

    // Left and top edges keep the far edge; adjusts answer the new x or y.
    EXPECT_EQ(Ui(UiMsg_Set, UiProp_Left, 4), 4);
    // The right edge stays at 40, so the width is 40 - 4. The top moves to 25 in the same way and
    // leaves 34 - 25 = 9, while UiProp_X just shifts x from 4 to 7.
    EXPECT_EQ(frame.width, 36);
    EXPECT_EQ(Ui(UiMsg_Adjust, UiProp_Top, 5), 25);
    EXPECT_EQ(frame.height, 9);
    EXPECT_EQ(Ui(UiMsg_Adjust, UiProp_X, 3), 7);

    // A style property set through one frame changes that frame alone: the shared style and
    // every other frame of it keep their margins and colours.
    Frame other;
    Frame_Create(&other, nullptr, nullptr, nullptr);
    UiObject_Send(&other.head, UiMsg_Set, UiProp_Style, 0, reinterpret_cast<intptr_t>(&style));
    // Taken before the writes, so one that leaked into the shared style would show up in the
    // checks on style below.
    const FrameStyle shared = style;
    EXPECT_EQ(Ui(UiMsg_Set, UiProp_ColourA, 0xF800), 0xF800);
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_ColourA), 0xF800);
    EXPECT_EQ(UiObject_Send(&other.head, UiMsg_Get, UiProp_ColourA, 0, 0), shared.colourA);
    EXPECT_EQ(Ui(UiMsg_Set, UiProp_Margins, 3), 3);
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_MarginY), 3);
    EXPECT_EQ(UiObject_Send(&other.head, UiMsg_Get, UiProp_MarginY, 0, 0), shared.marginY);
    EXPECT_EQ(style.colourA, shared.colourA);
    EXPECT_EQ(style.marginX, shared.marginX);
    // A new style replaces the frame's copy.
    Ui(UiMsg_Set, UiProp_Style, 0, reinterpret_cast<intptr_t>(&style));
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_MarginY), shared.marginY);

    // Focus sets answer 1; take-focus focuses.
    EXPECT_EQ(Ui(UiMsg_Set, UiProp_FocusRow, 1), 1);
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_Focus), 1);
    Ui(UiMsg_Set, UiProp_Focus, 0);
    EXPECT_EQ(Ui(UiMsg_Set, UiProp_TakeFocus, 0), 1);
    EXPECT_EQ(frame.focused, 1);

    // Without a style the style properties read 0 and refuse writes.
    Ui(UiMsg_Set, UiProp_Style, 0, 0);
    EXPECT_EQ(Ui(UiMsg_Get, UiProp_ColourA), 0);
    EXPECT_EQ(Ui(UiMsg_Set, UiProp_ColourA, 5), 0);
}

TEST_F(FrameTest, ConstructorDefaultsAndSubclassFallback)
{
    Frame f;
    Frame_Create(&f, nullptr, nullptr, nullptr);
    EXPECT_EQ(f.head.proc, &Frame_Proc);
    EXPECT_EQ(f.head.baseProc, &UiObject_DefaultProc);
    EXPECT_EQ(f.style, nullptr);

    // A subclass procedure installed over the class falls back to it and not round in a circle.
    static int seen = 0;
    seen = 0;
    // Captures nothing, so it converts to a plain procedure pointer; it can still reach the
    // counter because that is a static.
    auto sub = [](UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
        if (msg == 99) {
            ++seen;
            return 7;
        }
        return Frame_Proc(o, msg, a, b, c);
    };
    Frame s;
    Frame_Create(&s, sub, nullptr, nullptr);
    EXPECT_EQ(s.head.baseProc, &Frame_Proc);
    EXPECT_EQ(UiObject_Send(&s.head, 99, 0, 0, 0), 7);
    // 98 goes from the lambda to Frame_Proc. The object's baseProc is Frame_Proc itself, so
    // passing the message on to that would recurse without end.
    EXPECT_EQ(UiObject_Send(&s.head, 98, 0, 0, 0), 0);  // unknown: ends in the default
    EXPECT_EQ(seen, 1);
}

}  // namespace

namespace {

TEST_F(FrameTest, WildRectanglesAndDeltasSaturateInsteadOfWrapping)
{
    // With x and y one step from the limits, the edges that kinds 10, 20 and 30 work out fall
    // outside 32 bits.
    frame.x = INT32_MAX - 1;
    frame.y = INT32_MIN + 1;
    for (int32_t kind : {10, 20, 30}) {
        style.kind = kind;
        EXPECT_EQ(Ui(UiMsg_Paint, 0), 1);
    }
    // 2^40 has only zeros in its low 32 bits, so cutting the delta to 32 bits would leave x at
    // INT32_MAX - 1 and fail here.
    EXPECT_EQ(Ui(UiMsg_Adjust, UiProp_X, INT64_C(1) << 40), INT32_MAX);
    EXPECT_EQ(Ui(UiMsg_Adjust, UiProp_Top, -(INT64_C(1) << 40)), INT32_MIN);
    // The height grows by the delta asked for, not by the single pixel the top could move: 14 +
    // 2^40 is capped.
    EXPECT_EQ(frame.height, INT32_MAX);
    style.marginX = INT32_MAX;
    UiRect inner{};
    Ui(UiMsg_Get, UiProp_Rect, 1, reinterpret_cast<intptr_t>(&inner));
    EXPECT_EQ(inner.x, INT32_MAX);
    // 30 minus twice INT32_MAX is below the range and stops at INT32_MIN.
    EXPECT_EQ(inner.w, INT32_MIN);
}

}  // namespace
