/*
 * Runs the host's node tree with recording test nodes and fake slot devices, first by calling the
 * assembly and the poll pass directly, then under the real main task. The threaded cases share an
 * order: assemble the tree, start the task, wait for a condition, stop, then read what the nodes
 * and devices recorded, when no task can still be adding to it. They pin down the order of the
 * stop and when the task sleeps or wakes. The last case tests the station's identity alone,
 * without a tree.
 */
#include "device/host/AppHost.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/HI08Dev.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "support/AppHostRun.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The index in nodes is the node's endpoint number. Entries 0, 2, 3 and 4 stay out of the tree,
// because the root and the three slots hold those endpoints.
class AppHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        Task_InitTable();
        AppHost_Reset();
        for (auto& n : nodes) {
            TestNode_Reset(&n);
        }
        FakeDevice_Reset(&serial, enVQM_slotSerial);
        FakeDevice_Reset(&socket, enVQM_slotSocket);
        socket.device.poll = nullptr;  // like the UDP device: fills its ring by itself
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a case before its own stop, so the hook and any running task are
        // cleared here, while the nodes the task uses still exist.
        Task_SetSleepHookForTest(nullptr);
        Task_StopAll();
    }
    // With withDevices false the serial and UDP slots get no device, which leaves the DSP device
    // alone in the device table.
    AppHost_TreeParts Parts(bool withDevices)
    {
        AppHost_TreeParts p;
        p.testHandler = &nodes[1].head;
        p.serialDevice = withDevices ? &serial.device : nullptr;
        p.socketDevice = withDevices ? &socket.device : nullptr;
        p.client = &nodes[5].head;
        p.server1 = &nodes[6].head;
        p.server2 = &nodes[7].head;
        p.global = &nodes[8].head;
        p.network = &nodes[9].head;
        p.meter = &nodes[10].head;
        return p;
    }
    TestNode nodes[11];
    FakeDevice serial;
    FakeDevice socket;
};

TEST_F(AppHost, AssemblesTheStandardTreeInSiblingOrder)
{
    AppHost_AssembleTree(Parts(true));
    std::vector<VQM_Node*> children;
    for (VQM_Node* n = Node_Creator()->child; n != nullptr; n = n->next) {
        children.push_back(n);
    }
    const std::vector<VQM_Node*> expected{&Node_Root()->head, &nodes[1].head,       &Slot_Serial()->head,
                                          &Slot_HI08()->head, &Slot_Socket()->head, &nodes[5].head,
                                          &nodes[6].head,     &nodes[7].head,       &nodes[8].head,
                                          &nodes[9].head,     &nodes[10].head};
    EXPECT_EQ(children, expected);
    for (int e = 0; e < 11; ++e) {
        EXPECT_EQ(Endpoint_Node(e), expected[static_cast<size_t>(e)]) << e;
    }
    for (int e = 11; e < 20; ++e) {
        EXPECT_EQ(Endpoint_Node(e), nullptr);
    }
    EXPECT_EQ(Node_Root()->head.child, &PathFind_Node()->head);
    EXPECT_EQ(Slot_Device(Slot_HI08()), &HI08Dev_Device()->device);
    EXPECT_EQ(Slot_Device(Slot_Serial())->head.parent, &Slot_Serial()->head);
    EXPECT_EQ(SlotDeviceTable_At(0), &serial.device);
    EXPECT_EQ(SlotDeviceTable_At(1), &HI08Dev_Device()->device);
    EXPECT_EQ(SlotDeviceTable_At(2), &socket.device);
    EXPECT_EQ(SlotDeviceTable_At(3), nullptr);
}

