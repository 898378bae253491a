#include "device/host/AppHost.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/HI08Dev.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "RORiv/Sample/Client.h"
#include "RORiv/Sample/Server.h"
#include "RORiv/Sample/TestHandler.h"
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "device/notify/ObserverQueue.h"
#include "device/bridge/ParamBridge.h"
#include "device/notify/ShellHooks.h"
#include "device/notify/UiNotify.h"
#include "device/console/FileCli.h"
#include "device/model/FsPort.h"
#include "platform/Adapters.h"
#include "platform/Process.h"
#include "platform/Files.h"
#include "device/presets/GlobPresetMsg.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobReadBack.h"
#include "device/console/NetCli.h"
#include "device/presets/Preset.h"
#include "device/console/PresetCli.h"
#include "device/services/VQMeter.h"
#include "device/model/Setting.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMNet.h"
#include "device/model/Model.h"
#include "device/console/VqmCli.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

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

std::mutex hooksMutex;
AppHost_StartHooks startHooks;

uint32_t StopFromConsole() { return AppHost_Stop() == APPHOST_STOP_NOT_SAVED ? E_FAIL : NO_ERROR; }

// Holds the console until the main task has initialised the tree and run its first tick,
// at most a few seconds, so a script piped into the console finds every service ready.
void WaitForFirstTick()
{
    for (int i = 0; i < 500 && AppHost_TickCount() == 0 && !Task_StopRequested(); ++i) {
        Task_Sleep(10);
    }
    if (void (*ready)() = AppHost_GetStartHooks().ready) {
        ready();
    }
}

constexpr int32_t kMainPriority = 0;
constexpr uint32_t kDefaultStack = 0;

}  // namespace

void AppHost_UseStandardSlotDevices(AppHost_TreeParts* parts)
{
    parts->serialDevice = &SerlWin_Device()->device;
    parts->socketDevice = &SocketDev_Device()->device;
}

