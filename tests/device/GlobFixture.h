// A station with the Global and Network nodes in the standard tree, a fake clock, and fake
// serial and UDP devices that record every frame written and deliver frames a test queues:
// the recording messenger of the Global tests.
#pragma once

#include "../RORiv/TestNodes.h"
#include "DeviceFixture.h"
#include "RORiv/Node/NodeSrlz.h"
#include "device/host/AppHost.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMGlobReadBack.h"
#include "device/services/VQMNet.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

inline std::atomic<uint32_t> g_globNow{100000};
inline uint32_t GlobFakeNow() { return g_globNow.load(); }

inline std::mutex g_notifyMutex;
inline std::vector<int> g_notified;
inline int RecordNotify(int code)
{
    std::lock_guard lock(g_notifyMutex);
    g_notified.push_back(code);
    return 0;
}

// The ProductId the station stamps into its slot devices. The stamp may come from any thread
// (an input map made on the window thread rebuilds the identity), so the fake devices take it
// here instead of in their (main-task only) operation log.
inline std::atomic<uint32_t> g_stampedProductId{0};
inline int StampingDevice_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    if (operation == enVQM_oprDevSetParam) {
        g_stampedProductId.store(*reinterpret_cast<const uint32_t*>(arg1));
        return 0;
    }
    return FakeDevice_Operate(node, operation, arg1, arg2);
}

struct Frame {
    uint8_t type = 0;
    Bytes to;
    Bytes payload;
    Bytes address;  // where the device sent it
};

