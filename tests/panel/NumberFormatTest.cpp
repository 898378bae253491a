/*
 * Checks the text made from fixed-point numbers and from two scales of frequency indexes, plus the
 * half and quarter steps. Small wrappers give the formatting functions a local buffer and return
 * its text as a string, passing the integer answer out through an optional pointer. The frequency
 * tables run each index twice, with and without the unit, and sit on the indexes where the number
 * of decimals or the kilo prefix changes.
 */
#include "panel/draw/NumberFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Fixed(int v, int d, int* answer = nullptr)
{
    char b[kFmtBufferSize];
    const int n = Fmt_FixedPoint(b, v, d);
    if (answer != nullptr) {
        *answer = n;
    }
    return b;
}

std::string FreqUnit(int i, int unit, int* kilo = nullptr)
{
    char b[kFmtBufferSize];
    const int k = Fmt_FrequencyUnit(b, i, unit);
    if (kilo != nullptr) {
        *kilo = k;
    }
    return b;
}

std::string Freq(int i, int unit, int* kilo = nullptr)
{
    char b[kFmtBufferSize];
    const int k = Fmt_Frequency(b, i, unit);
    if (kilo != nullptr) {
        *kilo = k;
    }
    return b;
}

TEST(FixedPoint, Table)
{
    int n = 0;
    // The value counts units of the last decimal: -5 with two decimals is -5/100, zero-padded to
    // keep a digit before the point. The answer is the text length, here 5.
    EXPECT_EQ(Fixed(-5, 2, &n), "-0.05");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(Fixed(1234, 1, &n), "123.4");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(Fixed(7, 0), "7");
    EXPECT_EQ(Fixed(-7, 0), "-7");
    EXPECT_EQ(Fixed(1005, 3), "1.005");
    EXPECT_EQ(Fixed(0, 1), "0.0");
    // Four decimals are refused with empty text and length 0.
    EXPECT_EQ(Fixed(12, 4, &n), "");
    EXPECT_EQ(n, 0);
    // 40000 - 65536 = -25536.
    EXPECT_EQ(Fixed(40000, 0), "-25536");  // printed as a 16-bit number
}

TEST(FrequencyUnit, BoundariesOfEveryRange)
{
    struct Case {
        int i;
        const char* withUnit;
        const char* without;
        int kilo;
    };
    // A decade is 80 steps: 100 Hz at 56, 1 kHz at 136, 10 kHz at 216.
    const Case cases[] = {
        {0, "20.00Hz", "20.00", 0},   {55, "97.40Hz", "97.40", 0}, {56, "100.0Hz", "100.0", 0},
        {135, "974.0Hz", "974.0", 0}, {136, "1.00kHz", "1.00", 1}, {215, "9.74kHz", "9.74", 1},
        {216, "10.0kHz", "10.0", 1},  {239, "19.5kHz", "19.5", 1}, {240, "20.0kHz", "20.0", 1},
        {241, "21.1kHz", "21.1", 1},  {80, "200.0Hz", "200.0", 0},
    };
    for (const Case& c : cases) {
        int kilo = -1;
        EXPECT_EQ(FreqUnit(c.i, 1, &kilo), c.withUnit) << c.i;
        EXPECT_EQ(kilo, c.kilo) << c.i;
        // Without the unit, "1.00" does not show that it means kilohertz; only the kilo flag
        // tells.
        EXPECT_EQ(FreqUnit(c.i, 0), c.without) << c.i;
    }
}

TEST(Frequency, BoundariesAndKNotation)
{
    struct Case {
        int i;
        const char* withUnit;
        const char* without;
        int kilo;
    };
    // Here a decade is 160 steps (112, 272, 432), and without the unit the k replaces the decimal
    // point.
    const Case cases[] = {
        {0, "20.00Hz", "20.00", 0},   {111, "98.70Hz", "98.70", 0}, {112, "100.0Hz", "100.0", 0},
        {271, "987.0Hz", "987.0", 0}, {272, "1.00kHz", "1k00", 1},  {431, "9.87kHz", "9k87", 1},
        {432, "10.0kHz", "10k0", 1},  {436, "10.6kHz", "10k6", 1},  {448, "12.5kHz", "12k5", 1},
        {480, "20.0kHz", "20k0", 1},  {509, "30.1kHz", "30k1", 1},  {349, "3.01kHz", "3k01", 1},
    };
    for (const Case& c : cases) {
        int kilo = -1;
        EXPECT_EQ(Freq(c.i, 1, &kilo), c.withUnit) << c.i;
        EXPECT_EQ(kilo, c.kilo) << c.i;
        EXPECT_EQ(Freq(c.i, 0), c.without) << c.i;
    }
}

TEST(HalfQuarter, Doubles)
{
    // Odd inputs, because integer division would lose the fraction: -3 / 2 is -1.
    EXPECT_DOUBLE_EQ(Fmt_Half(-3), -1.5);
    EXPECT_DOUBLE_EQ(Fmt_Quarter(5), 1.25);
}

}  // namespace
