/*
 * Turns integers and frequency indexes into short texts. Both frequency functions look up three
 * significant digits in a table covering one decade, then choose the decimals and Hz or kHz from
 * the range the index falls in. When a unit follows, the length returned by Fmt_FixedPoint tells
 * them where to append it. Writes are bounded by kFmtBufferSize, so the caller's buffer must be at
 * least that large.
 */
#include "panel/draw/NumberFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One decade in 80 steps as three digits; other decades reuse the entries with the point moved.
constexpr int16_t kT80[80] = {100, 103, 106, 109, 112, 115, 118, 121, 125, 129, 133, 137, 142, 146, 151, 155,
                              160, 165, 170, 174, 179, 184, 189, 195, 200, 206, 211, 217, 223, 230, 236, 243,
                              250, 257, 265, 272, 280, 288, 297, 306, 315, 325, 335, 345, 355, 366, 377, 389,
                              400, 412, 423, 435, 447, 460, 473, 486, 500, 514, 529, 544, 560, 577, 594, 612,
                              630, 649, 669, 689, 710, 732, 754, 777, 800, 824, 848, 873, 898, 923, 949, 974};

constexpr int16_t kT160[160] = {
    100, 101, 103, 104, 106, 107, 109, 110, 112, 113, 115, 116, 118, 120, 121, 123, 125, 127, 129, 131, 133, 135, 137,
    139, 142, 144, 146, 148, 151, 153, 155, 158, 160, 162, 165, 167, 170, 172, 174, 177, 180, 182, 184, 187, 190, 192,
    195, 197, 200, 203, 206, 208, 211, 214, 217, 220, 223, 227, 230, 233, 236, 240, 243, 247, 250, 254, 258, 261, 265,
    268, 272, 276, 280, 284, 288, 293, 297, 301, 306, 310, 315, 320, 325, 330, 335, 340, 345, 350, 355, 361, 366, 372,
    377, 383, 389, 394, 400, 406, 412, 417, 424, 429, 435, 441, 447, 454, 460, 466, 473, 480, 486, 493, 500, 507, 514,
    522, 529, 537, 544, 552, 560, 568, 577, 585, 594, 600, 612, 621, 630, 639, 649, 659, 669, 679, 689, 700, 710, 721,
    732, 743, 754, 765, 777, 788, 800, 812, 824, 836, 848, 860, 873, 885, 898, 910, 923, 936, 949, 961, 974, 987};

// Table index for a frequency index; negative indexes wrap like the positive ones do.
int Wrap(int64_t v, int n)
{
    // The remainder takes the sign of v: -1 % 80 is -1, which then becomes 79.
    const int64_t m = v % n;
    return static_cast<int>(m < 0 ? m + n : m);
}

// Answers the position behind the full text even if it was cut, since snprintf counts what it
// would have written. The casts match %hi and limit each part to the range of short.
int Emit(char* buffer, int at, const char* format, int a, int b)
{
    const int n =
        std::snprintf(buffer + at, size_t(kFmtBufferSize - at), format, static_cast<short>(a), static_cast<short>(b));
    return n < 0 ? at : at + n;
}

}  // namespace

int Fmt_FixedPoint(char* buffer, int v, int decimals)
{
    int n = 0;
    buffer[0] = '\0';
    // Widened first, because negating the smallest int would overflow.
    int64_t value = v;
    // The sign is written apart from the digits: -5 with one decimal has the whole part 0, which
    // cannot carry it, yet must read "-0.5".
    if (value < 0) {
        buffer[n++] = '-';
        buffer[n] = '\0';
        value = -value;
    }
    const int u = static_cast<int>(value & 0xFFFFFFFF);
    switch (decimals) {
    case 0: std::snprintf(buffer + n, size_t(kFmtBufferSize - n), "%-1hi", static_cast<short>(u)); break;
    case 1: Emit(buffer, n, "%-1hi.%01hi", u / 10, u % 10); break;
    case 2: Emit(buffer, n, "%-1hi.%02hi", u / 100, u % 100); break;
    case 3: Emit(buffer, n, "%-1hi.%03hi", u / 1000, u % 1000); break;
    default: buffer[0] = '\0'; return 0;
    }
    // What really went into the buffer, so callers append behind it safely.
    return static_cast<int>(std::strlen(buffer));
}

int Fmt_FrequencyUnit(char* buffer, int i, int withUnit)
{
    // Index 0 lands on entry 24, which is 200; times 10 with two decimals it reads "20.00".
    const int t = kT80[Wrap(int64_t{i} + 24, 80)];
    int number = 0;
    int decimals = 0;
    bool kilo = false;
    if (i <= 55) {
        number = 10 * t;
        decimals = 2;
    } else if (i <= 135) {
        number = 10 * t;
        decimals = 1;
    } else if (i <= 215) {
        number = t;
        decimals = 2;
        kilo = true;
    } else if (i <= 239) {
        number = t;
        decimals = 1;
        kilo = true;
    } else {
        // From 240 on each index moves two table steps: 240 takes entry 24 ("20.0"), 241 takes
        // entry 26 ("21.1").
        number = kT80[Wrap(2 * int64_t{i} - 216, 80)];
        decimals = 1;
        kilo = true;
    }
    const int n = Fmt_FixedPoint(buffer, number, decimals);
    if (withUnit != 0) {
        std::snprintf(buffer + n, size_t(kFmtBufferSize - n), "%s", kilo ? "kHz" : "Hz");
    }
    return kilo ? 1 : 0;
}

int Fmt_Frequency(char* buffer, int i, int withUnit)
{
    const int t = kT160[Wrap(int64_t{i} + 48, 160)];
    int number = t;
    int decimals = 1;
    bool kilo = true;
    if (i <= 111) {
        number = 10 * t;
        decimals = 2;
        kilo = false;
    } else if (i <= 271) {
        number = 10 * t;
        decimals = 1;
        kilo = false;
    } else if (i <= 431) {
        decimals = 2;
    }
    if (withUnit != 0 || !kilo) {
        const int n = Fmt_FixedPoint(buffer, number, decimals);
        if (withUnit != 0) {
            std::snprintf(buffer + n, size_t(kFmtBufferSize - n), "%s", kilo ? "kHz" : "Hz");
        }
        return kilo ? 1 : 0;
    }
    // The k stands in for the point: 125 reads "1k25" with two decimals and "12k5" with one.
    if (decimals == 2) {
        Emit(buffer, 0, "%1hik%02hi", static_cast<int>(t * 0.01), number % 100);
    } else {
        Emit(buffer, 0, "%1hik%hi", static_cast<int>(t * 0.1), number % 10);
    }
    return 1;
}

// Multiplying by a double keeps the fraction: 5 gives 2.5.
double Fmt_Half(int v) { return v * 0.5; }
double Fmt_Quarter(int v) { return v * 0.25; }
