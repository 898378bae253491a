// The frequency-response plot of the front panel: a screen rectangle with a dB range onto which
// the EQ response engine's curves are drawn as connected segments or as the area between the
// curve and the 0 dB line, and on which the parametric-EQ page marks its bands. Three graphs
// exist (the Channel page's final response, the graphic-EQ and the parametric-EQ graph); the
// pages own them, fill their curves from the engine and decide when to draw.
#pragma once

#include "pages/eq/engine/EqResponseEngine.h"
#include "panel/draw/Geometry.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiObject.h"

#include <cstdint>
#include <span>

struct EqGraph {
    UiObject head;
    UiRect plot;    // screen pixels; plot.w is also the number of curve points drawn
    int32_t first;  // grid indexes at the left and the right edge
    int32_t last;
    double pointFactor;                        // display points per grid index
    double dbMin;                              // bottom of the plot
    double dbMax;                              // top of the plot
    uint32_t colour;                           // RGB565
    double curves[kEqChannels][kEqMaxPoints];  // dB per display point, per channel
};

extern EqGraph FinalResponseGraph;
extern EqGraph GraEqGraph;
extern EqGraph ParEqGraph;

// Image numbers of the band markers.
inline constexpr int kImageParEqCursor = 62;
inline constexpr int kImageDot = 63;
inline constexpr int kImageDotFocus = 64;

// Zeroes the record and sets up its head (no owner).
void EqGraph_Init(EqGraph* graph, UiProc procedure, UiProc baseProcedure);
// Init with the default procedure, the engine's grid set-up, the rectangle, first and last, the
// range -18..+12 dB and the point factor.
void EqGraph_Setup(EqGraph* graph, const UiRect& rect, double sampleRate, int first, int last, int n);
// The same fields as a page sets them itself (no grid set-up), with range and colour.
void EqGraph_Configure(EqGraph* graph, const UiRect& rect, int first, int last, double dbMin, double dbMax,
                       uint32_t colour);
// The three graphs with their settings; the parametric-EQ graph's set-up also sets the engine's
// grid, and the graphic-EQ shapes are precomputed. Idempotent; the UI build calls it first.
void EqGraphs_Setup();

// Display points per grid index for a plot of n points over first..last.
double EqGraph_PointFactor(int first, int last, int n);
// Screen column of grid index freq.
int32_t EqGraph_Column(const EqGraph* graph, int freq);

// Row of dB relative to the plot's top: trunc((max - dB) * h / (max - min) + 0.5), not limited.
int32_t EqGraph_DbToY(const EqGraph* graph, double db);
// 0 at or above the maximum, h - 1 at or below the minimum, else EqGraph_DbToY.
int32_t EqGraph_DbToYClamped(const EqGraph* graph, double db);

// The parametric graph's plot and range: its set-up and the pointer's drag mapping take them
// from here, so a marker is picked and put where it is drawn.
inline constexpr UiRect kParEqPlot{22, 28, kEqGridPoints, 120};
inline constexpr double kParEqDbMin = -18.0;
inline constexpr double kParEqDbMax = 12.0;

// Screen row of the centre of a band marker at dB on a plot of that place and range: where the
// marker is drawn, and so where a press picks it and a drag puts it.
int32_t EqGraph_MarkerRowOn(const UiRect& plot, double dbMin, double dbMax, double db);
int32_t EqGraph_MarkerRow(const EqGraph* graph, double db);
// The gain in quarter dB whose marker centre lies on screen row y: the inverse of
// EqGraph_MarkerRowOn inside the plot, and its straight continuation outside.
int32_t EqGraph_QuarterDbAtRowOn(const UiRect& plot, double dbMin, double dbMax, int32_t y);

// The channel's curve slot (empty for a channel outside 0..63).
std::span<double> EqGraph_Curve(EqGraph* graph, int ch);

// Draws through the screen painter; a channel outside 0..63 draws nothing.
void EqGraph_DrawCurve(EqGraph* graph, int ch);
void EqGraph_FillCurve(EqGraph* graph, int ch);

// Band markers of a parametric EQ; each object argument points to the first of `count` models
// of the channel's bands (frequency index, gain in quarter dB, type).
void EqGraph_BandFreqLine(EqGraph* graph, int band, bool selected, const ParamModel* frequencies);
void EqGraph_BandGainDot(EqGraph* graph, int band, bool selected, const ParamModel* types, const ParamModel* gains,
                         const ParamModel* frequencies);
void EqGraph_DrawBandMarkers(EqGraph* graph, int count, int selected, const ParamModel* types, const ParamModel* gains,
                             const ParamModel* frequencies);

// Tests: the three graphs back to zero.
void EqGraphs_ResetForTest();
