// The graph the three graphic-EQ pages share: where each band's bar stands and which rows a gain
// fills. The bars and the page art's scale (band labels under the plot, dB marks beside it) are
// placed by these same numbers, so a label always sits under its bar and a mark on its level; the
// desktop's drags find the bar and gain under the pointer by them too.
#pragma once

#include "pages/eq/engine/EqResponseEngine.h"
#include "panel/draw/Geometry.h"

#include <cstdint>

// The plot the bars and the curve are drawn on.
inline constexpr UiRect kGeqPlot{22, 26, 285, 120};
// Bar b stands in {23 + 10 b, 26, 6, 120}; one pixel per quarter dB, 0 dB on the plot's row 60.
inline constexpr int32_t kGeqBarLeft = 23;
inline constexpr int32_t kGeqBarPitch = 10;
inline constexpr int32_t kGeqBarWidth = 6;
inline constexpr int32_t kGeqBarZeroRow = 60;
inline constexpr int32_t kGeqRowsPerDb = 4;

constexpr int32_t GeqBar_X(int band) { return kGeqBarLeft + kGeqBarPitch * band; }

// The rows a value v (quarter dB) fills in a bar whose rectangle starts at row y: its top and
// height. A rise of v rows above the zero row, one row higher when v is odd; a cut hangs from it.
constexpr void GeqBar_Rows(int32_t y, int32_t v, int32_t* top, int32_t* height)
{
    const int32_t zero = y + kGeqBarZeroRow;
    if (v < 0) {
        *top = zero;
        *height = 1 - v;
    } else if (v == 0) {
        *top = zero;
        *height = 1;
    } else {
        *top = zero - v - ((v & 1) != 0 ? 1 : 0);
        *height = v;
    }
}

// The screen row a bar's end reaches at a whole number of dB: the top of a rise, the last row of
// a cut (its picture is drawn one line longer than its height, as every image part is), the zero
// row itself at 0 dB.
constexpr int32_t GeqBar_LevelRow(int db)
{
    int32_t top = 0;
    int32_t height = 0;
    GeqBar_Rows(kGeqPlot.y, db * kGeqRowsPerDb, &top, &height);
    return db < 0 ? top + height : top;
}

// ---- The pointer on the bars ------------------------------------------------------------------

// The bar under panel column x, or -1 left of the first bar, past the last or in the gap between
// two bars (a bar takes the pointer one column wider than it is drawn).
constexpr int GeqBar_AtX(int x)
{
    if (x < kGeqBarLeft) {
        return -1;
    }
    const int band = (x - kGeqBarLeft) / kGeqBarPitch;
    if (band >= kGraphicEqBands || (x - kGeqBarLeft) % kGeqBarPitch > kGeqBarWidth) {
        return -1;
    }
    return band;
}

// The gain (quarter dB) of panel row y: one row per quarter dB from the zero row, -100 above the
// highest gain (+12 dB).
constexpr int GeqBar_GainAtY(int y)
{
    const int zero = kGeqPlot.y + kGeqBarZeroRow;
    return y < zero - 48 ? -100 : zero - y;
}

// The lowest gain a drag sets: a pointer further down is off the bars.
inline constexpr int kGeqBarDragGainMin = -48;
