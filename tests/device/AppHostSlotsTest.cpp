// The standard tree with this system's own serial and UDP slot devices, run by the real main
// task: the UDP device's two tasks join the table at init and the stop ends all of them.
#include "device/AppHost.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTasking.h"
#include "platform/SerialPort.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

template <typename Pred>
bool Eventually(Pred pred, int ms = 10000)
{
    for (int i = 0; i < ms; ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

struct Pty {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    bool Open()
    {
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            return false;
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        return true;
    }
    ~Pty()
    {
        ::close(slave);
        ::close(master);
    }
    // True once these bytes have come from our side (the station's own 'n' requests of its
    // discovery may come first).
    bool Receives(const Bytes& expected, int ms) const
    {
        Bytes out;
        uint8_t buffer[512];
        for (int i = 0; i < ms / 2; ++i) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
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
};

Bytes Wire(const Bytes& payload)
{
    Bytes wire(Cobs_MaxEncodedSize(payload.size() + 2));
    wire.resize(SerialFrame_Encode(wire, payload));
    return wire;
}

class AppHostSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(com1.Open());
        ASSERT_TRUE(com2.Open());
        plat::SerialPort_ConfigurePath(1, com1.name);
        plat::SerialPort_ConfigurePath(2, com2.name);
        Task_InitTable();
        AppHost_Reset();
        SerlWin_Reset();
        SocketDev_Reset();
        // Any free port: the service port is privileged and other tests may hold it.
        plat::UdpSocket probe;
        probe.Open();
        probe.Bind(plat::UDP_ANY_ADDRESS, 0);
        plat::UdpEndpoint at;
        probe.LocalEndpoint(&at);
        probe.Close();
        SocketDev_SetServicePort(at.port);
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
    void StartMainTask()
    {
        uint32_t handle = 0;
        ASSERT_EQ(Task_Create(&handle, &AppHost_MainTask, 0, 0), 0u);
        AppHost_SetMainTaskHandle(handle);
        ASSERT_EQ(Task_Resume(handle), 0u);
        ASSERT_EQ(Task_StartAll(), 0u);
    }
    Pty com1;
    Pty com2;
    TestNode nodes[11];
};

} // namespace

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
    EXPECT_TRUE(com1.Receives(Wire(info), 5000));

    // The switch asked for from this thread (the window thread's place) is done by the main
    // task: the answer now comes on COM2.
    ASSERT_EQ(SerlWin_RequestComPort(2), 0);
    ASSERT_TRUE(Eventually([] { return !SerlWin_SwitchPending(); }));
    ASSERT_EQ(::write(com2.master, "\x02\x6E\x02\x6E\x00", 5), 5);
    EXPECT_TRUE(com2.Receives(Wire(info), 5000));

    TraceCapture trace;
    AppHost_Stop();
    EXPECT_EQ(Task_Count(), 0);
    EXPECT_FALSE(SocketDev_Device()->dataSocket.IsOpen());
    EXPECT_FALSE(SocketDev_Device()->responderSocket.IsOpen());
    EXPECT_FALSE(SerlWin_Device()->port.IsOpen());
    EXPECT_EQ(trace.Take().find("Socket closed"), std::string::npos);
}
