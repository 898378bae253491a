// Fixed buffers that a benchmark and its baseline share: the same addresses, aligned to a cache
// line, so a "x memcpy" ratio does not change with where the heap happened to place a vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t BENCH_BUFFER_BYTES = 512 * 1024;
inline constexpr int BENCH_BUFFER_COUNT = 4;

// Buffer 0..3, each BENCH_BUFFER_BYTES long and 64-byte aligned.
std::span<uint8_t> Bench_Buffer(int which);

template <typename T>
T* Bench_BufferAs(int which)
{
    return reinterpret_cast<T*>(Bench_Buffer(which).data());
}
