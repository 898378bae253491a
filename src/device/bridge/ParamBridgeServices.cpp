// Whole-channel, cluster and preset services beside the parameter bridge, and the small helpers
// the shell uses for its bypass buttons, its network indicator and its mouse editing of curves.
#include "device/bridge/ParamBridge.h"

#include "device/services/ChanApply.h"
#include "device/services/VQMGlobCopy.h"
#include "device/presets/Preset.h"
#include "device/notify/ObserverQueue.h"
#include "device/notify/UiNotify.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <string_view>

namespace {

// Atomic, so one thread can replace the hook while another asks for the target channel; null until
// ParamBridge_SetHooks stores one.
std::atomic<int32_t (*)()> targetHook{nullptr};

constexpr uint32_t kUnitKind = 1;

// The read's status is dropped. Value starts at 0, so a failed read that leaves it alone comes
// back as 0, which the bypass states below take as off.
int32_t Read(int32_t channel, uint32_t id)
{
    int32_t value = 0;
    Glob_GetValue(channel, id, &value);
    return value;
}

// Writes and queues when the value reads and differs; true when it changed. Through the one
// door of changes made here, so the station knows the drag as its own (a crossed drag is read
// back from the unit, and a get answer on its way does not undo it).
bool SetIfDiffers(int32_t channel, uint32_t id, int32_t value)
{
    // Held across the comparison, the write and the queueing, so no other holder of the model lock
    // can change the value between these steps.
    ModelLockGuard lock;
    int32_t current = 0;
    // A value that cannot be read is not written, and an equal one is neither written nor queued,
    // so a mouse resting on one position queues nothing.
    if (Glob_GetValue(channel, id, &current) != 0 || current == value) {
        return false;
    }
    if (Glob_SetValue(channel, id, value) != 0) {
        return false;
    }
    // Reached only once the model took the value, so a refused write is not queued as a change.
    ObserverQueue_Value(channel, id, value);
    return true;
}

}  // namespace

void ParamBridge_SetHooks(const ParamBridgeHooks& hooks) { targetHook.store(hooks.targetChannel); }
ParamBridgeHooks ParamBridge_Hooks() { return {targetHook.load()}; }

// The hook is loaded once into a local, so the pointer tested is the pointer called even if the
// hooks are replaced in between. Without a hook the answer is MODEL_ALL_CHANNELS.
int32_t ParamBridge_TargetChannel()
{
    const auto target = targetHook.load();
    return target != nullptr ? target() : MODEL_ALL_CHANNELS;
}

// Turns the UI class into a model section and requests that section alone. A class for which
// ParamBridge_SectionOf gives 0 goes out with no id list instead.
int32_t ParamBridge_RequestRefresh(int32_t channel, uint32_t uiClass, int32_t invalidate)
{
    const uint32_t section = ParamBridge_SectionOf(uiClass);
    if (section == 0) {
        return Glob_GetChannelNoWait(channel, 0, nullptr, invalidate);
    }
    uint32_t ids[] = {section};
    return Glob_GetChannelNoWait(channel, 1, ids, invalidate);
}

int32_t ParamBridge_MapInput(int32_t channel, const char* deviceName, int32_t input)
{
    // An input outside 0 to CLUSTER_INPUTS - 1 is ignored and answered with 0, without reaching
    // Glob_MapInput.
    if (input < 0 || input >= CLUSTER_INPUTS) {
        return 0;
    }
    return Glob_MapInput(deviceName, input, channel);
}

int32_t ParamBridge_DefaultMap() { return Glob_DefaultMap(); }

// Finds the first present device with an enabled input mapped to the channel. Answers 0 with its
// name and the input counted from 0, or -1 with both outputs untouched. Either output may be null;
// a non-null name64 needs room for NODE_NAME_SIZE bytes.
int32_t ParamBridge_FindInput(int32_t channel, char* name64, int32_t* input)
{
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    // The image's own count is clamped to the table size, so the loop cannot run past
    // image.devices.
    const int count = std::clamp<int>(image.deviceCount, 0, CLUSTER_ENTRIES);
    for (int e = 0; e < count; ++e) {
        const ClusterDeviceEntry& entry = image.devices[static_cast<size_t>(e)];
        if (entry.present != CLUSTER_PRESENT) {
            continue;
        }
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            // The mask decides whether a mapping counts. With inputMask 0b0101 only inputs 0 and 2
            // are compared with the channel, and a mapping left on input 1 is passed over.
            if ((entry.inputMask & (1u << i)) != 0 && entry.inputMap[static_cast<size_t>(i)] == channel) {
                if (name64 != nullptr) {
                    const size_t n = strnlen(entry.node.name.data(), NODE_NAME_SIZE - 1);
                    std::memcpy(name64, entry.node.name.data(), n);
                    name64[n] = '\0';
                }
                if (input != nullptr) {
                    *input = i;
                }
                return 0;
            }
        }
    }
    return -1;
}

int32_t ParamBridge_CopyChannel(int32_t destination, int32_t source, uint32_t uiClass)
{
    return Glob_CopyChannel(destination, source, ParamBridge_SectionOf(uiClass));
}

