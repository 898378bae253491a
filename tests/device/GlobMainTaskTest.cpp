// Client calls made from other threads while a real main task runs the tree, against a unit
// emulated behind the UDP slot; and an update that goes out through the DSP host-interface
// slot, comes back to this station's own Global node and is acknowledged on the way back.
#include "GlobFixture.h"

#include "VQKernel/VQTasking.h"
#include "support/Eventually.h"

#include <chrono>
#include <deque>

namespace {

// A processing unit behind a slot: answers get requests, input maps and updates the way a unit
// does. Its frames cross threads (written on the main task, read there too, inspected by the
// test), so everything is under one mutex.
struct UnitDevice {
    VQM_SlotDevice device;
    std::mutex mutex;
    std::deque<std::pair<Bytes, Bytes>> inbox;
    std::vector<Frame> seen;
    int32_t answerValue = 55;
};
UnitDevice g_unit;

int Unit_Operate(VQM_Node* node, int operation, uintptr_t, uintptr_t)
{
    if (operation == enVQM_oprDevOpen) {
        Node_StoreFlags(node, VQM_FLAG_IDLE);
    }
    return 0;
}

int Unit_Write(VQM_SlotDevice*, const uint8_t* frame, int length, const VQM_Block* address)
{
    Frame f = ParseWritten({Bytes(frame, frame + length), BlockBytes(*address)});
    std::lock_guard lock(g_unit.mutex);
    g_unit.seen.push_back(f);
    Bytes answer;
    if (!f.payload.empty() && f.payload[0] == GLOB_CMD_GET) {
        GlobGetRequest req;
        if (GlobMsg_DecodeGetRequest(std::span<const uint8_t>(f.payload).subspan(1), &req) == 0) {
            GlobItem item;
            item.address = ModelId_WireAddress(req.channel, 0x503);
            item.value = g_unit.answerValue;
            answer.resize(64);
            answer.resize(
                static_cast<size_t>(GlobMsg_EncodeItems(answer, GLOB_CMD_GET, 12, std::vector<GlobItem>{item})));
        }
    } else if (!f.payload.empty() && f.payload[0] == GLOB_CMD_MAP) {
        answer = {GLOB_CMD_MAP, 0x61, 0x00};
    } else if (!f.payload.empty() && f.payload[0] == GLOB_CMD_UPDATE) {
        answer = {GLOB_ACK, 0x61, 0x00};
    }
    if (!answer.empty()) {
        g_unit.inbox.emplace_back(MakeFrame('R', Bytes{0x61, GLOB_ENDPOINT}, answer, {}), f.address);
    }
    return length;
}

int Unit_Read(VQM_SlotDevice*, uint8_t* buffer, int size, VQM_Block* address)
{
    std::lock_guard lock(g_unit.mutex);
    if (g_unit.inbox.empty()) {
        return 0;
    }
    auto [frame, source] = g_unit.inbox.front();
    g_unit.inbox.pop_front();
    if (static_cast<int>(frame.size()) > size || static_cast<int>(source.size()) > address->length) {
        return 0;
    }
    std::memcpy(buffer, frame.data(), frame.size());
    std::memcpy(address->data, source.data(), source.size());
    address->length = static_cast<int>(source.size());
    return static_cast<int>(frame.size());
}

class GlobMainTask : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        Task_InitTable();
        AppHost_Reset();
        Glob_Reset();
        Net_Reset();
        Node_ResetHead(&g_unit.device.head, &Unit_Operate);
        g_unit.device.read = &Unit_Read;
        g_unit.device.write = &Unit_Write;
        g_unit.device.poll = nullptr;
        g_unit.device.kind = enVQM_slotSocket;
        g_unit.device.maxFrame = VQM_SLOT_FRAME_SIZE;
        std::memset(g_unit.device.addressFormat, 0, sizeof g_unit.device.addressFormat);
        g_unit.device.addressFormat[0] = 'a';
        g_unit.device.addressFormat[1] = 'a';
        {
            std::lock_guard lock(g_unit.mutex);
            g_unit.inbox.clear();
            g_unit.seen.clear();
        }
        AppHost_TreeParts parts;
        parts.socketDevice = &g_unit.device;
        parts.global = &Glob_Node()->head;
        parts.network = &Net_Node()->head;
        AppHost_AssembleTree(parts);
        ObserverQueue_SetHooks({&Glob_QueueToObservers, &Glob_QueueStringToObservers});
        Model_SetHooks({nullptr, &Glob_BuildInfoString});
    }
    void TearDown() override
    {
        AppHost_Stop();
        Task_StopAll();
        Glob_Reset();
        Net_Reset();
        ObserverQueue_SetHooks({});
        Model_SetHooks({});
        DeviceFixture::TearDown();
    }
    void Start()
    {
        uint32_t handle = 0;
        ASSERT_EQ(Task_Create(&handle, &AppHost_MainTask, 0, 0), 0u);
        AppHost_SetMainTaskHandle(handle);
        ASSERT_EQ(Task_Resume(handle), 0u);
        ASSERT_EQ(Task_StartAll(), 0u);
        ASSERT_TRUE(Eventually([] { return AppHost_TickCount() > 2; }));
        Net_Node()->enabled.store(0);
    }
    static void Unit(int entry, const char* name, uint8_t mask, int16_t firstChannel, uint8_t lastOctet)
    {
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        ClusterDeviceEntry& d = image.devices[static_cast<size_t>(entry)];
        d = ClusterDeviceEntry{};
        d.present = CLUSTER_PRESENT;
        d.inputMask = mask;
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            d.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(firstChannel + i);
        }
        d.slotEndpoint = GLOB_SLOT_UDP;
        const Bytes address{0x64, lastOctet, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};
        d.node.addressLength = static_cast<int32_t>(address.size());
        std::memcpy(d.node.address.data(), address.data(), address.size());
        d.node.serial = 900u + static_cast<uint32_t>(entry);
        std::snprintf(d.node.name.data(), d.node.name.size(), "%s", name);
        image.deviceCount = static_cast<int16_t>(std::max<int>(image.deviceCount, entry + 1));
    }
};

