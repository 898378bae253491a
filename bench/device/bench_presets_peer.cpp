// A scene recall of 64 channels on the window thread while the main task runs and one peer on
// loopback takes in every update and acknowledges it, beside the same recall with the peer's
// updates switched off. Each channel waits for its queues to empty (at least one 50 ms step), so
// both are dominated by that wait; the ratio shows what the acknowledged traffic adds.
// Run inside scripts/netns.
#include "RORiv/Node/Node.h"
#include "RORiv/Slot/Slot.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQDebug.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "device/model/Setting.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMNet.h"
#include "device/model/Model.h"

#include "BenchRatio.h"
#include "BenchStation.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// The peer as the station names it (the device below reports every frame as coming from here).
const plat::UdpEndpoint kPeer{0x7F000002u, 10000};
uint8_t kPeerAddress[8];
const int kPeerAddressLength = [] {
    SrlzCursor cursor{sizeof kPeerAddress, kPeerAddress};
    return Socket_PutAddress(&cursor, kPeer);
}();

struct Sockets {
    Sockets()
    {
        station = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        peer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        for (auto [fd, out] : {std::pair{station, &stationAddr}, std::pair{peer, &peerAddr}}) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof *out;
            getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
        }
        timeval tv{0, 20000};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    int station = -1;
    int peer = -1;
    sockaddr_in stationAddr{};
    sockaddr_in peerAddr{};
};

Sockets& Udp()
{
    static Sockets s;
    return s;
}

VQM_SlotDevice device;

int Device_Operate(VQM_Node* node, int operation, uintptr_t, uintptr_t)
{
    if (operation == enVQM_oprDevOpen) {
        Node_StoreFlags(node, VQM_FLAG_IDLE);
    }
    return 0;
}
int Device_Write(VQM_SlotDevice*, const uint8_t* frame, int length, const VQM_Block*)
{
    Sockets& u = Udp();
    return static_cast<int>(sendto(u.station, frame, static_cast<size_t>(length), 0,
                                   reinterpret_cast<sockaddr*>(&u.peerAddr), sizeof u.peerAddr));
}
int Device_Read(VQM_SlotDevice*, uint8_t* buffer, int size, VQM_Block* address)
{
    const ssize_t n = recv(Udp().station, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n <= 0 || address->length < kPeerAddressLength) {
        return 0;
    }
    std::memcpy(address->data, kPeerAddress, static_cast<size_t>(kPeerAddressLength));
    address->length = kPeerAddressLength;
    return static_cast<int>(n);
}

// The peer: every update (command 130) is answered with an acknowledgement 'E' 0.
void Peer(std::atomic<bool>* stop)
{
    Sockets& u = Udp();
    uint8_t frame[4096];
    while (!stop->load()) {
        const ssize_t n = recv(u.peer, frame, sizeof frame, 0);
        if (n <= 0) {
            continue;
        }
        auto m = std::make_unique<VQM_Message>();
        Message_Reset(m.get());
        if (frame[0] != 'Q' || Messenger_ParseFrame(m.get(), static_cast<int>(n) - 1, frame + 1) != 0 ||
            m->payload.length < 1 || m->payload.data[0] != 130) {
            continue;
        }
        // 'R', To {int 8}, Payload {'E', int 0}.
        const uint8_t ack[] = {'R', SrlzTag_To + 1, 2, 0x61, GLOB_ENDPOINT, SrlzTag_Payload + 1, 3, 'E', 0x61, 0x00};
        sendto(u.peer, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&u.stationAddr), sizeof u.stationAddr);
    }
}

struct Station {
    Station()
    {
        Udp();
        Node_ResetHead(&device.head, &Device_Operate);
        device.read = &Device_Read;
        device.write = &Device_Write;
        device.kind = enVQM_slotSocket;
        device.maxFrame = VQM_SLOT_FRAME_SIZE;
        device.addressFormat[0] = 'a';
        device.addressFormat[1] = 'a';
        Glob_Reset();
        Net_Reset();
        AppHost_TreeParts parts;
        parts.socketDevice = &device;
        parts.global = &Glob_Node()->head;
        parts.network = &Net_Node()->head;
        AppHost_AssembleTree(parts);
        Node_BuildRemoteEndpoints();
        std::atomic<bool> ready{false};
        main = std::thread([this, &ready] {
            // The node tree belongs to the thread that initialises it.
            Node_Call(Node_Creator(), enVQM_evtInit);
            Net_Node()->enabled.store(0);
            {
                ModelLockGuard lock;
                for (ChannelRecord& r : Model_Image().channels) {
                    r.present = 1;
                }
            }
            BenchStation_AddObserver(0, kPeer);
            ready = true;
            while (!stop.load()) {
                AppHost_PollSlots();
                Node_Call(Node_Creator(), enVQM_evtIdle);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        while (!ready.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        peer = std::thread(&Peer, &stop);
        Preset_StoreScene("all");
    }
    ~Station()
    {
        stop = true;
        main.join();
        peer.join();
    }
    static void PeerUpdates(bool on)
    {
        ModelLockGuard lock;
        Glob_Observer(0)->updatesEnabled = on ? 1 : 0;
        if (!on) {
            Glob_ClearQueues(0);
        }
    }
    BenchRoot folder;
    std::atomic<bool> stop{false};
    std::thread main;
    std::thread peer;
};

Station& TheStation()
{
    static Station station;
    return station;
}

void BM_SceneRecallAckingPeer(benchmark::State& state)
{
    TheStation();
    Station::PeerUpdates(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Preset_RecallScene("all"));
    }
    Station::PeerUpdates(false);
}
BENCHMARK(BM_SceneRecallAckingPeer)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneRecallPeerOff(benchmark::State& state)
{
    TheStation();
    Station::PeerUpdates(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Preset_RecallScene("all"));
    }
}
BENCHMARK(BM_SceneRecallPeerOff)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int c, char** v)
{
    // Both are dominated by the recall's wait for empty queues, so the figures are shown as they
    // are rather than as a ratio.
    BenchRatio_Show("BM_SceneRecallAckingPeer/iterations:2/real_time", "", "ms", 1e6);
    BenchRatio_Show("BM_SceneRecallPeerOff/iterations:2/real_time", "", "ms", 1e6);
    return BenchRatio_Main(c, v);
}
