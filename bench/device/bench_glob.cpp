// The Global node's two hot paths: queueing a whole scene (64 channels x 108 values) for 50
// observers, by wall clock against its goal of one millisecond, for 50 stations (which take every
// value until their five buffers are full and refuse the rest) and for 50 remotes (which take only
// the classes a remote shows), each with how many values reached each observer; the part that fits
// beside a copy of the same entries; and a send pass of 50 full observers through a UDP socket on
// loopback beside 50 bare sendto calls of the same size.
#include "RORiv/Node/Node.h"
#include "RORiv/Slot/Slot.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/model/Setting.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMNet.h"
#include "device/model/Model.h"

#include "BenchBuffers.h"
#include "BenchRatio.h"
#include "BenchStation.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChannelClasses[] = {0x100, 0x200, 0x300, 0x400, 0xD00, 0xD01};
constexpr struct {
    uint32_t cls;
    int count;
} kSections[] = {{0x500, 6}, {0x600, 26}, {0x700, 34}, {0x800, 15}, {0x900, 19}};

// The 108 value ids of a channel (the two texts counted as values of their class).
std::vector<uint32_t> ChannelIds()
{
    std::vector<uint32_t> ids(std::begin(kChannelClasses), std::end(kChannelClasses));
    for (const auto& s : kSections) {
        for (int i = 0; i < s.count; ++i) {
            ids.push_back(s.cls | static_cast<uint32_t>(i));
        }
    }
    ids.push_back(0xA00 | 0x2000);
    ids.push_back(0xE00 | 0x2000);
    return ids;
}

