// The serial slot device on a pseudo-terminal pair: the test holds the peer's end.
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "platform/SerialPort.h"
#include "support/Eventually.h"
#include "support/PtyPeer.h"
#include "support/SerialFrames.h"
#include "support/ThreadState.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kCom = 3;
constexpr int kMissingCom = 9;
constexpr uint32_t kSerial = 0x11201F;

void LocalInfo(char* name, uint32_t* serial)
{
    if (name != nullptr) {
        std::strcpy(name, "Curve_Desk2");
    }
    if (serial != nullptr) {
        *serial = kSerial;
    }
}

Bytes Info(uint32_t serial, const char* name, uint32_t productId)
{
    Bytes b(SERIAL_NODE_INFO_CAPACITY);
    b.resize(static_cast<size_t>(SerialIdentity_EncodeInfo(b, serial, name, productId)));
    return b;
}

struct SerlWinFixture : ::testing::Test {
    SerlWinDevice* d = SerlWin_Device();
    PtyPeer pty;

    void SetUp() override
    {
        ASSERT_TRUE(pty.Open(kCom));
        plat::SerialPort_ConfigurePath(kMissingCom, "/nonexistent/ttyS8");
        SerlWin_Reset();
        d->device.localInfo = &LocalInfo;
        SerlWin_SetStartPort(kCom);
    }
    void TearDown() override
    {
        SerlWin_Reset();
        plat::SerialPort_ResetPaths();
        Time_SetSourceForTest(nullptr);
    }

    int Op(int operation, uintptr_t a1 = 0, uintptr_t a2 = 0)
    {
        return SlotDevice_Operate(&d->device, operation, a1, a2);
    }
    void Poll() { d->device.poll(&d->device); }

    // Polls like the main task until a frame can be read, or time runs out.
    Bytes PollForFrame(Bytes* address = nullptr, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            Poll();
            Bytes frame(SERIAL_MAX_PAYLOAD);
            uint8_t bytes[32] = {};
            VQM_Block block{32, bytes};
            const int n = SerlWin_Read(&d->device, frame.data(), static_cast<int>(frame.size()), &block);
            if (n > 0) {
                frame.resize(static_cast<size_t>(n));
                if (address != nullptr) {
                    address->assign(bytes, bytes + block.length);
                }
                return frame;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
};

}  // namespace

TEST_F(SerlWinFixture, InitOpensTheConfiguredPortAndSetsTheDeviceUp)
{
    TraceCapture trace;
    Node_SetFlags(&d->device.head, VQM_FLAG_TRACE);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    EXPECT_EQ(d->device.head.type.load(), enVQM_typeSerialDevice);
    EXPECT_STREQ(d->device.addressFormat, "a");
    EXPECT_EQ(d->device.maxFrame, 2048);
    EXPECT_EQ(d->device.kind, enVQM_slotSerial);
    EXPECT_EQ(d->device.rate, 38400u);
    EXPECT_EQ(d->device.head.flags.load(), VQM_FLAG_IDLE | VQM_FLAG_TRACE);
    EXPECT_TRUE(d->port.IsOpen());
    EXPECT_EQ(trace.Take(), "Serial: [COM3]\r\n");
    EXPECT_EQ(Op(enVQM_oprDevSetParam, 5), enVQM_ccUnsupported);
    EXPECT_EQ(Op(enVQM_oprDevMeterReq, 1), 0);
    EXPECT_EQ(Op(enVQM_oprDevClose), 0);
    EXPECT_FALSE(d->port.IsOpen());
}

TEST_F(SerlWinFixture, MissingPortFailsAndLeavesTheDeviceUnpolled)
{
    d->device.port = kMissingCom;
    TraceCapture trace;
    // The open at start says nothing of a port that is not there (the start-up report says it);
    // any later open does.
    EXPECT_EQ(Op(enVQM_oprDevOpen), -1);
    EXPECT_FALSE(Node_HasFlags(&d->device.head, VQM_FLAG_IDLE));
    EXPECT_EQ(trace.Take().find("did not exist"), std::string::npos);
    EXPECT_EQ(SerlWin_PortState().openResult, -ENOENT);
    EXPECT_EQ(Op(enVQM_oprDevOpen), -1);
    EXPECT_NE(trace.Take().find("[enVQM_ccError(-1)] COM9 did not exist\r\n"), std::string::npos);
    // Reads and writes without a port do nothing.
    const Bytes frame{'Q', 1, 2};
    EXPECT_EQ(SerlWin_Write(&d->device, frame.data(), 3, nullptr), 0);
    Poll();
    Bytes none = PollForFrame(nullptr, 20);
    EXPECT_TRUE(none.empty());
}

TEST_F(SerlWinFixture, IdentityExchangeBothWays)
{
    SerlWin_SetProductId(0x5A);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);

