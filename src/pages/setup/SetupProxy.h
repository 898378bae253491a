// The link between the Setup and Utility pages' value objects and where their values live. It is
// the source procedure of those objects (called with a null object) and, subscribed to every
// setup and utility id while one of the two pages is shown, it writes their changes:
// - device values through the parameter bridge;
// - the station's own settings that the bridge does not map (graphic-EQ edit mode, lock key,
//   lock level) into the settings image directly, so they are kept in settings.svl and never
//   queued to another station;
// - the front-panel values (device name, address, mask, DHCP, serial number, software version,
//   frame rate) nowhere: their objects hold them.
// A value the device refuses (the bridge's write fails) is read back into its object, so the
// page shows what the device holds, and is remembered as refused until the next change.
#pragma once

#include "pages/setup/SetupParams.h"
#include "panel/object/UiObject.h"

#include <cstdint>

inline constexpr int32_t kSetupIdFirst = 0x9000;
inline constexpr int32_t kSetupIdLast = 0x902E;
inline constexpr int32_t kUtilityIdFirst = 0xA000;
inline constexpr int32_t kUtilityIdLast = 0xA11D;

extern UiObject SetupProxy;

intptr_t SetupProxy_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Subscribes the proxy at ParamNotifyHub to the setup and utility ids that objects can have.
void SetupProxy_Subscribe();
// True for the ids the front panel alone holds.
bool SetupProxy_IsPanelOnly(int32_t id);
// The id whose last write the device refused (0: none since the last accepted write).
int32_t SetupProxy_RefusedId();
// True once when the last write of id was refused (the mark is cleared).
bool SetupProxy_TakeRefused(int32_t id);

void SetupProxy_ResetForTest();
