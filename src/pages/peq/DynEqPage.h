// The dynamic-EQ page group and its 2-band page. The group shows the page of the current
// channel's dynamic-EQ type (0 "Flexband": the 2-band page; 1 "3-Band": the 3-band page) and
// re-opens whenever the type or the current channel changes. The 2-band page edits two dynamic
// bands (threshold, ratio, attack, release, frequency, width each) and the input drive, shows the
// bands as regions on a small graph and their gain reduction on two bars. Its objects are the EQ
// parameter store's.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/eq/EqParamStore.h"
#include "pages/peq/DynGraph.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kImageDynEq = 4;
inline constexpr int kDynEqFields = 14;
inline constexpr int kDynEqDriveField = 12;
inline constexpr int kDynEqTypeField = 13;

struct DynEqPageRecord {
    PageRecord page;
    Panel body;
    ValueField fields[kDynEqFields];
    UiObject link;
    Panel meters;
    BarMeter bars[2];
    ChannelBar bar;
};
extern DynEqPageRecord DynEqPage;

// The band graph.
extern DynGraphView DynBandView;

extern Switcher DynEqPageGroup;

UiObject* DynEqPageGroup_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t DynEqPageGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynEqBody_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynEqBandField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynEqParamLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynEqOnOff_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynBandView_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t DynGainReductionPair_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Pointer click in panel pixels on the 2-band page: 1 when it focused a field, else 0.
int DynEqPage_HitTest(int x, int y);

// One drawn row of a band region: columns x .. x + width - 1 of graph row y (0 = top), always
// inside the graph's 285 columns and 33 rows.
struct DynSpan {
    int32_t x;
    int32_t y;
    int32_t width;
};
// The rows of band `band` (0 low, 1 high) for a threshold in half dB, a ratio index, a frequency
// index and a width index (0: the band is a shelf).
void DynBandView_Spans(int band, int32_t threshold, int32_t ratio, int32_t freq, int32_t width,
                       std::vector<DynSpan>* out);
// The graph of the current channel: the back, then both bands' regions.
void DynBandView_Draw();
