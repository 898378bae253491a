// The transports' hot paths beside their plain baselines, measured in one run: COBS framing of
// a largest frame (a zero every 4 and every 16 bytes) against memcpy of the same bytes in the
// same fixed buffers, and UDP intake through the receive thread
// and its ring against a bare recvfrom loop on the same loopback. Run inside scripts/netns.
#include "RORiv/Slot/Cobs.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQDebug.h"

#include "BenchBuffers.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kFrame = 2048;

// A frame's bytes with a zero every `every` bytes and no zero in between: every 16 is a slot
// frame's usual mix, every 4 a frame of small integers, the hard case for the framing.
void FillFrame(uint8_t* v, size_t every)
{
    for (size_t i = 0; i < kFrame; ++i) {
        v[i] = (i % every == every - 1) ? 0 : static_cast<uint8_t>(1 + (i * 37) % 255);
    }
}

void BM_CobsEncode2048(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Cobs_Encode(std::span<uint8_t>(out, Cobs_MaxEncodedSize(kFrame)),
                                             std::span<const uint8_t>(in, kFrame)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

void BM_CobsDecode2048(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* wire = Bench_Buffer(2).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, static_cast<size_t>(state.range(0)));
    const size_t encoded = Cobs_Encode(std::span<uint8_t>(wire, Cobs_MaxEncodedSize(kFrame)),
                                       std::span<const uint8_t>(in, kFrame));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Cobs_Decode(std::span<uint8_t>(out, kFrame + 16), std::span<const uint8_t>(wire, encoded - 1)));
        benchmark::ClobberMemory();
    }
    if (std::memcmp(in, out, kFrame) != 0) {
        state.SkipWithError("decoded frame differs");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

void BM_SerialFrameRoundTrip2048(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* wire = Bench_Buffer(2).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, 16);
    auto receiver = std::make_unique<SerialReceiver>();
    for (auto _ : state) {
        const size_t n = SerialFrame_Encode(std::span<uint8_t>(wire, SERIAL_SEND_BUFFER_SIZE),
                                            std::span<const uint8_t>(in, kFrame));
        SerialReceiver_Feed(receiver.get(), std::span<const uint8_t>(wire, n), nullptr, nullptr);
        benchmark::DoNotOptimize(SerialReceiver_Read(receiver.get(), std::span<uint8_t>(out, kFrame)));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

// The floor: the same bytes copied once between the same buffers.
void BM_Memcpy2048(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, 16);
    for (auto _ : state) {
        std::memcpy(out, in, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

void BM_Memcpy2048Twice(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* mid = Bench_Buffer(2).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, 16);
    for (auto _ : state) {
        std::memcpy(mid, in, kFrame);
        benchmark::ClobberMemory();
        std::memcpy(out, mid, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

// ---- UDP intake -----------------------------------------------------------------------------

constexpr int kBatch = 4;   // what the data socket's small buffer holds without loss
constexpr size_t kDatagramFrame = 200;

std::vector<uint8_t> DataDatagram()
{
    std::vector<uint8_t> d(SOCKET_HEADER_SIZE + kDatagramFrame, 0x51);
    SocketDatagram_PutHeader(std::span<uint8_t, SOCKET_HEADER_SIZE>(d.data(), SOCKET_HEADER_SIZE), kDatagramFrame);
    return d;
}

// Sender -> data socket -> receive thread -> ring -> read on this thread, a batch at a time.
void BM_UdpIntakeRing(benchmark::State& state)
{
    plat::UdpSocket data;
    uint16_t port = 0;
    SocketErrorState errors;
    if (Socket_CreateService(&data, &port, &errors) != 0) {
        state.SkipWithError("no data socket");
        return;
    }
    plat::UdpSocket sender;
    sender.Open();
    auto ring = std::make_unique<SocketRxRing>();
    std::thread receiveThread([&] {
        while (SocketRxRing_ReceiveOne(ring.get(), &data, &errors) != SocketRxStep::Closed) {
        }
    });
    const auto datagram = DataDatagram();
    const plat::UdpEndpoint to{plat::UDP_LOOPBACK_ADDRESS, port};
    std::vector<uint8_t> frame(SOCKET_MAX_FRAME);
    plat::UdpEndpoint from;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            sender.SendTo(datagram, to);
        }
        for (int got = 0; got < kBatch;) {
            if (SocketRxRing_Read(ring.get(), frame, &from) >= 0) {
                ++got;
            }
        }
    }
    data.Close();
    receiveThread.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Sender -> a socket of the same settings -> recvfrom on this thread, a batch at a time.
void BM_UdpBareRecvfrom(benchmark::State& state)
{
    plat::UdpSocket data;
    uint16_t port = 0;
    SocketErrorState errors;
    if (Socket_CreateService(&data, &port, &errors) != 0) {
        state.SkipWithError("no data socket");
        return;
    }
    plat::UdpSocket sender;
    sender.Open();
    const auto datagram = DataDatagram();
    const plat::UdpEndpoint to{plat::UDP_LOOPBACK_ADDRESS, port};
    std::vector<uint8_t> buffer(SOCKET_MAX_DATAGRAM);
    plat::UdpDatagram d;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            sender.SendTo(datagram, to);
        }
        for (int i = 0; i < kBatch; ++i) {
            data.Receive(buffer, &d);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_CobsEncode2048)->ArgName("zeroEvery")->Arg(4)->Arg(16);
BENCHMARK(BM_CobsDecode2048)->ArgName("zeroEvery")->Arg(4)->Arg(16);
BENCHMARK(BM_SerialFrameRoundTrip2048);
BENCHMARK(BM_Memcpy2048);
BENCHMARK(BM_Memcpy2048Twice);
BENCHMARK(BM_UdpIntakeRing)->UseRealTime();
BENCHMARK(BM_UdpBareRecvfrom)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Trace_SetOutputFlags(0);
    for (const char* every : {"4", "16"}) {
        BenchRatio_Pair(std::string("BM_CobsEncode2048/zeroEvery:") + every, "BM_Memcpy2048", 10);
        BenchRatio_Pair(std::string("BM_CobsDecode2048/zeroEvery:") + every, "BM_Memcpy2048", 10);
    }
    BenchRatio_Pair("BM_SerialFrameRoundTrip2048", "BM_Memcpy2048Twice");
    BenchRatio_Pair("BM_UdpIntakeRing/real_time", "BM_UdpBareRecvfrom/real_time");
    return BenchRatio_Main(argc, argv);
}
