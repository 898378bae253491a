// How the object model reaches what is built above it: the screen painter, the unit lock and the
// UI settings (owned by the Utility page), the current channel (owned by the root) and the meter
// hub's procedure (owned by the meter page code). Each is a small record of function pointers;
// the layer above fills it when the panel is built, tests fill it with recorders. Empty records
// and null members mean the safe defaults: no painter (requests answer 0), lock level 0, settings
// at their fallbacks, channel 0, the meter hub behaving as a plain notify hub.
#pragma once

#include "panel/object/UiObject.h"

#include <cstdint>

struct UiPainterHooks {
    // A request to the screen painter, e.g. (UiMsg_Flush, 0, 0, 0); answers the painter's answer.
    intptr_t (*send)(int msg, intptr_t a, intptr_t b, intptr_t c) = nullptr;
};

struct UiStateHooks {
    // The unit's lock level as the lock-level parameter (0xA11E) holds it; read on every gate
    // test, kept within 0..4 by the reader. Null: level 0.
    int32_t (*lockLevel)() = nullptr;
    // One UI setting by its parameter id (e.g. 0xA005 graph mode, 0xA009 edit mode, 0xA00A lock
    // key): 1 and *value when the setting exists, else 0. Null: every setting at its fallback.
    int32_t (*setting)(uint32_t id, int32_t* value) = nullptr;
};

struct UiChannelHooks {
    // The channel the panel edits, as the root's current-channel value holds it. Null: channel 0.
    int32_t (*current)() = nullptr;
};

struct UiMeterHubHooks {
    // The meter hub's procedure (it tells the meter service what is metered when the hub's
    // subscriptions change, and calls NotifyHub_Proc for the hub's own work). Null: NotifyHub_Proc.
    UiProc proc = nullptr;
};

// Each record is copied; an empty record restores its defaults. The screen painter fills the
// painter's, the Utility page's settings the state's (UiState_LockLevel, UiState_Setting), the
// pages' build the meter hub's.
void UiPainter_SetHooks(const UiPainterHooks& hooks);
void UiState_SetHooks(const UiStateHooks& hooks);
void UiMeterHub_SetHooks(const UiMeterHubHooks& hooks);
// The root fills the channel's when it builds the panel.
void UiChannel_SetHooks(const UiChannelHooks& hooks);
// Back to every default (tests).
void UiHooks_Reset();

// A request to the screen painter; 0 when there is none.
intptr_t UiPainter_Send(int msg, intptr_t a, intptr_t b, intptr_t c);
// The meter hub procedure currently installed; null when none is (the hub then works as a plain
// notify hub).
UiProc UiHooks_MeterHubProc();
// The current channel through the channel hook; 0 when none is installed.
int32_t UiHooks_CurrentChannel();
