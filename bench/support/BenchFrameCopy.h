// The floor of the panel and page benchmarks: copying the frame buffer's cells once, into a
// fixed, cache-line aligned buffer, so every panel ratio stands on the same baseline.
#pragma once

#include "BenchBuffers.h"
#include "panel/draw/Lcd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

inline void Bench_FrameBufferCopy(benchmark::State& state)
{
    constexpr size_t kBytes = size_t(kLcdWidth) * kLcdHeight * sizeof(uint32_t);
    static_assert(kBytes <= BENCH_BUFFER_BYTES);
    uint8_t* copy = Bench_Buffer(0).data();
    for (auto _ : state) {
        std::memcpy(copy, Lcd_Cells(), kBytes);
        benchmark::ClobberMemory();
    }
}
