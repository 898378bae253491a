// The door from the model's writers (the parameter bridge, channel apply) to the Global node's
// observer queues. The writers stand before the node, so the program fills this record at start
// with the node's queue functions (Glob_QueueToObservers, Glob_QueueStringToObservers).
//
// The hooks are called with the model lock held (so a change and its queue entry are one step
// for every other thread): they may take the model lock themselves, but must not wait, sleep or
// call into the front panel.
#pragma once

#include <cstdint>
#include <string_view>

struct ObserverQueueHooks {
    // The address is channel << 16 | ModelId.
    int32_t (*queueValue)(int32_t channel, uint32_t modelId, int32_t value) = nullptr;
    // Class 0xA00 or 0xE00; the queue refers to the live text.
    int32_t (*queueString)(int32_t channel, uint32_t modelId, std::string_view text) = nullptr;
};

// The record is copied; an empty record (or empty members) queues nothing and answers 0.
void ObserverQueue_SetHooks(const ObserverQueueHooks& hooks);
ObserverQueueHooks ObserverQueue_Hooks();

int32_t ObserverQueue_Value(int32_t channel, uint32_t modelId, int32_t value);
int32_t ObserverQueue_String(int32_t channel, uint32_t modelId, std::string_view text);