// Lists the entries of kind kUnitKind in the order Glob_SortDevices gives, at most
// PARAMBRIDGE_DEVICE_ROWS of them. With rows null it only counts, under the same limit.
int32_t ParamBridge_ListDevices(int32_t* count, ParamBridgeDeviceRow* rows)
{
    int sorted[CLUSTER_ENTRIES];
    const int n = std::min(Glob_SortDevices(sorted), CLUSTER_ENTRIES);
    int32_t written = 0;
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    for (int k = 0; k < n && written < PARAMBRIDGE_DEVICE_ROWS; ++k) {
        // The loop bounds the position k, not the index stored there, so that index is checked
        // before it reaches the table.
        if (sorted[k] < 0 || sorted[k] >= CLUSTER_ENTRIES) {
            continue;
        }
        const ClusterDeviceEntry& entry = image.devices[static_cast<size_t>(sorted[k])];
        if (ProductId_Kind(entry.node.productId) != kUnitKind) {
            continue;
        }
        // Rows are filled by written, not by k, so skipped entries leave no gaps: if sorted
        // positions 0 and 2 pass the filter, they land in rows 0 and 1.
        if (rows != nullptr) {
            ParamBridgeDeviceRow& row = rows[written];
            std::memset(&row, 0, sizeof row);
            row.present = entry.present;
            row.deviceNumber = entry.deviceNumber;
            row.serial = entry.node.serial;
            row.inputMask = entry.inputMask;
            // Unit names run to 63 characters; the row keeps 31 and its terminator.
            const size_t length = strnlen(entry.node.name.data(), PARAMBRIDGE_DEVICE_NAME - 1);
            std::memcpy(row.name, entry.node.name.data(), length);
        }
        ++written;
    }
    if (count != nullptr) {
        *count = written;
    }
    return 0;
}

int32_t ParamBridge_RemotePresetOp(int32_t op, const char* folder, const char* name, int32_t channel)
{
    if (folder == nullptr || name == nullptr) {
        return -1;
    }
    // Measuring to one past PRESET_NAME_MAX bounds the scan of an unterminated text, yet an
    // overlong name still arrives longer than the limit instead of being cut to one that fits.
    return Preset_RemoteOp(op, std::string_view(folder, strnlen(folder, PRESET_NAME_MAX + 1)),
                           std::string_view(name, strnlen(name, PRESET_NAME_MAX + 1)), channel);
}

void ParamBridge_RefreshCurrent() { ParamBridge_RequestRefresh(ParamBridge_TargetChannel(), 0, 1); }

int32_t ParamBridge_GetDynMode() { return Read(ParamBridge_TargetChannel(), MODEL_ID_DYN2_TYPE); }

// A device counts as active when it is present and has at least one bit set in inputMask; presence
// alone is not enough.
int32_t ParamBridge_AnyDeviceActive()
{
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    const int count = std::clamp<int>(image.deviceCount, 0, CLUSTER_ENTRIES);
    for (int e = 0; e < count; ++e) {
        const ClusterDeviceEntry& entry = image.devices[static_cast<size_t>(e)];
        if (entry.present == CLUSTER_PRESENT && entry.inputMask != 0) {
            return 1;
        }
    }
    return 0;
}

// The channel gates its sections: unless both the channel switch and MODEL_ID_PRESENT read
// non-zero, all four states are 0, whatever the sections hold. With both set, PEQ on, GEQ off and
// dynamics on, the outputs are 1, 1, 0, 1. Any pointer may be null.
void ParamBridge_GetBypassStates(int32_t* channelIn, int32_t* peqIn, int32_t* geqIn, int32_t* dynIn)
{
    const int32_t channel = ParamBridge_TargetChannel();
    int32_t states[4] = {0, 0, 0, 0};
    if (Read(channel, MODEL_ID_CHANNEL_ON) != 0 && Read(channel, MODEL_ID_PRESENT) != 0) {
        states[0] = 1;
        states[1] = Read(channel, MODEL_ID_PEQ_ON) != 0 ? 1 : 0;
        states[2] = Read(channel, MODEL_ID_GEQ_ON) != 0 ? 1 : 0;
        states[3] = Read(channel, MODEL_ID_DYN2_ON) != 0 ? 1 : 0;
    }
    int32_t* outs[4] = {channelIn, peqIn, geqIn, dynIn};
    for (int i = 0; i < 4; ++i) {
        if (outs[i] != nullptr) {
            *outs[i] = states[i];
        }
    }
}

void ParamBridge_SetGeqBand(int32_t band, int32_t gain)
{
    if (band < 0 || band >= MODEL_GEQ_BANDS) {
        return;
    }
    const int32_t channel = ParamBridge_TargetChannel();
    // Only a real change notifies, so setting the same gain again causes no refresh.
    if (SetIfDiffers(channel, ModelId_GeqGain(band), gain)) {
        UiNotify(channel);
    }
}

// A band out of range leaves both outputs as they were, so the caller must have set them
// beforehand.
void ParamBridge_GetPeqPoint(int32_t band, int32_t* gain, int32_t* frequency)
{
    if (band < 0 || band >= MODEL_PEQ_BANDS) {
        return;
    }
    const int32_t channel = ParamBridge_TargetChannel();
    if (gain != nullptr) {
        *gain = Read(channel, ModelId_PeqGain(band));
    }
    if (frequency != nullptr) {
        *frequency = Read(channel, ModelId_PeqFreq(band));
    }
}

void ParamBridge_SetPeqPoint(int32_t band, int32_t gain, int32_t frequency)
{
    if (band < 0 || band >= MODEL_PEQ_BANDS) {
        return;
    }
    const int32_t channel = ParamBridge_TargetChannel();
    // Both writes run before their results are combined. Inside one || expression, a changed gain
    // would skip the frequency write. A single notice then covers both.
    const bool gainChanged = SetIfDiffers(channel, ModelId_PeqGain(band), gain);
    const bool frequencyChanged = SetIfDiffers(channel, ModelId_PeqFreq(band), frequency);
    if (gainChanged || frequencyChanged) {
        UiNotify(channel);
    }
}
