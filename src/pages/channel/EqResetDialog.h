// The one confirmation box behind the reset key of the EQ pages: it asks, tests the unit lock,
// shows a progress text while the device model resets the section, and tells the graphic-EQ
// editors to follow. Opened by a page with (UiMsg_Activate, section, channel, page): section
// 0x3000 parametric EQ, 0x4000 graphic EQ (channel 0x40 all channels, 0x41 the group, else the
// current channel), 0x5000 3-band and 0x6003 2-band dynamic EQ.
#pragma once

#include "panel/root/ConfirmBox.h"

#include <cstdint>

// The sections by the first id of each (the device's numbers), not an index of the dialog's.
inline constexpr int32_t kSectionWholeChannel = 108;
inline constexpr int32_t kSectionParEq = 0x3000;
inline constexpr int32_t kSectionGraEq = 0x4000;
inline constexpr int32_t kSectionDyn3 = 0x5000;
inline constexpr int32_t kSectionDyn2 = 0x6003;
inline constexpr int32_t kTargetAllChannels = 0x40;
inline constexpr int32_t kTargetGroup = 0x41;
inline constexpr int kDialogLineSize = 30;

// A test seam: the device resets the dialog runs are the channel apply functions; only tests
// install recorders here. Null members (an empty record) keep the defaults.
struct EqResetDialogHooks {
    int32_t (*flatParam)(int32_t ch) = nullptr;
    int32_t (*resetFullEq)(int32_t ch) = nullptr;
    int32_t (*resetDyn)(int32_t ch) = nullptr;
    int32_t (*flatGraph)(int32_t ch) = nullptr;  // 64: every channel
};
void EqResetDialog_SetHooks(const EqResetDialogHooks& hooks);

struct EqResetDialogRecord {
    ConfirmBox box;
    int32_t section;
    int32_t channel;
    char lines[kConfirmLines][kDialogLineSize];
    int32_t notice;  // 1 while a refusal ("... is locked.") waits for OK
};

extern EqResetDialogRecord EqResetDialog;

// Creates the dialog (owner: the root), as the UI build's hook does; answers it.
UiObject* EqResetDialog_Create(UiObject* root);
intptr_t EqResetDialog_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
