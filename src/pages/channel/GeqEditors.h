// What the shared dialogs (EQ reset, copy and paste) reach of the graphic-EQ family: the band
// editors of the graphic-EQ, All-channels and Group pages, whose own curves must follow a reset
// or a paste, and the channel group. The graphic-EQ pages fill the record when they are built;
// until then (and for null members) there is no editor to tell and no channel is in the group.
#pragma once

#include "panel/object/UiObject.h"

#include <cstdint>

struct GeqEditorsHooks {
    UiObject* allEqEditor = nullptr;    // gets UiMsg_Action: zero the All-channels page curve
    UiObject* groupEqEditor = nullptr;  // gets UiMsg_Action: zero the Group page curve
    UiObject* graEqEditor = nullptr;    // gets UiMsg_Reset: new snapshot of the current channel's bands
    // 1 when channel ch (0..63) is a member of the group.
    int32_t (*groupFlag)(int32_t ch) = nullptr;
};

// The record is copied; an empty record restores the empty one.
void GeqEditors_SetHooks(const GeqEditorsHooks& hooks);
const GeqEditorsHooks& GeqEditors_Hooks();
// The group flag of a channel; 0 outside 0..63 and without a reader.
int32_t GeqEditors_GroupFlag(int32_t ch);
