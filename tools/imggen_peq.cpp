// The backgrounds' own pieces of the parametric and the two dynamic EQ pages: the graph wells
// with their grids and scales, and the captions of the fields.
#include "imggen.h"

#include "pages/peq/DynGraph.h"

#include <cstdio>

namespace gen {

namespace {

constexpr uint32_t kScaleInk = Rgb(48, 52, 56);

// A caption ending at x (right-aligned), vertically centred on y.
void CaptionRight(const char* text, int x, int y)
{
    Text(kFN8, text, x - TextWidth(kFN8, text), y - CellHeight(kFN8) / 2, kScaleInk);
}

}  // namespace

void DecorateParEq()
{
    // The parametric graph {22, 28, 285, 120}, -18..+12 dB: its grey filled curve on the light
    // plot the Channel page's graph has, gridded by the same column mapping. The band numbers'
    // tabs over the type icons start at row 160, so the frequency labels keep to a margin of their
    // own between the plot's edge (row 148) and three clear rows above the tabs.
    EqPlotSpec plot{22, 28, 285, 120, -18, 12, 6, kLightPlot, kLightPlotGrid, kLightPlotDecade, kLightPlotZero, true};
    plot.labelInkTop = 149;
    EqPlot(plot);
    // The six type icons' panel: {182, 166, 133, 23} in the body colour around the icons.
    Housing(182, 166, 133, 23);
    // The band fields sit in wells: a type without Q or gain blanks those fields in the body
    // colour, which then shows as an empty well.
    Housing(8, 173, 42, 14);
    Housing(54, 173, 33, 14);
    Housing(91, 173, 40, 14);
    Housing(135, 173, 41, 14);
    Caption("Freq", 8, 159);
    Caption("Q", 54, 159);
    Caption("Gain", 91, 159);
    Caption("Type", 135, 159);
}

namespace {

// The graph's well; its lines and their dB are in the graph's own images, which the pages draw
// over it.
void DynGraphWell()
{
    const UiRect& a = kDynGraphArea;
    PlotWell(a.x, a.y, a.w, a.h);
}

void DynRowCaptions(const char* const* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        CaptionRight(rows[i], 63, 81 + 18 * i + 7);
    }
}

}  // namespace

void DecorateDynEq()
{
    DynGraphWell();
    static const char* const rows[] = {"Threshold", "Ratio", "Attack", "Release", "Frequency", "Width"};
    DynRowCaptions(rows, 6);
    // Column captions end above the field rows, so their descenders stay clear of the fields.
    Caption("Band 1", 69, 66);
    Caption("Band 2", 135, 66);
    Caption("GR", 292, 67);
    Housing(288, kDynGrBarTop, 20, kDynGrBarHeight);
    ReductionMarks(284, kDynGrBarTop, kDynGrBarHeight, kDynGrBarRange, 3, true, Rgb(88, 92, 96), kScaleInk);
    Caption("Drive", 257, 126);
    Caption("Type", 257, 158);
}

void DecorateFullEq()
{
    DynGraphWell();
    static const char* const rows[] = {"Threshold", "Ratio", "Attack", "Release", "Make-up", "Crossover"};
    DynRowCaptions(rows, 6);
    // Column captions end above the field rows, so their descenders stay clear of the fields.
    Caption("All", 66, 66);
    Caption("Low", 87, 66);
    Caption("Mid", 143, 66);
    Caption("High", 200, 66);
    Caption("GR", 286, 67);
    Housing(277, kDynGrBarTop, 30, kDynGrBarHeight);
    ReductionMarks(273, kDynGrBarTop, kDynGrBarHeight, kDynGrBarRange, 3, true, Rgb(88, 92, 96), kScaleInk);
    Caption("Drive", 257, 126);
    Caption("Type", 257, 158);
}

}  // namespace gen
