// The panel's own thread. The panel tree, the frame buffer and the painter are touched only on
// the window thread, but channel notifications arrive on the main task (network updates) and meter
// data on the meter task. Those threads only queue: a notification sets its code's pending bit
// and meter data replace the channel's pending values, so a burst of either costs one pass. The
// window thread drains the queue (the shell posts a drain to its thread on every wake; tests and
// the headless program drain explicitly) and hands each pending item to the panel.
#pragma once

#include <cstdint>

inline constexpr int kUiNotifyCodeCount = 67;  // 0..63 channels, 64 all, 65 system, 66 preset lists
inline constexpr int kMeterBytes = 9;
inline constexpr int kMeterChannels = 64;

struct UiPanelHooks {
    // Called on the queuing thread after something new was queued: ask the window thread to
    // call UiPanel_Drain soon. Never drains itself.
    void (*wake)(void* context) = nullptr;
    void* context = nullptr;
    // The meter widgets' entry, called on the window thread with the channel's latest values.
    void (*meterData)(int32_t channel, const uint8_t* bytes9) = nullptr;
};
// The record is copied; an empty record restores the defaults (no wake, meter data dropped when
// drained).
void UiPanel_SetHooks(const UiPanelHooks& hooks);

// Any thread. Codes outside 0..66 and channels outside 0..63 are dropped. Answer 1 when queued.
int UiPanel_PostNotify(int code);
int UiPanel_PostMeterData(int32_t channel, const uint8_t* bytes9);
bool UiPanel_Pending();
// The device's meter hook queues the channels of a delivery without waking and wakes once when
// the delivery is complete: a window thread woken by the first channel would drain it alone and
// be woken again for the next.

// Any thread: the panel's work task has a progress or a result for the window (PanelWork.h).
void UiPanel_WakeForWork();
// What the panel's work has for the window, asked by the queue; the work fills them when it
// first runs a job on its task (it stands above the queue). Null members: nothing.
struct UiPanelWorkHooks {
    bool (*pending)() = nullptr;
    int (*deliver)() = nullptr;
};
void UiPanel_SetWorkHooks(const UiPanelWorkHooks& hooks);

// Window thread: routes every pending notification (in code order), hands on every pending
// meter record, then what the panel's work reported; answers how many items were handled.
int UiPanel_Drain();

// Fills the device layer's UiNotify and meter hooks with the queue (the program calls this once
// at start).
void UiPanel_InstallDeviceHooks();

// Tests: empty queue, default hooks.
void UiPanel_ResetForTest();
