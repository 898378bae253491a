// The transports' hot paths beside their plain baselines, measured in one run: COBS framing
// against memcpy of the same bytes in the same fixed buffers and against the textbook byte loop,
// on the frames the serial link carries (a Global update of one value and of eight, as an encoder
// step and a small edit send them, and one of a scene's values filling a largest frame) and on
// two made-up largest frames (zeros at random places, one byte in 4 or in 16, so no branch
// predictor learns their spacing); and UDP intake through the receive thread and its ring
// against a bare recvfrom loop on the same loopback. Run inside scripts/netns.
#include "RORiv/Slot/Cobs.h"
#include "device/model/Model.h"
#include "device/services/VQMGlobMsg.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQDebug.h"

#include "BenchBuffers.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kFrame = 2048;

// The frames the COBS figures are measured on, by benchmark argument: a Global update of one value
// or of eight, one that fills a largest frame, or a largest frame with random zeros.
enum FrameKind : int64_t {
    kUpdateMessage = 0,
    kUpdateOneValue = 1,
    kUpdateEightValues = 8,
    kRandomZeroIn4 = 4,
    kRandomZeroIn16 = 16
};

// The serial link's 38,400 baud carry ten bits a byte: a frame's time on the wire, to set the
// encoding's time beside.
constexpr double kWireNsPerByte = 1e9 / 3840.0;

// Zeros at random places, one byte in `every` on average; a fixed seed, so every run and every
// build measures the same bytes.
void FillRandomZeros(uint8_t* v, size_t every)
{
    std::mt19937 random(20261217u);
    for (size_t i = 0; i < kFrame; ++i) {
        v[i] = random() % every == 0 ? 0 : static_cast<uint8_t>(1 + random() % 255);
    }
}

// A Global update (command 130) of the values a scene recall sends: for each channel its in/out,
// levels, delay, limiter, parametric bands and graphic-EQ gains, and its name; the first
// `most` items, or as many as fill a largest frame. Returns the message's length.
size_t FillUpdateMessage(uint8_t* v, size_t most = 400)
{
    std::vector<GlobItem> items;
    std::mt19937 random(4242u);
    for (int ch = 0; items.size() < 400; ++ch) {
        const auto add = [&](uint32_t cls, uint32_t index, int32_t value) {
            GlobItem item;
            item.address = static_cast<uint32_t>(ch) << 16 | ModelId_Make(cls, index);
            item.value = value;
            items.push_back(item);
        };
        add(MODEL_CLASS_ON, 0, 1);
        add(MODEL_CLASS_CHANNEL, 0, static_cast<int32_t>(random() % 6000));
        add(MODEL_CLASS_CHANNEL, 1, 1);
        add(MODEL_CLASS_CHANNEL, 2, 720 - static_cast<int32_t>(random() % 300));
        add(MODEL_CLASS_CHANNEL, 3, 720 - static_cast<int32_t>(random() % 300));
        add(MODEL_CLASS_CHANNEL, 4, static_cast<int32_t>(random() % 60));
        for (uint32_t band = 0; band < 6; ++band) {
            add(MODEL_CLASS_PEQ, band * 4, static_cast<int32_t>(random() % 97) - 48);
            add(MODEL_CLASS_PEQ, band * 4 + 1, static_cast<int32_t>(random() % 510));
        }
        for (uint32_t band = 0; band < 29; band += 3) {
            add(MODEL_CLASS_GEQ, band, static_cast<int32_t>(random() % 97) - 48);
        }
        GlobItem name;
        name.address = static_cast<uint32_t>(ch) << 16 | ModelId_Make(MODEL_CLASS_NAME, 0);
        name.isString = true;
        std::snprintf(name.text, sizeof name.text, "Vocal %d", ch + 1);
        items.push_back(name);
    }
    // As many items as the frame takes.
    for (size_t count = std::min(items.size(), most); count > 0; --count) {
        const int n = GlobMsg_EncodeItems(std::span<uint8_t>(v, kFrame), GLOB_CMD_UPDATE, 7,
                                          std::span<const GlobItem>(items.data(), count));
        if (n > 0) {
            return static_cast<size_t>(n);
        }
    }
    return 0;
}

// Fills the frame of the benchmark's kind; returns its length.
size_t FillFrame(uint8_t* v, int64_t kind)
{
    if (kind == kUpdateMessage || kind == kUpdateOneValue || kind == kUpdateEightValues) {
        return FillUpdateMessage(v, kind == kUpdateMessage ? 400 : static_cast<size_t>(kind));
    }
    FillRandomZeros(v, static_cast<size_t>(kind));
    return kFrame;
}

