#include "pages/peq/PeqBuildHooks.h"

#include "pages/eq/EqGraph.h"
#include "pages/peq/DynEqPage.h"
#include "pages/peq/FullEqPage.h"
#include "pages/peq/ParEqPage.h"
#include "panel/root/UiRoot.h"

#include <algorithm>
#include <cstdlib>

void PeqBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_ParEq] = &ParEqPage_Create;
    hooks->page[UiPage_DynEq] = &DynEqPageGroup_Create;
}

int PeqPages_HitTest(int index, int x, int y)
{
    switch (index) {
    case UiPage_ParEq: return ParEqPage_HitTest(x, y);
    case UiPage_DynEq:
        // The page of the group that is shown (the channel's dynamic-EQ type).
        return ChildList_CurrentIndex(&DynEqPageGroup.children) == 1 ? FullEqPage_HitTest(x, y)
                                                                     : DynEqPage_HitTest(x, y);
    default: return 0;
    }
}

int ParEqGraph_FreqAtX(int x)
{
    if (x < 7) {
        return -1;
    }
    const double f = (x - 7) * 1.6;
    return f <= 480.0 ? static_cast<int>(f) : -1;
}

int ParEqGraph_GainAtY(int y)
{
    // The row the graph draws a marker of that gain on: a drag and a press meet the marker
    // where it is seen. A row above the plot still reaches its top; higher is off the graph.
    return y < kParEqPlot.y - 1 ? -100 : EqGraph_QuarterDbAtRowOn(kParEqPlot, kParEqDbMin, kParEqDbMax, y);
}

bool ParEqGraph_Picks(int x, int y, int32_t frequency, int32_t gain)
{
    return std::abs(ParEqGraph_FreqAtX(x) - frequency) <= 5 && std::abs(ParEqGraph_GainAtY(y) - gain) <= 2;
}

bool ParEqGraph_DragTo(int band, int x, int y, int32_t* frequency, int32_t* gain)
{
    const int f = ParEqGraph_FreqAtX(x);
    const int g = ParEqGraph_GainAtY(y);
    if (f == -1 || g == -100) {
        return false;
    }
    // The lowest band stops below the top of the range, the highest above its bottom.
    const int low = band == 5 ? 272 : 0;
    const int high = band == 0 ? 349 : 509;
    *frequency = std::clamp(f, low, high);
    *gain = std::clamp(g, -96, 96);
    return true;
}