void AppHost_AssembleTree(const AppHost_TreeParts& parts)
{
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
    loopRunning.store(true);
    Task_Sleep(APPHOST_START_DELAY_MS);
    if (!Stopping()) {
        Trace_Printf("Main starting\n");
        Node_BuildRemoteEndpoints();
        VQM_Node* creator = Node_Creator();
        creator->operate(creator, enVQM_evtInit, 0, 0);
        // The loop ends on a stop; AppHost_Stop sends the kill event once this task has ended.
        // A pass runs when work is there: when a piece of the last pass reported its next work
        // due, or when another thread handed work over (a frame, a flag, a queued value), which
        // wakes the task at once. With nothing due the task sleeps without a period.
        int busyPasses = 0;
        while (!Stopping()) {
            Wake_BeginPass(Time_GetMs());
            const uint32_t taken = Slot_FramesTaken();
            AppHost_PollSlots();
            creator->operate(creator, enVQM_evtIdle, 0, 0);
            tickCount.fetch_add(1);
            // A slot takes one frame per pass, so while frames keep coming the next pass follows
            // at once; a burst would otherwise overflow the receive ring. Timed work in the
            // passes goes by the clock, so extra passes do not hurry it, and the run is bounded
            // so a flood cannot hold the task off its sleep for long.
            if (Slot_FramesTaken() != taken && ++busyPasses < APPHOST_BUSY_PASSES) {
                // The pass after a lone frame (which sends what it asked for) follows straight
                // away: a yield there only hands the core to whatever else runs on it. Frames in
                // a row let the other threads in between passes.
                if (busyPasses > 1) {
                    Task_Yield();
                }
                continue;
            }
            busyPasses = 0;
            const uint32_t sleep = Wake_SleepAfterPass(Time_GetMs());
            if (sleep != 0) {
                Task_SleepUntilWoken(sleep == WAKE_NEVER ? TASK_WAIT_FOREVER : sleep);
            }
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
        if (device->poll != nullptr && (device->head.flags.load() & VQM_FLAG_IDLE) != 0) {
            device->poll(device);
        }
    }
}

int AppHost_Stop()
{
    stopRequested.store(true);
    // No signal may reach the main task's record while the stop frees it.
    Wake_SetTask(0);
    Task_StopAll();
    mainTaskHandle.store(0);
    // Changes made in the last seconds before the stop would otherwise be lost: the idle
    // tick saves only once they are 5 s old, and no task runs any more.
    const bool saved = Setting_SaveAtStop() != SETTING_SAVE_FAILED;
    VQM_Node* creator = Node_Creator();
    const int killed = creator->operate(creator, enVQM_evtKill, 0, 0);
    return saved ? killed : APPHOST_STOP_NOT_SAVED;
}

uint32_t AppHost_MainTaskHandle() { return mainTaskHandle.load(); }
void AppHost_SetMainTaskHandle(uint32_t handle)
{
    mainTaskHandle.store(handle);
    Wake_SetTask(handle);
}
bool AppHost_MainLoopRunning() { return loopRunning.load(); }
uint32_t AppHost_TickCount() { return tickCount.load(); }

void AppHost_SetStartHooks(const AppHost_StartHooks& hooks)
{
    std::lock_guard lock(hooksMutex);
    startHooks = hooks;
}

AppHost_StartHooks AppHost_GetStartHooks()
{
    std::lock_guard lock(hooksMutex);
    AppHost_StartHooks hooks = startHooks;
    if (hooks.clearPresetImage == nullptr) {
        hooks.clearPresetImage = &Preset_ClearImage;
    }
    if (hooks.createMeterTask == nullptr) {
        hooks.createMeterTask = &Meter_CreateTask;
    }
    if (hooks.startMeter == nullptr) {
        hooks.startMeter = &Meter_Start;
    }
    if (hooks.installPresetCli == nullptr) {
        hooks.installPresetCli = &PresetCli_Install;
    }
    if (hooks.meterNode == nullptr) {
        hooks.meterNode = &Meter_Node()->head;
    }
    return hooks;
}

AppHost_TreeParts AppHost_StationParts()
{
    AppHost_TreeParts parts;
    parts.testHandler = &TestHandler_Node()->head;
    parts.client = &Client_Node()->head;
    parts.server1 = &Server_Server1()->head;
    parts.server2 = &Server_Server2()->head;
    parts.global = &Glob_Node()->head;
    parts.network = &Net_Node()->head;
    parts.meter = AppHost_GetStartHooks().meterNode;
    AppHost_UseStandardSlotDevices(&parts);
    return parts;
}

void AppHost_InstallDeviceHooks()
{
    ObserverQueue_SetHooks({&Glob_QueueOwnChange, &Glob_QueueOwnString});
    Model_SetHooks({&LocalNode_GetInfo, &Glob_BuildInfoString});
    Glob_SetHooks({&Meter_Enable, &SocketDev_SetServiceText, &SocketDev_ServiceTextOf, &GlobPreset_OnCommand});
    CliAppHooks cli = Cli_GetAppHooks();
    cli.stop = &StopFromConsole;
    cli.ready = &WaitForFirstTick;
    Cli_SetAppHooks(cli);
}

void AppHost_HookStates(AppHost_HookState (&out)[APPHOST_HOOK_COUNT])
{
    const ObserverQueueHooks queue = ObserverQueue_Hooks();
    const ModelHooks model = Model_Hooks();
    const GlobHooks glob = Glob_Hooks();
    const CliAppHooks cli = Cli_GetAppHooks();
    const UiNotifyHooks notify = UiNotify_Hooks();
    const ShellHooks shell = Shell_Hooks();
    const MeterUiHooks meterUi = MeterUi_Hooks();
    const ParamBridgeHooks bridge = ParamBridge_Hooks();
    const AppHost_HookState states[APPHOST_HOOK_COUNT] = {
        {"ObserverQueue.queueValue", queue.queueValue != nullptr, nullptr},
        {"ObserverQueue.queueString", queue.queueString != nullptr, nullptr},
        {"Model.localInfo", model.localInfo != nullptr, nullptr},
        {"Model.identityChanged", model.identityChanged != nullptr, nullptr},
        {"Glob.meterEnable", glob.meterEnable != nullptr, nullptr},
        {"Glob.advertiseServiceText", glob.advertiseServiceText != nullptr, nullptr},
        {"Glob.serviceTextOf", glob.serviceTextOf != nullptr, nullptr},
        {"Glob.presetCommand", glob.presetCommand != nullptr, nullptr},
        {"Cli.stop", cli.stop != nullptr, nullptr},
        {"Cli.ready", cli.ready != nullptr, nullptr},
        {"Cli.start", cli.start != nullptr, "the interpreter starts without an application step"},
        {"Cli.splash", cli.splash != nullptr, "the banner alone"},
        {"Cli.reset", cli.reset != nullptr, "\"reset\" restarts nothing of the application"},
        {"UiNotify.route", notify.route != nullptr, "no front panel: a notification only asks for a repaint"},
        {"Shell.invalidate", shell.invalidate != nullptr, "no window: repaint requests are dropped"},
        {"Shell.refresh", shell.refresh != nullptr, "no window: repaint requests are dropped"},
        {"MeterUi.onMeterData", meterUi.onMeterData != nullptr, "no meter widgets: meter data are dropped"},
        {"ParamBridge.targetChannel", bridge.targetChannel != nullptr, "the bridge edits all channels (64)"},
    };
    std::copy(std::begin(states), std::end(states), out);
}

uint32_t AppHost_Start(uint8_t com, uint32_t serial, const char* name)
{
    // A second start after AppHost_Stop finds the state the first run left: every module is
    // put back to its start state before anything runs.
    stopRequested.store(false);
    loopRunning.store(false);
    tickCount.store(0);
    mainTaskHandle.store(0);
    Cli_Reset();
    FileCli_Reset();
    Model_Clear();
    Glob_Reset();
    Net_Reset();
    Meter_Reset();
    TestHandler_Reset();
    Client_Reset();
    Server_Reset();
    AppHost_InstallDeviceHooks();
    AppHost_AssembleTree(AppHost_StationParts());
    // After the assembly, which leaves the device records as they are: the serial device opens
    // this port when the main task initialises the tree.
    SerlWin_SetStartPort(com);
    LocalNode_SetInfo(serial, name);
    return AppHost_StartUp();
}

uint32_t AppHost_CreateTasks()
{
    uint32_t result = Cli_CreateTask();
    if (result != NO_ERROR) {
        return result;
    }
    result = AppHost_GetStartHooks().createMeterTask();
    if (result != NO_ERROR) {
        return result;
    }
    uint32_t handle = 0;
    result = Task_Create(&handle, &AppHost_MainTask, kMainPriority, kDefaultStack);
    if (result == NO_ERROR) {
        mainTaskHandle.store(handle);
        Wake_SetTask(handle);
    }
    return result;
}

uint32_t AppHost_StartUp()
{
    const AppHost_StartHooks hooks = AppHost_GetStartHooks();
    uint32_t result = Task_InitTable();
    if (result != NO_ERROR) {
        return result;
    }
    hooks.clearPresetImage();
    FsPort_Compact();
    result = AppHost_CreateTasks();
    if (result != NO_ERROR) {
        return result;
    }
    result = Cli_Init();
    if (result != NO_ERROR) {
        return result;
    }
    result = Debug_Init();
    if (result != NO_ERROR) {
        return result;
    }
    // Each group prints its own line when it cannot be installed; the station runs without it.
    VqmCli_Install();
    Client_InstallCli();
    NetCli_Install();
    FileCli_Install();
    hooks.installPresetCli();
    result = Cli_StartTask();
    if (result != NO_ERROR) {
        return result;
    }
    result = hooks.startMeter();
    if (result != NO_ERROR) {
        return result;
    }
    result = Task_Resume(mainTaskHandle.load());
    if (result != NO_ERROR) {
        return result;
    }
    Task_StartAll();
    return NO_ERROR;
}

std::string AppHost_DataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/sonvale/";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/sonvale/";
    }
    return "./sonvale/";
}

