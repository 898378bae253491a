// The Group page: a grid of the 64 channels in which the user picks a group, and one relative
// graphic-EQ curve whose every step is added to the same bands of every member.
#pragma once

#include "pages/geq/GeqBars.h"
#include "pages/geq/GroupModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int32_t kImageGroup = 14;
inline constexpr int kGroupFields = 3;

// Menu entries.
enum : int32_t {
    GroupMenu_Set = 0,
    GroupMenu_Clear = 1,
    GroupMenu_ResetGraph = 2,
    GroupMenu_Exit = 3,
};

struct GroupPageRecord {
    PageRecord page;
    Panel fields;
    ValueField field[kGroupFields];
    Panel grid;
    ValueField cell[kGroupChannels];
    GeqBandEditor editor;
};
extern GroupPageRecord GroupPage;
extern ParamModel GroupEqBand[kGeqBands];
extern ParamModel GroupMenu;
extern const char* const GroupMenuNames[];

UiObject* GroupPage_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t GroupPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GroupFieldPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GroupMenuAction(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GroupChannelGrid_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GroupCell_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GroupEqEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The cell rectangle of channel ch, and the channel of a point in the grid (before clamping).
UiRect GroupCell_Rect(int ch);
int GroupCell_AtPoint(int x, int y);

// Pointer click in panel pixels: non-zero when it moved the focus.
int GroupPage_HitTest(int x, int y);
// The focused field's id; with the grid current, the focused cell's group-flag id.
int32_t GroupPage_FocusedId();
bool GroupPage_GridCurrent();

void GroupPage_ResetForTest();
