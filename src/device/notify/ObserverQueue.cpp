/*
 * Passes a changed value or text straight to the installed hook on the caller's thread and hands
 * back its result; each hook is a separate atomic, so calls need no mutex.
 */
#include "device/notify/ObserverQueue.h"

#include <atomic>

namespace {
std::atomic<int32_t (*)(int32_t, uint32_t, int32_t)> valueHook{nullptr};
std::atomic<int32_t (*)(int32_t, uint32_t, std::string_view)> stringHook{nullptr};
}  // namespace

void ObserverQueue_SetHooks(const ObserverQueueHooks& hooks)
{
    valueHook.store(hooks.queueValue);
    stringHook.store(hooks.queueString);
}

ObserverQueueHooks ObserverQueue_Hooks() { return {valueHook.load(), stringHook.load()}; }

int32_t ObserverQueue_Value(int32_t channel, uint32_t modelId, int32_t value)
{
    // One load serves both test and call, so a hook cleared meanwhile cannot become null in
    // between.
    const auto hook = valueHook.load();
    return hook != nullptr ? hook(channel, modelId, value) : 0;
}

int32_t ObserverQueue_String(int32_t channel, uint32_t modelId, std::string_view text)
{
    const auto hook = stringHook.load();
    return hook != nullptr ? hook(channel, modelId, text) : 0;
}
