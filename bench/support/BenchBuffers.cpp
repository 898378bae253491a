/*
 * Hands out spans over static aligned storage.
 */
#include "BenchBuffers.h"

namespace {

struct alignas(64) Area {
    uint8_t bytes[BENCH_BUFFER_BYTES];
};
Area areas[BENCH_BUFFER_COUNT];

}  // namespace

std::span<uint8_t> Bench_Buffer(int which)
{
    // Masking needs a power-of-two count: 5 & 3 gives buffer 1.
    return std::span<uint8_t>(areas[which & (BENCH_BUFFER_COUNT - 1)].bytes, BENCH_BUFFER_BYTES);
}