TEST_F(AppHost, PollPassSkipsDevicesWithoutBitZeroAndStopsAtTheFirstNull)
{
    AppHost_AssembleTree(Parts(true));
    Node_Call(Node_Creator(), enVQM_evtInit);
    AppHost_PollSlots();
    EXPECT_EQ(serial.polls, 1);
    Node_ClearFlags(&serial.device.head, VQM_FLAG_IDLE);
    AppHost_PollSlots();
    EXPECT_EQ(serial.polls, 1);
    EXPECT_EQ(socket.polls, 0);  // no poll function

    // Without the serial and UDP devices the DSP device is the only entry and is still polled.
    AppHost_AssembleTree(Parts(false));
    Node_Call(Node_Creator(), enVQM_evtInit);
    // The table has no gaps: without the serial device the DSP device moves from index 1 to index
    // 0, so index 1 is already the end.
    EXPECT_EQ(SlotDeviceTable_At(1), nullptr);
    uint8_t address[] = {0x61, 1};
    const VQM_Block block{2, address};
    const uint8_t frame[] = {'Q', 1, 2};
    ASSERT_EQ(HI08Dev_Write(&HI08Dev_Device()->device, frame, 3, &block), 3);
    AppHost_PollSlots();
    AppHost_PollSlots();
    uint8_t buffer[64];
    // The upper half of the buffer takes the source address, so it can't overlap the up to 32
    // bytes of payload read into the lower half.
    VQM_Block source{32, buffer + 32};
    EXPECT_EQ(HI08Dev_Read(&HI08Dev_Device()->device, buffer, 32, &source), 3);
}

TEST_F(AppHost, MainTaskRunsTheTreeAndStopLeavesNothingRunning)
{
    AppHost_AssembleTree(Parts(true));
    nodes[6].rxResult = 0;
    TraceCapture trace;
    StartMainTask();
    ASSERT_TRUE(Eventually([] { return AppHost_TickCount() >= 1; }));
    // rfind with position 0 matches only at the start, so this line must come before any other
    // trace.
    EXPECT_EQ(trace.Take().rfind("Main starting\n", 0), 0u);
    EXPECT_TRUE(AppHost_MainLoopRunning());
    EXPECT_EQ(Node_Root()->head.type.load(), enVQM_typeRoot);
    // The remote endpoints were built before init: a message to 10000 goes round the DSP.
    EXPECT_EQ(BlockBytes(Node_RemoteEndpoint(0)->block), (Bytes{0x61, 3, 0x61, 0, 0x61, 6}));
    // The DSP list reached PathFind through the running loop.
    EXPECT_TRUE(Eventually([] { return PathFind_CopyList(nullptr, 0) == 4; }));

    const int killResult = AppHost_Stop();
    EXPECT_EQ(killResult, 0);
    EXPECT_FALSE(AppHost_MainLoopRunning());
    EXPECT_EQ(Task_Count(), 0);
    EXPECT_FALSE(Task_IsKernelRunning());
    // Only the endpoints held by test nodes are checked, since the root and the slots keep no
    // event list here.
    for (int e : {1, 5, 6, 7, 8, 9, 10}) {
        ASSERT_FALSE(nodes[e].events.empty());
        EXPECT_EQ(nodes[e].events.back(), enVQM_evtKill) << e;
    }
    EXPECT_EQ(serial.ops.back(), enVQM_oprDevClose);
    EXPECT_EQ(socket.ops.back(), enVQM_oprDevClose);
    EXPECT_EQ(PathFind_Count(), 0);  // PathFind freed its list
    // Nothing runs node code any more.
    const uint32_t ticks = AppHost_TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(AppHost_TickCount(), ticks);
}

// The main task sleeps the start delay before its first pass, and the stop comes within that time.
// The kill is therefore the only event a node sees: no init went before it, and the tick count is
// still 0.
TEST_F(AppHost, StopDuringTheStartDelayStillKillsEveryNode)
{
    AppHost_AssembleTree(Parts(true));
    StartMainTask();
    EXPECT_EQ(AppHost_Stop(), 0);
    EXPECT_EQ(Task_Count(), 0);
    EXPECT_FALSE(AppHost_MainLoopRunning());
    EXPECT_EQ(AppHost_TickCount(), 0u);
    for (int e : {1, 5, 10}) {
        EXPECT_EQ(nodes[e].events, std::vector<int>{enVQM_evtKill}) << e;
    }
}

// A device that, like the UDP device, starts a kernel task of its own when it opens.
std::atomic<bool> deviceTaskRunning{false};
// The task entry takes no arguments, so its state lives in globals. They are atomic because the
// device's task, the main task and the test's thread share them, and the case resets them before
// use.
std::atomic<int> deviceTaskLoops{0};
std::atomic<bool> closedWhileTaskRan{false};

void DeviceTask()
{
    deviceTaskRunning = true;
    while (!Task_StopRequested()) {
        ++deviceTaskLoops;
        Task_Sleep(5);
    }
    deviceTaskRunning = false;
}

