// The two items painted over the status strip at the top of the screen (320 x 18, drawn by the
// pages' backgrounds): the overload lamp and the I/O status text of the shown channel. The meter
// data and the change of the current channel set their values; each shows its value whenever it
// is painted and gives the strip back to the background when its value is 0.
#pragma once

#include <cstddef>

#include "panel/object/ParamModel.h"
#include "panel/widgets/TextWidgets.h"

inline constexpr int32_t kStatusOverloadId = 0xD002;
inline constexpr int32_t kStatusIoId = 0xD009;
inline constexpr int kImageOverflow = 43;
inline constexpr UiRect kStatusStrip{0, 0, 320, 18};

struct StatusItem {
    ValueField field;  // the item's head is the field's
    ParamModel model;
};
static_assert(offsetof(StatusItem, field) == 0);  // its head is the field's

void StatusOverloadItem_Create(StatusItem* item, UiProc procedure, UiProc baseProcedure, UiObject* owner);
void StatusIoItem_Create(StatusItem* item, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t StatusOverloadItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t StatusIoItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The index (0..5) of the status text for I/O status bits, and the text itself.
int StatusIoItem_TextIndex(int32_t value);
const char* StatusIoItem_Text(int32_t value);
