// The 3-band dynamic-EQ page, the second page of the dynamic-EQ page group.
#pragma once

#include "panel/widgets/Containers.h"

inline constexpr int32_t kImageFullEq = 5;

struct FullEqPageRecord {
    PageRecord page;
};
extern FullEqPageRecord FullEqPage;

// Sets up the page record (owner: the page group) and answers it.
UiObject* FullEqPage_Create(UiObject* group);
intptr_t FullEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Pointer click in panel pixels: 1 when it focused a field, else 0.
int FullEqPage_HitTest(int x, int y);
