// The meter bars of the current channel pair: small and large level bars, small and large limiter
// gain-reduction bars, the dynamic-EQ gain-reduction group and the Channel page's meter panel;
// and the entry through which received meter values reach them, with the overload hold of the
// status bar.
//
// Meter values arrive on the meter task; the panel queue hands them to MeterUi_OnMeterData on the
// window thread, where everything here runs.
#pragma once

#include "panel/draw/Palette.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/Meters.h"

#include <cstdint>

inline constexpr int32_t kMeterIdBase = 0xD000;
inline constexpr int kMeterKInput = 0;
inline constexpr int kMeterKOutput = 1;
inline constexpr int kMeterKOverload = 2;
inline constexpr int kMeterKLimiter = 3;
inline constexpr int kMeterKDyn2 = 4;  // 4, 5
inline constexpr int kMeterKDyn3 = 6;  // 6, 7, 8
inline constexpr int kMeterValueBytes = 9;
inline constexpr int kOverloadHold = 20;

constexpr int32_t MeterUi_Id(int ch, int k) { return kMeterIdBase + 16 * ch + k; }

inline constexpr uint32_t kMeterFillPresent = kColourInk;
inline constexpr uint32_t kMeterFillAbsent = kColourDark;

enum class MeterKind : int32_t { LevelSmall, GrSmall, LevelLarge, GrLarge };

// One bar: the head, the bar meter inside it (every message not handled here goes to it), the
// channel and, for level bars, the meter base (0xD000 input, 0xD001 output).
struct MeterBar {
    UiObject head;
    BarMeter bar;
    int32_t channel;
    int32_t meterBase;
    MeterKind kind;
    FrameStyle style;  // each bar its own copy: the fill follows its channel's presence
};

void LevelMeterSmall_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
void GrMeterSmall_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
void LevelMeterLarge_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
void GrMeterLarge_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t LevelMeterSmall_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GrMeterSmall_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t LevelMeterLarge_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t GrMeterLarge_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The bar's MeterId.
int32_t MeterBar_MeterId(const MeterBar* bar);
// The rectangle of the bar for its channel, linked or not.
UiRect MeterBar_Rect(const MeterBar* bar, bool linked);
// Value, fill and place of the bar for its channel's presence, its pair's link and the current
// channel.
void MeterBar_Layout(MeterBar* bar);

// The mapping of the large level bars (the bar meter's mapping procedure).
intptr_t MeterScale_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

struct DynEqGainReductionGroup {
    Panel panel;
    FrameStyle style;
    BarMeter bars[3];
    FrameStyle barStyle[3];
    int32_t type;  // the dynamic-EQ type the bars are laid out for (0: 2-band)
    int32_t channel;
};
void DynEqGainReductionGroup_Create(DynEqGainReductionGroup* group, UiProc procedure, UiProc baseProcedure,
                                    UiObject* owner);
intptr_t DynEqGainReductionGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

struct ChannelMeterPanel {
    Panel panel;
    FrameStyle style;
    MeterBar levels[4];  // input e, input e + 1, output e, output e + 1
    MeterBar reductions[2];
    DynEqGainReductionGroup dynEq;
};
void ChannelMeterPanel_Create(ChannelMeterPanel* panel, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ChannelMeterPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The meter hub's procedure: a clear also stops all metering.
intptr_t MeterHub_Proc(UiObject* hub, int msg, intptr_t a, intptr_t b, intptr_t c);

// The new meter values of one channel (bytes indexed by k), on the window thread: the panel
// queue's meter hook. (The device's MeterUi_OnMeterData on the meter task only queues them.)
void MeterUi_ApplyMeterData(int32_t channel, const uint8_t* bytes);

// What is metered: Meter_Select of the meter service. A test seam: only tests and benchmarks
// install their own; null restores the default.
using MeterSelectProc = void (*)(int32_t first, int32_t count);
void MeterUi_SetSelectForTest(MeterSelectProc proc);
void MeterUi_Select(int32_t first, int32_t count);

// Places a bar meter upright at r, on its own scale, and computes its bar afresh.
void MeterBar_Place(BarMeter* bar, const UiRect& r);
