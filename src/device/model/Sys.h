// The system tables of the device model: 0xC00 (system settings), 0xF00 and this station's own
// device words 0xB00. Each takes the model lock for itself and marks the image dirty on a write.
#pragma once

#include <cstdint>

int32_t Sys_GetC00(uint32_t id, int32_t* value);
int32_t Sys_SetC00(uint32_t id, int32_t value);
int32_t Sys_GetF00(uint32_t id, int32_t* value);
int32_t Sys_SetF00(uint32_t id, int32_t value);
int32_t Sys_GetB00(uint32_t id, int32_t* value);
int32_t Sys_SetB00(uint32_t id, int32_t value);

// The system values that are this station's own: the graphic-EQ graph and edit modes and the
// unit lock (level and key). The settings file keeps them; no peer sets them, no peer reads the
// lock key, and system presets neither carry nor change them.
bool Sys_IsStationOwn(uint32_t index);
