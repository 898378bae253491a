#include "panel/object/UiHooks.h"

#include "panel/object/UiState.h"

namespace {

UiPainterHooks g_painter;
UiLockHooks g_lock;
UiSettingsHooks g_settings;
UiMeterHubHooks g_meterHub;

}  // namespace

void UiHooks_SetPainter(const UiPainterHooks* hooks) { g_painter = hooks != nullptr ? *hooks : UiPainterHooks{}; }
void UiHooks_SetLock(const UiLockHooks* hooks) { g_lock = hooks != nullptr ? *hooks : UiLockHooks{}; }
void UiHooks_SetSettings(const UiSettingsHooks* hooks) { g_settings = hooks != nullptr ? *hooks : UiSettingsHooks{}; }
void UiHooks_SetMeterHub(const UiMeterHubHooks* hooks) { g_meterHub = hooks != nullptr ? *hooks : UiMeterHubHooks{}; }

void UiHooks_Reset()
{
    g_painter = {};
    g_lock = {};
    g_settings = {};
    g_meterHub = {};
}

intptr_t UiPainter_Send(int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return g_painter.send != nullptr ? g_painter.send(msg, a, b, c) : 0;
}

UiProc UiHooks_MeterHubProc() { return g_meterHub.proc; }

int32_t UiState_LockLevel()
{
    if (g_lock.lockLevel == nullptr) {
        return 0;
    }
    const int32_t level = g_lock.lockLevel();
    return level < 0 ? 0 : (level >= kLockLevelCount ? kLockLevelCount - 1 : level);
}

int32_t UiState_Setting(uint32_t id, int32_t fallback)
{
    int32_t value = fallback;
    if (g_settings.get != nullptr && g_settings.get(id, &value) != 0) {
        return value;
    }
    return fallback;
}
