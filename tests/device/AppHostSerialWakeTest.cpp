// The real main task with the serial device on a pseudo-terminal: the task sleeps while the port
// is silent, and bytes from the peer, or the peer going away, wake it.
#include "device/host/AppHost.h"

#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTasking.h"
#include "platform/SerialPort.h"
#include "support/AppHostRun.h"
#include "support/PtyPeer.h"
#include "support/SerialFrames.h"
#include "support/ThreadState.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kCom = 4;
constexpr int kOtherCom = 5;
constexpr const char* kWatcherName = "serial watch";

// True once the line from the station has carried these bytes (after whatever came first).
bool Receives(const PtyPeer& pty, const Bytes& expected)
{
    Bytes out;
    return Eventually([&] {
        uint8_t buffer[512];
        for (ssize_t n = ::read(pty.master, buffer, sizeof buffer); n > 0;
             n = ::read(pty.master, buffer, sizeof buffer)) {
            out.insert(out.end(), buffer, buffer + n);
        }
        return std::search(out.begin(), out.end(), expected.begin(), expected.end()) != out.end();
    });
}

Bytes Info(uint32_t serial, const char* name, uint32_t productId)
{
    Bytes b(SERIAL_NODE_INFO_CAPACITY);
    b.resize(static_cast<size_t>(SerialIdentity_EncodeInfo(b, serial, name, productId)));
    return b;
}

// Answers every message with its own payload.
int EchoNode(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    if (operation != enVQM_evtMsgRx) {
        return TestNode_Operate(node, operation, arg1, arg2);
    }
    reinterpret_cast<TestNode*>(node)->rxPayloads.push_back(BlockBytes(Message_From(arg1)->payload));
    return 2;
}

class AppHostSerialWake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Open(kCom));
        Task_InitTable();
        AppHost_Reset();
        SerlWin_Reset();
        SerlWin_SetStartPort(kCom);
        for (auto& n : nodes) {
            TestNode_Reset(&n);
        }
        nodes[6].head.operate = &EchoNode;
    }
    void TearDown() override
    {
        Task_StopAll();
        SerlWin_Reset();
        plat::SerialPort_ResetPaths();
    }
    // The test nodes, the real serial device, and no UDP device (its tasks would wake the
    // main task for discovery of their own).
    void Start()
    {
        AppHost_TreeParts p;
        p.testHandler = &nodes[1].head;
        p.serialDevice = &SerlWin_Device()->device;
        p.client = &nodes[5].head;
        p.server1 = &nodes[6].head;
        p.server2 = &nodes[7].head;
        p.global = &nodes[8].head;
        p.network = &nodes[9].head;
        p.meter = &nodes[10].head;
        AppHost_AssembleTree(p);
        StartMainTask();
        // The start-up's discovery asks the peer who it is; the answer makes its list (the DSPs'
        // four and the peer), after which nothing is due.
        ASSERT_TRUE(Receives(pty, Wire({'n'})));
        pty.Write(Wire(Info(77, "Fader", 3)));
        ASSERT_TRUE(Eventually([] { return PathFind_CopyList(nullptr, 0) == 5; }));
        ASSERT_TRUE(Quiet());
    }
    // The peer sends a message to node 6; its answer on the line shows the message came in.
    // Node 6 answers with what it was sent.
    static void Exchange(const PtyPeer& peer, uint8_t tag)
    {
        peer.Write(Wire(QFrame({0x61, 6}, {0x61, 5}, {0x80, tag, 0})));
        EXPECT_TRUE(Receives(peer, Wire(QFrame({0x61, 5}, {0x61, 6}, {0x80, tag, 0}, 'R'))));
    }
    PtyPeer pty;
    TestNode nodes[11];
};

}  // namespace

TEST_F(AppHostSerialWake, AnOpenSilentPortLetsTheTaskSleep)
{
    Start();
    // A port read every tick would make 50 passes in this second.
    EXPECT_EQ(SerlWin_PortState().openResult, 0);
    EXPECT_EQ(PassesOver(1000), 0u);
    EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).size() == 1; }));
    AppHost_Stop();
}

TEST_F(AppHostSerialWake, BytesFromThePeerWakeTheSleepingTask)
{
    Start();
    // Nothing is due: only the port's wake can bring each message in and its answer out.
    for (uint8_t tag = 'a'; tag <= 'e'; ++tag) {
        Exchange(pty, tag);
    }
    // And the task sleeps again once they are done.
    EXPECT_TRUE(Quiet());
    AppHost_Stop();
    ASSERT_EQ(nodes[6].rxPayloads.size(), 5u);
    EXPECT_EQ(nodes[6].rxPayloads[4], (Bytes{0x80, 'e', 0}));
}

TEST_F(AppHostSerialWake, APeerThatGoesAwayWakesTheTaskOnceAndASwitchBringsTheLineBack)
{
    Start();
    TraceCapture trace;
    const uint32_t before = AppHost_TickCount();
    ::close(pty.master);
    pty.master = -1;
    ASSERT_TRUE(Eventually([&] { return AppHost_TickCount() != before; }));
    // The hung-up port is readable for good; the task does not keep coming back to it.
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(PassesOver(500), 0u);

    // Another port, chosen as the window would: the old watcher goes with the old port.
    PtyPeer other;
    ASSERT_TRUE(other.Open(kOtherCom));
    ASSERT_EQ(SerlWin_RequestComPort(kOtherCom), 0);
    // The hung-up port stays open until the switch closes it and opens the new one.
    ASSERT_TRUE(Eventually([] { return !SerlWin_SwitchPending(); }));
    EXPECT_EQ(SerlWin_PortState().com, kOtherCom);
    EXPECT_EQ(SerlWin_PortState().openResult, 0);
    EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).size() == 1; }));
    Exchange(other, 'f');
    AppHost_Stop();
    EXPECT_FALSE(SerlWin_Device()->port.IsOpen());
    EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).empty(); }));
}

TEST_F(AppHostSerialWake, ASilentPeerGetsItsEmptyListAtTheTimeTheTicksGaveIt)
{
    Start();
    // The peer is asked again and says nothing: the hundredth try falls due about two seconds
    // after the request, as a try a tick gave it, without the ticks in between.
    const uint32_t passes = AppHost_TickCount();
    const auto asked = std::chrono::steady_clock::now();
    PathFind_RequestRefresh();
    ASSERT_TRUE(Receives(pty, Wire({'n'})));
    ASSERT_TRUE(Eventually([] { return PathFind_CopyList(nullptr, 0) == 4; }));
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(took, std::chrono::milliseconds((SERIAL_NODE_QUERY_TRIES - 1) * WAKE_TICK_MS - 50));
    EXPECT_LT(AppHost_TickCount() - passes, 20u);
    AppHost_Stop();
}
