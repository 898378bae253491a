/*
 * Drives an indicator, a bar meter and a list row through UiObject messages and compares their
 * fields, return values and logged paint requests with worked expectations. The meter fixtures
 * create their widget and send it a style; a test then sets range, weight or scale and feeds
 * samples with the notify message. RecordingTest swaps the global painter for a recorder, so its
 * SetUp has to run first, and a paint then shows up as entries in Log(). Bar geometry is mostly
 * read by calling BarMeter_ComputeBar directly, apart from sampling and painting.
 */
#include "RecordingPainter.h"

#include "panel/widgets/Meters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;

namespace {

template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}
intptr_t Send(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// Two different values, so that a logged fill tells which of the style's two colours was used.
constexpr uint32_t kA = 0x0841;
constexpr uint32_t kB = 0x07E0;

class IndicatorTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        Indicator_Create(&ind, nullptr, nullptr, nullptr);
        Send(&ind, UiMsg_Set, UiProp_Style, 0, W(&style));
        Send(&ind, UiMsg_Set, UiProp_Rect, 0, W(&r));
    }
    Indicator ind;
    FrameStyle style{0, 0, 0, kA, kB, 0, 0, 0, 0};
    UiRect r{5, 6, 7, 8};
};

TEST_F(IndicatorTest, ShowsColourBInsideItsRangeAndColourAOutside)
{
    Send(&ind, UiMsg_Set, UiProp_Min, 2);
    Send(&ind, UiMsg_Set, UiProp_Max, 5);
    for (int v : {1, 2, 3, 4, 5}) {
        Log().clear();
        ind.value = v;
        EXPECT_EQ(Send(&ind, UiMsg_Paint, 0), 1);
        // The range is half open: with 2 and 5 the values 2, 3 and 4 show colour B, while 1 and 5
        // show colour A.
        const uint32_t expected = v >= 2 && v < 5 ? kB : kA;
        // Two fills are expected for every value, the ground in colour A and then the state
        // colour, so values 1 and 5 log the same fill twice.
        EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, kA), Fill(r, expected)})) << v;
    }
    Log().clear();
    Send(&ind, UiMsg_Set, UiProp_Hidden, 1);
    EXPECT_EQ(Send(&ind, UiMsg_Paint, 0), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(IndicatorTest, SmoothsSamplesOverItsRing)
{
    Send(&ind, UiMsg_Set, UiProp_Averaging, 2);
    Send(&ind, UiMsg_Set, UiProp_Value, 4);  // refills the ring with 4
    // With weight 2 the last sample counts twice among ten entries: 2 * 8 + 8 * 4 = 48.
    for (int s : {4, 4, 8}) {
        Send(&ind, UiMsg_Notify, 0, s);
    }
    EXPECT_EQ(Send(&ind, UiMsg_Get, UiProp_Value), 5);  // 48 / 10 + 0.5

    // Setting the current value neither refills nor repaints.
    Log().clear();
    Send(&ind, UiMsg_Set, UiProp_Value, 5);
    EXPECT_TRUE(Log().empty());
    // A refill would have put 5 into the first slot.
    EXPECT_EQ(ind.ring[0], 4);

    // Weight 10 follows the last sample; a huge weight behaves the same without looping for long.
    for (int32_t weight : {10, 2000000000}) {
        Send(&ind, UiMsg_Set, UiProp_Averaging, weight);
        Send(&ind, UiMsg_Notify, 0, -7);
        // Also pins the rounding of negative averages: adding 0.5 to -7 and truncating would give
        // -6.
        EXPECT_EQ(ind.value, -7);
        Send(&ind, UiMsg_Notify, 0, 9);
        EXPECT_EQ(ind.value, 9);
    }
    // Weight 0 takes each sample as it comes; a hidden indicator takes none.
    Send(&ind, UiMsg_Set, UiProp_Averaging, 0);
    Send(&ind, UiMsg_Notify, 0, 3);
    EXPECT_EQ(ind.value, 3);
    Send(&ind, UiMsg_Set, UiProp_Hidden, 1);
    Send(&ind, UiMsg_Notify, 0, 1);
    EXPECT_EQ(ind.value, 3);
}

// Until the ring is full the average divides by the entries filled so far, not by the ring's
// length: 10 / 1 = 10, then (10 + 0) / 2 = 5.
TEST_F(IndicatorTest, FirstSamplesFillTheRingBeforeItWraps)
{
    Send(&ind, UiMsg_Set, UiProp_Averaging, 1);
    Send(&ind, UiMsg_Notify, 0, 10);
    EXPECT_EQ(ind.value, 10);
    Send(&ind, UiMsg_Notify, 0, 0);
    EXPECT_EQ(ind.value, 5);
    EXPECT_EQ(ind.filled, 2);
}

class BarMeterTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        BarMeter_Create(&m, nullptr, nullptr, nullptr);
        Send(&m, UiMsg_Set, UiProp_Style, 0, W(&style));
    }
    // Scale 0 asks the meter to derive its scale from the frame and the range, so it is sent last,
    // once both are known: a 60 high frame with range 0..60 gives 1.0.
    void Shape(UiRect r, int32_t min, int32_t max, int32_t direction)
    {
        Send(&m, UiMsg_Set, UiProp_Rect, 0, W(&r));
        Send(&m, UiMsg_Set, UiProp_Min, min);
        Send(&m, UiMsg_Set, UiProp_Max, max);
        Send(&m, UiMsg_Set, UiProp_Direction, direction);
        Send(&m, UiMsg_Set, UiProp_Scale, 0);
    }
    // Sets the value behind the meter's back and computes into a local rectangle, so the hold,
    // fall and repaint logic of the notify message plays no part in the geometry tests.
    UiRect Bar(int32_t v)
    {
        m.value = v;
        UiRect bar{};
        BarMeter_ComputeBar(&m, &bar, UiMsg_Notify, 0, v, 0);
        return bar;
    }
    BarMeter m;
    FrameStyle style{0, 0, 0, 0x0000, 0xF800, 0, 0, 0, 0};
};