std::string AppHost_DefaultRoot() { return AppHost_DataFolder() + "Presets/"; }

namespace {
std::string ProgramPath()
{
    const std::string self = plat::Process_ExecutablePath();
    return self.empty() ? std::string("the program") : self;
}

std::string ComText(const SerlWinPortState& com)
{
    const std::string path = com.path.empty() ? std::string("no device") : com.path;
    return "COM" + std::to_string(com.com) + " (" + path + ")";
}
}  // namespace

std::string AppHost_StartReport(const std::string& comOptions, const std::string& udpOptions)
{
    const int leftoversRemoved = AppHost_LeftoversRemoved();
    const std::string settingsFile = Setting_FilePath();
    const SettingLoadOutcome settings = Setting_LastLoad();
    const SerlWinPortState com = SerlWin_PortState();
    const SocketServiceState udp = SocketDev_ServiceState();
    char name[LOCAL_NODE_NAME_SIZE] = {};
    uint32_t serial = 0;
    LocalNode_GetInfo(name, &serial);

    std::string text = "Station start-up\n";
    text += "  preset root  : " + FsPort_GetRoot() + "\n";
    if (leftoversRemoved > 0) {
        text +=
            "  left-overs   : " + std::to_string(leftoversRemoved) + " temporary file(s) of stores cut short removed\n";
    }
    text += "  settings     : " + settingsFile +
            (settings == SettingLoadOutcome::Loaded
                 ? std::string(" loaded")
                 : std::string(" not used, defaults: ") + Setting_LoadOutcomeText(settings)) +
            "\n";
    if (const std::string kept = Setting_KeptAside(); !kept.empty()) {
        text += "  kept aside   : " + kept + " (the file that could not be used, for recovery)\n";
    }
    text += "  COM port     : " + ComText(com) + " " +
            (com.openResult == 0 ? std::string("open")
             : com.openResult < 0
                 ? std::string("not open: ") + std::strerror(-com.openResult) + " (choose with " + comOptions + ")"
                 : std::string("not opened yet")) +
            "\n";
    text += "  discovery    : UDP port " + std::to_string(udp.port) + " ";
    if (udp.bindResult == 0) {
        text += "bound\n";
    } else if (udp.bindResult == SOCKET_DISCOVERY_OFF) {
        text += "not used, the station runs without the network: other stations cannot find this one\n";
    } else if (udp.bindResult < 0) {
        text += std::string("not bound, other stations cannot find this one: ") + std::strerror(-udp.bindResult);
        if (udp.bindResult == -EACCES && udp.port < 1024) {
            text += "; a port below 1024 needs root or the capability: sudo setcap cap_net_bind_service=+ep " +
                    ProgramPath() + " (or choose " + udpOptions + ")";
        }
        text += "\n";
    } else {
        text += "not bound yet\n";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(serial));
    text += "  serial number: " + std::to_string(serial) + " (" + hex + "), name " + name + "\n";
    return text;
}

