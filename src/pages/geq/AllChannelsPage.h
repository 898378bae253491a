// The All-channels page: one relative graphic-EQ curve whose every step is added to the same
// bands of all 64 channels, with markers that show where some present channel sits at a limit.
#pragma once

#include "pages/geq/GeqBars.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int32_t kImageAll = 13;
inline constexpr int kAllFields = 3;
inline constexpr int32_t kAllIdBand = 0xB000;   // + band b: the page curve
inline constexpr int32_t kAllIdReset = 0xB001;  // the "Reset Graph" entry (shares band 1's id)

struct AllChannelsPageRecord {
    PageRecord page;
    Panel body;
    ValueField field[kAllFields];
    GeqBandEditor editor;
};
extern AllChannelsPageRecord AllChannelsPage;
extern ParamModel AllEqBand[kGeqBands];
extern ParamModel AllResetEntry;

UiObject* AllChannelsPage_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t AllChannelsPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t AllBodyPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t AllResetField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t AllEqEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

int AllChannelsPage_HitTest(int x, int y);
int32_t AllChannelsPage_FocusedId();

void AllChannelsPage_ResetForTest();
