// The level scale of the large meter bars: a dB value becomes a bar length with more room for the
// top of the range. Five equal segments of the bar hold 0..-12, -12..-20, -20..-36 and -36..-60 dB
// (the first segment twice), so the bar falls smoothly to nothing at the bottom of its range.
#pragma once

#include <cstdint>

// One fifth of the 60 dB range, in the units of the bar's value.
inline constexpr int kMeterScaleSegment = 12;

// Where the Channel page's large level bars stand (top row and height) and the range of their
// values: the bars are placed by these and the page art draws its dB marks by them.
inline constexpr int kMeterLargeTop = 122;
inline constexpr int kMeterLargeHeight = 56;
inline constexpr int kMeterLargeRange = 60;

// The Channel page's dynamic-EQ gain-reduction bars: top row, height and range (0..-9 dB), drawn
// down from the top.
inline constexpr int kMeterDynTop = 122;
inline constexpr int kMeterDynHeight = 43;
inline constexpr int kMeterDynRange = 9;

// Position of value v (dB) below the top, in value units (0 at 0 dB, -60 at -60 dB and below),
// for a scale of the given segment.
double MeterScale_Position(int v, int segment);

// Length in pixels of a bar of the given height and scale (pixels per unit, as the bar meter
// holds it) for value v, growing up from the bottom: trunc(position · scale + height + 0.5),
// never negative.
int32_t MeterScale_Length(int v, float scale, int height, int segment = kMeterScaleSegment);