    // The peer asks: the answer goes out at once and nothing reaches the slot.
    pty.Write(Wire({'n'}));
    EXPECT_TRUE(PollForFrame(nullptr, 200).empty());
    EXPECT_EQ(pty.Read(), Wire(Info(kSerial, "Curve_Desk2", 0x5A)));

    // We ask: 'n' on the wire; not yet known until the peer's 's' arrives.
    std::vector<uint8_t> list(VQM_SLOT_NODE_LIST_CAPACITY);
    const auto get = [&] { return Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), list.size()); };
    EXPECT_EQ(Op(enVQM_oprDevInfoReq), 0);
    EXPECT_EQ(pty.Read(), (Bytes{0x02, 0x6E, 0x02, 0x6E, 0x00}));
    EXPECT_EQ(get(), -1);
    // A cut answer names nobody.
    Bytes cut = Info(77, "Fader", 3);
    cut.pop_back();
    pty.Write(Wire(cut));
    PollForFrame(nullptr, 100);
    EXPECT_EQ(get(), -1);
    pty.Write(Wire(Info(77, "Fader", 3)));
    int r = -1;
    for (int tick = 0; tick < 90 && (r = get()) != 0; ++tick) {
        Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(r, 0);
    ASSERT_EQ(NodeList_GetCount(list.data()), 1u);
    const VQM_NodeInfo* peer = NodeList_GetEntry(list.data(), 0);
    EXPECT_EQ(peer->serial, 77u);
    EXPECT_STREQ(peer->name, "Fader");
    EXPECT_EQ(peer->productId, 3u);
    EXPECT_EQ(Bytes(peer->address.data, peer->address.data + peer->address.length), (Bytes{0x61, kCom}));
    EXPECT_EQ(Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), 8), enVQM_ccBufferTooSmall);
}

namespace {
uint32_t fakeNowMs = 0;
uint32_t FakeNow() { return fakeNowMs; }
}  // namespace

// Each get is a try, and so is each tick that has passed since the request: the hundredth
// try, however it is made up, gives the empty list.
TEST_F(SerlWinFixture, SilentPeerGivesAnEmptyListAtTheHundredthTry)
{
    struct Case {
        uint32_t ticksPassed;  // before the first get
        int emptyAtGet;
    };
    const Case cases[] = {
        {0, 100}, {50, 50}, {SERIAL_NODE_QUERY_TRIES - 2, 2}, {SERIAL_NODE_QUERY_TRIES - 1, 1}, {1000, 1}};
    fakeNowMs = 0xFFFFF000u;  // the clock wraps on the way: tries count from differences
    Time_SetSourceForTest(&FakeNow);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    std::vector<uint8_t> list(VQM_SLOT_NODE_LIST_CAPACITY, 0xEE);
    for (const Case& c : cases) {
        EXPECT_EQ(Op(enVQM_oprDevInfoReq), 0);
        fakeNowMs += c.ticksPassed * WAKE_TICK_MS;
        for (int get = 1; get < c.emptyAtGet; ++get) {
            ASSERT_EQ(Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), list.size()), -1)
                << c.ticksPassed << " get " << get;
        }
        EXPECT_EQ(Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), list.size()), 0) << c.ticksPassed;
        EXPECT_EQ(NodeList_GetCount(list.data()), 0u);
    }
}

// A task that was held up past the hundredth try still takes in the answer the peer gave in
// time: it is in the port, unread.
TEST_F(SerlWinFixture, AnAnswerInThePortIsTakenBeforeTheTriesRunOut)
{
    fakeNowMs = 1000;
    Time_SetSourceForTest(&FakeNow);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    EXPECT_EQ(Op(enVQM_oprDevInfoReq), 0);
    pty.Write(Wire(Info(0x2002, "Fader", 3)));
    ASSERT_TRUE(Eventually([this] {
        int waiting = 0;
        return ::ioctl(pty.slave, FIONREAD, &waiting) == 0 && waiting > 0;
    }));
    fakeNowMs += 5000;
    std::vector<uint8_t> list(VQM_SLOT_NODE_LIST_CAPACITY, 0xEE);
    ASSERT_EQ(Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), list.size()), 0);
    ASSERT_EQ(NodeList_GetCount(list.data()), 1u);
    EXPECT_EQ(NodeList_GetEntry(list.data(), 0)->serial, 0x2002u);
}

namespace {

// What another thread would see while the main task is inside the switch's open.
struct SeenDuringOpen {
    int opens = 0;
    bool pending = false;
    SerlWinPortState state;
};
SeenDuringOpen seenDuringOpen;

int ObservedOperate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    if (operation == enVQM_oprDevOpen) {
        ++seenDuringOpen.opens;
        seenDuringOpen.pending = SerlWin_SwitchPending();
        seenDuringOpen.state = SerlWin_PortState();
    }
    return SerlWin_Operate(node, operation, arg1, arg2);
}

}  // namespace

