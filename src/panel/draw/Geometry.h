// Plain rectangles answering the rectangle properties, and RGB565 / 24-bit / HLS colour helpers.
#pragma once

#include "panel/UiCodes.h"

#include <cstdint>

struct UiRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// A rectangle answers get, set and adjust of UiProp_Rect, X, Y, Width, Height, Left and Top: b
// carries scalar values, c a pointer to a UiRect for UiProp_Rect.
intptr_t UiRect_Proc(UiRect* rect, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t UiRect_Get(UiRect* rect, intptr_t a, intptr_t b, intptr_t c);
intptr_t UiRect_Set(UiRect* rect, intptr_t a, intptr_t b, intptr_t c);
intptr_t UiRect_Adjust(UiRect* rect, intptr_t a, intptr_t b, intptr_t c);

// Moves every edge in by n (out for negative n); width and height never go below 0.
void UiRect_Shrink(UiRect* rect, int n);

uint32_t Color_565To888(uint32_t colour);
uint32_t Color_888To565(uint32_t colour);
void Color_RgbToHls(uint32_t colour, int* hue, int* lightness, int* saturation);
uint32_t Color_HlsToRgb(int hue, int lightness, int saturation);
uint32_t Color_AdjustLightness(uint32_t colour, int delta);
uint32_t Color_Shade565(uint32_t colour, int delta);
