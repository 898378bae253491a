// The standard tree with this system's own serial and UDP slot devices, run by the real main
// task: the UDP device's two tasks join the table at init and the stop ends all of them.
#include "device/host/AppHost.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTasking.h"
#include "platform/SerialPort.h"
#include "support/AppHostRun.h"
#include "support/PtyPeer.h"
#include "support/SerialFrames.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// True once these bytes have come from our side (the station's own 'n' requests of its
// discovery may come first).
bool Receives(const PtyPeer& pty, const Bytes& expected, int ms)
{
    Bytes out;
    uint8_t buffer[512];
    for (int i = 0; i < ms / 2; ++i) {
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            if (std::search(out.begin(), out.end(), expected.begin(), expected.end()) != out.end()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class AppHostSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(com1.Open(1));
        ASSERT_TRUE(com2.Open(2));
        Task_InitTable();
        AppHost_Reset();
        SerlWin_Reset();
        SocketDev_Reset();
        SocketDev_SetServicePort(FreeUdpPort());
        LocalNode_SetInfo(0x11201F, "Curve_Desk2");
        for (auto& n : nodes) {
            TestNode_Reset(&n);
        }
    }
    void TearDown() override
    {
        Task_StopAll();
        SerlWin_Reset();
        SocketDev_Reset();
        plat::SerialPort_ResetPaths();
    }
    AppHost_TreeParts Parts()
    {
        AppHost_TreeParts p;
        p.testHandler = &nodes[1].head;
        p.client = &nodes[5].head;
        p.server1 = &nodes[6].head;
        AppHost_UseStandardSlotDevices(&p);
        return p;
    }
    PtyPeer com1;
    PtyPeer com2;
    TestNode nodes[11];
};

}  // namespace

TEST_F(AppHostSlots, StandardDevicesTakeTheirPlacesInTheTree)
{
    const AppHost_TreeParts parts = Parts();
    EXPECT_EQ(parts.serialDevice, &SerlWin_Device()->device);
    EXPECT_EQ(parts.socketDevice, &SocketDev_Device()->device);
    AppHost_AssembleTree(parts);
    EXPECT_EQ(Slot_Device(Slot_Serial()), &SerlWin_Device()->device);
    EXPECT_EQ(Slot_Device(Slot_Socket()), &SocketDev_Device()->device);
    EXPECT_EQ(SlotDeviceTable_At(0), &SerlWin_Device()->device);
    EXPECT_EQ(SlotDeviceTable_At(1), &HI08Dev_Device()->device);
    EXPECT_EQ(SlotDeviceTable_At(2), &SocketDev_Device()->device);
    EXPECT_EQ(SlotDeviceTable_At(3), nullptr);
    EXPECT_EQ(Endpoint_Node(2), &Slot_Serial()->head);
    EXPECT_EQ(Endpoint_Node(4), &Slot_Socket()->head);
}

TEST_F(AppHostSlots, MainTaskOpensBothDevicesAndStopEndsEveryTask)
{
    AppHost_AssembleTree(Parts());
    StartMainTask();
    // Main task, receive task and responder.
    ASSERT_TRUE(Eventually([] { return AppHost_TickCount() >= 3; }));
    EXPECT_EQ(Task_Count(), 3);
    EXPECT_TRUE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_IDLE));
    EXPECT_TRUE(Node_HasFlags(&Slot_Socket()->head, VQM_FLAG_IDLE));

    // The serial peer asks who we are and is answered by the main task's poll.
    ASSERT_EQ(::write(com1.master, "\x02\x6E\x02\x6E\x00", 5), 5);
    Bytes info(SERIAL_NODE_INFO_CAPACITY);
    info.resize(static_cast<size_t>(SerialIdentity_EncodeInfo(info, 0x11201F, "Curve_Desk2", 0)));
    EXPECT_TRUE(Receives(com1, Wire(info), 5000));

    // The switch asked for from this thread (the window thread's place) is done by the main
    // task: the answer now comes on COM2.
    ASSERT_EQ(SerlWin_RequestComPort(2), 0);
    ASSERT_TRUE(Eventually([] { return !SerlWin_SwitchPending(); }));
    ASSERT_EQ(::write(com2.master, "\x02\x6E\x02\x6E\x00", 5), 5);
    EXPECT_TRUE(Receives(com2, Wire(info), 5000));

    TraceCapture trace;
    AppHost_Stop();
    EXPECT_EQ(Task_Count(), 0);
    EXPECT_FALSE(SocketDev_Device()->dataSocket.IsOpen());
    EXPECT_FALSE(SocketDev_Device()->responderSocket.IsOpen());
    EXPECT_FALSE(SerlWin_Device()->port.IsOpen());
    EXPECT_EQ(trace.Take().find("Socket closed"), std::string::npos);
}
