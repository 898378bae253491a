// The station's start-up as the shell runs it: the order of its steps, what a failing step
// leaves behind, the identity it stores, and the serial slot on a missing port and on a switch.
#include "device/host/AppHost.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/model/FsPort.h"
#include "platform/SerialPort.h"
#include "platform/UdpSocket.h"
#include "support/AppHostRun.h"
#include "support/PtyPeer.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex stepsMutex;
std::vector<std::string> steps;

void Step(const char* name)
{
    std::lock_guard lock(stepsMutex);
    steps.emplace_back(name);
}

std::vector<std::string> Steps()
{
    std::lock_guard lock(stepsMutex);
    return steps;
}

uint32_t meterTask = 0;
std::atomic<bool> meterRan{false};

void MeterEntry()
{
    meterRan = true;
    while (!Task_StopRequested()) {
        Task_Sleep(10);
    }
}

void ClearImage() { Step("preset image"); }
uint32_t CreateMeter()
{
    Step("meter task");
    return Task_Create(&meterTask, &MeterEntry, 0, 0);
}
uint32_t StartMeter()
{
    Step("meter start");
    return Task_Resume(meterTask);
}
uint32_t InstallPresets()
{
    Step("preset group");
    return NO_ERROR;
}
uint32_t CliStart()
{
    Step("console");
    return NO_ERROR;
}
constexpr uint32_t kRefused = 0x80001234;
uint32_t CliRefuses()
{
    Step("console");
    return kRefused;
}

class AppHostStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard lock(stepsMutex);
            steps.clear();
        }
        meterTask = 0;
        meterRan.store(false);
        cliHooks = Cli_GetAppHooks();
        root = std::filesystem::temp_directory_path() / ("apphost-start-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ASSERT_EQ(FsPort_SetRoot(root.string()), 0);
        {
            std::lock_guard lock(stepsMutex);
            steps.clear();
        }
        meterRan = false;
        cliHooks = Cli_GetAppHooks();
        AppHost_Reset();
        SerlWin_Reset();
        SocketDev_Reset();
        SocketDev_SetServicePort(FreeUdpPort());
        plat::SerialPort_ConfigurePath(9, "/nonexistent/sonvale-tty");
        AppHost_StartHooks hooks;
        hooks.clearPresetImage = &ClearImage;
        hooks.createMeterTask = &CreateMeter;
        hooks.startMeter = &StartMeter;
        hooks.installPresetCli = &InstallPresets;
        AppHost_SetStartHooks(hooks);
    }
    void TearDown() override
    {
        AppHost_Stop();
        Task_StopAll();
        SerlWin_Reset();
        SocketDev_Reset();
        plat::SerialPort_ResetPaths();
        AppHost_Reset();
        FsPort_ResetForTest();
        Cli_SetAppHooks(cliHooks);
        std::filesystem::remove_all(root);
        // A case's console hook (one that refuses the start) must not reach the next case.
        Cli_SetAppHooks(cliHooks);
    }
    std::filesystem::path root;
    CliAppHooks cliHooks;
};

TEST_F(AppHostStart, StepsRunInOrderAndEveryTaskRuns)
{
    CliAppHooks cli = Cli_GetAppHooks();
    cli.start = &CliStart;
    Cli_SetAppHooks(cli);
    TraceCapture trace;
    const std::string longName(70, 'n');
    ASSERT_EQ(AppHost_Start(9, 0x11201F, longName.c_str()), NO_ERROR);

    // The meter task is created after the console task and before the main task; the
    // interpreter comes after the tasks, the groups after it, the meter start last.
    EXPECT_EQ(Steps(),
              (std::vector<std::string>{"preset image", "meter task", "console", "preset group", "meter start"}));
    EXPECT_EQ(Task_Count(), 3);
    EXPECT_TRUE(Task_IsKernelRunning());
    EXPECT_TRUE(Eventually([] { return meterRan && AppHost_TickCount() > 2; }));
    EXPECT_NE(Console_TaskHandle(), 0u);
    EXPECT_NE(AppHost_MainTaskHandle(), 0u);

    // Every group is there: sys, vqm, client, net and the root file tools.
    for (auto [group, name] : {std::pair{"sys", "getmask"},
                               {"vqm", "nodes"},
                               {"client", "msg"},
                               {"net", "cluster"},
                               {"net", "defaultMap"},
                               {"", "dir"},
                               {"file", "test"}}) {
        EXPECT_NE(Cli_FindDescriptor(group, name), nullptr) << group << ":" << name;
    }

    char name[LOCAL_NODE_NAME_SIZE] = {};
    uint32_t serial = 0;
    LocalNode_GetInfo(name, &serial);
    EXPECT_EQ(std::string(name), longName.substr(0, 63));
    EXPECT_EQ(serial, 0x11201Fu);
}