// A thread that waits for a switch and then reads the port's state must find the new port's
// number beside its own open's result: never the old port, never a number with another open's
// result.
TEST_F(SerlWinFixture, ASwitchIsPendingUntilItsPortHasBeenOpenedAndTheStateChangesAsOnePair)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    seenDuringOpen = {};
    d->device.head.operate = &ObservedOperate;
    TraceCapture quiet;
    struct Step {
        int com;
        int openResult;
    };
    const Step steps[] = {{kMissingCom, -ENOENT}, {kCom, 0}};
    SerlWinPortState before = SerlWin_PortState();
    EXPECT_EQ(before.com, kCom);
    EXPECT_EQ(before.openResult, 0);
    for (const Step& step : steps) {
        ASSERT_EQ(SerlWin_RequestComPort(step.com), 0);
        EXPECT_TRUE(SerlWin_SwitchPending());
        const int opens = seenDuringOpen.opens;
        Poll();
        ASSERT_EQ(seenDuringOpen.opens, opens + 1) << step.com;
        EXPECT_TRUE(seenDuringOpen.pending) << step.com;
        EXPECT_EQ(seenDuringOpen.state.com, before.com) << step.com;
        EXPECT_EQ(seenDuringOpen.state.openResult, before.openResult) << step.com;
        EXPECT_FALSE(SerlWin_SwitchPending()) << step.com;
        before = SerlWin_PortState();
        EXPECT_EQ(before.com, step.com);
        EXPECT_EQ(before.openResult, step.openResult);
    }
    EXPECT_TRUE(d->port.IsOpen());
}

TEST_F(SerlWinFixture, FramesArriveWithTheComAddressAcrossPollsAndBadOnesAreDropped)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    const Bytes first = QFrame({0x61, 5}, {}, {1, 2, 3});
    Bytes big(SERIAL_MAX_PAYLOAD, 0x44);
    big[0] = 'R';
    Bytes tooLong(SERIAL_MAX_PAYLOAD + 1, 0x45);
    tooLong[0] = 'Q';
    Bytes stream = BadSumWire(first);
    // An oversize frame with a correct sum: encoded by hand since the sender refuses it.
    Bytes withSum = tooLong;
    const uint16_t sum = SerialFrame_Sum(tooLong);
    withSum.push_back(static_cast<uint8_t>(sum >> 8));
    withSum.push_back(static_cast<uint8_t>(sum));
    Bytes oversizeWire(Cobs_MaxEncodedSize(withSum.size()));
    oversizeWire.resize(Cobs_Encode(oversizeWire, withSum));
    stream.insert(stream.end(), oversizeWire.begin(), oversizeWire.end());
    const Bytes good = Wire(first);
    const Bytes bigWire = Wire(big);
    stream.insert(stream.end(), good.begin(), good.end());
    stream.insert(stream.end(), bigWire.begin(), bigWire.begin() + 1000);
    pty.Write(stream);
    Bytes address;
    EXPECT_EQ(PollForFrame(&address), first);
    EXPECT_EQ(address, (Bytes{0x61, kCom}));
    // The rest of the big frame comes a poll later.
    Poll();
    pty.Write(Bytes(bigWire.begin() + 1000, bigWire.end()));
    EXPECT_EQ(PollForFrame(), big);
    EXPECT_TRUE(PollForFrame(nullptr, 50).empty());
}

TEST_F(SerlWinFixture, NinthFrameReplacesTheEighth)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    for (uint8_t i = 1; i <= 9; ++i) {
        pty.Write(Wire({'Q', i}));
    }
    for (int tick = 0; tick < 500 && SerialReceiver_Pending(&d->receiver) < 8; ++tick) {
        Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int tick = 0; tick < 20; ++tick) {
        Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (uint8_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(PollForFrame(nullptr, 100), (Bytes{'Q', i}));
    }
    EXPECT_EQ(PollForFrame(nullptr, 100), (Bytes{'Q', 9}));
    EXPECT_TRUE(PollForFrame(nullptr, 50).empty());
}

TEST_F(SerlWinFixture, WriteFramesThePayloadAndLeavesItUntouched)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    const Bytes frame = QFrame({0x61, 6}, {0x61, 5}, {0x00, 0x11, 0x00});
    const Bytes copy = frame;
    EXPECT_EQ(SerlWin_Write(&d->device, frame.data(), static_cast<int>(frame.size()), nullptr),
              static_cast<int>(frame.size()));
    EXPECT_EQ(frame, copy);
    EXPECT_EQ(pty.Read(), Wire(frame));
    const Bytes tooLong(SERIAL_MAX_PAYLOAD + 1, 1);
    EXPECT_EQ(SerlWin_Write(&d->device, tooLong.data(), static_cast<int>(tooLong.size()), nullptr), 0);
}

