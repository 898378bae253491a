// Copying a channel's values to another channel the way the pages' copy and paste does: each
// value is written to the live record and queued to the observers, after the source channel was
// fetched from its unit.
#pragma once

#include <cstdint>

// Section 0x600, 0x700, 0x800 or 0x900; any other section copies all five. The destination is
// told to the front panel. 0, or -1 for a channel outside 0..63.
int32_t Glob_CopyChannel(int32_t destination, int32_t source, uint32_t section);
// One value, from the source's live record to the destination's; the model's result.
int32_t Glob_CopyParam(int32_t destination, int32_t source, uint32_t modelId);
