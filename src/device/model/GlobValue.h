// Reading and writing one value of the device model by channel and ModelId: the writers clamp,
// keep stereo-linked pairs equal, count changes and mark the image dirty; they send nothing and
// tell nobody (queueing to other nodes and telling the front panel is the caller's business).
// Each takes the model lock for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Results: 0 success, -1 for a class, index or channel that does not exist (nothing changed).
// Channel classes take channels 0..63 for reads; writers also take 64, meaning all channels.
// Readers leave *value untouched on failure, so callers zero their outputs first.
int32_t Glob_SetValue(int32_t channel, uint32_t id, int32_t value);
int32_t Glob_GetValue(int32_t channel, uint32_t id, int32_t* value);
// Class 0xA00 (channel name, at most 31 characters) or 0xE00 (preset name, at most 255).
int32_t Glob_SetString(int32_t channel, uint32_t id, std::string_view text);
// Copies the live text with its terminator; a text longer than outSize - 1 is cut.
int32_t Glob_GetString(int32_t channel, uint32_t id, char* out, size_t outSize);