namespace {

// The whole tree with the real serial device under SlotSerial.
struct SerialTree : SerlWinFixture {
    TestTree tree;

    void Build()
    {
        tree.Build(false);
        Slot_AttachDevice(Slot_Serial(), &d->device);
        SlotDeviceTable_Add(&d->device);
        tree.Init();
        PathFind_Node()->state = 2;  // keep discovery out of these tests
    }
    // Ticks until the peer's line carries something, or time runs out.
    Bytes TickForPeerBytes(int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        Bytes out;
        do {
            tree.Tick();
            uint8_t buffer[4096];
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                if (out.back() == 0) {
                    return out;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return out;
    }
};

}  // namespace

TEST_F(SerialTree, MessageThroughTheSlotIsAnsweredOverTheLine)
{
    Build();
    ASSERT_TRUE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_IDLE));
    tree.nodes[6].rxResult = 2;
    tree.nodes[6].responsePayload = {0x80, 'o', 'k', 0};
    pty.Write(Wire(QFrame({0x61, 6}, {0x61, 5}, {0x80, 'x', 0})));
    const Bytes answer = TickForPeerBytes();
    ASSERT_EQ(tree.nodes[6].rxPayloads.size(), 1u);
    EXPECT_EQ(tree.nodes[6].rxPayloads[0], (Bytes{0x80, 'x', 0}));
    EXPECT_EQ(answer, Wire(QFrame({0x61, 5}, {0x61, 6}, {0x80, 'o', 'k', 0}, 'R')));
}

TEST_F(SerialTree, PortSwitchRequestedWhilePollingIsCarriedOutByThePoll)
{
    Build();
    TraceCapture trace;
    std::atomic<bool> polling{true};
    // The test thread plays the window thread; the main task's ticks run in a thread of their own.
    std::thread main([&] {
        while (polling) {
            tree.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Once no switch is pending, the state is the last one's: its port with its open's result.
    const auto switchTo = [](int com, int openResult) {
        EXPECT_EQ(SerlWin_RequestComPort(com), 0);
        ASSERT_TRUE(Eventually([] { return !SerlWin_SwitchPending(); }));
        const SerlWinPortState state = SerlWin_PortState();
        EXPECT_EQ(state.com, com);
        EXPECT_EQ(state.openResult, openResult);
    };
    for (int round = 0; round < 3; ++round) {
        switchTo(kMissingCom, -ENOENT);
        switchTo(kCom, 0);
    }
    polling = false;
    main.join();
    EXPECT_EQ(d->device.port, static_cast<uint32_t>(kCom));
    EXPECT_EQ(SerlWin_RequestComPort(256), -1);
    EXPECT_EQ(SerlWin_RequestComPort(-1), -1);
    EXPECT_NE(trace.Take().find("COM9 did not exist"), std::string::npos);

    // Back on the pseudo-terminal (opened exclusively again after the old one was closed), a
    // message still goes through. Every switch took the old port's watcher with it.
    EXPECT_TRUE(d->port.IsOpen());
    EXPECT_TRUE(Eventually([] { return ThreadsNamed("serial watch").size() == 1; }));
    tree.nodes[6].rxResult = 2;
    tree.nodes[6].responsePayload = {0x80, 'b', 0};
    pty.Write(Wire(QFrame({0x61, 6}, {0x61, 5}, {0x80, 'y', 0})));
    EXPECT_EQ(TickForPeerBytes(), Wire(QFrame({0x61, 5}, {0x61, 6}, {0x80, 'b', 0}, 'R')));
    SerlWin_Reset();
    EXPECT_TRUE(Eventually([] { return ThreadsNamed("serial watch").empty(); }));
}

TEST_F(SerialTree, PortThatFailedAtStartCanBeSwitchedToAWorkingOne)
{
    d->device.port = kMissingCom;
    {
        TraceCapture quiet;
        Build();
    }
    EXPECT_FALSE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_IDLE));
    EXPECT_FALSE(Node_HasFlags(&d->device.head, VQM_FLAG_IDLE));
    ASSERT_EQ(SerlWin_RequestComPort(kCom), 0);
    tree.Tick();
    EXPECT_FALSE(SerlWin_SwitchPending());
    EXPECT_TRUE(d->port.IsOpen());
    EXPECT_TRUE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_IDLE));
    EXPECT_FALSE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_BUSY));
    tree.nodes[6].rxResult = 2;
    tree.nodes[6].responsePayload = {0x80, 'c', 0};
    pty.Write(Wire(QFrame({0x61, 6}, {0x61, 5}, {0x80, 'z', 0})));
    EXPECT_EQ(TickForPeerBytes(), Wire(QFrame({0x61, 5}, {0x61, 6}, {0x80, 'c', 0}, 'R')));
}