std::vector<AppHostProblem> AppHost_Problems()
{
    const SerlWinPortState com = SerlWin_PortState();
    const SocketServiceState udp = SocketDev_ServiceState();
    std::vector<AppHostProblem> problems;
    // Changes that are not reaching the file come first: they are lost at the next power cut.
    if (const int error = Setting_SaveError(); error != 0) {
        problems.push_back({std::string("Settings not saved: ") + plat::File_ErrorText(error), "Settings not saved"});
    }
    if (com.openResult < 0 && com.com != 0) {
        problems.push_back({ComText(com) + " not open: " + std::strerror(-com.openResult),
                            "COM" + std::to_string(com.com) + " not open"});
    }
    if (udp.bindResult < 0) {
        problems.push_back(
            {"Discovery port " + std::to_string(udp.port) + " not bound: " + std::strerror(-udp.bindResult),
             "Discovery port not bound"});
    } else if (udp.bindResult == SOCKET_DISCOVERY_OFF) {
        problems.push_back({"Network off: other stations cannot find this one", "Network off"});
    }
    // Without an adapter no search leaves the station: "No units found" alone would read as an
    // empty network, so the missing network is named until an adapter comes up.
    plat::AdapterList adapters;
    if (udp.bindResult != SOCKET_DISCOVERY_OFF && plat::Adapters_List(&adapters) == 0 && adapters.adapters.empty()) {
        problems.push_back({"No network: no adapter is up, no unit or station can be reached", "No network"});
    }
    return problems;
}

