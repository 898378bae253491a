/*
 * Applies get, set and adjust messages to one rectangle, and shifts the lightness of packed
 * colours. UiRect_Proc picks the handler by message, and the handlers reach single coordinates
 * through Field. A shade runs from RGB565 to 24 bits, on to hue, lightness and saturation, and
 * back the same way, in integer arithmetic throughout. Nothing is kept between calls.
 */
#include "panel/draw/Geometry.h"

#include <algorithm>

namespace {

// Hue, lightness and saturation share the range 0..239, so a third of the hue circle comes out as
// 79 or 80 steps.
constexpr int kHlsMax = 239;
constexpr int kGreyHue = 159;

// Left and Top change two fields at once, so Set and Adjust deal with them before asking here;
// null means no single field matches.
int32_t* Field(UiRect* r, intptr_t property)
{
    switch (property) {
    case UiProp_X: return &r->x;
    case UiProp_Y: return &r->y;
    case UiProp_Width: return &r->w;
    case UiProp_Height: return &r->h;
    default: return nullptr;
    }
}

// Wraps once only, which is enough for a hue of 0..239 shifted by 79 either way: -79 becomes 160.
// The channel then climbs from p to q, holds q, falls back and rests at p.
int HueToChannel(int p, int q, int hue)
{
    if (hue < 0) {
        hue += kHlsMax;
    }
    if (hue > kHlsMax) {
        hue -= kHlsMax;
    }
    if (hue < 39) {
        return p + ((q - p) * hue + 19) / 39;
    }
    if (hue < 119) {
        return q;
    }
    if (hue < 159) {
        return p + ((q - p) * (159 - hue) + 19) / 39;
    }
    return p;
}

}  // namespace

// The null test is made here alone; the three handlers dereference rect at once, so direct callers
// must pass a real one.
intptr_t UiRect_Proc(UiRect* rect, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (rect == nullptr) {
        return 0;
    }
    switch (msg) {
    case UiMsg_Get: return UiRect_Get(rect, a, b, c);
    case UiMsg_Set: return UiRect_Set(rect, a, b, c);
    case UiMsg_Adjust: return UiRect_Adjust(rect, a, b, c);
    default: return 0;
    }
}

intptr_t UiRect_Get(UiRect* rect, intptr_t a, intptr_t /*b*/, intptr_t c)
{
    if (a == UiProp_Rect) {
        auto* out = reinterpret_cast<UiRect*>(c);
        if (out == nullptr) {
            return 0;
        }
        *out = *rect;
        return 1;
    }
    const int32_t* f = Field(rect, a);
    return f != nullptr ? *f : 0;
}

// Answers b as passed in, though the field takes only its low 32 bits; for a whole rectangle it
// answers 1, or 0 when c is null.
intptr_t UiRect_Set(UiRect* rect, intptr_t a, intptr_t b, intptr_t c)
{
    const auto v = static_cast<int32_t>(b);
    switch (a) {
    case UiProp_Rect: {
        const auto* in = reinterpret_cast<const UiRect*>(c);
        if (in == nullptr) {
            return 0;
        }
        *rect = *in;
        return 1;
    }
    case UiProp_Left:
        // The size has to be changed first, while rect->x still holds the old edge: x 10, w 20 set
        // to 4 gives w 26, then x 4.
        rect->w += rect->x - v;  // the right edge stays where it is
        rect->x = v;
        return b;
    case UiProp_Top:
        rect->h += rect->y - v;
        rect->y = v;
        return b;
    default: break;
    }
    int32_t* f = Field(rect, a);
    if (f == nullptr) {
        return 0;
    }
    *f = v;
    return b;
}

// Unlike Set, answers the resulting coordinate rather than the argument.
intptr_t UiRect_Adjust(UiRect* rect, intptr_t a, intptr_t b, intptr_t /*c*/)
{
    const auto d = static_cast<int32_t>(b);
    switch (a) {
    case UiProp_Left:
        rect->x += d;
        rect->w -= d;
        return rect->x;
    case UiProp_Top:
        rect->y += d;
        rect->h -= d;
        return rect->y;
    default: break;
    }
    int32_t* f = Field(rect, a);
    if (f == nullptr) {
        return 0;
    }
    *f += d;
    return *f;
}

void UiRect_Shrink(UiRect* rect, int n)
{
    // The origin stops at 0 too: x 3 with n -5 becomes 0, while the width still grows by the full
    // 10.
    rect->x = std::max(rect->x + n, 0);
    rect->w = std::max(rect->w - 2 * n, 0);
    rect->y = std::max(rect->y + n, 0);
    rect->h = std::max(rect->h - 2 * n, 0);
}

