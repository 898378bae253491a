#pragma once

#include <cstdint>

namespace plat {

// Milliseconds on the monotonic clock, cut to 32 bits: wraps after about 49.7 days.
uint32_t Clock_MonotonicMs();

}  // namespace plat
