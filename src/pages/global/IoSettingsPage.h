// The Global view's I/O settings: which device of the cluster and which of its inputs feed the
// current channel, and the stereo link of its pair. A new device or input is pending (the
// "Press OK" marker) until OK maps it in the cluster; "Auto setup" maps every input in use of
// every device to consecutive channels.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "panel/object/ParamModel.h"
#include "panel/root/ConfirmBox.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int32_t kImagePressOk = 74;
inline constexpr UiRect kPressOkRect{10, 138, 90, 9};
inline constexpr int kAutoMapLineSize = 30;

enum : int {
    IoField_Device = 0,
    IoField_Input = 1,
    IoField_Pair = 2,
    IoField_AutoSetup = 3,
    IoField_Exit = 4,
    kIoSettingsFields = 5,
};

struct IoSettingsPageRecord {
    PageRecord page;
    Panel fields;
    ValueField field[kIoSettingsFields];
    ChannelBar bar;
    ConfirmBox dialog;
    char lines[kConfirmLines][kAutoMapLineSize];
    char deviceName[32];  // the chosen device's name, IoDeviceChoice's text
    bool pending;         // a device or input chosen and not yet mapped
};
extern IoSettingsPageRecord IoSettingsPage;
extern ParamModel IoDeviceChoice;

// What the page asks of the cluster. Empty members use the parameter bridge; tests install
// their own to see the calls.
struct IoSettingsActions {
    int32_t (*mapInput)(int32_t channel, const char* deviceName, int32_t input) = nullptr;
    int32_t (*defaultMap)() = nullptr;
};
void IoSettings_SetActions(const IoSettingsActions& actions);

intptr_t IoSettingsPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t IoSettingsFields_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t IoDeviceField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t IoInputField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t IoPairField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t AutoSetupField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t AutoMapDialog_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The device choice read back from the current channel's device name.
void IoDeviceField_Sync();
// OK on the Device or Input field: maps the choice; the answer of the map (0 = done).
int32_t IoSettings_ApplyMapping();
void IoSettings_ShowPressOk(bool on);
