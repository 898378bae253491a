// The station's display and operation settings as the Utility page edits them, and the unit lock
// (level and key) that guards every edit of the front panel.
//
// Where each value lives:
// - "UI channel sync.", "Show preset name" and the graphic-EQ graph mode are system values of the
//   device model, reached through the parameter bridge (system values are never queued to other
//   stations except the active channel under channel sync);
// - the graphic-EQ edit mode, the lock key and the lock level have places in the system table of
//   the settings image but no bridge mapping: we read and write those places directly, so they
//   are kept in settings.svl across a restart and nothing ever queues them to another station;
// - the frame rate lives only in its object for the run.
//
// The objects are created by the Utility page's build and written by SetupProxy, which calls
// UiSettings_Write for the station's own values; UiSettings_InstallHooks points the object
// model's lock and settings hooks at them, so the lock gate and the pages read what the page
// shows.
#pragma once

#include "panel/object/ParamModel.h"
#include "panel/object/UiObject.h"
#include "panel/object/UiState.h"

#include <cstdint>

inline constexpr int32_t kUiIdChannelSync = 0x1001;
inline constexpr int32_t kUiIdShowPresetName = 0xA004;
inline constexpr int32_t kUiIdGeqGraphMode = 0xA005;
inline constexpr int32_t kUiIdClearSettings = 0xA006;
inline constexpr int32_t kUiIdDeletePresets = 0xA007;
inline constexpr int32_t kUiIdFramerate = 0xA008;
inline constexpr int32_t kUiIdGeqEditMode = 0xA009;
inline constexpr int32_t kUiIdLockKey = 0xA00A;
inline constexpr int32_t kUiIdIntenseLcd = 0xA002;
inline constexpr int32_t kUiIdIntenseLed = 0xA003;
inline constexpr int32_t kUiIdMidiOnOff = 0xA00C;
inline constexpr int32_t kUiIdHintText = 0xA126;
inline constexpr int32_t kUiIdCopy = 0xA129;
inline constexpr int32_t kUiIdLockLevel = kUiParamLockLevel;  // the lock gate's own id

inline constexpr int32_t kLockKeyMax = 9999;

// The Utility page's descriptor table (ends with the -1 row).
extern const ParamDescriptor UtilityParamDescriptors[];

// Reads the stored value of a setting into *value: 0 when there is one, -1 when the id has no
// storage (the frame rate, unknown ids); *value is untouched then.
int32_t UiSettings_Read(int32_t id, int32_t* value);
// Writes a setting into its storage (clamped by the storage's range); 0 or -1 as above.
int32_t UiSettings_Write(int32_t id, int32_t value);

// The source procedure of the settings objects: (null, 4, id, 0, int32_t* out) reads the stored
// value (the object keeps its value when there is none); everything else answers 0.
intptr_t UiSettingsSource_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The object of a settings id once the Utility page made it (null before, and for other ids).
ParamModel* UiSettings_Model(int32_t id);
// The page registers its objects here as it creates them.
void UiSettings_Register(int32_t id, ParamModel* model);

// Current values as everyone reads them: the stored value, else (the frame rate) the object's
// value when it exists, else 0. The lock level is kept within 0..4.
int32_t UiSettings_Get(int32_t id);
int32_t UiSettings_LockLevel();
int32_t UiSettings_LockKey();

// Points the object model's lock and settings hooks at these values.
void UiSettings_InstallHooks();

// Tests: registrations dropped, hooks left as they are.
void UiSettings_ResetForTest();