TEST_F(GlobMainTask, ClientCallsFromOtherThreadsWhileTheMainTaskRuns)
{
    Start();
    Unit(1, "U1", 0xFF, 16, 2);
    Unit(2, "U2", 0xFF, 24, 3);
    {
        VQM_RemoteNode r;
        r.slotEndpoint = GLOB_SLOT_UDP;
        const Bytes address{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};
        r.info.address = VQM_Block{static_cast<int>(address.size()), r.info.addressBytes};
        std::memcpy(r.info.addressBytes, address.data(), address.size());
        r.info.serial = 901;
        std::snprintf(r.info.name, sizeof r.info.name, "U1");
        r.info.productId = kUnitId;
        Net_DeviceFound(&r, 0);
    }

    // Two threads (window and console) ask at once; each gets its own answer.
    std::atomic<int> r1{99};
    std::atomic<int> r2{99};
    std::thread console([&r2] { r2 = Glob_GetChannel(25, 0, nullptr, 1); });
    r1 = Glob_GetChannel(17, 0, nullptr, 1);
    console.join();
    EXPECT_EQ(r1.load(), 0);
    EXPECT_EQ(r2.load(), 0);
    int32_t v = 0;
    Glob_GetValue(17, 0x503, &v);
    EXPECT_EQ(v, 55);
    Glob_GetValue(25, 0x503, &v);
    EXPECT_EQ(v, 55);

    // Meanwhile changes queued from this thread reach the unit as updates and are acknowledged.
    for (int i = 0; i < 20; ++i) {
        Glob_QueueToObservers(i, 0x501, i);
    }
    EXPECT_EQ(Glob_MapInput("U1", 2, 40), 0);
    Glob_CommandRecord rec{GLOB_CMD_SCENE, 2, 1, 0};
    EXPECT_EQ(Glob_SendToDevices(&rec), 0);
    EXPECT_TRUE(Eventually([] {
        ModelLockGuard lock;
        for (const UpdateBuffer& b : Glob_Observer(0)->buffers) {
            if (b.state != UpdateState::Free) {
                return false;
            }
        }
        return true;
    }));
    auto count = [](uint8_t command) {
        std::lock_guard lock(g_unit.mutex);
        int n = 0;
        for (const Frame& f : g_unit.seen) {
            n += !f.payload.empty() && f.payload[0] == command ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(Eventually([&count] { return count(GLOB_CMD_SCENE) == 2; }));
    EXPECT_EQ(count(GLOB_CMD_MAP), 2);
    EXPECT_GE(count(GLOB_CMD_UPDATE), 1);
    EXPECT_EQ(count(GLOB_CMD_GET), 2);
}

std::atomic<bool> g_armed{false};

TEST_F(GlobMainTask, WaitsOnTheMainTaskItselfFailAtOnce)
{
    g_armed = false;
    // The main task would wait for an answer only it can take in: it refuses at once.
    std::atomic<int> result{99};
    std::atomic<int64_t> tookMs{0};
    static std::atomic<int>* resultPtr = nullptr;
    static std::atomic<int64_t>* tookPtr = nullptr;
    resultPtr = &result;
    tookPtr = &tookMs;
    static TestNode caller;
    TestNode_Reset(&caller);
    caller.head.operate = [](VQM_Node* node, int operation, uintptr_t, uintptr_t) -> int {
        if (operation == enVQM_evtIdle && g_armed.load() && resultPtr->load() == 99) {
            const auto start = std::chrono::steady_clock::now();
            resultPtr->store(Glob_GetChannel(17, 0, nullptr, 0));
            tookPtr->store(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        if (operation == enVQM_evtInit) {
            Node_StoreFlags(node, VQM_FLAG_IDLE);
        }
        return 0;
    };
    Node_AttachChild(Node_Creator(), &caller.head);
    Start();
    Unit(1, "U1", 0xFF, 16, 2);
    g_armed = true;
    EXPECT_TRUE(Eventually([&result] { return result.load() != 99; }));
    // Called on the main task after init: the idle hook above runs there.
    EXPECT_EQ(result.load(), -8);
    // A wait for the answer would have taken the whole response wait; the refusal takes far
    // less even on a slow or instrumented build.
    EXPECT_LT(tookMs.load(), static_cast<int64_t>(GLOB_RESPONSE_WAIT_MS));
}

}  // namespace