namespace {
std::string DiscoveryRefusal(uint16_t port, int error, const std::string& udpOptions, const std::string& offOption)
{
    std::string text = "the discovery port " + std::to_string(port) + " cannot be bound: " + std::strerror(-error);
    if (error == -EADDRINUSE) {
        text += " (another station in this network has it)";
    } else if (error == -EACCES && port < 1024) {
        text += " (a port below 1024 needs root or the capability: sudo setcap cap_net_bind_service=+ep " +
                ProgramPath() + ")";
    }
    text += "; other stations could not find this one: ";
    text += udpOptions.empty() ? std::string() : "choose another port with " + udpOptions + ", or ";
    return text + "run without the network with " + offOption;
}
}  // namespace

std::string AppHost_CheckDiscoveryPort(const std::string& udpOptions, const std::string& offOption)
{
    const SocketServiceState udp = SocketDev_ServiceState();
    const int probe = Socket_ProbeResponderPort(udp.port);
    return probe == 0 ? std::string() : DiscoveryRefusal(udp.port, probe, udpOptions, offOption);
}

std::string AppHost_DiscoveryRefusal(const std::string& udpOptions, const std::string& offOption)
{
    const SocketServiceState udp = SocketDev_ServiceState();
    return udp.bindResult < 0 ? DiscoveryRefusal(udp.port, udp.bindResult, udpOptions, offOption) : std::string();
}

bool AppHost_WaitFirstTick(uint32_t maxMs)
{
    for (uint32_t waited = 0; AppHost_TickCount() == 0 && waited < maxMs && !Task_StopRequested(); waited += 10) {
        Task_Sleep(10);
    }
    return AppHost_TickCount() != 0;
}

namespace {
std::atomic<int> leftoversAtOpen{0};
// The descriptor that holds this station's root lock, -1 before one is taken.
std::atomic<int> heldRootLock{-1};

// Takes the lock of an opened root folder (path ending in '/', for the texts): an empty text and
// *descriptor, else why not.
std::string LockRootAt(const plat::Folder& root, const std::string& folder, int* descriptor, bool* refused)
{
    long holder = 0;
    *refused = false;
    *descriptor = root.Lock(APPHOST_LOCK_FILE, &holder);
    if (*descriptor >= 0) {
        return {};
    }
    if (*descriptor == -EWOULDBLOCK) {
        *refused = true;
        return "the preset root " + folder + " is in use by another station" +
               (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string());
    }
    return "cannot lock the preset root " + folder + ": " + plat::File_ErrorText(*descriptor);
}

// The one opening of a root, for the start and for a move: the folders above it and the root
// folder itself made, the root opened and locked before anything in it is touched (a station
// refused here has written nothing into the root another one holds), then its preset folders,
// a write in it, and the left-overs of stores cut short. why is empty when the root is this
// process's, with *root and *lock holding it; else nothing is held.
std::string OpenAndLock(const std::string& absolute, plat::Folder* root, int* lock, bool* refused, int* leftovers)
{
    *refused = false;
    *lock = -1;
    if (absolute.size() + 1 >= FS_ROOT_CAPACITY) {
        return "the path is too long";
    }
    std::error_code error;
    const std::filesystem::path path(absolute);
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
    }
    if (const int made = plat::Folder_Make(absolute, 0755); made != 0 && made != -EEXIST) {
        return plat::File_ErrorText(made);
    }
    if (const int opened = root->Open(absolute); opened != 0) {
        return plat::File_ErrorText(opened);
    }
    const std::string folder = absolute == "/" ? absolute : absolute + "/";
    if (std::string why = LockRootAt(*root, folder, lock, refused); !why.empty()) {
        root->Close();
        // A root that takes no lock takes no file either: the reason is the root's, said as for
        // any root that cannot be used.
        return *refused ? why : plat::File_ErrorText(*lock);
    }
    std::string why;
    if (const uint32_t folders = Preset_InitFoldersIn(*root); folders != 0) {
        why = std::strerror(static_cast<int>(folders));
    } else {
        // Settings and presets are written beside each other; a root that refuses a file would
        // lose every save without a word, so one is written (and removed) now.
        const int written = root->ReplaceAtomic(".write-check", {}, 0600);
        root->Remove(".write-check");
        if (written != 0) {
            why = plat::File_ErrorText(written);
        }
    }
    if (!why.empty()) {
        plat::File_Unlock(*lock);
        *lock = -1;
        root->Close();
        return why;
    }
    // Nothing of this station stores there yet, and the lock keeps every other station out: a
    // temporary file of a store is one that a crash or a kill cut short.
    *leftovers = Preset_RemoveLeftovers(*root);
    return {};
}
}  // namespace

