// The parametric-EQ page: the current channel's six parametric bands on a response graph with a
// marker per band, one row of fields (frequency, Q, gain, type) for the selected band and a row of
// six type icons, one per band, in the order of their frequencies. Selecting an icon selects its
// band. The band objects are the EQ parameter store's; this page gives them their set path (the
// lock gate, the band's own range, the band's response recomputed on every change) and its link
// to the device.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/eq/engine/EqResponseEngine.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int32_t kImageParEq = 2;
inline constexpr int kParEqBandFields = 4;
inline constexpr UiRect kParEqGraphRestore{20, 26, 291, 124};

// Field indexes of the band panel.
enum : int {
    ParEqField_Freq = 0,
    ParEqField_Q = 1,
    ParEqField_Gain = 2,
    ParEqField_Type = 3,
};

// Child indexes of the page.
enum : int {
    ParEqChild_BandPanel = 0,
    ParEqChild_Icons = 1,
};

struct ParEqBandOrderEntry {
    int32_t band;  // absolute band index 6 * ch + b
    int32_t freq;
};

struct ParEqPageRecord {
    PageRecord page;
    Panel bandPanel;
    ValueField fields[kParEqBandFields];
    Panel icons;
    ValueField iconFields[kEqParametricBands];
    UiObject link;
    ChannelBar bar;
    ParEqBandOrderEntry order[kEqParametricBands];
};
extern ParEqPageRecord ParEqPage;

UiObject* ParEqPage_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t ParEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ParEqBandPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ParEqTypeIcons_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ParEqTypeIcon_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ParEqLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ParEqParam_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ParEqOn_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The set path of a band object: nothing while lock class 1 is locked; else the value clamped to
// the band's range and, when it changed, the band's response recomputed and the hub told.
// Answers the resulting value.
int32_t ParEqParam_Step(ParamModel* model, int64_t value);

// Pointer click in panel pixels: 1 when it selected a field or a band, else 0.
int ParEqPage_HitTest(int x, int y);

// Sorts the current channel's bands by frequency (equal frequencies keep band order), rebinds the
// icons that show another band now and focuses the selected band's icon; true when an icon was
// rebound.
bool ParEqPage_SortBands();
// The icon image of a band type on band b: 0 off, 1 low shelf, 2 high shelf, 3 peak, 5 notch.
int ParEqTypeIcon_Image(int type, int band);
// The frequency step of the second encoder for b detents at that speed (1, 3 or 7 per detent).
int32_t ParEq_FrequencyStep(int32_t speed, intptr_t b);
// Sum of the current channel's bands, the curve filled on the graph and the band markers drawn.
void ParEqPage_RedrawGraph();