uint32_t Color_565To888(uint32_t c)
{
    const uint32_t red = ((c >> 11) & 0x1F) * 255 / 31;
    const uint32_t green = ((c >> 5) & 0x3F) * 255 / 63;
    const uint32_t blue = (c & 0x1F) * 255 / 31;
    return red << 16 | green << 8 | blue;
}

// Division truncates here and in Color_565To888, so a round trip can lose a step: red 16 widens to
// 131 and returns as 15, while 0 and 31 survive.
uint32_t Color_888To565(uint32_t c)
{
    const uint32_t red = ((c >> 16) & 255) * 31 / 255;
    const uint32_t green = ((c >> 8) & 255) * 63 / 255;
    const uint32_t blue = (c & 255) * 31 / 255;
    return red << 11 | green << 5 | blue;
}

void Color_RgbToHls(uint32_t colour, int* hue, int* lightness, int* saturation)
{
    const int r = static_cast<int>(colour & 255);
    const int g = static_cast<int>((colour >> 8) & 255);
    const int b = static_cast<int>((colour >> 16) & 255);
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int l = ((mx + mn) * kHlsMax + 255) / 510;
    int s = 0;
    int h = kGreyHue;
    // Greys skip this block, as d would be 0 and black or white would also zero a saturation
    // divisor; they keep saturation 0 and kGreyHue.
    if (mx != mn) {
        const int d = mx - mn;
        if (l <= 119) {
            s = (d * kHlsMax + (mx + mn) / 2) / (mx + mn);
        } else {
            s = (d * kHlsMax + (510 - mx - mn) / 2) / (510 - mx - mn);
        }
        // Each distance from the largest channel is scaled to 0..39, and the largest channel picks
        // the base 0, 79 or 159. With r 255, g 0, b 128, bd is 19 and gd 39, so h is -20 and wraps
        // to 219.
        const int rd = ((mx - r) * 39 + d / 2) / d;
        const int gd = ((mx - g) * 39 + d / 2) / d;
        const int bd = ((mx - b) * 39 + d / 2) / d;
        if (r == mx) {
            h = bd - gd;
        } else if (g == mx) {
            h = 79 + rd - bd;
        } else {
            h = 159 + gd - rd;
        }
        if (h < 0) {
            h += kHlsMax;
        }
        if (h > kHlsMax) {
            h -= kHlsMax;
        }
    }
    if (hue != nullptr) {
        *hue = h;
    }
    if (lightness != nullptr) {
        *lightness = l;
    }
    if (saturation != nullptr) {
        *saturation = s;
    }
}

uint32_t Color_HlsToRgb(int hue, int lightness, int saturation)
{
    const int l = std::min(lightness, kHlsMax);
    if (saturation == 0) {
        const auto v = static_cast<uint32_t>(l * 255 / kHlsMax);
        return v | v << 8 | v << 16;
    }
    const int m2 =
        l <= 119 ? (l * (kHlsMax + saturation) + 119) / kHlsMax : l + saturation - (l * saturation + 119) / kHlsMax;
    const int m1 = 2 * l - m2;
    auto channel = [&](int h) {
        const int v = (HueToChannel(m1, m2, h) * 255 + 119) / kHlsMax;
        // The clamp is needed because the falling slope starts at 40/39: with m1 0 and m2 239, hue
        // 119 yields 245, which scales to 261.
        return static_cast<uint32_t>(std::clamp(v, 0, 255));
    };
    const uint32_t first = channel(hue + 79);
    const uint32_t second = channel(hue);
    const uint32_t third = channel(hue - 79);
    return first | second << 8 | third << 16;
}

uint32_t Color_AdjustLightness(uint32_t colour, int delta)
{
    int h = 0;
    int l = 0;
    int s = 0;
    Color_RgbToHls(colour, &h, &l, &s);
    // Summed in 64 bits so that an extreme delta cannot overflow before the limit to 0..239.
    const int64_t sum = int64_t{l} + delta;
    const int lightness = sum <= 0 ? 0 : static_cast<int>(std::min<int64_t>(sum, kHlsMax));
    return Color_HlsToRgb(h, lightness, s);
}

// Color_565To888 puts red in the high byte while the HLS pair works from the low byte up; both HLS
// steps use the same order, so the channels return to their places.
uint32_t Color_Shade565(uint32_t colour, int delta)
{
    return Color_888To565(Color_AdjustLightness(Color_565To888(colour), delta));
}