inline Bytes Tagged(uint8_t tag, const Bytes& bytes)
{
    Bytes out{static_cast<uint8_t>(tag + 1), static_cast<uint8_t>(bytes.size())};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

inline Bytes MakeFrame(uint8_t type, const Bytes& to, const Bytes& payload, const Bytes& from = {0x61, 0x01})
{
    Bytes f{type};
    Bytes t = Tagged(SrlzTag_To, to);
    f.insert(f.end(), t.begin(), t.end());
    if (!from.empty()) {
        Bytes fr = Tagged(SrlzTag_From, from);
        f.insert(f.end(), fr.begin(), fr.end());
    }
    Bytes p = Tagged(SrlzTag_Payload, payload);
    f.insert(f.end(), p.begin(), p.end());
    return f;
}

inline Frame ParseWritten(const std::pair<Bytes, Bytes>& written)
{
    Frame out;
    out.address = written.second;
    Bytes frame = written.first;
    if (frame.empty()) {
        return out;
    }
    out.type = frame[0];
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    if (Messenger_ParseFrame(m.get(), static_cast<int>(frame.size()) - 1, frame.data() + 1) == 0) {
        out.to = BlockBytes(m->to);
        out.payload = BlockBytes(m->payload);
    }
    return out;
}

// Decodes a set/update payload into its items; n is the count field.
struct Decoded {
    uint8_t command = 0;
    int32_t counter = 0;
    std::vector<GlobItem> items;
    bool ok = false;
};
inline Decoded DecodeItems(const Bytes& payload)
{
    Decoded d;
    if (payload.empty()) {
        return d;
    }
    d.command = payload[0];
    SrlzCursor c{static_cast<int>(payload.size()) - 1, const_cast<uint8_t*>(payload.data()) + 1};
    d.ok = GlobMsg_ReadItems(&c, &d.counter, d.items) == 0 && c.left == 0;
    return d;
}

inline const Bytes kSerialPeer{0x61, 0x05};
inline const Bytes kUdpPeer{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};
inline constexpr uint32_t kUnitId = 0x01010F41;    // family 1, unit, mask 0x0F, cluster 'A'
inline constexpr uint32_t kRemoteId = 0x01020042;  // family 1, remote, cluster 'B'
inline constexpr uint32_t kStationId = 0x01030041;

class GlobFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_globNow = 100000;
        Time_SetSourceForTest(&GlobFakeNow);
        {
            std::lock_guard lock(g_notifyMutex);
            g_notified.clear();
        }
        Glob_Reset();
        Net_Reset();
        FakeDevice_Reset(&serial, enVQM_slotSerial);
        FakeDevice_Reset(&socket, enVQM_slotSocket);
        std::memset(socket.device.addressFormat, 0, sizeof socket.device.addressFormat);
        socket.device.addressFormat[0] = 'a';
        socket.device.addressFormat[1] = 'a';
        serial.device.head.operate = &StampingDevice_Operate;
        socket.device.head.operate = &StampingDevice_Operate;
        AppHost_TreeParts parts;
        parts.serialDevice = &serial.device;
        parts.socketDevice = &socket.device;
        parts.global = &Glob_Node()->head;
        parts.network = &Net_Node()->head;
        AppHost_AssembleTree(parts);
        Node_BuildRemoteEndpoints();
        UiNotify_SetHooks({&RecordNotify});
        // As the program wires them at start.
        ObserverQueue_SetHooks({&Glob_QueueOwnChange, &Glob_QueueOwnString});
        Model_SetHooks({nullptr, &Glob_BuildInfoString});
        Node_Call(Node_Creator(), enVQM_evtInit);
        // The Network node is driven by its own tests; here it would rebind the observers.
        Net_Node()->enabled.store(0);
        serial.written.clear();
        socket.written.clear();
        trace.Take();
    }

    void TearDown() override
    {
        Glob_Reset();
        Net_Reset();
        ObserverQueue_SetHooks({});
        Model_SetHooks({});
        UiNotify_SetHooks({});
        DeviceFixture::TearDown();
    }

    static VQM_RemoteNode Remote(uint32_t serialNumber, int slot, const Bytes& address, uint32_t productId,
                                 const char* name = "node")
    {
        VQM_RemoteNode r;
        r.slotEndpoint = slot;
        r.info.address = VQM_Block{static_cast<int>(address.size()), r.info.addressBytes};
        std::memcpy(r.info.addressBytes, address.data(), address.size());
        r.info.serial = serialNumber;
        std::snprintf(r.info.name, sizeof r.info.name, "%s", name);
        r.info.productId = productId;
        return r;
    }

    void AddObserver(int index, uint32_t serialNumber, int slot, const Bytes& address, uint32_t productId)
    {
        VQM_RemoteNode r = Remote(serialNumber, slot, address, productId);
        Net_DeviceFound(&r, index);
    }

    void Tick()
    {
        AppHost_PollSlots();
        Node_Call(Node_Creator(), enVQM_evtIdle);
    }
    // Advances the fake clock in 20 ms ticks.
    void Advance(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 20) {
            g_globNow += 20;
            Tick();
        }
    }

    std::vector<Frame> Sent(FakeDevice& device)
    {
        std::vector<Frame> out;
        for (const auto& w : device.written) {
            out.push_back(ParseWritten(w));
        }
        device.written.clear();
        return out;
    }

    void Respond(FakeDevice& device, const Bytes& source, const Bytes& payload)
    {
        device.inbox.emplace_back(MakeFrame('R', Bytes{0x61, GLOB_ENDPOINT}, payload, {}), source);
    }
    void Request(FakeDevice& device, const Bytes& source, const Bytes& payload)
    {
        device.inbox.emplace_back(MakeFrame('Q', Bytes{0x61, GLOB_ENDPOINT}, payload), source);
    }
    void Ack(FakeDevice& device, const Bytes& source, int32_t value)
    {
        uint8_t bytes[8];
        const int n = GlobMsg_EncodeResult(bytes, GLOB_ACK, value);
        Respond(device, source, Bytes(bytes, bytes + n));
    }

    // Delivers a request straight to the node as the messenger would, from a slot endpoint.
    int Deliver(const Bytes& payload, int sourceEndpoint = 5, Bytes* answer = nullptr)
    {
        auto m = std::make_unique<VQM_Message>();
        Message_Reset(m.get());
        Bytes copy = payload;
        m->payload = VQM_Block{static_cast<int>(copy.size()), copy.data()};
        m->sourceEndpoint = sourceEndpoint;
        m->destEndpoint = GLOB_ENDPOINT;
        const int r = Glob_OnMsgRx(Glob_Node(), m.get());
        if (answer != nullptr) {
            *answer = r == enVQM_ccDoneResponseSet ? BlockBytes(m->payload) : Bytes{};
        }
        return r;
    }

    std::vector<int> Notified()
    {
        std::lock_guard lock(g_notifyMutex);
        std::vector<int> out;
        out.swap(g_notified);
        return out;
    }

    // A unit of this cluster at a table entry, reached through the UDP slot.
    void AddUnit(int entry, const char* name, uint32_t serialNumber, uint8_t mask, int16_t deviceNumber,
                 const Bytes& address)
    {
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        ClusterDeviceEntry& d = image.devices[static_cast<size_t>(entry)];
        d = ClusterDeviceEntry{};
        d.present = CLUSTER_PRESENT;
        d.inputMask = mask;
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            d.inputMap[static_cast<size_t>(i)] = 127;
        }
        d.deviceNumber = deviceNumber;
        d.slotEndpoint = GLOB_SLOT_UDP;
        d.node.addressLength = static_cast<int32_t>(address.size());
        std::memcpy(d.node.address.data(), address.data(), address.size());
        d.node.serial = serialNumber;
        std::snprintf(d.node.name.data(), d.node.name.size(), "%s", name);
        d.node.productId = kUnitId;
        if (image.deviceCount <= entry) {
            image.deviceCount = static_cast<int16_t>(entry + 1);
        }
    }

    // Runs a client call on its own thread while this thread plays the main task; respond is
    // called with each frame the call sends.
    template <typename Call>
    int RunClient(Call call, const std::function<void(const Frame&)>& respond, uint32_t maxMs = 5000)
    {
        std::atomic<bool> done{false};
        int result = 0;
        std::thread client([&] {
            result = call();
            done = true;
        });
        const auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(maxMs)) {
            g_globNow += 20;
            Tick();
            for (FakeDevice* d : {&socket, &serial}) {
                for (const Frame& f : Sent(*d)) {
                    sentDuringClient.push_back(f);
                    respond(f);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        client.join();
        return result;
    }

    FakeDevice serial;
    FakeDevice socket;
    std::vector<Frame> sentDuringClient;
};
