#include "pages/eq/engine/MeterScale.h"

double MeterScale_Position(int v, int segment)
{
    const double s = segment;
    if (v >= 0) {
        return 0.0;
    }
    if (v >= -12) {
        return v * s / 6;
    }
    if (v >= -20) {
        return -2 * s + (v + 12) * s / 8;
    }
    if (v >= -36) {
        return -3 * s + (v + 20) * s / 16;
    }
    if (v >= -60) {
        return -4 * s + (v + 36) * s / 24;
    }
    return -60.0;
}

int32_t MeterScale_Length(int v, float scale, int height, int segment)
{
    const double length = MeterScale_Position(v, segment) * scale + height + 0.5;
    // A segment wider than the continuous one would reach below the bar's bottom; the bar then
    // shows nothing rather than a negative length.
    return length > 0.0 ? static_cast<int32_t>(length) : 0;
}
