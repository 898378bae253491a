// Whether a graphic-EQ band sits at a range limit in some channel that counts: the question the
// limit markers of the All-channels and Group pages ask for every band they show.
#pragma once

#include <cstdint>

// Limit-marker queries: some present channel, or some present group member, at a range limit.
inline constexpr int32_t kGeqQueryAll = 0x221;
inline constexpr int32_t kGeqQueryGroup = 0x222;

// 1 when some present channel (kGeqQueryAll), or some present member of the group
// (kGeqQueryGroup), has band `band` at its maximum or minimum; 0 otherwise and for a band
// outside 0..28.
int32_t GeqBandAtLimit(int32_t query, int32_t band);
