/*
 * Keeps a copy of each hook record the upper layers install and routes the object model's requests
 * through it; a function that calls a hook tests its pointer first, so requests made before
 * installation get a default answer.
 */
#include "panel/object/UiHooks.h"

#include "panel/object/UiState.h"

namespace {

UiPainterHooks g_painter;
UiStateHooks g_state;
UiMeterHubHooks g_meterHub;
UiChannelHooks g_channel;

}  // namespace

void UiPainter_SetHooks(const UiPainterHooks& hooks) { g_painter = hooks; }
void UiState_SetHooks(const UiStateHooks& hooks) { g_state = hooks; }
void UiMeterHub_SetHooks(const UiMeterHubHooks& hooks) { g_meterHub = hooks; }
void UiChannel_SetHooks(const UiChannelHooks& hooks) { g_channel = hooks; }

void UiHooks_Reset()
{
    g_painter = {};
    g_state = {};
    g_meterHub = {};
    g_channel = {};
}

intptr_t UiPainter_Send(int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return g_painter.send != nullptr ? g_painter.send(msg, a, b, c) : 0;
}

UiProc UiHooks_MeterHubProc() { return g_meterHub.proc; }

int32_t UiHooks_CurrentChannel() { return g_channel.current != nullptr ? g_channel.current() : 0; }

int32_t UiState_LockLevel()
{
    if (g_state.lockLevel == nullptr) {
        return 0;
    }
    // Read once, so the bounds test and the answer use the same reading: -1 gives 0,
    // kLockLevelCount gives kLockLevelCount - 1.
    const int32_t level = g_state.lockLevel();
    return level < 0 ? 0 : (level >= kLockLevelCount ? kLockLevelCount - 1 : level);
}

int32_t UiState_Setting(uint32_t id, int32_t fallback)
{
    int32_t value = fallback;
    if (g_state.setting != nullptr && g_state.setting(id, &value) != 0) {
        return value;
    }
    // Not value: a hook that answered 0 may still have written to it.
    return fallback;
}
