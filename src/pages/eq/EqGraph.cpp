/*
 * Turns stored dB values into pixels for the three response plots and places the parametric EQ's
 * band markers on them. EqGraphs_Setup gives each graph its rectangle, dB range and colour;
 * callers then write a channel's curve through the span from EqGraph_Curve and have it drawn as a
 * line or a fill. Curves and markers share one mapping, grid index to column and dB to row, and
 * reach the screen as requests to the painter. Markers have to be drawn after the fill, which
 * would paint over them, and an unselected marker rebuilds its column from the current channel's
 * stored curve.
 */
#include "pages/eq/EqGraph.h"

#include "panel/draw/Palette.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

EqGraph FinalResponseGraph;
EqGraph GraEqGraph;
EqGraph ParEqGraph;

namespace {

bool g_graphsSetUp = false;

void Fill(const EqGraph* g, UiRect r) { Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, g->colour, r); }

bool InRange(const EqGraph* g, double db) { return db >= g->dbMin && db <= g->dbMax; }

// The fill column of the channel's curve at display point i, from the 0 dB row y0.
UiRect ColumnRect(const EqGraph* g, int ch, int i, int32_t y0)
{
    // Both end rows count, so a point at 0 dB still gets one pixel. On the parametric plot (120
    // rows for 30 dB) 0 dB is row 48 and +6 dB row 24: the column starts at 24 and is 25 high.
    const int32_t yi = EqGraph_DbToYClamped(g, g->curves[ch][i]);
    return UiRect{g->plot.x + i, g->plot.y + std::min(y0, yi), 1, std::abs(yi - y0) + 1};
}

void FillColumn(const EqGraph* g, int ch, int i, int32_t y0) { Fill(g, ColumnRect(g, ch, i, y0)); }

bool ValidChannel(int ch) { return ch >= 0 && ch < kEqChannels; }

}  // namespace

void EqGraph_Init(EqGraph* graph, UiProc procedure, UiProc baseProcedure)
{
    *graph = EqGraph{};
    // The head is set up after the record is zeroed; the other order would wipe it.
    UiObject_Init(&graph->head, procedure, baseProcedure, nullptr);
}

double EqGraph_PointFactor(int first, int last, int n)
{
    const int span = last - first;
    // A span wider than the plot is squeezed: 580 indexes on 290 points give 0.5. A narrower one
    // is stretched so that offset span - 1 falls on point n - 1; a span of 1 or less gives 1.0,
    // which avoids dividing by zero.
    if (span > n) {
        return static_cast<double>(n) / static_cast<double>(span);
    }
    return span > 1 ? static_cast<double>(n - 1) / static_cast<double>(span - 1) : 1.0;
}

void EqGraph_Setup(EqGraph* graph, const UiRect& rect, double sampleRate, int first, int last, int n)
{
    EqGraph_Init(graph, nullptr, nullptr);
    EqGrid_Setup(sampleRate, first, last, n);
    graph->plot = rect;
    graph->first = first;
    graph->last = last;
    graph->dbMin = -18.0;
    graph->dbMax = 12.0;
    graph->pointFactor = EqGraph_PointFactor(first, last, n);
}

void EqGraph_Configure(EqGraph* graph, const UiRect& rect, int first, int last, double dbMin, double dbMax,
                       uint32_t colour)
{
    // Head and curves are left alone here, so a new graph needs EqGraph_Init first. The plot's
    // width serves as the number of points.
    graph->plot = rect;
    graph->first = first;
    graph->last = last;
    graph->dbMin = dbMin;
    graph->dbMax = dbMax;
    graph->colour = colour;
    graph->pointFactor = EqGraph_PointFactor(first, last, rect.w);
}