// Starts the task on open and notes on close whether it is still running. Both operations then go
// on to the fake device, which records them; a task that can't be created or resumed fails the
// open with -1 before that.
int ThreadedDevice_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    if (operation == enVQM_oprDevOpen) {
        uint32_t handle = 0;
        if (Task_Create(&handle, &DeviceTask, 0, 0) != 0 || Task_Resume(handle) != 0) {
            return -1;
        }
    }
    if (operation == enVQM_oprDevClose && deviceTaskRunning.load()) {
        closedWhileTaskRan = true;
    }
    return FakeDevice_Operate(node, operation, arg1, arg2);
}

TEST_F(AppHost, StopJoinsDeviceTasksBeforeTheKillEvent)
{
    deviceTaskRunning = false;
    deviceTaskLoops = 0;
    closedWhileTaskRan = false;
    socket.device.head.operate = &ThreadedDevice_Operate;
    AppHost_AssembleTree(Parts(true));
    StartMainTask();
    ASSERT_TRUE(Eventually([] { return deviceTaskLoops.load() >= 3; }));
    // The main task and the device's own task.
    EXPECT_EQ(Task_Count(), 2);
    AppHost_Stop();
    EXPECT_FALSE(deviceTaskRunning.load());
    // The flag falls only when DeviceTask leaves its loop, so a close that came before the join
    // would have been caught in ThreadedDevice_Operate.
    EXPECT_FALSE(closedWhileTaskRan.load());
    EXPECT_EQ(socket.ops.back(), enVQM_oprDevClose);
    EXPECT_EQ(Task_Count(), 0);
}

std::mutex sleepsMutex;
std::vector<uint32_t> sleeps;