bool Same(const UiRect& p, const UiRect& q) { return p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h; }
// Variadic because the preprocessor splits a braced rectangle at its commas into four arguments.
// Both sides are copied first, so the actual expression is evaluated once even though it is used
// again in the failure text.
#define EXPECT_RECT(actual, ...)                                                                      \
    do {                                                                                              \
        const UiRect e_ = __VA_ARGS__;                                                                \
        const UiRect a_ = (actual);                                                                   \
        EXPECT_TRUE(Same(a_, e_)) << "{" << a_.x << "," << a_.y << "," << a_.w << "," << a_.h << "}"; \
    } while (0)

TEST_F(BarMeterTest, BarFollowsValueDirectionAndOrientation)
{
    Shape({10, 0, 8, 60}, 0, 60, 0);
    EXPECT_EQ(m.orientation, 0);
    EXPECT_FLOAT_EQ(m.scale, 1.0f);
    // The bar stands on the bottom edge: length 15 * 1.0, top at 60 - 15 = 45.
    EXPECT_RECT(Bar(15), {10, 45, 8, 15});
    EXPECT_RECT(Bar(60), {10, 0, 8, 60});
    // An empty bar is the all-zero rectangle, not a zero-height one at the frame's position.
    EXPECT_RECT(Bar(0), {0, 0, 0, 0});
    Send(&m, UiMsg_Set, UiProp_Direction, 1);
    EXPECT_RECT(Bar(15), {10, 0, 8, 15});
    EXPECT_RECT(Bar(0), {10, 0, 8, 60});
    EXPECT_RECT(Bar(60), {0, 0, 0, 0});

    // Negative ranges grow from the zero edge.
    Shape({10, 0, 8, 60}, -60, 0, 0);
    // Direction 0 covers the way from the minimum to the value, -15 + 60 = 45, down to the bottom
    // edge; direction 1 below covers the remaining 15 from the top.
    EXPECT_RECT(Bar(-15), {10, 15, 8, 45});
    Send(&m, UiMsg_Set, UiProp_Direction, 1);
    EXPECT_RECT(Bar(-15), {10, 0, 8, 15});

    // Horizontal bars: their length follows the width, also for negative values.
    Shape({0, 100, 40, 5}, -40, 0, 0);
    EXPECT_EQ(m.orientation, 1);
    EXPECT_RECT(Bar(-10), {0, 100, 30, 5});
    Send(&m, UiMsg_Set, UiProp_Direction, 1);
    EXPECT_RECT(Bar(-10), {10, 100, 30, 5});
    Shape({0, 100, 40, 5}, 0, 20, 0);
    // Width 40 over a range of 20 gives scale 2, so value 5 is 10 wide.
    EXPECT_RECT(Bar(5), {0, 100, 10, 5});
}

TEST_F(BarMeterTest, ScaleOrientationLatchAndEmptyRange)
{
    Shape({0, 0, 40, 40}, 0, 10, 0);
    EXPECT_FLOAT_EQ(m.scale, 4.0f);
    EXPECT_EQ(m.orientation, 0);  // square: not wider than high
    Shape({0, 0, 40, 10}, 0, 10, 0);
    EXPECT_EQ(m.orientation, 1);
    Shape({0, 0, 10, 40}, 0, 10, 0);
    EXPECT_EQ(m.orientation, 1);  // stays horizontal

    // Equal minimum and maximum: no scale and no bar, instead of a division by zero.
    Shape({0, 0, 10, 40}, 5, 5, 0);
    EXPECT_FLOAT_EQ(m.scale, 0.0f);
    EXPECT_RECT(Bar(5), {0, 0, 0, 0});
    // 9 lies outside the empty range and still gives no bar.
    EXPECT_RECT(Bar(9), {0, 0, 0, 0});

    // A fixed scale beyond the frame is kept inside it.
    Shape({0, 0, 8, 60}, 0, 60, 0);
    Send(&m, UiMsg_Set, UiProp_Scale, 5);
    // 30 * 5 = 150 would overrun the frame, so the bar is cut to its 60.
    EXPECT_RECT(Bar(30), {0, 0, 8, 60});
}

