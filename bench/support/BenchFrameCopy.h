// The floor of the panel and page benchmarks: one copy of the RGB565 frame (320 x 240 pixels of
// two bytes, 153,600 bytes), from one fixed, cache-line aligned buffer into another, so every
// panel ratio stands on the same baseline and no ratio depends on where the heap put a vector.
#pragma once

#include "BenchBuffers.h"
#include "panel/draw/Lcd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

inline constexpr size_t kBenchRgb565FrameBytes = size_t(kLcdWidth) * kLcdHeight * sizeof(uint16_t);

inline void Bench_FrameBufferCopy(benchmark::State& state)
{
    static_assert(kBenchRgb565FrameBytes <= BENCH_BUFFER_BYTES);
    const uint8_t* from = Bench_Buffer(2).data();
    uint8_t* to = Bench_Buffer(3).data();
    for (auto _ : state) {
        std::memcpy(to, from, kBenchRgb565FrameBytes);
        benchmark::ClobberMemory();
    }
}
