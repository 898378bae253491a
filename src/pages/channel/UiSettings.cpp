/*
 * Gives one way to read and write panel settings that live in different places: some in the system
 * table, others behind the parameter bridge, and the frame rate only in its registered model.
 * UiSettings_Read and UiSettings_Write try the system table first and then the bridge, while
 * UiSettings_Get falls back to the model when the storage gives no value. UiSettings_InstallHooks
 * hands the lock level and the setting lookup to UiState, which thereby reaches the same reading
 * path.
 */
#include "pages/channel/UiSettings.h"

#include "device/bridge/ParamBridge.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"
#include "panel/object/UiHooks.h"
#include "panel/object/UiState.h"

#include <algorithm>

// The row with kParamDescriptorEnd closes the table, so further rows belong before it.
const ParamDescriptor UtilityParamDescriptors[] = {
    {kUiIdChannelSync, 0, 0, 1, 0, {}},
    {kUiIdIntenseLcd, 0, 2, 7, 0, {}},
    {kUiIdIntenseLed, 0, 0, 7, 0, {}},
    {kUiIdShowPresetName, 0, 0, 1, 0, {}},
    {kUiIdGeqGraphMode, 0, 0, 2, kLockClassGeq, {}},
    {kUiIdDeletePresets, 0, 0, 1, kLockClassChannel, {}},
    {kUiIdClearSettings, 0, 0, 1, kLockClassChannel, {}},
    {kUiIdFramerate, 0, 0, 4, kLockClassChannel, {}},
    {kUiIdGeqEditMode, 0, 0, 4, kLockClassGeq, {}},
    {kUiIdMidiOnOff, 0, 0, 1, kLockClassChannel, {}},
    {0xA125, 0, 0, 2, 0, {}},
    {kUiIdHintText, 0, 0, 1, 0, {}},
    {0xA127, 0, 0, 1, 0, {}},
    {0xA128, 0, 0, 1, 0, {}},
    {kUiIdCopy, 0, 0, 0, 0xFF, {}},
    {kUiIdLockKey, 0, 0, kLockKeyMax, 0, {}},
    {kUiIdLockLevel, 0, 0, 4, 0, {}},
    {0xA00B, 0, 0, 4, 0, {}},
    {0xA00D, 0, 0, 17, kLockClassChannel, {}},
    {0xA00E, 0, 0, 3, kLockClassChannel, {}},
    {0xA00F, 0, 0, 3, kLockClassChannel, {}},
    {0xA010, 0, 0, 119, kLockClassChannel, {}},
    {0xA011, 0, 0, 1, kLockClassChannel, {}},
    {0xA012, 0, 0, 17, kLockClassChannel, {}},
    {0xA013, 0, 0, 3, kLockClassChannel, {}},
    {0xA014, 1, 0, 127, kLockClassChannel, {}},
    {0xA015, 0, 0, 0, kLockClassChannel, {}},
    {0xA095, 0, 0, 17, kLockClassChannel, {}},
    {0xA096, 0, 0, 3, kLockClassChannel, {}},
    {0xA097, 0, 0, 1, kLockClassChannel, {}},
    {0xA098, 1, 0, 127, kLockClassChannel, {}},
    {0xA099, 0, 0, 0, kLockClassChannel, {}},
    {0xA11A, 0, 0, 126, kLockClassChannel, {}},
    {0xA11B, 0, 0, 1, kLockClassChannel, {}},
    {0xA11C, 0, 0, 1, kLockClassChannel, {}},
    {0xA11D, 0, 0, 8, kLockClassChannel, {}},
    {0xA123, 0, -1, 0, kLockClassChannel, {}},
    {0xA124, 0, -1, 0, kLockClassChannel, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

namespace {

// The settings the bridge has no mapping for, and their places in the system table.
struct StationOwn {
    int32_t id;
    int index;
};
constexpr StationOwn kStationOwn[] = {
    {kUiIdGeqEditMode, SYS_GRAPH_WIDTH_MODE},
    {kUiIdLockKey, SYS_LOCK_KEY},
    {kUiIdLockLevel, SYS_LOCK_LEVEL},
};

// The position in this list is the setting's slot in g_models. SettingHook answers only for ids
// found here, so the ids of kStationOwn are listed too.
constexpr int32_t kSettingIds[] = {kUiIdChannelSync, kUiIdShowPresetName, kUiIdGeqGraphMode, kUiIdFramerate,
                                   kUiIdGeqEditMode, kUiIdLockKey,        kUiIdLockLevel};
constexpr int kSettingCount = sizeof kSettingIds / sizeof kSettingIds[0];

// Plain pointers that this code does not own: a model that goes away must first be replaced, or
// cleared by registering null.
ParamModel* g_models[kSettingCount] = {};

int SlotOf(int32_t id)
{
    for (int i = 0; i < kSettingCount; ++i) {
        if (kSettingIds[i] == id) {
            return i;
        }
    }
    return -1;
}

const StationOwn* StationOwnOf(int32_t id)
{
    for (const StationOwn& s : kStationOwn) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

int32_t LockLevelHook() { return UiSettings_LockLevel(); }

int32_t SettingHook(uint32_t id, int32_t* value)
{
    // 0 means that the id is no setting. A known id gives 1 even when nothing is stored, and a
    // null value pointer merely asks whether the id is known.
    if (SlotOf(static_cast<int32_t>(id)) < 0) {
        return 0;
    }
    if (value != nullptr) {
        *value = UiSettings_Get(static_cast<int32_t>(id));
    }
    return 1;
}

}  // namespace

// Returns 0 on success and -1 on failure, and leaves *value alone on failure. A null pointer is
// allowed and only tests whether the setting can be read.
int32_t UiSettings_Read(int32_t id, int32_t* value)
{
    if (const StationOwn* own = StationOwnOf(id)) {
        int32_t v = 0;
        if (Sys_GetC00(ModelId_Make(MODEL_CLASS_SYSTEM, static_cast<uint32_t>(own->index)), &v) != 0) {
            return -1;
        }
        if (value != nullptr) {
            *value = v;
        }
        return 0;
    }
    // The frame rate is a listed setting without storage, so it is refused here, which sends
    // UiSettings_Get to its model.
    if (id == kUiIdFramerate || SlotOf(id) < 0) {
        return -1;
    }
    int32_t v = 0;
    if (ParamBridge_Get(static_cast<uint32_t>(id), &v) != 0) {
        return -1;
    }
    if (value != nullptr) {
        *value = v;
    }
    return 0;
}

int32_t UiSettings_Write(int32_t id, int32_t value)
{
    if (const StationOwn* own = StationOwnOf(id)) {
        int32_t current = 0;
        const uint32_t modelId = ModelId_Make(MODEL_CLASS_SYSTEM, static_cast<uint32_t>(own->index));
        // An unchanged value is not written, so the settings file is not saved for nothing.
        if (Sys_GetC00(modelId, &current) == 0 && current == value) {
            return 0;
        }
        // Also reached when the present value could not be read, so a failed read does not prevent
        // the write.
        return Sys_SetC00(modelId, value) == 0 ? 0 : -1;
    }
    if (id == kUiIdFramerate || SlotOf(id) < 0) {
        return -1;
    }
    return ParamBridge_Set(static_cast<uint32_t>(id), value) == 0 ? 0 : -1;
}

intptr_t UiSettingsSource_Proc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t c)
{
    // The argument c carries the address of the int32_t to fill; without one there is nowhere to
    // put the answer.
    if (msg != UiMsg_Get || c == 0) {
        return 0;
    }
    int32_t v = 0;
    if (UiSettings_Read(static_cast<int32_t>(a), &v) != 0) {
        return 0;  // no stored value: the object keeps what it holds
    }
    *reinterpret_cast<int32_t*>(c) = v;
    return 1;
}

ParamModel* UiSettings_Model(int32_t id)
{
    const int slot = SlotOf(id);
    return slot < 0 ? nullptr : g_models[slot];
}

void UiSettings_Register(int32_t id, ParamModel* model)
{
    const int slot = SlotOf(id);
    // An id that is not in the list is ignored without notice.
    if (slot >= 0) {
        g_models[slot] = model;
    }
}

int32_t UiSettings_Get(int32_t id)
{
    // The storage is what counts (a system preset or the console may have changed it since the
    // object last read it); the frame rate has none and lives in its object.
    int32_t v = 0;
    if (UiSettings_Read(id, &v) == 0) {
        return v;
    }
    // A stored setting whose read fails ends here as well: it gets the last value of its object,
    // or 0 if none is registered.
    if (ParamModel* m = UiSettings_Model(id)) {
        return m->value;
    }
    return 0;
}

// UiSettings_Write does not check ranges, so the bounds are applied on reading: a stored -1 counts
// as level 0, and a value too high as the last level.
int32_t UiSettings_LockLevel() { return std::clamp(UiSettings_Get(kUiIdLockLevel), 0, kLockLevelCount - 1); }

int32_t UiSettings_LockKey() { return std::clamp(UiSettings_Get(kUiIdLockKey), 0, kLockKeyMax); }

void UiSettings_InstallHooks()
{
    UiStateHooks hooks;
    // The hook reads the storage at each call, so a changed lock level counts at once without
    // UiState being told.
    hooks.lockLevel = &LockLevelHook;
    hooks.setting = &SettingHook;
    UiState_SetHooks(hooks);
}

// Forgets the registered models only; values in the system table and behind the bridge stay.
void UiSettings_ResetForTest() { std::fill(std::begin(g_models), std::end(g_models), nullptr); }
