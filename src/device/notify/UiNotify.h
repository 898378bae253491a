// The model's only way back into the front panel: a channel, all channels or the system values
// changed. The UI fills the router hook when it is built (it hands the notification to its own
// thread and the shown page); until then a notification only asks the shell to repaint.
#pragma once

#include <cstdint>

// UiNotifyCode: 0..63 one channel, 64 all channels, 65 system values or the device map,
// 66 preset lists.
inline constexpr int UI_NOTIFY_ALL_CHANNELS = 64;
inline constexpr int UI_NOTIFY_SYSTEM = 65;
inline constexpr int UI_NOTIFY_PRESET_LISTS = 66;

struct UiNotifyHooks {
    // Ui_RouteChannelNotify; its result is UiNotify's. Called on the notifying thread with no
    // device lock held.
    int (*route)(int code) = nullptr;
};

// The record is copied; an empty record restores the default: route answers 0.
void UiNotify_SetHooks(const UiNotifyHooks& hooks);
UiNotifyHooks UiNotify_Hooks();

// Traces "UiNotify:: Ch[%i]\n" (code + 1) while the Global node (endpoint 8) has its trace flag,
// routes the code, then Shell_RefreshView(0). Never call it while holding the model lock.
int UiNotify(int code);
