/*
 * Reads the monotonic clock and cuts it to 32 bits, so subtract two readings as unsigned numbers
 * to get the right span across a wrap.
 */
#include "platform/Clock.h"

#include <ctime>

namespace plat {

uint32_t Clock_MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace plat
