/*
 * Reads and writes the system words of the shared SettingsImage by id: the c00 table, the f00
 * table and three words of device entry 0. Each id is decoded to an index, and the word is
 * accessed under ModelLockGuard. A write replaces the value or, in add mode, adds to it, and the
 * result is clamped before it is stored. The c00 and f00 writers also advance the image's change
 * counter, while the device-word writer reports an identity change.
 */
#include "device/model/Sys.h"

#include "device/model/Model.h"
#include "device/model/Setting.h"

#include <algorithm>

namespace {

int32_t Clamp(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

int32_t Sys_GetC00(uint32_t id, int32_t* value)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.index >= SYSTEM_VALUES) {
        return Model_IdError(id);
    }
    if (value == nullptr) {
        return -1;
    }
    ModelLockGuard lock;
    *value = Model_Image().c00[f.index];
    return 0;
}

int32_t Sys_SetC00(uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.index >= SYSTEM_VALUES) {
        return Model_IdError(id);
    }
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    // The sum is formed in 64 bits, so adding INT32_MAX to a stored 5 reaches the clamp instead of
    // overflowing.
    const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{image.c00[f.index]} + value : value;
    // Kept so that a write which ends on the same cluster letter does not announce a new identity.
    const int16_t before = image.c00[f.index];
    image.c00[f.index] =
        static_cast<int16_t>(Model_ClampC00(static_cast<int>(f.index), Clamp(next, INT32_MIN, INT32_MAX)));
    Model_BumpCounter(image);
    Setting_MarkDirty();
    // The cluster letter is part of the advertised identity, whichever path changed it.
    if (f.index == SYS_CLUSTER_ID && image.c00[f.index] != before) {
        Model_IdentityChanged();
    }
    return 0;
}

int32_t Sys_GetF00(uint32_t id, int32_t* value)
{
    if (value == nullptr) {
        return -1;
    }
    ModelLockGuard lock;
    *value = Model_Image().f00[ModelId_Decode(id).index];
    return 0;
}

int32_t Sys_SetF00(uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{image.f00[f.index]} + value : value;
    // These words have no range per index, so the clamp only keeps the cast to 16 bits from
    // wrapping: 32767 plus 1 stays 32767.
    image.f00[f.index] = static_cast<int16_t>(Clamp(next, INT16_MIN, INT16_MAX));
    Model_BumpCounter(image);
    Setting_MarkDirty();
    return 0;
}

namespace {

// The word of entry 0 behind a device-word index, with its range, or null.
int16_t* DeviceWord(SettingsImage& image, uint32_t index, int32_t* high)
{
    ClusterDeviceEntry& self = image.devices[0];
    switch (index) {
    case DEVICE_WORD_NUMBER: *high = INT16_MAX; return &self.deviceNumber;
    case DEVICE_WORD_AD_GAIN: *high = 9; return &self.adGain[0];  // indexes the AD level texts
    case DEVICE_WORD_DA_GAIN: *high = 7; return &self.daGain[0];  // indexes the DA level texts
    // The range is left unset here, so callers must test the pointer before using it.
    default: return nullptr;
    }
}

}  // namespace

int32_t Sys_GetB00(uint32_t id, int32_t* value)
{
    ModelLockGuard lock;
    int32_t high = 0;
    int16_t* word = DeviceWord(Model_Image(), ModelId_Decode(id).index, &high);
    if (word == nullptr || value == nullptr) {
        return -1;
    }
    *value = *word;
    return 0;
}

int32_t Sys_SetB00(uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    {
        // This guard ends with the inner block, so Model_IdentityChanged runs after it is
        // released, unlike in Sys_SetC00.
        ModelLockGuard lock;
        int32_t high = 0;
        int16_t* word = DeviceWord(Model_Image(), f.index, &high);
        if (word == nullptr) {
            return -1;
        }
        const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{*word} + value : value;
        *word = static_cast<int16_t>(Clamp(next, 0, high));
    }
    Model_IdentityChanged();
    Setting_MarkDirty();
    return 0;
}

bool Sys_IsStationOwn(uint32_t index)
{
    return index == SYS_SHOW_GRAPH || index == SYS_GRAPH_WIDTH_MODE || index == SYS_LOCK_KEY || index == SYS_LOCK_LEVEL;
}
