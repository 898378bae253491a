/*
 * Checks that millisecond times are 32-bit values that wrap, and that unsigned subtraction still
 * gives the time between them.
 */
#include "VQKernel/VQTime.h"

#include <gtest/gtest.h>

TEST(Time, DifferencesSurviveTheWrap)
{
    static uint32_t fake = 0;
    Time_SetSourceForTest([] { return fake; });
    Time_SetOffsetForTest(0xFFFFFFF0u);
    const uint32_t before = Time_GetMs();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, and 0x10 - 0xFFFFFFF0 wraps back to 0x20.
    fake = 0x20;
    const uint32_t after = Time_GetMs();
    EXPECT_EQ(after, 0x10u);
    EXPECT_EQ(after - before, 0x20u);
    Time_SetOffsetForTest(0);
    Time_SetSourceForTest(nullptr);
}

TEST(Time, RealClockMovesForward)
{
    const uint32_t a = Time_GetMs();
    const uint32_t b = Time_GetMs();
    // A step backwards fails too, as the difference would wrap to a huge value.
    EXPECT_LT(b - a, 1000u);
}
