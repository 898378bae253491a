// The front panel's door into the device model. Front-panel objects name their parameters by
// 16-bit UiParamIds; the bridge maps each to a channel and a ModelId, reads and writes the
// model, queues changes to the other nodes and tells the partner of a stereo-linked channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The observer queues of the Global node, reached through hooks so the bridge stands before the
// node does. The hooks are called with the model lock held (so a change and its queue entry are
// one step for every other thread): they may take the model lock themselves, but must not wait,
// sleep or call into the front panel. The defaults queue nothing.
struct ObserverQueueHooks {
    // Glob_QueueToObservers: the address is channel << 16 | ModelId.
    int32_t (*queueValue)(int32_t channel, uint32_t modelId, int32_t value) = nullptr;
    // Glob_QueueStringToObservers: class 0xA00 or 0xE00; the queue refers to the live text.
    int32_t (*queueString)(int32_t channel, uint32_t modelId, std::string_view text) = nullptr;
};

// A null record (or null members) restores the no-op defaults.
void ParamBridge_SetQueueHooks(const ObserverQueueHooks* hooks);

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
