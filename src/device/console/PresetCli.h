// The console group "preset": the presets of the console's current folder (the file tools' cd
// moves it), channel and scene stores and recalls, channel resets and a recall test. Names are
// resolved against the console's current folder; a name that begins with '/' is a host path.
//
// Channels are typed 1..64. Tools answer 0 or E_TOOL_FAIL; a refused argument prints nothing.
#pragma once

#include "VQCli/cli.h"

#include <cstdint>

inline constexpr int PRESETCLI_LIST_MAX = 409;

// Installs the six tools; on failure prints "error installing preset cli" and answers the first
// failing code.
uint32_t PresetCli_Install();

uint32_t PresetCli_List();
uint32_t PresetCli_Channel(uintptr_t action, uintptr_t name, uintptr_t channel);  // ksd load=0 store=1
uint32_t PresetCli_Scene(uintptr_t action, uintptr_t name);  // ks load=0 store=1 loadDir=2 storeDir=3
uint32_t PresetCli_Default(uintptr_t channel);               // D: 0 or missing = all
uint32_t PresetCli_Flat(uintptr_t kind, uintptr_t channel);  // kD graph=0 param=1
uint32_t PresetCli_Toggle(uintptr_t name1, uintptr_t name2, uintptr_t channel, uintptr_t speedMs,
                          uintptr_t times);  // ssddd