// A loopback UDP pair: what the bench device writes goes to a bound receiver nobody reads
// (the kernel drops what overflows, which costs the sender nothing extra).
struct Loopback {
    Loopback()
    {
        rx = socket(AF_INET, SOCK_DGRAM, 0);
        tx = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof to;
        getsockname(rx, reinterpret_cast<sockaddr*>(&to), &len);
    }
    ~Loopback()
    {
        close(rx);
        close(tx);
    }
    void Drain()
    {
        uint8_t buffer[4096];
        while (recv(rx, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }
    int rx = -1;
    int tx = -1;
    sockaddr_in to{};
};

Loopback& Udp()
{
    static Loopback udp;
    return udp;
}

VQM_SlotDevice benchDevice;

int BenchDevice_Operate(VQM_Node* node, int operation, uintptr_t, uintptr_t)
{
    if (operation == enVQM_oprDevOpen) {
        Node_StoreFlags(node, VQM_FLAG_IDLE);
    }
    return 0;
}
int BenchDevice_Write(VQM_SlotDevice*, const uint8_t* frame, int length, const VQM_Block*)
{
    Loopback& u = Udp();
    const ssize_t n =
        sendto(u.tx, frame, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&u.to), sizeof u.to);
    return static_cast<int>(n);
}
int BenchDevice_Read(VQM_SlotDevice*, uint8_t*, int, VQM_Block*) { return 0; }

uint32_t benchNow = 1000000;
uint32_t BenchNow() { return benchNow; }

struct Station {
    Station()
    {
        Time_SetSourceForTest(&BenchNow);
        Glob_Reset();
        Net_Reset();
        Node_ResetHead(&benchDevice.head, &BenchDevice_Operate);
        benchDevice.read = &BenchDevice_Read;
        benchDevice.write = &BenchDevice_Write;
        benchDevice.kind = enVQM_slotSocket;
        benchDevice.maxFrame = VQM_SLOT_FRAME_SIZE;
        benchDevice.addressFormat[0] = 'a';
        benchDevice.addressFormat[1] = 'a';
        AppHost_TreeParts parts;
        parts.socketDevice = &benchDevice;
        parts.global = &Glob_Node()->head;
        parts.network = &Net_Node()->head;
        AppHost_AssembleTree(parts);
        Node_BuildRemoteEndpoints();
        Node_Call(Node_Creator(), enVQM_evtInit);
        Net_Node()->enabled.store(0);
        BenchStation_AddSilentObservers(GLOB_OBSERVERS);
    }
    ~Station() { Time_SetSourceForTest(nullptr); }
    static void ClearQueues()
    {
        for (int i = 0; i < GLOB_OBSERVERS; ++i) {
            Glob_ClearQueues(i);
        }
    }
    BenchRoot root;
};

Station& TheStation()
{
    static Station station;
    return station;
}

uint32_t QueuedEntries()
{
    ModelLockGuard lock;
    uint32_t n = 0;
    for (int o = 0; o < GLOB_OBSERVERS; ++o) {
        for (const UpdateBuffer& b : Glob_Observer(o)->buffers) {
            n += b.count;
        }
    }
    return n;
}

// Queues channels [0, channels) of a scene, every value once, to all fifty observers.
void QueueChannels(const std::vector<uint32_t>& ids, int channels)
{
    for (int ch = 0; ch < channels; ++ch) {
        for (uint32_t id : ids) {
            benchmark::DoNotOptimize(Glob_QueueToObservers(ch, id, ch));
        }
    }
}

// A whole scene (64 x 108 values) into empty queues. Fifty stations: the first 1,575 distinct
// values of each fill its five buffers, the rest finds no room and is refused. Fifty remotes: each
// takes the values of its classes. What reached each observer and what did not are counted.
void BM_QueueScene(benchmark::State& state)
{
    TheStation();
    BenchStation_AddSilentObservers(GLOB_OBSERVERS,
                                    state.range(0) == 2 ? kBenchRemoteProductId : kBenchStationProductId);
    const std::vector<uint32_t> ids = ChannelIds();
    uint32_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Station::ClearQueues();
        state.ResumeTiming();
        QueueChannels(ids, MODEL_CHANNELS);
        state.PauseTiming();
        delivered = QueuedEntries();
        state.ResumeTiming();
    }
    const double perObserver = double(delivered) / GLOB_OBSERVERS;
    state.counters["delivered"] = perObserver;
    const double scene = double(MODEL_CHANNELS) * double(ids.size());
    state.counters["not_delivered"] = scene - perObserver;
    // What the full buffers refused, as a share of the scene: the time above covers only the rest.
    state.counters["refused_pct"] = 100.0 * (scene - perObserver) / scene;
    state.SetItemsProcessed(state.iterations() * MODEL_CHANNELS * static_cast<int64_t>(ids.size()) * GLOB_OBSERVERS);
    BenchStation_AddSilentObservers(GLOB_OBSERVERS);
}
BENCHMARK(BM_QueueScene)
    ->ArgName("kind")  // of the fifty observers: 3 stations, 2 remotes
    ->Arg(3)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The part of a scene that fits (14 channels, 1,512 values) into empty queues: everything is
// delivered, so it compares with copying the same entries.
constexpr int kFittingChannels = GLOB_BUFFERS * GLOB_BUFFER_ENTRIES / 108;

void BM_QueueSceneFits(benchmark::State& state)
{
    TheStation();
    const std::vector<uint32_t> ids = ChannelIds();
    uint32_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Station::ClearQueues();
        state.ResumeTiming();
        QueueChannels(ids, kFittingChannels);
        state.PauseTiming();
        delivered = QueuedEntries();
        state.ResumeTiming();
    }
    state.counters["delivered"] = double(delivered) / GLOB_OBSERVERS;
    state.SetItemsProcessed(state.iterations() * kFittingChannels * static_cast<int64_t>(ids.size()) * GLOB_OBSERVERS);
}
BENCHMARK(BM_QueueSceneFits)->Unit(benchmark::kMicrosecond);

// The same values queued again while they wait: each one replaces the value already queued.
void BM_QueueSceneAgain(benchmark::State& state)
{
    TheStation();
    const std::vector<uint32_t> ids = ChannelIds();
    Station::ClearQueues();
    QueueChannels(ids, kFittingChannels);
    for (auto _ : state) {
        QueueChannels(ids, kFittingChannels);
    }
    state.counters["delivered"] = double(QueuedEntries()) / GLOB_OBSERVERS;
    state.SetItemsProcessed(state.iterations() * kFittingChannels * static_cast<int64_t>(ids.size()) * GLOB_OBSERVERS);
}
BENCHMARK(BM_QueueSceneAgain)->Unit(benchmark::kMicrosecond);

