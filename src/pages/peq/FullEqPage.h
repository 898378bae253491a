// The 3-band dynamic-EQ page, the second page of the dynamic-EQ page group: two crossovers split
// the spectrum into three bands, each with ratio, threshold, attack, release and make-up gain,
// plus an input drive. A master column of arrows moves a whole row of the three bands at once; a
// graph shows the bands as blocks whose widths follow the crossovers and whose heights follow the
// thresholds, and three bars show each band's gain reduction. The objects are the EQ parameter
// store's.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/eq/EqParamStore.h"
#include "pages/peq/DynGraph.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kImageFullEq = 5;
inline constexpr int kFullEqFields = 25;
// Body child indexes: 4 * row + column for the rows threshold .. make-up, then these.
inline constexpr int kFullEqGridRows = 5;
inline constexpr int kFullEqCrossoverMaster = 20;
inline constexpr int kFullEqCrossover1 = 21;
inline constexpr int kFullEqCrossover2 = 22;
inline constexpr int kFullEqDriveField = 23;
inline constexpr int kFullEqTypeField = 24;

struct FullEqPageRecord {
    PageRecord page;
    Panel body;
    ValueField fields[kFullEqFields];
    DynGraphView graph;
    UiObject link;
    Panel meters;
    BarMeter bars[3];
    ChannelBar bar;
};
extern FullEqPageRecord FullEqPage;

// Sets up the page record (owner: the page group) and answers it.
UiObject* FullEqPage_Create(UiObject* group);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t FullEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t FullEqBody_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t FullEqField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t FullEqParamLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t FullEqGraph_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t FullEqMeters_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Pointer click in panel pixels: 1 when it focused a field, else 0 (also for the focused one).
int FullEqPage_HitTest(int x, int y);

// The field the left/right (77) or up/down (76) keys move to from field `from`, b = +-1.
int FullEqBody_Target(int from, intptr_t a, intptr_t b);
// Pixels from the graph's left edge of crossover index n.
int32_t FullEqGraph_CrossoverX(int32_t n);

// One band block: columns x .. x + width - 1, rows 0 .. height - 1 of the graph, always inside it.
struct FullEqBlock {
    int32_t x;
    int32_t width;
    int32_t height;
};
// The blocks of the three bands (bands that draw nothing are left out).
void FullEqGraph_Blocks(int32_t crossover1, int32_t crossover2, const int32_t thresholds[3],
                        std::vector<FullEqBlock>* out);
void FullEqGraph_Paint();