// Notes the time asked for but sleeps just 1 ms, so the case gets its 21 sleeps quickly. The lock
// is released before sleeping so that the waiting test can read the list meanwhile.
void RecordSleep(uint32_t ms)
{
    {
        std::lock_guard lock(sleepsMutex);
        sleeps.push_back(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(AppHost, LoopSleepsTheStartDelayThenATickAtATime)
{
    {
        std::lock_guard lock(sleepsMutex);
        sleeps.clear();
    }
    // Set before the task starts, or the start delay would be missing from the front of the list.
    Task_SetSleepHookForTest(&RecordSleep);
    AppHost_AssembleTree(Parts(true));
    StartMainTask();
    // A pass that handed work to the next one (a node raising its own flag) is followed by that
    // pass at once; every other pass sleeps a tick of the hook's time.
    ASSERT_TRUE(Eventually([] {
        std::lock_guard lock(sleepsMutex);
        return sleeps.size() >= 21;
    }));
    AppHost_Stop();
    std::lock_guard lock(sleepsMutex);
    ASSERT_GE(sleeps.size(), 21u);
    EXPECT_EQ(sleeps[0], APPHOST_START_DELAY_MS);
    for (size_t i = 1; i < sleeps.size(); ++i) {
        EXPECT_EQ(sleeps[i], APPHOST_TICK_MS) << i;
    }
    // The first of the 21 sleeps is the start delay and each of the other 20 follows a pass, so
    // the serial device was polled at least 20 times.
    EXPECT_GE(serial.polls, 20);
}

TEST_F(AppHost, AnIdleTreeMakesNoPassWhileNothingIsDue)
{
    AppHost_AssembleTree(Parts(true));
    StartMainTask();
    ASSERT_TRUE(Eventually([] { return PathFind_CopyList(nullptr, 0) == 4; }));
    // Neither the test nodes nor the fake devices have timed work, so once the start-up's node
    // lists are in, nothing is due and the task sleeps instead of ticking.
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(PassesOver(1000), 0u);
    EXPECT_TRUE(AppHost_MainLoopRunning());
    AppHost_Stop();
}

TEST_F(AppHost, WorkHandedOverFromAnotherThreadWakesTheSleepingTask)
{
    nodes[5].sendDest = 6;
    nodes[6].rxResult = 1;  // taken, no answer
    AppHost_AssembleTree(Parts(true));
    StartMainTask();
    ASSERT_TRUE(Eventually([] { return PathFind_CopyList(nullptr, 0) == 4; }));
    // Without this wait a pass left over from the start-up could pick up the flag, and the case
    // would succeed without any wake.
    ASSERT_TRUE(Quiet());
    // The task sleeps with nothing due: only the wake that setting the flag gives can make it
    // send now.
    Node_SetFlags(&nodes[5].head, VQM_FLAG_TX);
    // The main task clears the flag when it has sent, so the test can watch it from outside; the
    // send count is read only after the stop.
    EXPECT_TRUE(Eventually([this] { return !Node_HasFlags(&nodes[5].head, VQM_FLAG_TX); }));
    AppHost_Stop();
    EXPECT_EQ(nodes[5].sends, 1);
    ASSERT_EQ(nodes[6].rxPayloads.size(), 1u);
    EXPECT_EQ(nodes[6].rxPayloads[0], nodes[5].sendPayload);
}

TEST_F(AppHost, WorkDueLaterWakesTheTaskWhenItIsDue)
{
    // A node whose idle work is due later reports the time: the sleeping task wakes for it, runs
    // it then (the node checks the time itself), and sleeps again.
    static std::atomic<uint32_t> dueAt{0};
    // Static, because a lambda that becomes a plain function pointer can't capture locals. A dueAt
    // of 0 means no work is waiting.
    static std::atomic<int> ran{0};
    dueAt.store(0);
    ran.store(0);
    nodes[9].head.operate = [](VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2) {
        if (operation == enVQM_evtIdle && dueAt.load() != 0) {
            const uint32_t now = Time_GetMs();
            // The signed difference stays right when the millisecond counter wraps: now 5 and due
            // 0xFFFFFFFB give 10, which is due, while 400 ms ahead gives -400, which is not.
            if (static_cast<int32_t>(now - dueAt.load()) >= 0) {
                dueAt.store(0);
                ran.fetch_add(1);
            } else {
                // An idle pass that comes too early reports the time again, so the task still
                // knows when to wake.
                Wake_DueAt(dueAt.load());
            }
            return 0;
        }
        return TestNode_Operate(node, operation, arg1, arg2);
    };
    AppHost_AssembleTree(Parts(true));
    StartMainTask();
    ASSERT_TRUE(Eventually([] { return PathFind_CopyList(nullptr, 0) == 4; }));
    ASSERT_TRUE(Quiet());
    // The time must be stored before the flag is set: the task may run the idle event at once, and
    // with dueAt still 0 it would report no time and sleep on.
    dueAt.store(Time_GetMs() + 400);
    Node_SetFlags(&nodes[9].head, VQM_FLAG_IDLE);  // hands the work over (and wakes the task)
    EXPECT_TRUE(Eventually([] { return ran.load() == 1; }));
    // Measured before the stop, while the task could still tick; it shows that the finished work
    // leaves no further wake behind.
    const uint32_t passes = PassesOver(1000);
    AppHost_Stop();
    EXPECT_EQ(passes, 0u);
    EXPECT_EQ(ran.load(), 1);
}

TEST(LocalNode, IdentityDefaultsNullPointersAndLongNames)
{
    LocalNode_Reset();
    char name[LOCAL_NODE_NAME_SIZE];
    uint32_t serial = 0;
    LocalNode_GetInfo(name, &serial);
    EXPECT_STREQ(name, "PC_Remote");
    EXPECT_EQ(serial, 1234567u);

    // The filler shows that a null name pointer leaves the caller's buffer alone; the serial's 7
    // does the same for a null serial pointer.
    std::memset(name, 'x', sizeof name);
    LocalNode_SetInfo(0x11201F, "Curve_Desk2");
    LocalNode_GetInfo(nullptr, &serial);
    EXPECT_EQ(serial, 0x11201Fu);
    EXPECT_EQ(name[0], 'x');  // untouched
    serial = 7;
    LocalNode_GetInfo(name, nullptr);
    EXPECT_STREQ(name, "Curve_Desk2");
    EXPECT_EQ(serial, 7u);

    const std::string longName(70, 'n');
    LocalNode_SetInfo(1, longName.c_str());
    LocalNode_GetInfo(name, nullptr);
    // Of 70 characters 63 are kept, and a terminator must follow them for this string to end
    // there.
    EXPECT_EQ(std::string(name), longName.substr(0, 63));
    LocalNode_SetInfo(1, "");
    LocalNode_GetInfo(name, nullptr);
    EXPECT_STREQ(name, "");
    // The identity outlives the case, so the defaults are put back for whatever runs next.
    LocalNode_Reset();
}

}  // namespace