void EqGraphs_Setup()
{
    if (g_graphsSetUp) {
        return;
    }
    g_graphsSetUp = true;
    EqGraph_Setup(&ParEqGraph, kParEqPlot, kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    // EqGraph_Setup fills in its default range and leaves the colour 0, so the graph's own values
    // must follow it.
    ParEqGraph.dbMin = kParEqDbMin;
    ParEqGraph.dbMax = kParEqDbMax;
    ParEqGraph.colour = kColourDimInk;
    GraphicEqPrecompute(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    EqGraph_Init(&GraEqGraph, nullptr, nullptr);
    EqGraph_Configure(&GraEqGraph, UiRect{22, 26, kEqGridPoints, 120}, kEqGridFirst, kEqGridLast, -15.0, 15.0,
                      kColourGraphicCurve);
    EqGraph_Init(&FinalResponseGraph, nullptr, nullptr);
    EqGraph_Configure(&FinalResponseGraph, UiRect{22, 33, kEqGridPoints, 60}, kEqGridFirst, kEqGridLast, -18.0, 12.0,
                      kColourDark);
}

void EqGraphs_ResetForTest()
{
    EqGraph_Init(&FinalResponseGraph, nullptr, nullptr);
    EqGraph_Init(&GraEqGraph, nullptr, nullptr);
    EqGraph_Init(&ParEqGraph, nullptr, nullptr);
    // With the flag cleared the next EqGraphs_Setup runs in full again.
    g_graphsSetUp = false;
}

int32_t EqGraph_Column(const EqGraph* graph, int freq)
{
    // The cast drops the fraction: with a factor of 0.5, index first + 101 lands 50 columns right
    // of the edge.
    return graph->plot.x + static_cast<int32_t>((freq - graph->first) * graph->pointFactor);
}

int32_t EqGraph_DbToY(const EqGraph* graph, double db)
{
    // Row 0 is dbMax and rows grow downwards. On the parametric plot -18 dB gives row 120, one
    // past the last, which is why the clamped variant answers h - 1 for the minimum.
    return static_cast<int32_t>((graph->dbMax - db) * graph->plot.h / (graph->dbMax - graph->dbMin) + 0.5);
}

int32_t EqGraph_DbToYClamped(const EqGraph* graph, double db)
{
    if (db >= graph->dbMax) {
        return 0;
    }
    if (db <= graph->dbMin) {
        return graph->plot.h - 1;
    }
    return EqGraph_DbToY(graph, db);
}

int32_t EqGraph_MarkerRowOn(const UiRect& plot, double dbMin, double dbMax, double db)
{
    if (db >= dbMax) {
        return plot.y;
    }
    if (db <= dbMin) {
        return plot.y + plot.h - 1;
    }
    return plot.y + static_cast<int32_t>((dbMax - db) * plot.h / (dbMax - dbMin) + 0.5);
}

int32_t EqGraph_MarkerRow(const EqGraph* graph, double db)
{
    return EqGraph_MarkerRowOn(graph->plot, graph->dbMin, graph->dbMax, db);
}

int32_t EqGraph_QuarterDbAtRowOn(const UiRect& plot, double dbMin, double dbMax, int32_t y)
{
    if (plot.h <= 0 || dbMax <= dbMin) {
        return 0;
    }
    // On the parametric plot a row is 30 / 120 = 0.25 dB, exactly one gain step: row 76 gives 12 -
    // 48 * 0.25 = 0 dB, row 77 gives -1 quarter.
    const double db = dbMax - (y - plot.y) * (dbMax - dbMin) / plot.h;
    return static_cast<int32_t>(std::lround(4.0 * db));
}

std::span<double> EqGraph_Curve(EqGraph* graph, int ch)
{
    if (!ValidChannel(ch)) {
        return {};
    }
    // The span points straight into the graph and has kEqMaxPoints entries whatever the plot's
    // width.
    return std::span<double>(graph->curves[ch], kEqMaxPoints);
}

void EqGraph_DrawCurve(EqGraph* graph, int ch)
{
    // A graph that was only initialised has width 0 and an empty dB range; returning here also
    // keeps EqGraph_DbToY from dividing by zero.
    if (!ValidChannel(ch) || graph->plot.w <= 0) {
        return;
    }
    // The segments go to the painter in one request: a curve is some 290 of them.
    int32_t segments[4 * kEqMaxPoints];
    int32_t count = 0;
    const auto line = [&segments, &count](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t* s = segments + 4 * count++;
        s[0] = x0;
        s[1] = y0;
        s[2] = x1;
        s[3] = y1;
    };
    const double* curve = graph->curves[ch];
    const int32_t top = graph->plot.y;
    const int32_t bottom = graph->plot.y + graph->plot.h;
    const int n = std::min(graph->plot.w, kEqMaxPoints);
    int32_t yPrev = std::clamp(EqGraph_DbToY(graph, curve[0]) + top, top, bottom);
    int32_t xPrev = graph->plot.x;
    for (int i = 1; i < n; ++i) {
        const int32_t x = xPrev + 1;
        int32_t y = EqGraph_DbToY(graph, curve[i]) + top;
        // A segment is drawn when its right point is in range, or when the curve leaves the range,
        // then ending on the plot's edge. Two points outside draw nothing, but yPrev stays on the
        // edge, so a returning curve starts its segment there.
        if (InRange(graph, curve[i])) {
            line(xPrev, yPrev, x, y);
        } else if (InRange(graph, curve[i - 1])) {
            y = std::clamp(y, top, bottom);
            line(xPrev, yPrev, x, y);
        } else {
            y = std::clamp(y, top, bottom);
        }
        xPrev = x;
        yPrev = y;
    }
    // The batch only points at the array in this stack frame, so both are good for the duration of
    // the call alone.
    const PaintBatch batch{segments, count};
    Ui_Paint(UiMsg_Paint, PaintReq_Lines, graph->colour, Ui_Word(&batch));
}

void EqGraph_FillCurve(EqGraph* graph, int ch)
{
    if (!ValidChannel(ch)) {
        return;
    }
    // One request for the whole fill, each column as FillColumn draws it.
    const int n = std::min(graph->plot.w, kEqMaxPoints);
    const int32_t y0 = EqGraph_DbToYClamped(graph, 0.0);
    int32_t columns[4 * kEqMaxPoints];
    for (int i = 0; i < n; ++i) {
        const UiRect r = ColumnRect(graph, ch, i, y0);
        columns[4 * i] = r.x;
        columns[4 * i + 1] = r.y;
        columns[4 * i + 2] = r.w;
        columns[4 * i + 3] = r.h;
    }
    // A plot of zero or negative width ends as an empty request.
    const PaintBatch batch{columns, n > 0 ? n : 0};
    Ui_Paint(UiMsg_Paint, PaintReq_Fills, graph->colour, Ui_Word(&batch));
}

void EqGraph_BandFreqLine(EqGraph* graph, int band, bool selected, const ParamModel* frequencies)
{
    if (frequencies == nullptr) {
        return;
    }
    int32_t x = EqGraph_Column(graph, frequencies[band].value);
    if (x < graph->plot.x || x > graph->plot.x + graph->plot.w) {
        return;
    }
    // The shift comes before the branch, so an unselected band repairs the same column at which
    // its cursor image is placed when selected.
    x += 2;
    if (selected) {
        UiRect at{x, graph->plot.y, 0, 0};
        Ui_PaintRect(UiMsg_Paint, PaintReq_ImageAt, kImageParEqCursor, at);
        return;
    }
    UiRect column{x, graph->plot.y, 1, graph->plot.h};
    // Restoring the background removes the curve's fill as well, so this one column is filled
    // again below.
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, column);
    // The two columns right of the last point have no curve value: the restored background stays.
    const int point = x - graph->plot.x;
    const int ch = Ui_CurrentChannel();
    if (point < std::min(graph->plot.w, kEqMaxPoints) && ValidChannel(ch)) {
        FillColumn(graph, ch, point, EqGraph_DbToYClamped(graph, 0.0));
    }
}

void EqGraph_BandGainDot(EqGraph* graph, int band, bool selected, const ParamModel* types, const ParamModel* gains,
                         const ParamModel* frequencies)
{
    if (types == nullptr || gains == nullptr || frequencies == nullptr) {
        return;
    }
    // A notch is marked on the bottom line whatever its gain. Otherwise the model holds quarter
    // dB: 24 is 6 dB.
    const double db = types[band].value == kEqTypeNotch ? graph->dbMin : gains[band].value * 0.25;
    const int32_t x = EqGraph_Column(graph, frequencies[band].value);
    // Gains can exceed the plot: 60 is 15 dB, above the parametric plot's 12, and gets no dot.
    if (!InRange(graph, db) || x < graph->plot.x || x > graph->plot.x + graph->plot.w) {
        return;
    }
    UiRect at{x, EqGraph_MarkerRow(graph, db) - 2, 0, 0};
    Ui_PaintRect(UiMsg_Paint, PaintReq_ImageAt, selected ? kImageDotFocus : kImageDot, at);
}

void EqGraph_DrawBandMarkers(EqGraph* graph, int count, int selected, const ParamModel* types, const ParamModel* gains,
                             const ParamModel* frequencies)
{
    for (int b = 0; b < count; ++b) {
        // The selected band waits until the end: the column repair of another band close by could
        // otherwise cut into its cursor.
        if (b != selected) {
            EqGraph_BandFreqLine(graph, b, false, frequencies);
            EqGraph_BandGainDot(graph, b, false, types, gains, frequencies);
        }
    }
    if (selected >= 0 && selected < count) {
        EqGraph_BandFreqLine(graph, selected, true, frequencies);
        EqGraph_BandGainDot(graph, selected, true, types, gains, frequencies);
    }
}
