// The console group "net": listings of the cluster, the observers, the channels, their live and
// preset values and the system values, and tools that change the map, the cluster letter and
// parameters through the same paths the front panel uses (so every change is queued to the
// other nodes). The tools run on the console task; listings read the model under its lock.
//
// Channels are typed 1..64. Tools answer 0 or E_TOOL_FAIL; a refused argument prints nothing.
#pragma once

#include "VQCli/cli.h"

#include <cstdint>

// Installs the sixteen tools; on failure prints "error installing network cli" and answers the
// first failing code.
uint32_t NetCli_Install();

uint32_t NetCli_Cluster();
uint32_t NetCli_Observer();
uint32_t NetCli_Channel(uintptr_t channel);  // D: 0 all, 1..64
uint32_t NetCli_Setting(uintptr_t channel);  // D
uint32_t NetCli_Preset(uintptr_t channel);   // D
uint32_t NetCli_System();
uint32_t NetCli_Ada();
uint32_t NetCli_Map(uintptr_t index, uintptr_t input, uintptr_t channel);  // ddd
uint32_t NetCli_DefaultMap();
uint32_t NetCli_Copy(uintptr_t source, uintptr_t destination, uintptr_t group);  // ddK
uint32_t NetCli_SetCluster(uintptr_t text);                                      // s: 'A'..'Z'
uint32_t NetCli_Refresh(uintptr_t channel, uintptr_t group, uintptr_t forced);   // dKD
uint32_t NetCli_Clear(uintptr_t settings, uintptr_t channel);                    // DD
uint32_t NetCli_Set(uintptr_t channel, uintptr_t group, uintptr_t index, uintptr_t value, uintptr_t delta);  // dkddD
uint32_t NetCli_SetName(uintptr_t channel, uintptr_t name);                                                  // ds
uint32_t NetCli_Test(uintptr_t channel, uintptr_t delayMs, uintptr_t loops);                                 // dDD

// Refresh groups beyond the model classes.
inline constexpr intptr_t NETCLI_REFRESH_REMOTE = 20;
inline constexpr intptr_t NETCLI_REFRESH_ACTIVE = 21;
// The channel argument of set, setName and test that means every channel.
inline constexpr intptr_t NETCLI_ALL_CHANNELS = 65;
