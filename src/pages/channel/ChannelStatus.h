// The current channel and the status of all 64 channels that the pages show around a channel's
// own settings: in/out, the device input that feeds it, the stereo link of its pair, presence,
// name, preset name, icon and colour; the list of the cluster's devices; and the link object
// that ties the current channel's status to the device model.
//
// Everything here runs on the window thread.
#pragma once

#include "panel/object/ParamModel.h"
#include "panel/object/UiObject.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/TextWidgets.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kStatusChannels = 64;
inline constexpr int kDeviceListRows = 40;
inline constexpr int kStatusNameSize = 32;
inline constexpr int kStatusPresetNameSize = 128;

// The current channel is the root's value kUiIdCurrentChannel (0x1000); it has no second name here.
inline constexpr int32_t kIdSkipAbsentChannels = 0x1002;
inline constexpr int32_t kIdChannelInOut = 0x1100;
inline constexpr int32_t kIdChannelInput = 0x1140;
// The device's own ids, a block of 64 per status value; other tables hold other numbers.
inline constexpr int32_t kIdPairLink = 0x1180;
inline constexpr int32_t kIdChannelPresent = 0x11C0;
inline constexpr int32_t kIdChannelName = 0x1200;
inline constexpr int32_t kIdChannelPresetName = 0x1240;
inline constexpr int32_t kIdChannelIcon = 0x1280;
inline constexpr int32_t kIdChannelColour = 0x12C0;
inline constexpr int32_t kIdDeviceList = 0x1340;

// A front-panel object holding one parameter per channel, element ch carrying id base + ch.
struct ChannelParamArray {
    UiObject head;
    int32_t baseId;
    ParamModel elements[kStatusChannels];
};

struct DeviceList {
    UiObject head;
    int32_t count;
    ParamModel elements[kDeviceListRows];
    int32_t inputCounts[kDeviceListRows];
    uint32_t addresses[kDeviceListRows];  // IPv4, most significant byte = first dotted number
};

extern ChannelParamArray ChannelInOut;
extern ChannelParamArray ChannelInput;
extern ChannelParamArray PairLink;
extern ChannelParamArray ChannelPresent;
extern ChannelParamArray ChannelName;
extern ChannelParamArray ChannelPresetName;
extern ChannelParamArray ChannelIcon;
extern ChannelParamArray ChannelColour;
extern ParamModel CurrentChannel;
extern ParamModel SkipAbsentChannels;
extern DeviceList DeviceListObject;
extern UiObject ChannelStateLink;

// ---- Construction -----------------------------------------------------------------------------

void ChannelParamArray_Create(ChannelParamArray* array, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ChannelParamArray_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelInOut_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelInput_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t PairLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The eight status arrays and the device list, in build order, then the current channel and the
// root's bindings and the painter's pair-link reader. Called once by the UI build (owner: root).
void ChannelStatus_Build(UiObject* root);
// The build hook's form of the same.
void ChannelStatus_BuildHook(UiObject* root);

// CurrentChannel and SkipAbsentChannels built afresh (also by every channel bar), and the
// channel-number field bound to the current channel into `field` when it is given.
void CurrentChannel_Create(ValueField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t CurrentChannel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t CurrentChannel_Set(UiObject* model, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t CurrentChannel_Step(UiObject* model, int msg, intptr_t a, intptr_t b);

void DeviceList_Create(DeviceList* list, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t DeviceList_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
void DeviceList_Refresh(DeviceList* list);
// Writes a.b.c.d (most significant byte first) into out.
void DeviceList_FormatAddress(uint32_t address, char* out, size_t size);

intptr_t ChannelStateLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// ---- Plain reads ------------------------------------------------------------------------------

int32_t Status_CurrentChannel();
// Values of channel ch (0 for a channel outside 0..63).
int32_t Status_Present(int ch);
int32_t Status_PairLink(int ch);
int32_t Status_Input(int ch);
// False exactly when another channel is fed by the same device and input as channel ch.
bool ChannelInput_IsUnique(int ch);
// The first channel fed by input `input` of the named device, or -1.
int32_t ChannelInput_FindChannel(int32_t input, const char* deviceName);

// Where the device list takes a unit's IPv4 address from: the cluster entry with the unit's
// serial number. A test seam: only tests install their own; null restores the default.
using DeviceAddressProc = uint32_t (*)(uint32_t serial, const char* name);
void DeviceList_SetAddressForTest(DeviceAddressProc proc);

// The section in/out objects polled when the current channel changes; the pages' status-model
// build fills them with the EQ parameter store's. Null members are skipped.
struct ChannelSectionHooks {
    UiObject* (*parEqOn)(int ch) = nullptr;
    UiObject* (*graEqOn)(int ch) = nullptr;
    UiObject* (*dynEqOn)(int ch) = nullptr;
};
// The record is copied; an empty record skips every section.
void ChannelSection_SetHooks(const ChannelSectionHooks& hooks);

// Tests: every object of this file back to zero.
void ChannelStatus_ResetForTest();