// Gets the value in b and returns the bar's length in pixels, taking the place of the scale.
intptr_t MapHalfHeight(UiObject*, int, intptr_t, intptr_t b, intptr_t) { return b / 2; }

TEST_F(BarMeterTest, MappingProcedureGivesTheLength)
{
    Shape({0, 0, 8, 60}, 0, 100, 0);
    Send(&m, UiMsg_Set, UiProp_MapProc, 0, reinterpret_cast<intptr_t>(&MapHalfHeight));
    Send(&m, UiMsg_Notify, 0, 50);
    // 50 / 2 = 25 puts the top at 60 - 25 = 35; the derived scale of 0.6 would have given a length
    // of 30.
    EXPECT_RECT(m.bar, {0, 35, 8, 25});
}

TEST_F(BarMeterTest, HoldThenFallByTheFallStep)
{
    Shape({0, 0, 8, 60}, 0, 60, 0);
    Send(&m, UiMsg_Set, UiProp_Averaging, 3);
    Send(&m, UiMsg_Set, UiProp_FallStep, 2);
    Send(&m, UiMsg_Notify, 0, 10);
    std::vector<int32_t> seen;
    for (int s : {4, 4, 4, 4, 4, 4}) {
        Send(&m, UiMsg_Notify, 0, s);
        seen.push_back(m.value);
    }
    // The averaging property is the hold count here. Each third lower sample lets the value fall
    // by 2 and starts the hold again, hence 10, 10, 8, 8, 8, 6.
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 10, 8, 8, 8, 6}));
    Send(&m, UiMsg_Notify, 0, 12);
    EXPECT_EQ(m.value, 12);
    // A higher sample is taken at once, without averaging, and reloads the hold counter.
    EXPECT_EQ(Send(&m, UiMsg_Get, UiProp_HoldCounter), 3);
}

TEST_F(BarMeterTest, RepaintsOnlyWhenTheBarChangesAndPaintsItInColourB)
{
    Shape({10, 0, 8, 60}, 0, 60, 0);
    const UiRect frame{10, 0, 8, 60};
    Send(&m, UiMsg_Notify, 0, 15);
    // The log was not cleared before this, so the comparison also shows that the settings sent by
    // Shape paint nothing.
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(frame, 0x0000), Fill({10, 45, 8, 15}, 0xF800)}));
    Log().clear();
    Send(&m, UiMsg_Set, UiProp_Scale, 0);
    Send(&m, UiMsg_Notify, 0, 15);  // same value: nothing
    EXPECT_TRUE(Log().empty());

    // Activation resets to the minimum and stores the empty bar without painting.
    EXPECT_EQ(Send(&m, UiMsg_Activate), 1);
    EXPECT_EQ(m.value, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Send(&m, UiMsg_Paint, 0), 1);
    // With an empty bar only the ground is filled; no second request is sent.
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(frame, 0x0000)}));

    // Hidden meters take no samples and paint nothing.
    Log().clear();
    Send(&m, UiMsg_Set, UiProp_Hidden, 1);
    Send(&m, UiMsg_Notify, 0, 30);
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(Send(&m, UiMsg_Paint, 0), 0);
    EXPECT_TRUE(Log().empty());
}

TEST(ListRowTest, FontAndColourFollowTheFocus)
{
    ListRow row;
    ListRow_Create(&row, nullptr, nullptr, nullptr);
    EXPECT_EQ(row.field.head.proc, &ValueField_Proc);
    EXPECT_EQ(row.field.head.baseProc, &ValueField_Proc);
    row.normalFont = 3;
    row.focusFont = 4;
    Send(&row, UiMsg_Set, UiProp_TextColour, 0x0841);
    Send(&row, UiMsg_Set, UiProp_FocusColour, 0xF020);
    // Setting the focus colour only stores it: an unfocused row keeps showing its normal colour.
    EXPECT_EQ(row.field.text.colour, 0x0841u);

    Send(&row, UiMsg_Set, UiProp_Focus, 1);
    EXPECT_EQ(row.field.text.colour, 0xF020u);
    EXPECT_EQ(row.field.text.font, 4);
    EXPECT_EQ(row.field.frame.focused, 1);
    // Focus was given through one property and is taken away through another; both act on the same
    // state and switch font and colour together.
    Send(&row, UiMsg_Set, UiProp_FocusRow, 0);
    EXPECT_EQ(row.field.text.colour, 0x0841u);
    EXPECT_EQ(row.field.text.font, 3);

    // Everything else is the value field's.
    UiRect r{1, 2, 3, 4};
    Send(&row, UiMsg_Set, UiProp_Rect, 0, W(&r));
    EXPECT_EQ(Send(&row, UiMsg_Get, UiProp_Height), 4);
    EXPECT_EQ(Send(&row, UiMsg_Get, UiProp_Value), 0);  // unbound
}

}  // namespace