TEST_F(AppHostStart, FailingInterpreterLeavesTheTasksCreatedButNeverRun)
{
    CliAppHooks cli = Cli_GetAppHooks();
    cli.start = &CliRefuses;
    Cli_SetAppHooks(cli);
    EXPECT_EQ(AppHost_Start(9, 1, ""), kRefused);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"preset image", "meter task", "console"}));
    EXPECT_EQ(Task_Count(), 3);
    EXPECT_FALSE(Task_IsKernelRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(meterRan);
    EXPECT_FALSE(AppHost_MainLoopRunning());
    EXPECT_EQ(Cli_FindDescriptor("net", "cluster"), nullptr);

    char name[LOCAL_NODE_NAME_SIZE] = {'x'};
    LocalNode_GetInfo(name, nullptr);
    EXPECT_STREQ(name, "");
}

TEST_F(AppHostStart, MissingPortLeavesTheSerialSlotNotReadyUntilASwitchSucceeds)
{
    PtyPeer com;
    ASSERT_TRUE(com.Open(10));
    TraceCapture trace;
    ASSERT_EQ(AppHost_Start(9, 1, "station"), NO_ERROR);
    ASSERT_TRUE(Eventually([] { return AppHost_TickCount() > 3; }));
    // The port failed to open at start: the slot is not ready and its device is not polled.
    EXPECT_EQ(SerlWin_PortState().com, 9);
    EXPECT_LT(SerlWin_PortState().openResult, 0);
    EXPECT_FALSE(Node_HasFlags(&SerlWin_Device()->device.head, VQM_FLAG_IDLE));
    EXPECT_FALSE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_IDLE));
    // Once no switch is pending, the port's state is the last switch's.
    const auto switched = [] {
        EXPECT_TRUE(Eventually([] { return !SerlWin_SwitchPending(); }));
        return SerlWin_PortState();
    };

    // A switch to a port that exists opens it on the main task, and the slot works.
    AppHost_SetComPort(10);
    SerlWinPortState state = switched();
    EXPECT_EQ(state.com, 10);
    EXPECT_EQ(state.openResult, 0);
    EXPECT_TRUE(Node_HasFlags(&Slot_Serial()->head, VQM_FLAG_IDLE));

    // To a missing one: the old port is closed and the open error printed.
    trace.Take();
    AppHost_SetComPort(9);
    state = switched();
    EXPECT_EQ(state.com, 9);
    EXPECT_LT(state.openResult, 0);
    EXPECT_TRUE(Eventually([&] { return trace.Take().find("COM9") != std::string::npos; }, 2000));

    // And back.
    AppHost_SetComPort(10);
    state = switched();
    EXPECT_EQ(state.com, 10);
    EXPECT_EQ(state.openResult, 0);
}

}  // namespace

TEST_F(AppHostStart, AnIdleStationPassesOnlyWhenItsTimedWorkIsDue)
{
    CliAppHooks cli = Cli_GetAppHooks();
    cli.start = &CliStart;
    Cli_SetAppHooks(cli);
    ASSERT_EQ(AppHost_Start(9, 1, "station"), NO_ERROR);
    ASSERT_TRUE(AppHost_WaitFirstTick(APPHOST_FIRST_TICK_WAIT_MS));
    // The real tree with no unit and no peer: what is left is the network pass every 6 s and the
    // discovery round it starts (the search window, the lists). A loop that ticked would pass
    // 150 times in these 3 s.
    const uint32_t before = AppHost_TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const uint32_t passes = AppHost_TickCount() - before;
    EXPECT_LE(passes, 15u);
    EXPECT_TRUE(AppHost_MainLoopRunning());
}

TEST_F(AppHostStart, AnIdleStationWithItsPortOpenPassesOnlyWhenItsTimedWorkIsDue)
{
    CliAppHooks cli = Cli_GetAppHooks();
    cli.start = &CliStart;
    Cli_SetAppHooks(cli);
    PtyPeer com;
    ASSERT_TRUE(com.Open(10));
    ASSERT_EQ(AppHost_Start(10, 1, "station"), NO_ERROR);
    ASSERT_TRUE(AppHost_WaitFirstTick(APPHOST_FIRST_TICK_WAIT_MS));
    ASSERT_TRUE(Eventually([] { return SerlWin_PortState().openResult == 0; }));
    // The same as without a port, with a peer that never says a word: the port itself is no
    // timed work, and the discovery's question to the peer waits for its answer without ticking.
    const uint32_t before = AppHost_TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const uint32_t passes = AppHost_TickCount() - before;
    EXPECT_LE(passes, 15u);
    EXPECT_TRUE(AppHost_MainLoopRunning());
}