std::string AppHost_AbsoluteRoot(const std::string& given)
{
    std::error_code error;
    std::filesystem::path root = std::filesystem::absolute(std::filesystem::path(given), error);
    if (error) {
        root = std::filesystem::path(given);
    }
    std::string text = root.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();  // "dir/" names dir
    }
    return text;
}

std::string AppHost_CheckRoot(const std::string& root)
{
    const std::string current = FsPort_WithoutTrailingSlash(FsPort_GetRoot());
    std::error_code error;
    if (!current.empty() && std::filesystem::equivalent(root, current, error)) {
        return {};  // the station's own root, in use this very moment
    }
    // Checked the way a start or a move opens a root, under its lock: a root another station
    // holds is left exactly as it is (the move itself refuses it and says whose it is).
    plat::Folder opened;
    int lock = -1;
    bool refused = false;
    int leftovers = 0;
    const std::string why = OpenAndLock(root, &opened, &lock, &refused, &leftovers);
    if (refused) {
        return {};
    }
    plat::File_Unlock(lock);
    return why;
}

namespace {
// Opens and locks opening->root and makes it the station's root, its lock the one held: true.
// Else false, with why saying what stood in the way, and the station's root and lock unchanged.
bool TakeRoot(AppHost_RootOpening* opening, int* leftovers)
{
    plat::Folder root;
    int lock = -1;
    opening->why = OpenAndLock(opening->root, &root, &lock, &opening->lockRefused, leftovers);
    if (!opening->why.empty()) {
        return false;
    }
    if (FsPort_SetOpenedRoot(opening->root, std::move(root)) != 0) {
        plat::File_Unlock(lock);
        opening->why = "the path is too long";
        return false;
    }
    opening->root = FsPort_GetRoot();
    // The root held before (a move's, or a test's earlier start) lets its lock go.
    plat::File_Unlock(heldRootLock.exchange(lock));
    return true;
}
}  // namespace

AppHost_RootOpening AppHost_OpenRoot(const std::string& given)
{
    AppHost_RootOpening opening;
    opening.root = AppHost_AbsoluteRoot(given);
    int leftovers = 0;
    if (TakeRoot(&opening, &leftovers)) {
        leftoversAtOpen.store(leftovers);
    }
    return opening;
}

AppHost_RootOpening AppHost_MoveRoot(const std::string& given)
{
    AppHost_RootOpening opening;
    opening.root = AppHost_AbsoluteRoot(given);
    const std::string current = FsPort_GetRoot();
    std::error_code error;
    if (!current.empty() && std::filesystem::equivalent(opening.root, current, error)) {
        // Its lock is this station's already; a second one would be refused as another's.
        opening.root = current;
        return opening;
    }
    int leftovers = 0;
    TakeRoot(&opening, &leftovers);
    return opening;
}

int AppHost_LeftoversRemoved() { return leftoversAtOpen.load(); }

std::string AppHost_LockRoot()
{
    plat::Folder root;
    if (const int error = FsPort_OpenFolder("", &root); error != 0) {
        return "cannot lock the preset root " + FsPort_GetRoot() + ": " + plat::File_ErrorText(error);
    }
    int lock = -1;
    bool refused = false;
    const std::string why = LockRootAt(root, FsPort_GetRoot(), &lock, &refused);
    if (why.empty()) {
        plat::File_Unlock(heldRootLock.exchange(lock));
    }
    return why;
}

void AppHost_SetComPort(uint8_t com) { SerlWin_RequestComPort(com); }

void AppHost_Reset()
{
    AppHost_SetStartHooks({});
    mainTaskHandle.store(0);
    Wake_Reset();
    stopRequested.store(false);
    loopRunning.store(false);
    tickCount.store(0);
    LocalNode_Reset();
}
