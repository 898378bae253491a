// Serialiser throughput beside plain copies of the same bytes, measured in one run in the same
// fixed buffers: typed integers (put and get back, the figure that counts is nanoseconds per
// value), texts, and a 2,048-byte payload block with its tag and length.
#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeSrlz.h"

#include "BenchBuffers.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kFields = 256;

// The mix a message carries: small codes, channel numbers, gains (negative), counters and
// 32-bit identities.
void FillValues(int32_t* v)
{
    for (int i = 0; i < kFields; ++i) {
        switch (i % 4) {
        case 0: v[i] = -i * 97; break;
        case 1: v[i] = i % 64; break;
        case 2: v[i] = i * i * 131; break;
        default: v[i] = static_cast<int32_t>(0x01030041u + static_cast<uint32_t>(i)); break;
        }
    }
}

void BM_PutGetInts(benchmark::State& state)
{
    auto* values = Bench_BufferAs<int32_t>(0);
    auto* back = Bench_BufferAs<int32_t>(2);
    FillValues(values);
    uint8_t* buffer = Bench_Buffer(1).data();
    for (auto _ : state) {
        SrlzCursor put{kFields * 5, buffer};
        for (int i = 0; i < kFields; ++i) {
            Srlz_PutInt(&put, values[i]);
        }
        benchmark::ClobberMemory();
        SrlzCursor get{static_cast<int>(put.pos - buffer), buffer};
        for (int i = 0; i < kFields; ++i) {
            Srlz_GetInt(&get, &back[i]);
        }
        benchmark::ClobberMemory();
    }
    if (std::memcmp(values, back, kFields * sizeof(int32_t)) != 0) {
        state.SkipWithError("values did not come back");
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

// The same values copied out and back as raw bytes.
void BM_MemcpyInts(benchmark::State& state)
{
    auto* values = Bench_BufferAs<int32_t>(0);
    auto* back = Bench_BufferAs<int32_t>(2);
    FillValues(values);
    uint8_t* buffer = Bench_Buffer(1).data();
    for (auto _ : state) {
        std::memcpy(buffer, values, kFields * sizeof(int32_t));
        benchmark::ClobberMemory();
        std::memcpy(back, buffer, kFields * sizeof(int32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

constexpr const char* kText = "Curve_Desk2 channel name";
constexpr int kTexts = 64;

void BM_PutGetStrings(benchmark::State& state)
{
    uint8_t* buffer = Bench_Buffer(1).data();
    char* out = Bench_BufferAs<char>(2);
    for (auto _ : state) {
        SrlzCursor put{64 * kTexts, buffer};
        for (int i = 0; i < kTexts; ++i) {
            Srlz_PutString(&put, kText);
        }
        SrlzCursor get{static_cast<int>(put.pos - buffer), buffer};
        for (int i = 0; i < kTexts; ++i) {
            Srlz_GetString(&get,
                           std::span<char, SRLZ_STRING_CAPACITY>(out + i * SRLZ_STRING_CAPACITY, SRLZ_STRING_CAPACITY));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

// The texts copied in and out with their terminators, one copy each way.
void BM_MemcpyStrings(benchmark::State& state)
{
    uint8_t* buffer = Bench_Buffer(1).data();
    char* out = Bench_BufferAs<char>(2);
    const size_t length = std::strlen(kText) + 1;
    for (auto _ : state) {
        for (int i = 0; i < kTexts; ++i) {
            std::memcpy(buffer + i * (length + 1), kText, length);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kTexts; ++i) {
            std::memcpy(out + i * SRLZ_STRING_CAPACITY, buffer + i * (length + 1), length);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

constexpr int kPayload = 2048;

// A payload block as a frame carries it (tag, length, bytes) put and read back out.
void BM_PutGetPayload2048(benchmark::State& state)
{
    uint8_t* payload = Bench_Buffer(0).data();
    uint8_t* frame = Bench_Buffer(1).data();
    uint8_t* back = Bench_Buffer(2).data();
    std::memset(payload, 0x5A, kPayload);
    const VQM_Block block{kPayload, payload};
    for (auto _ : state) {
        uint8_t* position = frame;
        int left = kPayload + 8;
        Node_PutTaggedBlock(&position, &block, SrlzTag_Payload, &left);
        benchmark::ClobberMemory();
        SrlzCursor get{static_cast<int>(position - frame), frame};
        int length = 0;
        Srlz_GetBlockHeader(&get, &length);
        std::memcpy(back, get.pos, static_cast<size_t>(length));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}

// The floor: the payload's bytes copied once, between two aligned buffers.
void BM_MemcpyPayload2048(benchmark::State& state)
{
    uint8_t* payload = Bench_Buffer(0).data();
    uint8_t* back = Bench_Buffer(2).data();
    std::memset(payload, 0x5A, kPayload);
    for (auto _ : state) {
        std::memcpy(back, payload, kPayload);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}

// The per-value figure and its baseline are the median of five rounds.
BENCHMARK(BM_PutGetInts)->Repetitions(5);
BENCHMARK(BM_MemcpyInts)->Repetitions(5);
BENCHMARK(BM_PutGetStrings);
BENCHMARK(BM_MemcpyStrings);
BENCHMARK(BM_PutGetPayload2048);
BENCHMARK(BM_MemcpyPayload2048);

}  // namespace

int main(int argc, char** argv)
{
    // A message's values are a few hundred at most, a microsecond or two to serialise against the
    // milliseconds it spends on the wire: no user notices the figure, so it has no goal.
    BenchRatio_Show("BM_PutGetInts", "", "ns/value", kFields);
    BenchRatio_Pair("BM_PutGetInts", "BM_MemcpyInts");
    BenchRatio_Pair("BM_PutGetStrings", "BM_MemcpyStrings");
    BenchRatio_Pair("BM_PutGetPayload2048", "BM_MemcpyPayload2048");
    return BenchRatio_Main(argc, argv);
}
