// The two table formats of the pages: where each value sits and how it is painted (LayoutRow),
// and which parameter objects and widget belong to an id (BindingRow). Both tables end with a
// row whose id is -1.
#pragma once

#include "panel/object/UiObject.h"

#include <cstdint>

inline constexpr int32_t kTableEnd = -1;

struct LayoutRow {
    int32_t id;  // the parameter id shown here; -1 ends the table
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    const char* const* valueTexts;  // text of each value, ended by a null entry; or null
    const char* unit;               // unit text or null
    int32_t unitPlacement;          // 0 none, 1 unit before the value, 2 value followed by the unit
    int32_t decimals;               // of a fixed-point value
    int32_t style;                  // paint request code; 0 = frame only; 2 = the row's procedure paints
    UiProc paintProc;               // with style 2: called as (field, msg, a, b, c)
};

struct BindingRow {
    int32_t id;        // a negative id ends the table
    void* models;      // 64 parameter models (element ch for channel ch) or one object
    UiObject* widget;  // the widget that shows the id
};

// The row of `id` before the end row; null when there is none (or no table).
const LayoutRow* LayoutRow_Find(const LayoutRow* rows, int32_t id);

// Entry `value` of the row's value texts; "" for a value outside the list (the list ends at its
// first null entry) and for a row without texts.
const char* LayoutRow_ValueText(const LayoutRow* row, int64_t value);

// Rectangles hold a point when x <= px <= x + width and y <= py <= y + height (far edges inside).
bool LayoutRow_Holds(const LayoutRow& row, int px, int py);
// The index of the first row (before the end row) that holds the point; -1 when none.
int LayoutRow_AtPoint(int x, int y, const LayoutRow* rows);