// The decoder a user would write from the algorithm's description, one byte at a time.
int TextbookDecode(uint8_t* dst, size_t room, const uint8_t* src, size_t n)
{
    size_t in = 0;
    size_t out = 0;
    while (in < n) {
        const unsigned code = src[in++];
        for (unsigned i = 1; i < code && in < n; ++i) {
            if (out == room) {
                return -1;
            }
            dst[out++] = src[in++];
        }
        if (code < 0xFF && in < n) {
            if (out == room) {
                return -1;
            }
            dst[out++] = 0;
        }
    }
    return static_cast<int>(out);
}

// The encoder a user would write from the algorithm's description, one byte at a time: a code
// byte per block, a new block after a zero or after 254 data bytes, and the 0x00 at the end.
size_t TextbookEncode(uint8_t* dst, const uint8_t* src, size_t n)
{
    uint8_t* const start = dst;
    uint8_t* code = dst++;
    uint8_t count = 1;
    for (size_t i = 0; i < n; ++i) {
        if (src[i] == 0) {
            *code = count;
            code = dst++;
            count = 1;
            continue;
        }
        *dst++ = src[i];
        if (++count == 0xFF) {
            *code = count;
            code = dst++;
            count = 1;
        }
    }
    *code = count;
    *dst++ = 0;
    return static_cast<size_t>(dst - start);
}

