// Serialiser throughput beside a plain memcpy of the same bytes, measured in one run.
#include "RORiv/Node/NodeSrlz.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kFields = 256;

std::vector<int32_t> MixedInts()
{
    std::vector<int32_t> v;
    for (int i = 0; i < kFields; ++i) {
        v.push_back((i % 4 == 0) ? -i * 97 : i * i * 131);
    }
    return v;
}

void BM_PutGetInts(benchmark::State& state)
{
    const auto values = MixedInts();
    std::vector<uint8_t> buffer(kFields * 5);
    for (auto _ : state) {
        SrlzCursor put{static_cast<int>(buffer.size()), buffer.data()};
        for (int32_t v : values) {
            Srlz_PutInt(&put, v);
        }
        SrlzCursor get{static_cast<int>(put.pos - buffer.data()), buffer.data()};
        int32_t sum = 0;
        for (int i = 0; i < kFields; ++i) {
            int32_t v = 0;
            Srlz_GetInt(&get, &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kFields * 4);
}

void BM_MemcpyInts(benchmark::State& state)
{
    const auto values = MixedInts();
    std::vector<uint8_t> buffer(kFields * 4);
    std::vector<int32_t> back(kFields);
    for (auto _ : state) {
        std::memcpy(buffer.data(), values.data(), buffer.size());
        benchmark::ClobberMemory();
        std::memcpy(back.data(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * kFields * 4);
}

void BM_PutGetStrings(benchmark::State& state)
{
    std::vector<uint8_t> buffer(64 * 40);
    const char* text = "Curve_Desk2 channel name";
    const size_t length = std::strlen(text) + 2;
    for (auto _ : state) {
        SrlzCursor put{static_cast<int>(buffer.size()), buffer.data()};
        for (int i = 0; i < 64; ++i) {
            Srlz_PutString(&put, text);
        }
        SrlzCursor get{static_cast<int>(put.pos - buffer.data()), buffer.data()};
        char out[SRLZ_STRING_CAPACITY];
        for (int i = 0; i < 64; ++i) {
            Srlz_GetString(&get, out);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * 64 * static_cast<int64_t>(length));
}

void BM_MemcpyStrings(benchmark::State& state)
{
    std::vector<uint8_t> buffer(64 * 40);
    const char* text = "Curve_Desk2 channel name";
    const size_t length = std::strlen(text) + 2;
    char out[SRLZ_STRING_CAPACITY];
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            std::memcpy(buffer.data() + i * length, text, length - 1);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < 64; ++i) {
            std::memcpy(out, buffer.data() + i * length, length - 1);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * 64 * static_cast<int64_t>(length));
}

void BM_PutPayload2048(benchmark::State& state)
{
    std::vector<uint8_t> payload(2048, 0x5A);
    std::vector<uint8_t> frame(2048);
    VQM_Block block{2048, payload.data()};
    for (auto _ : state) {
        SrlzCursor put{2048, frame.data()};
        Srlz_PutBlock(&put, &block);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}

void BM_MemcpyPayload2048(benchmark::State& state)
{
    std::vector<uint8_t> payload(2048, 0x5A);
    std::vector<uint8_t> frame(2048);
    for (auto _ : state) {
        std::memcpy(frame.data(), payload.data(), 2048);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}

BENCHMARK(BM_PutGetInts);
BENCHMARK(BM_MemcpyInts);
BENCHMARK(BM_PutGetStrings);
BENCHMARK(BM_MemcpyStrings);
BENCHMARK(BM_PutPayload2048);
BENCHMARK(BM_MemcpyPayload2048);

} // namespace

int main(int argc, char** argv)
{
    BenchRatio_Pair("BM_PutGetInts", "BM_MemcpyInts");
    BenchRatio_Pair("BM_PutGetStrings", "BM_MemcpyStrings");
    BenchRatio_Pair("BM_PutPayload2048", "BM_MemcpyPayload2048");
    return BenchRatio_Main(argc, argv);
}
