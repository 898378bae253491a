// The application host: the main task that drives the node tree (init once, then a pass of slot
// polls and idle work whenever work is due or handed over, see VQKernel/VQWake.h), the stop that ends every task before the kill event goes
// through the tree, and the assembly of the standard tree.
#pragma once

#include "RORiv/Node/Node.h"
#include "RORiv/Slot/Slot.h"
#include "VQKernel/VQWake.h"
#include "device/model/FsPort.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t APPHOST_START_DELAY_MS = 500;
inline constexpr uint32_t APPHOST_TICK_MS = WAKE_TICK_MS;
// Passes in a row without the tick's sleep while slots keep taking frames.
inline constexpr int APPHOST_BUSY_PASSES = 500;

// The nodes of the standard tree that other layers supply; a null entry is left out (its
// endpoint stays empty; a slot without a device stays not ready).
struct AppHost_TreeParts {
    VQM_Node* testHandler = nullptr;         // endpoint 1
    VQM_SlotDevice* serialDevice = nullptr;  // under SlotSerial, endpoint 2
    VQM_SlotDevice* socketDevice = nullptr;  // under SlotSocket, endpoint 4
    VQM_Node* client = nullptr;              // 5
    VQM_Node* server1 = nullptr;             // 6
    VQM_Node* server2 = nullptr;             // 7
    VQM_Node* global = nullptr;              // 8
    VQM_Node* network = nullptr;             // 9
    VQM_Node* meter = nullptr;               // 10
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
// Stops and joins every task, writes unsaved settings, then sends enVQM_evtKill through the
// tree: the Creator's result, or APPHOST_STOP_NOT_SAVED when unsaved changes could not be
// written (the reason has been printed), so the program can end with a failure status. The
// value is none of the node result codes.
inline constexpr int APPHOST_STOP_NOT_SAVED = -1000;
int AppHost_Stop();

uint32_t AppHost_MainTaskHandle();
void AppHost_SetMainTaskHandle(uint32_t handle);
// True while the main task's loop runs.
bool AppHost_MainLoopRunning();
// Passes the main loop has completed since it started.
uint32_t AppHost_TickCount();

// Back to the state before start: the host's own state, the local identity and the start
// hooks. AppHost_Start does the part of this that a second start needs by itself.
void AppHost_Reset();

// ---- Start-up ------------------------------------------------------------------------------

// The identity the stations of this product start with, and the COM port of the serial slot.
inline constexpr uint32_t APPHOST_DEFAULT_SERIAL = 0x11201F;
inline constexpr const char* APPHOST_DEFAULT_NAME = "Curve_Desk2";
inline constexpr uint8_t APPHOST_DEFAULT_COM = 1;
// The station's data folder: $XDG_DATA_HOME/sonvale/, else $HOME/.local/share/sonvale/, else
// ./sonvale/. A relative preset root of the desktop profile lies below it.
std::string AppHost_DataFolder();
// The preset root (also the file-system root where settings.svl lives) a station uses when it
// is given none: "Presets/" in the data folder, the desktop profile's default, so that both
// programs share presets and settings.
std::string AppHost_DefaultRoot();
// Two stations on one root would both save over each other's settings: the first to start takes
// a lock on a file in the root, held until the process ends. An empty text when this process
// holds it now, else the one line that says why not (naming the other station's process id).
inline constexpr const char* APPHOST_LOCK_FILE = FS_LOCK_FILE_NAME;
// The start-up report every program gives once the tree is up: the root, the left-overs
// AppHost_OpenRoot removed, the settings, the COM port, the discovery port and the identity. The
// options name how a user chooses another COM port and discovery port in that program.
std::string AppHost_StartReport(const std::string& comOptions, const std::string& udpOptions);
// What keeps the station from working fully now, each said whole and in a few words (for a
// narrow status bar): settings that are not being saved, a COM port that did not open, a
// discovery port that is not bound or not used, no network adapter up. Empty when all is well.
struct AppHostProblem {
    std::string text;
    std::string brief;
};
std::vector<AppHostProblem> AppHost_Problems();
// A station that cannot have its discovery port would run half-deaf (other stations cannot find
// it, or find only one of two), so it refuses to start unless it was asked to run without the
// network. Before the start: whether the service port can be bound now; after it: whether the
// discovery responder bound it. Each answers one line naming the port, the reason and the way
// out (udpOptions: how to choose another port, "" when the program has none; offOption: how to
// run without the network), or "" when all is well.
std::string AppHost_CheckDiscoveryPort(const std::string& udpOptions, const std::string& offOption);
std::string AppHost_DiscoveryRefusal(const std::string& udpOptions, const std::string& offOption);
std::string AppHost_LockRoot();

// The one way every program that runs the device software (the desktop program, the headless
// station, panel-drive) opens its preset root before AppHost_Start: the path made absolute against
// the working folder once, so that no later path is taken relative to anything; the root folder
// made (and the folders above it), opened and locked before anything in it is touched, so a
// station refused because another holds the root has changed nothing there; then the preset
// folders made, a write checked, the file-system root set to the opened folder, and the temporary
// files of stores cut short removed where stores make them (the root and its preset folders). root
// is the absolute path (ending in '/' once set); why is empty when the root is open, else the
// reason, with lockRefused telling a root another station holds (why is then the whole line) from
// one that cannot be used.
struct AppHost_RootOpening {
    std::string root;
    std::string why;
    bool lockRefused = false;
};
AppHost_RootOpening AppHost_OpenRoot(const std::string& given);
// A running station moves to another root the way it opened its first (the same steps in the same
// order), then lets the old root's lock go, so
// that another station can start there. A root that cannot be had (another station's, not a
// folder, not writable) leaves the station on its old root and its lock; why then says the reason
// as AppHost_OpenRoot does. Moving to the root it is on changes nothing.
AppHost_RootOpening AppHost_MoveRoot(const std::string& given);
// The path made absolute against the working folder, without "." or ".." and without a trailing
// '/' (links are kept as they are).
std::string AppHost_AbsoluteRoot(const std::string& given);
// Makes an absolute root usable as a start or a move would, under the root's lock taken for the
// check alone: the folder it lies in, the root, its preset folders, and a write in it. An empty
// text when it is (or when it is the station's own root, or another station's, which is left
// untouched for the move to refuse), else why not (the error's text).
std::string AppHost_CheckRoot(const std::string& root);
// The count of temporary files the last AppHost_OpenRoot removed, for the start-up report.
int AppHost_LeftoversRemoved();
// Waits until the main task has initialised the tree (the settings loaded) and run its first
// tick, at most maxMs: a front panel built before that paints values the device has not read
// yet. False when the time ran out.
bool AppHost_WaitFirstTick(uint32_t maxMs);
inline constexpr uint32_t APPHOST_FIRST_TICK_WAIT_MS = 10000;

// The steps of the start-up that belong to the meter service and the preset store. A null
// member means the real one (named beside it); tests put their own in to watch the order.
struct AppHost_StartHooks {
    void (*clearPresetImage)() = nullptr;      // Preset_ClearImage
    uint32_t (*createMeterTask)() = nullptr;   // Meter_CreateTask: the task suspended
    uint32_t (*startMeter)() = nullptr;        // Meter_Start: its semaphore, then the resume
    uint32_t (*installPresetCli)() = nullptr;  // PresetCli_Install
    VQM_Node* meterNode = nullptr;             // &Meter_Node()->head at endpoint 10
    // Optional (none by default): run on the console task once the tree is initialised and
    // the first tick has run, before the console's banner; the program prints its start-up
    // report there, so the report comes before the first prompt.
    void (*ready)() = nullptr;
};
// The record is copied; an empty record restores the real steps.
void AppHost_SetStartHooks(const AppHost_StartHooks& hooks);
AppHost_StartHooks AppHost_GetStartHooks();

// Fills the hook records through which the device layer calls outward and that the station
// itself serves: the observer queues (Global node), the model's local identity and identity
// rebuild, the Global node's meter switch, discovery texts and preset commands, and the
// console's "exit". The records that the front panel and the shell fill are left as they are.
void AppHost_InstallDeviceHooks();

// One outward hook of the device layer, for the check that a program fills what it must.
struct AppHost_HookState {
    const char* name;  // "Record.member"
    bool installed;
    const char* whenEmpty;  // what happens while it is empty; null: the station needs it
};
inline constexpr int APPHOST_HOOK_COUNT = 18;
// Every outward hook in a fixed order, with its state now.
void AppHost_HookStates(AppHost_HookState (&out)[APPHOST_HOOK_COUNT]);

// The tree parts of a running station: the sample test handler, client and servers, the serial
// and UDP slot devices, Global, Network and Meter.
AppHost_TreeParts AppHost_StationParts();

// On the shell's thread before the front panel is built, and again after AppHost_Stop: puts
// every module of the station back to its start state, fills the device hooks
// (AppHost_InstallDeviceHooks), stores the COM port into the serial slot device and the serial
// number and name (first 63 characters) as this station's identity, assembles the station's
// tree (Global, Network, Meter), then runs AppHost_StartUp and answers its result.
uint32_t AppHost_Start(uint8_t com, uint32_t serial, const char* name);
// Kernel task table, preset image, compaction, the three tasks, Cli_Init, Debug_Init, the tool
// groups vqm, client, net, file and preset (their results ignored), then the console, meter and
// main tasks are made runnable and the kernel starts. 0 or the first non-zero code.
uint32_t AppHost_StartUp();
// Creates the console task, the meter task and the main task, suspended, in that order; the
// first non-zero code.
uint32_t AppHost_CreateTasks();
// Moves the serial slot to COM port com. The main task carries the switch out before its next
// poll of the port, so no read ever meets a port being closed.
void AppHost_SetComPort(uint8_t com);