void BM_CobsEncodeTextbook(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    const size_t length = FillFrame(in, state.range(0));
    size_t n = 0;
    for (auto _ : state) {
        n = TextbookEncode(out, in, length);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    // The same bytes as the station's encoder, or the comparison means nothing.
    std::vector<uint8_t> station(Cobs_MaxEncodedSize(kFrame));
    const size_t m = Cobs_Encode(station, std::span<const uint8_t>(in, length));
    if (m != n || std::memcmp(station.data(), out, n) != 0) {
        state.SkipWithError("the textbook encoder's bytes differ from the station's");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

// The serial slot's own path for a frame it sends: the payload's byte sum, then the payload
// and the sum encoded into the send buffer.
void BM_SerialFrameEncode(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    const size_t length = FillFrame(in, state.range(0));
    size_t sent = 0;
    for (auto _ : state) {
        sent =
            SerialFrame_Encode(std::span<uint8_t>(out, SERIAL_SEND_BUFFER_SIZE), std::span<const uint8_t>(in, length));
        benchmark::DoNotOptimize(sent);
        benchmark::ClobberMemory();
    }
    state.counters["wire"] = static_cast<double>(sent) * kWireNsPerByte;
    state.counters["length"] = static_cast<double>(length);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

void BM_CobsEncode(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    const size_t length = FillFrame(in, state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Cobs_Encode(std::span<uint8_t>(out, Cobs_MaxEncodedSize(kFrame)), std::span<const uint8_t>(in, length)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

// The blocks of an encoded frame (its code bytes): the decoder's walk takes one step per block.
int CountBlocks(const uint8_t* encoded, size_t n)
{
    int blocks = 0;
    for (size_t k = 0; k < n; k += encoded[k] != 0 ? encoded[k] : 1) {
        ++blocks;
    }
    return blocks;
}

// Decoded as the serial receiver does it: from its collector into its scratch buffer.
template <bool kTextbook>
void CobsDecode(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    auto receiver = std::make_unique<SerialReceiver>();
    const size_t length = FillFrame(in, state.range(0));
    const size_t encoded = Cobs_Encode(std::span<uint8_t>(receiver->collector, Cobs_MaxEncodedSize(kFrame)),
                                       std::span<const uint8_t>(in, length));
    uint8_t* out = receiver->scratch;
    int decoded = 0;
    for (auto _ : state) {
        if constexpr (kTextbook) {
            decoded = TextbookDecode(out, sizeof receiver->scratch, receiver->collector, encoded - 1);
        } else {
            decoded = Cobs_Decode(receiver->scratch, std::span<const uint8_t>(receiver->collector, encoded - 1));
        }
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
    if (decoded != static_cast<int>(length) || std::memcmp(in, out, length) != 0) {
        state.SkipWithError("decoded frame differs");
    }
    state.counters["blocks"] = CountBlocks(receiver->collector, encoded - 1);
    state.counters["length"] = static_cast<double>(length);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

void BM_CobsDecode(benchmark::State& state) { CobsDecode<false>(state); }
void BM_CobsDecodeTextbook(benchmark::State& state) { CobsDecode<true>(state); }

// The floor: the same bytes copied once between the same buffers.
void BM_Memcpy(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    const size_t length = FillFrame(in, state.range(0));
    for (auto _ : state) {
        std::memcpy(out, in, length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

// The decoder's floor: the same bytes copied once from the receiver's collector into its scratch
// buffer, where the decode reads and writes them.
void BM_MemcpyReceiver(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    auto receiver = std::make_unique<SerialReceiver>();
    const size_t length = FillFrame(in, state.range(0));
    Cobs_Encode(std::span<uint8_t>(receiver->collector, Cobs_MaxEncodedSize(kFrame)),
                std::span<const uint8_t>(in, length));
    for (auto _ : state) {
        std::memcpy(receiver->scratch, receiver->collector, length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

void BM_SerialFrameRoundTrip2048(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* wire = Bench_Buffer(2).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, kRandomZeroIn16);
    auto receiver = std::make_unique<SerialReceiver>();
    for (auto _ : state) {
        const size_t n =
            SerialFrame_Encode(std::span<uint8_t>(wire, SERIAL_SEND_BUFFER_SIZE), std::span<const uint8_t>(in, kFrame));
        SerialReceiver_Feed(receiver.get(), std::span<const uint8_t>(wire, n), nullptr, nullptr);
        benchmark::DoNotOptimize(SerialReceiver_Read(receiver.get(), std::span<uint8_t>(out, kFrame)));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

// The round trip's floor: the frame's bytes copied once, between two aligned buffers.
void BM_Memcpy2048Once(benchmark::State& state)
{
    uint8_t* in = Bench_Buffer(0).data();
    uint8_t* out = Bench_Buffer(1).data();
    FillFrame(in, kRandomZeroIn16);
    for (auto _ : state) {
        std::memcpy(out, in, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame));
}

// ---- UDP intake -----------------------------------------------------------------------------

constexpr int kBatch = 4;  // what the data socket's small buffer holds without loss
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

// Argument: the frame's kind (see FrameKind). Each COBS figure is the median of five rounds, taken
// in shuffled order with its baseline's.
constexpr int kRounds = 5;
void EachFrame(benchmark::internal::Benchmark* b)
{
    b->ArgName("frame");
    for (const int64_t kind : {kUpdateOneValue, kUpdateEightValues, kUpdateMessage, kRandomZeroIn4, kRandomZeroIn16}) {
        b->Arg(kind);
    }
    b->Repetitions(kRounds);
}
BENCHMARK(BM_CobsEncode)->Apply(EachFrame);
BENCHMARK(BM_CobsEncodeTextbook)->Apply(EachFrame);
BENCHMARK(BM_SerialFrameEncode)->Apply(EachFrame);
BENCHMARK(BM_CobsDecode)->Apply(EachFrame);
BENCHMARK(BM_CobsDecodeTextbook)->Apply(EachFrame);
BENCHMARK(BM_SerialFrameRoundTrip2048);
BENCHMARK(BM_Memcpy)->Apply(EachFrame);
BENCHMARK(BM_MemcpyReceiver)->Apply(EachFrame);
BENCHMARK(BM_Memcpy2048Once);
BENCHMARK(BM_UdpIntakeRing)->UseRealTime();
BENCHMARK(BM_UdpBareRecvfrom)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    Trace_SetOutputFlags(0);
    // The serial link sends a frame in far more time than any of these steps takes (a one-value
    // update is about 20 bytes, 5 ms on the wire; a largest frame half a second), so no user
    // notices the coding's speed and no goal is set on it: the figures show each path against
    // its floor and the textbook loop, with its time per frame, so a change that made the
    // coding slow enough to matter would show here. The length counter is the frame's bytes.
    for (const char* frame : {"1", "8", "0", "4", "16"}) {
        const std::string arg = std::string("/frame:") + frame;
        BenchRatio_Pair("BM_CobsEncode" + arg, "BM_Memcpy" + arg);
        BenchRatio_Pair("BM_CobsEncode" + arg, "BM_CobsEncodeTextbook" + arg);
        BenchRatio_Pair("BM_SerialFrameEncode" + arg, "BM_CobsEncodeTextbook" + arg);
        BenchRatio_Show("BM_SerialFrameEncode" + arg, "", "ns/frame");
        BenchRatio_Show("BM_SerialFrameEncode" + arg, "wire", "ns on the wire");
        BenchRatio_Pair("BM_CobsDecode" + arg, "BM_CobsDecodeTextbook" + arg);
        BenchRatio_Pair("BM_CobsDecode" + arg, "BM_MemcpyReceiver" + arg);
        BenchRatio_Show("BM_CobsDecode" + arg, "", "ns/frame");
        BenchRatio_Show("BM_CobsDecode" + arg, "blocks", "blocks/frame");
    }
    BenchRatio_Pair("BM_SerialFrameRoundTrip2048", "BM_Memcpy2048Once");
    BenchRatio_Pair("BM_UdpIntakeRing/real_time", "BM_UdpBareRecvfrom/real_time");
    return BenchRatio_Main(argc, argv);
}
