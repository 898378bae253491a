// The station's own identity (node name and serial number), read by the slot devices, the test
// handler, the settings load and the meter service; written once by the start-up.
#pragma once

#include <cstdint>

inline constexpr int LOCAL_NODE_NAME_SIZE = 64;
inline constexpr uint32_t LOCAL_NODE_DEFAULT_SERIAL = 1234567;
inline constexpr const char* LOCAL_NODE_DEFAULT_NAME = "PC_Remote";

// Copies the name (with its terminator; the buffer holds 64 bytes) and the serial number;
// either pointer may be null and is then skipped. Safe from any thread.
void LocalNode_GetInfo(char* name, uint32_t* serial);
// Stores a new identity; a name of 64 or more characters keeps its first 63, null is empty.
void LocalNode_SetInfo(uint32_t serial, const char* name);
// Back to serial 1234567 and "PC_Remote".
void LocalNode_Reset();
