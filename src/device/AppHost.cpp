/*
 * Builds the node tree, drives it from one task and takes it down. Assembly comes first, since the
 * main task sends its init event to the Creator and then alternates slot polls with idle events.
 * Shutdown runs on the caller's thread: it raises the stop flag, joins the tasks, saves the
 * settings and only then sends the kill event. The flag stays raised until AppHost_Reset, so a
 * main task started again before that would leave without init.
 */
#include "device/AppHost.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/HI08Dev.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/Setting.h"

#include <atomic>

namespace {

std::atomic<uint32_t> mainTaskHandle{0};
std::atomic<bool> stopRequested{false};
std::atomic<bool> loopRunning{false};
std::atomic<uint32_t> tickCount{0};

void Attach(VQM_Node* parent, int endpoint, VQM_Node* node)
{
    if (node == nullptr) {
        return;
    }
    Node_AttachChild(parent, node);
    if (endpoint >= 0) {
        Endpoint_Register(endpoint, node);
    }
}

bool Stopping() { return stopRequested.load() || Task_StopRequested(); }

} // namespace

void AppHost_AssembleTree(const AppHost_TreeParts& parts)
{
    // Old links, endpoints and devices go first, so assembling again starts from an empty tree.
    Node_ResetTree();
    PathFind_Reset();
    Slot_ResetAll();
    HI08Dev_Reset();

    VQM_Node* creator = Node_Creator();
    VQM_Node* root = &Node_Root()->head;
    Attach(creator, 0, root);
    Node_AttachChild(root, &PathFind_Node()->head);
    Attach(creator, 1, parts.testHandler);

    Slot_AttachDevice(Slot_Serial(), parts.serialDevice);
    Slot_AttachDevice(Slot_HI08(), &HI08Dev_Device()->device);
    Slot_AttachDevice(Slot_Socket(), parts.socketDevice);
    Attach(creator, 2, &Slot_Serial()->head);
    Attach(creator, 3, &Slot_HI08()->head);
    Attach(creator, 4, &Slot_Socket()->head);
    // Absent devices are skipped, not stored as null, because AppHost_PollSlots ends at the first
    // empty entry: without a serial device, HI08 is added first.
    for (VQM_SlotDevice* device : {parts.serialDevice, &HI08Dev_Device()->device, parts.socketDevice}) {
        if (device != nullptr) {
            SlotDeviceTable_Add(device);
        }
    }

    Attach(creator, 5, parts.client);
    Attach(creator, 6, parts.server1);
    Attach(creator, 7, parts.server2);
    Attach(creator, 8, parts.global);
    Attach(creator, 9, parts.network);
    Attach(creator, 10, parts.meter);
}

void AppHost_MainTask()
{
    // Set before the start delay, so AppHost_MainLoopRunning is already true while the task still
    // waits to send init.
    loopRunning.store(true);
    Task_Sleep(APPHOST_START_DELAY_MS);
    if (!Stopping()) {
        Trace_Printf("Main starting\n");
        Node_BuildRemoteEndpoints();
        VQM_Node* creator = Node_Creator();
        creator->operate(creator, enVQM_evtInit, 0, 0);
        // The loop ends on a stop; AppHost_Stop sends the kill event once this task has ended.
        while (!Stopping()) {
            AppHost_PollSlots();
            creator->operate(creator, enVQM_evtIdle, 0, 0);
            tickCount.fetch_add(1);
            Task_Sleep(APPHOST_TICK_MS);
        }
    }
    loopRunning.store(false);
}

void AppHost_PollSlots()
{
    for (int i = 0; i < VQM_SLOT_DEVICE_TABLE_SIZE; ++i) {
        VQM_SlotDevice* device = SlotDeviceTable_At(i);
        if (device == nullptr) {
            break;
        }
        // A device is polled only while its idle flag is set; clearing the flag pauses polling but
        // keeps its table entry.
        if (device->poll != nullptr && (device->head.flags.load() & VQM_FLAG_IDLE) != 0) {
            device->poll(device);
        }
    }
}

int AppHost_Stop()
{
    stopRequested.store(true);
    Task_StopAll();
    // Cleared after the join, as stopping empties the task table and the old handle could later
    // name another task.
    mainTaskHandle.store(0);
    // Changes made in the last seconds before the stop would otherwise be lost: the idle
    // tick saves only once they are 5 s old, and no task runs any more.
    Setting_SaveIfDirty();
    VQM_Node* creator = Node_Creator();
    return creator->operate(creator, enVQM_evtKill, 0, 0);
}

uint32_t AppHost_MainTaskHandle() { return mainTaskHandle.load(); }
void AppHost_SetMainTaskHandle(uint32_t handle) { mainTaskHandle.store(handle); }
bool AppHost_MainLoopRunning() { return loopRunning.load(); }
uint32_t AppHost_TickCount() { return tickCount.load(); }

void AppHost_Reset()
{
    mainTaskHandle.store(0);
    stopRequested.store(false);
    loopRunning.store(false);
    tickCount.store(0);
    LocalNode_Reset();
}
