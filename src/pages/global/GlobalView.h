// The Global view: the whole cluster at a glance. A page group of three sub-pages that share one
// 8 x 8 grid of the 64 channels (present or not, the current channel and its linked partner
// outlined, a square that says whether the channel's device input is its own or shared), each
// with its own row of fields below the grid: the overview (device, input, link and cluster of the
// current channel and the choice of what OK opens), the I/O settings and the channel config.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "panel/draw/Geometry.h"
#include "pages/setup/SetupParams.h"
#include "panel/draw/Palette.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstddef>
#include <cstdint>

// Backgrounds of the three sub-pages and the picture of the present channels' cells.
inline constexpr int32_t kImageGlobal0 = 8;
inline constexpr int32_t kImageGlobal1 = 15;
inline constexpr int32_t kImageGlobal2 = 16;
inline constexpr int32_t kImageGlobCh = 72;

// Ids of the Global view's own fields (front-panel values the device never sees).
inline constexpr int32_t kIdGlobalViewSelector = 0x8000;
inline constexpr int32_t kIdAutoSetup = 0x8001;
inline constexpr int32_t kIdIoSettingsExit = 0x8002;
inline constexpr int32_t kIdChannelConfigExit = 0x8003;
inline constexpr int32_t kIdClusterLetter = kSetupIdCluster;  // the device setting the Setup page edits too

// The grid: cell k shows channel k at column k mod 8, row k div 8.
inline constexpr int kGridColumns = 8;
inline constexpr int kGridCells = 64;
inline constexpr int32_t kGridX = 9;
inline constexpr int32_t kGridY = 23;
inline constexpr int32_t kGridPitchX = 38;
inline constexpr int32_t kGridPitchY = 13;
inline constexpr int32_t kGridCellW = 35;
inline constexpr int32_t kGridCellH = 11;
// Clicks above this line are on the grid, below it on the shown sub-page's fields.
inline constexpr int kGridClickLimitY = 127;

enum : int {
    GlobalSubPage_View = 0,
    GlobalSubPage_IoSettings = 1,
    GlobalSubPage_ChannelConfig = 2,
};

enum : int {
    GlobalField_Selector = 0,
    GlobalField_Device = 1,
    GlobalField_Input = 2,
    GlobalField_Pair = 3,
    GlobalField_Cluster = 4,
    kGlobalViewFields = 5,
};

struct GlobalChannelGridRecord {
    Panel panel;
    Frame cells[kGridCells];
};

struct GlobalViewPageRecord {
    PageRecord page;
    Panel fields;
    ValueField field[kGlobalViewFields];
    ChannelBar bar;
};

extern Switcher GlobalViewGroup;
extern GlobalViewPageRecord GlobalViewPage;
extern GlobalChannelGridRecord GlobalChannelGrid;
extern ParamModel GlobalViewSelector;
extern ParamModel GlobalClusterLetter;

// The build hook of top-level page 2.
UiObject* GlobalViewGroup_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t GlobalViewGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GlobalViewPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GlobalViewFields_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GlobalInputField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GlobalDeviceField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GlobalChannelGrid_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GlobalGridCell_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The EXIT fields of the two editing sub-pages: they show their text and hold no value.
intptr_t GlobalExitField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Pointer click in panel coordinates while the Global view is shown: the grid selects a
// channel, the fields of the shown sub-page take the focus. Non-zero when taken.
int GlobalViewGroup_HitTest(int x, int y);
// The focused field's id on the shown sub-page (0 when none).
int32_t GlobalViewGroup_FocusedId();

// The grid's rectangle as the grid holds it (the shell's double click reads it).
UiRect GlobalChannelGrid_Rect();
// The grid appended as the last child of a sub-page (built once, shown by each).
void GlobalChannelGrid_AppendTo(UiObject* page);
void GlobalChannelGrid_PaintAll();
UiRect GlobalGridCell_Rect(int k);

// "Off", "3", or "3 & 4" for a linked pair: input index v of a channel whose pair link is `linked`.
void GlobalInput_Format(int32_t v, int32_t linked, char* out, size_t size);

// The Global view's sub-pages as the group appends them.
UiObject* IoSettingsPage_Object();
UiObject* ChannelConfigPage_Object();
void IoSettingsPage_Init(UiObject* owner);
void ChannelConfigPage_Init(UiObject* owner);
const LayoutRow* IoSettingsPage_Rows();
const LayoutRow* ChannelConfigPage_Rows();

// The shared per-sub-page activation: absent channels are not skipped while the sub-page's widgets
// subscribe; the status link follows the current channel.
intptr_t GlobalSubPage_Activate(UiObject* page, intptr_t a, intptr_t b);

// Tests: every record of the Global view back to zero.
void GlobalView_ResetForTest();
