// Plain rectangles answering the rectangle properties, and RGB565 / 24-bit / HLS colour helpers.
#pragma once

#include <cstdint>

struct UiRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// Messages and properties a rectangle answers.
inline constexpr int kUiMsgGet = 4;
inline constexpr int kUiMsgSet = 5;
inline constexpr int kUiMsgAdjust = 6;
inline constexpr int kUiPropRect = 53;
inline constexpr int kUiPropX = 57;
inline constexpr int kUiPropY = 58;
inline constexpr int kUiPropWidth = 59;
inline constexpr int kUiPropHeight = 60;
inline constexpr int kUiPropLeftEdge = 61;
inline constexpr int kUiPropTopEdge = 62;

// b carries scalar values, c a pointer to a UiRect for property 53.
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
