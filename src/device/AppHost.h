// The application host: the main task that drives the node tree (init once, then a slot poll
// and an idle tick every 20 ms), the stop that ends every task before the kill event goes
// through the tree, and the assembly of the standard tree.
#pragma once

#include "RORiv/Node/Node.h"
#include "RORiv/Slot/Slot.h"

#include <cstdint>

inline constexpr uint32_t APPHOST_START_DELAY_MS = 500;
inline constexpr uint32_t APPHOST_TICK_MS = 20;

// The nodes of the standard tree that other layers supply; a null entry is left out (its
// endpoint stays empty; a slot without a device stays not ready).
struct AppHost_TreeParts {
    VQM_Node* testHandler = nullptr;        // endpoint 1
    VQM_SlotDevice* serialDevice = nullptr; // under SlotSerial, endpoint 2
    VQM_SlotDevice* socketDevice = nullptr; // under SlotSocket, endpoint 4
    VQM_Node* client = nullptr;             // 5
    VQM_Node* server1 = nullptr;            // 6
    VQM_Node* server2 = nullptr;            // 7
    VQM_Node* global = nullptr;             // 8
    VQM_Node* network = nullptr;            // 9
    VQM_Node* meter = nullptr;              // 10
};

// Fills serialDevice and socketDevice with this system's serial and UDP slot devices, leaving
// the other parts as they are.
void AppHost_UseStandardSlotDevices(AppHost_TreeParts* parts);

// Resets and assembles the tree in its fixed sibling order: Creator -> Root [0] (PathFind),
// TestHandler [1], SlotSerial [2], SlotHI08 [3] (DSP host interface), SlotSocket [4],
// Client [5], Server1 [6], Server2 [7], Global [8], Network [9], Meter [10]; and fills the
// SlotDeviceTable with the present devices in the order serial, DSP host interface, UDP.
void AppHost_AssembleTree(const AppHost_TreeParts& parts);

// Entry function of the main task.
void AppHost_MainTask();
// One poll pass over the slot devices.
void AppHost_PollSlots();
// Stops and joins every task, then sends enVQM_evtKill through the tree; the Creator's result.
int AppHost_Stop();

uint32_t AppHost_MainTaskHandle();
void AppHost_SetMainTaskHandle(uint32_t handle);
// True while the main task's loop runs.
bool AppHost_MainLoopRunning();
// Ticks the main loop has completed since it started.
uint32_t AppHost_TickCount();

// Back to the state before start (tests).
void AppHost_Reset();
