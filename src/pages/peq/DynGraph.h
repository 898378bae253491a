// The small graph both dynamic-EQ pages draw their bands on: its screen area and the three
// images it is made of (the empty back, the blocks of the 3-band page, the rows of the 2-band
// page's regions). The graphic EQ's graph is another picture with numbers of its own.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "panel/draw/Geometry.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"

#include <span>

inline constexpr UiRect kDynGraphArea{22, 27, 285, 33};
inline constexpr int kDynGraphWidth = 285;
inline constexpr int kDynGraphRows = 33;
inline constexpr int kImageDynGraphBack = 65;
inline constexpr int kImageDynGraphBlocks = 66;
inline constexpr int kImageDynGraphRows = 67;

// The 2-band page's mapping of its frequency steps (80 a decade, step 56 = 100 Hz) to columns of
// the graph, and of its gain reduction (half dB) to rows, both held in single precision as the
// unit's display has always computed them; the graph's grid in the images is placed by them too.
inline constexpr int kDynGraphFirstStep = 12;
inline constexpr float kDynGraphColumnsPerStep = 1.2401747f;
inline constexpr float kDynGraphRowsPerHalfDb = -0.66f;
inline constexpr int kDynFreqStep100Hz = 56;
inline constexpr int kDynFreqStepsPerDecade = 80;
constexpr int DynGraph_Column(int step)
{
    return static_cast<int>((step - kDynGraphFirstStep) * static_cast<double>(kDynGraphColumnsPerStep));
}

// The reduction scale inside the graph: every 6 dB a dB line, and just above it at the left the
// signed number on a patch of the empty graph (relative to the graph's corner). The pages draw
// the patches again from the empty graph over the bands' reduction, so the scale always reads.
inline constexpr int kDynScaleMarks = 4;
inline constexpr int kDynScaleStepDb = 6;
constexpr int DynScale_Row(int k)
{
    return static_cast<int>(kDynScaleStepDb * (k + 1) * 2 * -static_cast<double>(kDynGraphRowsPerHalfDb));
}
constexpr UiRect DynScale_Patch(int k) { return UiRect{0, DynScale_Row(k) - 7, 15, 7}; }
static_assert(DynScale_Row(kDynScaleMarks - 1) < kDynGraphRows && DynScale_Row(kDynScaleMarks) >= kDynGraphRows,
              "the scale marks every line the graph holds");

// The gain-reduction bars beside the graph on both pages: top row, height and range (0..-9 dB),
// hanging from the top; the page art marks their dB by the same numbers.
inline constexpr int kDynGrBarTop = 79;
inline constexpr int kDynGrBarHeight = 45;
inline constexpr int kDynGrBarRange = 9;

// A gain-reduction bar showing no reduction, as it stays until the unit's meter data say
// otherwise. A bar meter starts at its minimum, which on these hanging bars reads as the full
// 9 dB, so the pages empty theirs after every activation.
inline void DynGrBar_Empty(BarMeter* bar)
{
    bar->value = bar->maximum;
    BarMeter_ComputeBar(bar, &bar->bar, UiMsg_Activate, 0, 0, 0);
}

// The gain-reduction bars of a dynamic page, built and activated alike on both pages: a panel
// (procedure `proc`) at `frame` holding one hanging bar per rectangle, appended to `page`.
void DynGrBars_Build(Panel* panel, UiProc proc, const FrameStyle* panelStyle, UiRect frame, std::span<BarMeter> bars,
                     std::span<const UiRect> rects, const FrameStyle* barStyle, UiObject* page);
// Subscribes bar i to channel ch's meter kind firstKind + i, activates the panel (msg, a, b, c as
// it came) and empties the bars, which would otherwise show a full reduction until meter data come.
intptr_t DynGrBars_Activate(UiObject* panel, std::span<BarMeter> bars, int ch, int firstKind, intptr_t a, intptr_t b,
                            intptr_t c);

// The graph object of a dynamic page. Its image parts reach the painter as a paint request about
// the object, which then asks it for the screen strip (property 52) and the image strip it copies
// (property 53): the object holds the two of the part being drawn.
struct DynGraphView {
    UiObject head;
    UiRect place;
    UiRect part;
};
// Draws `part` of image `image` at `place` on the screen.
void DynGraph_DrawPart(DynGraphView* view, int image, const UiRect& place, const UiRect& part);
// The object's answer to a get of the place or the part (into *c); 0 to anything else.
intptr_t DynGraphView_Get(const DynGraphView* view, intptr_t a, intptr_t c);
// The graph's common parts: the empty back over the whole area, and the scale's patches, which the
// pages draw last so that the numbers lie over any reduction.
void DynGraph_DrawBack(DynGraphView* view);
void DynGraph_DrawScale(DynGraphView* view);

// What both dynamic pages build after their fields (and graph), in this order: the object that
// links the page to its parameters (procedure linkProc), the gain-reduction meters (buildMeters),
// the channel bar; the body then holds the page's focus.
void DynPage_BuildRest(PageRecord* page, UiObject* link, UiProc linkProc, void (*buildMeters)(), ChannelBar* bar);
