// The unit lock level and the UI settings as the front-panel framework reads them. The Utility
// page owns both and fills them in through UiHooks; until it does (and whatever its hook
// answers) the readers give safe values: lock level 0 ("No lock"), a setting its fallback.
#pragma once

#include <cstdint>

inline constexpr int32_t kLockLevelCount = 5;
inline constexpr uint32_t kUiParamLockLevel = 0xA11E;

// The current lock level, always within 0..4 (an out-of-range answer of the hook is clamped).
int32_t UiState_LockLevel();
// The setting with that parameter id, or fallback when no hook answers for it.
int32_t UiState_Setting(uint32_t id, int32_t fallback);