// The entries of the fitting part (address and value) copied into fifty observers' buffers of
// the same layout.
void BM_CopySceneEntries(benchmark::State& state)
{
    const std::vector<uint32_t> ids = ChannelIds();
    const size_t entries = kFittingChannels * ids.size();
    uint32_t* addresses = Bench_BufferAs<uint32_t>(0);
    int32_t* values = Bench_BufferAs<int32_t>(1);
    for (size_t e = 0; e < entries; ++e) {
        addresses[e] = ModelId_WireAddress(static_cast<int32_t>(e / ids.size()), ids[e % ids.size()]);
        values[e] = static_cast<int32_t>(e);
    }
    auto target = std::make_unique<ObserverRecord[]>(GLOB_OBSERVERS);
    for (auto _ : state) {
        for (int o = 0; o < GLOB_OBSERVERS; ++o) {
            for (size_t at = 0; at < entries; at += GLOB_BUFFER_ENTRIES) {
                const size_t n = std::min<size_t>(GLOB_BUFFER_ENTRIES, entries - at);
                UpdateBuffer& b = target[o].buffers[at / GLOB_BUFFER_ENTRIES];
                std::memcpy(b.addresses, addresses + at, n * sizeof(uint32_t));
                std::memcpy(b.values, values + at, n * sizeof(int32_t));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries) * GLOB_OBSERVERS);
}
BENCHMARK(BM_CopySceneEntries)->Unit(benchmark::kMicrosecond);

void BM_SendPass50Full(benchmark::State& state)
{
    TheStation();
    GlobNode* node = Glob_Node();
    for (auto _ : state) {
        state.PauseTiming();
        Station::ClearQueues();
        // Fill every observer to 315 distinct entries.
        for (int o = 0; o < GLOB_OBSERVERS; ++o) {
            for (uint32_t k = 0; Glob_Observer(o)->buffers[0].count < GLOB_BUFFER_ENTRIES; ++k) {
                Glob_QueueToObserver(o, static_cast<int32_t>(k % 64),
                                     ModelId_WireAddress(static_cast<int32_t>(k % 64), 0x700 | (k / 64)), -30000);
            }
        }
        Udp().Drain();
        benchNow += 10000;
        state.ResumeTiming();
        Glob_Retransmit(node);
    }
    state.SetItemsProcessed(state.iterations() * GLOB_OBSERVERS);
}
BENCHMARK(BM_SendPass50Full)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareSendto50(benchmark::State& state)
{
    std::vector<uint8_t> frame(VQM_SLOT_FRAME_SIZE - 40, 0x5A);
    Loopback& u = Udp();
    for (auto _ : state) {
        state.PauseTiming();
        u.Drain();
        state.ResumeTiming();
        for (int o = 0; o < GLOB_OBSERVERS; ++o) {
            benchmark::DoNotOptimize(
                sendto(u.tx, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&u.to), sizeof u.to));
        }
    }
    state.SetItemsProcessed(state.iterations() * GLOB_OBSERVERS);
}
BENCHMARK(BM_BareSendto50)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    for (const char* kind : {"3", "2"}) {
        const std::string name = std::string("BM_QueueScene/kind:") + kind + "/real_time";
        BenchRatio_AtMost(name, "", 1, "ms", 1e6);
        BenchRatio_Show(name, "refused_pct", "% of the scene refused by full buffers");
        BenchRatio_Show(name, "delivered", "per observer");
    }
    BenchRatio_Pair("BM_QueueSceneFits", "BM_CopySceneEntries");
    BenchRatio_Pair("BM_QueueSceneAgain", "BM_CopySceneEntries");
    BenchRatio_Pair("BM_SendPass50Full/real_time", "BM_BareSendto50/real_time");
    return BenchRatio_Main(argc, argv);
}
