// The graphic-EQ page: the current channel's 29 bands as bars with a band cursor, its response
// curve, the band, gain, style and low-cut fields and the channel bar. It also serves the other
// two graphic-EQ pages: the band-range adjust that adds a step to many channels at once and the
// "some channel sits at a limit" query of their markers.
//
// The channel objects are the EQ parameter store's; the page only gives them its procedures.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/geq/GeqBars.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int32_t kImageGraEq = 3;
inline constexpr int kGraEqFields = 4;

// Field indexes of the field panel.
enum : int {
    GraEqField_Band = 0,
    GraEqField_Gain = 1,
    GraEqField_Style = 2,
    GraEqField_LowCut = 3,
};

// A band range {first, last} as the range adjust takes it.
struct GeqBandRange {
    int32_t first;
    int32_t last;
};

struct GraEqPageRecord {
    PageRecord page;
    Panel fields;
    ValueField field[kGraEqFields];
    UiObject listener;  // opens the EQ store's link for the current channel's ids
    ChannelBar bar;
    GeqBandEditor editor;
};
extern GraEqPageRecord GraEqPage;

extern const char* const GeqBandNames[];
extern const char* const GeqStyleNames[];

UiObject* GraEqPage_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t GraEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GraEqFieldPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GraEqEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GraEqGraph_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GraEqOn_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Pointer click: 1 when it moved the focus to a field.
int GraEqPage_HitTest(int x, int y);
// The id of the focused field: 0x4000, 0x4005, 0x4003 or 0x4004.
int32_t GraEqPage_FocusedId();
// The desktop's drag of band `band` to `gain` (quarter dB) on the current channel; refused while
// graphic-EQ edits are locked. The change returns to the page as a channel notification.
void GraEqPage_DragBand(int32_t band, int32_t gain);

// Adds delta to bands range.first..range.last of every channel (query kGeqQueryAll) or of every
// group member (kGeqQueryGroup), skipping the partner of a stereo-linked channel; 0 and nothing
// changed while graphic-EQ edits are locked, else 1.
int32_t GraEqRangeAdjust(int32_t query, int32_t delta, GeqBandRange range);
// The range the All-channels and Group pages step: cursor ± the graphic-EQ editor's width.
GeqBandRange GraEqBandRange();
// 1 when some present channel (kGeqQueryAll) or present group member (kGeqQueryGroup) has band b
// at its maximum or minimum.
int32_t GraEqPage_BandAtLimit(int32_t query, int32_t band);

// The current channel's curve from its objects into GraEqGraph.
void GraEqGraph_Recompute();

// Tests: the page record back to zero.
void GraEqPage_ResetForTest();
