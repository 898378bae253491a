// Three small widgets: an indicator (a box coloured by whether a value lies in a range, with
// optional smoothing), a list row (a value field whose font and colour follow the focus) and a
// bar meter (a bar whose length follows a value, with peak hold and fall).
#pragma once

#include "panel/draw/Geometry.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int kIndicatorRing = 10;

struct Indicator {
    UiObject head;
    Frame frame;     // owned by the indicator's owner
    int32_t value;   // 29
    int32_t low;     // 31
    int32_t high;    // 32
    int32_t weight;  // 85: how many ring entries one sample takes
    int32_t ring[kIndicatorRing];
    int32_t filled;  // 0..10
    int32_t index;   // next entry overwritten once the ring is full
};

struct ListRow {
    UiObject head;
    ValueField field;
    int32_t normalFont;
    int32_t focusFont;
    uint32_t normalColour;  // 50
    uint32_t focusColour;   // 47
};

struct BarMeter {
    UiObject head;
    Frame frame;          // owned by the meter's owner
    UiRect bar;           // the last bar rectangle; all zero when empty
    int32_t value;        // 29
    int32_t minimum;      // 31
    int32_t maximum;      // 32
    float scale;          // 90: pixels per unit
    UiProc mapProc;       // 91: answers the bar length, or null
    int32_t direction;    // 88
    int32_t orientation;  // 69: non-zero = horizontal
    int32_t holdPeriod;   // 85
    int32_t holdCounter;  // 86
    int32_t fallStep;     // 87
};

void Indicator_Create(Indicator* indicator, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t Indicator_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

void ListRow_Create(ListRow* row, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ListRow_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
inline ListRow* ListRow_Of(UiObject* object) { return UiObject_AsClass<ListRow>(object, &ListRow_Proc); }

void BarMeter_Create(BarMeter* meter, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t BarMeter_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
inline BarMeter* BarMeter_Of(UiObject* object) { return UiObject_AsClass<BarMeter>(object, &BarMeter_Proc); }

// The bar for the meter's value as message (msg, a, b, c) would compute it; answers 0 for an
// empty bar (all zero), 1 otherwise.
int BarMeter_ComputeBar(BarMeter* meter, UiRect* bar, int msg, intptr_t a, intptr_t b, intptr_t c);
