#pragma once

#include <cstdint>

// The system's millisecond clock. It wraps after 2^32 ms: compare differences of two readings.
uint32_t Time_GetMs();

// Tests shift the clock (to cross the wrap) or replace its source (a fake clock); a null
// source restores the monotonic clock.
using TimeSource = uint32_t (*)();
void Time_SetOffsetForTest(uint32_t offsetMs);
void Time_SetSourceForTest(TimeSource source);
