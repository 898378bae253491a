#include "pages/eq/engine/MeterScale.h"

#include <gtest/gtest.h>

namespace {

// The large level bar: -60..0 dB over 56 pixels, scale computed as 56 / 60 per dB.
constexpr int kHeight = 56;
const float kScale = 56.0f / 60.0f;

TEST(MeterScale, LengthsOfTheLargeLevelBar)
{
    struct Case {
        int v;
        int length;
    };
    for (const Case& c : {Case{0, 56}, Case{-1, 54}, Case{-6, 45}, Case{-12, 34}, Case{-16, 28}, Case{-20, 22},
                          Case{-28, 17}, Case{-36, 11}, Case{-48, 6}, Case{-59, 0}, Case{-60, 0}, Case{-90, 0}}) {
        EXPECT_EQ(MeterScale_Length(c.v, kScale, kHeight), c.length) << c.v;
    }
}

TEST(MeterScale, FallsContinuouslyAndNeverRisesWithFallingLevel)
{
    EXPECT_EQ(MeterScale_Position(-60, kMeterScaleSegment), -60.0);
    EXPECT_EQ(MeterScale_Position(-61, kMeterScaleSegment), -60.0);
    // Each boundary is reached from both sides by the neighbouring segments.
    EXPECT_DOUBLE_EQ(MeterScale_Position(-12, 12), -24.0);
    EXPECT_DOUBLE_EQ(MeterScale_Position(-20, 12), -36.0);
    EXPECT_DOUBLE_EQ(MeterScale_Position(-36, 12), -48.0);
    int previous = MeterScale_Length(0, kScale, kHeight);
    for (int v = -1; v >= -70; --v) {
        const int length = MeterScale_Length(v, kScale, kHeight);
        EXPECT_LE(length, previous) << v;
        EXPECT_LE(previous - length, 2) << v;  // no jump anywhere, also not at -60
        previous = length;
    }
}

TEST(MeterScale, AnotherSegmentScalesTheSameBreakpoints)
{
    // With a narrower segment the same breakpoints give a bar that stops at 33 of 56 pixels
    // just above the bottom of the range and then drops to nothing.
    EXPECT_EQ(MeterScale_Length(-12, kScale, kHeight, 5), 47);
    EXPECT_EQ(MeterScale_Length(-20, kScale, kHeight, 5), 42);
    EXPECT_EQ(MeterScale_Length(-36, kScale, kHeight, 5), 37);
    EXPECT_EQ(MeterScale_Length(-59, kScale, kHeight, 5), 33);
    EXPECT_EQ(MeterScale_Length(-60, kScale, kHeight, 5), 33);
    EXPECT_EQ(MeterScale_Length(-61, kScale, kHeight, 5), 0);
    // A wider segment would run below the bottom; the length stays at 0.
    EXPECT_EQ(MeterScale_Length(-59, kScale, kHeight, 20), 0);
}

}  // namespace
