// The front panel's door into the device model. Front-panel objects name their parameters by
// 16-bit UiParamIds; the bridge maps each to a channel and a ModelId, reads and writes the
// model, queues changes to the other nodes and tells the partner of a stereo-linked channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// UiParamId → (channel, ModelId); -1 for an id that maps to nothing (*channel, *modelId untouched).
int32_t ParamBridge_Map(uint32_t uiParamId, int32_t* channel, uint32_t* modelId);
// The channel-64 rows: 0x1000, 0x1001 and the Setup and Utility ids.
int32_t ParamBridge_MapSystem(uint32_t uiParamId, uint32_t* modelId);
// UI class → model section: 0x2000 → 0x500, 0x3000 → 0x600, 0x4000 → 0x700, 0x5000 → 0x900,
// 0x6000 → 0x800, else 0.
uint32_t ParamBridge_SectionOf(uint32_t uiClass);

// Writes when the value differs from the live one, then queues it to the observers (this
// station's device words never; of the system values only the active channel while channel
// sync is on) and notifies a linked partner. 0x901B takes the panel's 0..5 and stores 'A'..'F'.
int32_t ParamBridge_Set(uint32_t uiParamId, int32_t value);
// Adds a delta without a change test, queues the delta as an add, notifies a linked partner.
int32_t ParamBridge_AddDelta(uint32_t uiParamId, int32_t delta);
// The live value; 0x901B answers the cluster letter minus 65. *value untouched on failure.
int32_t ParamBridge_Get(uint32_t uiParamId, int32_t* value);
int32_t ParamBridge_GetString(uint32_t uiParamId, char* out, size_t outSize);
// Writes and queues when the text differs; no partner notification.
int32_t ParamBridge_SetString(uint32_t uiParamId, std::string_view text);
// UiNotify of the partner when the channel's record is linked or the id is the link itself.
void ParamBridge_NotifyLinked(int32_t channel, uint32_t modelId);

// ---- Whole-channel, cluster and preset services for the pages and the shell ------------------
// Called on the window thread (RemotePresetOp also on the main task); none takes a lock across
// a client call. 0 for success, a negative value for failure unless said otherwise.

// What the bridge asks of the front panel; the UI fills the record when it is built.
struct ParamBridgeHooks {
    // The channel the shown page edits (Ui_TargetChannel: 64 on the Setup and all-channel
    // pages). Empty: 64.
    int32_t (*targetChannel)() = nullptr;
};
// The record is copied; an empty record restores the default.
void ParamBridge_SetHooks(const ParamBridgeHooks& hooks);
ParamBridgeHooks ParamBridge_Hooks();
int32_t ParamBridge_TargetChannel();

inline constexpr int PARAMBRIDGE_DEVICE_ROWS = 40;
inline constexpr int PARAMBRIDGE_DEVICE_NAME = 32;
// One row of ParamBridge_ListDevices, 48 bytes as the pages lay them out.
struct ParamBridgeDeviceRow {
    int32_t present;
    int32_t deviceNumber;
    uint32_t serial;
    uint8_t inputMask;
    char name[PARAMBRIDGE_DEVICE_NAME];  // at most 31 characters, always terminated
};
static_assert(sizeof(ParamBridgeDeviceRow) == 48 && offsetof(ParamBridgeDeviceRow, name) == 13);

// Asks the channel's source unit for the section of the UI class (the whole channel when the
// class has none), without waiting.
int32_t ParamBridge_RequestRefresh(int32_t channel, uint32_t uiClass, int32_t invalidate);
// Inputs 0..7 are mapped (here and in every other unit); any other input does nothing: 0.
int32_t ParamBridge_MapInput(int32_t channel, const char* deviceName, int32_t input);
int32_t ParamBridge_DefaultMap();
// The first present cluster entry with an input in use mapped to the channel: its name
// (terminated, at most 63 characters, into 64 bytes) and the input; -1 when none.
int32_t ParamBridge_FindInput(int32_t channel, char* name64, int32_t* input);
// section of the UI class; 0 copies all sections.
int32_t ParamBridge_CopyChannel(int32_t destination, int32_t source, uint32_t uiClass);
// The present units (ProductId kind 1) in sorted order; rows must hold 40. Always 0.
int32_t ParamBridge_ListDevices(int32_t* count, ParamBridgeDeviceRow* rows);
// Op 1 recall channel preset, 2 store channel preset, 3 recall scene, 4 store scene, inside the
// preset folder (Preset_RemoteOp). The folder and name come from a peer: anything that is not
// one plain name inside the preset root, a channel outside 0..63, an unknown op or a folder
// that cannot be entered answers -1 and touches nothing.
int32_t ParamBridge_RemotePresetOp(int32_t op, const char* folder, const char* name, int32_t channel);

// The shell's helpers, on ParamBridge_TargetChannel().
void ParamBridge_RefreshCurrent();
int32_t ParamBridge_GetDynMode();
int32_t ParamBridge_AnyDeviceActive();
void ParamBridge_GetBypassStates(int32_t* channelIn, int32_t* peqIn, int32_t* geqIn, int32_t* dynIn);
void ParamBridge_SetGeqBand(int32_t band, int32_t gain);
void ParamBridge_GetPeqPoint(int32_t band, int32_t* gain, int32_t* frequency);
void ParamBridge_SetPeqPoint(int32_t band, int32_t gain, int32_t frequency);
