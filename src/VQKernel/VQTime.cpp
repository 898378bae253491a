/*
 * Each reading is the installed source's value, or the monotonic clock's when none is installed,
 * plus an offset; the unsigned sum wraps.
 */
#include "VQKernel/VQTime.h"

#include "platform/Clock.h"

#include <atomic>

namespace {
std::atomic<uint32_t> offset{0};
std::atomic<TimeSource> source{nullptr};
}  // namespace

uint32_t Time_GetMs()
{
    TimeSource s = source.load();
    const uint32_t now = s != nullptr ? s() : plat::Clock_MonotonicMs();
    return now + offset.load();
}

void Time_SetOffsetForTest(uint32_t offsetMs) { offset = offsetMs; }

void Time_SetSourceForTest(TimeSource s) { source = s; }
