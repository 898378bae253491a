/*
 * Prints the state of the middleware's endpoints, slot devices and remote nodes, and switches
 * tracing on one node. The listings walk the endpoint and slot tables directly and load the atomic
 * words of a record before printing its line, while remote nodes are printed from a private copy.
 * Receive positions and socket errors come through replaceable readers, with a fallback for the
 * standard socket device. A refresh only asks the path finder to search, waits a fixed time and
 * then prints the node list. The records at the end bind the functions to their commands.
 */
#include "device/console/VqmCli.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Sample/Client.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/console/ConsoleGroup.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The position is the endpoint number, in step with the numbers AppHost_AssembleTree registers: 0
// is Root, 5 is Client, 10 is Meter. Moving an endpoint there means moving its name here.
// Positions 11 to 19 have no fixed name and print blank.
constexpr const char* kEndpointNames[VQMCLI_ENDPOINT_NAMES] = {"Root",       "TestHandler",
                                                               "SlotSerial", "SlotHI08",
                                                               "SlotSocket", "Client",
                                                               "Server1",    "Server2",
                                                               "Global",     "Network",
                                                               "Meter",      "",
                                                               "",           "",
                                                               "",           "",
                                                               "",           "",
                                                               "",           ""};

// Literals side by side join at compile time, which gives the wider device table a rule four
// dashes longer.
#define VQM_DASHES64 CLI_DASHES "----"

// Atomic because a hook may be set on one thread while the console task reads it.
std::atomic<VqmCli_DetailsFn> serialReader{nullptr};
std::atomic<VqmCli_DetailsFn> socketReader{nullptr};

// Picks the reader by slot kind. An installed reader goes before the fallback, even for the
// standard socket device. Fields that nobody fills keep the zero they start with, so the caller
// can print them without a check.
VqmCli_DeviceDetails DetailsOf(const VQM_SlotDevice* device)
{
    VqmCli_DeviceDetails details;
    // The hook is loaded once into a local, so the pointer tested is the pointer called even if
    // the hooks change in between.
    VqmCli_DetailsFn reader = nullptr;
    if (device->kind == enVQM_slotSerial) {
        reader = serialReader.load();
    } else if (device->kind == enVQM_slotSocket) {
        reader = socketReader.load();
    }
    if (reader != nullptr) {
        reader(device, &details);
    } else if (device == &SocketDev_Device()->device) {
        details.comError = SocketDev_ErrorCode();
    }
    return details;
}

}  // namespace

const char* VqmCli_EndpointName(int endpoint)
{
    if (endpoint < 0 || endpoint >= VQMCLI_ENDPOINT_NAMES) {
        return "";
    }
    return kEndpointNames[endpoint];
}

const char* VqmCli_DeviceName(int kind)
{
    // Named by kind: the table holds only the devices that exist, so a position names nothing.
    switch (kind) {
    case enVQM_slotSerial: return "Serial";
    case enVQM_slotHI08: return "HI08";
    case enVQM_slotSocket: return "Socket";
    default: return "";
    }
}

// Each pointer is swapped atomically, but not the two as a pair. An empty record brings back the
// built-in behaviour.
void VqmCli_SetHooks(const VqmCliHooks& hooks)
{
    serialReader.store(hooks.serialDetails);
    socketReader.store(hooks.socketDetails);
}

// Lists the endpoints that have a node and skips the numbers without one, so the printed numbers
// can have gaps.
uint32_t VqmCli_Ep(int, char**)
{
    Trace_Printf("ENDPOINT         NAME   FLAGS              TYPE   LAST ERROR\n\r");
    Trace_Printf("%s\n\r", CLI_DASHES);
    for (int e = 0; e < VQMCLI_ENDPOINT_NAMES; ++e) {
        const VQM_Node* node = Endpoint_Node(e);
        if (node == nullptr) {
            continue;
        }
        // One load of each word, so a line never mixes two states of the flags.
        const uint32_t flags = node->flags.load();
        const int type = node->type.load();
        const int last = node->lastResult.load();
        std::string words;
        if ((flags & VQM_FLAG_IDLE) != 0) {
            words += "Idle ";
        }
        if ((flags & VQM_FLAG_BUSY) != 0) {
            words += "Busy ";
        }
        if ((flags & VQM_FLAG_TX) != 0) {
            words += "Tx ";
        }
        if ((flags & VQM_FLAG_TRACE) != 0) {
            words += "Trace ";
        }
        // The flag words are padded to 20 places, which keeps the type and result columns in line:
        // a node that is idle and traced shows "Idle Trace ".
        Trace_Printf("EP[%2i] %15s:%20s%5i%12i\n\r", e, VqmCli_EndpointName(e), words.c_str(), type, last);
    }
    return NO_ERROR;
}

// Prints one common line per slot device, then the lines that belong to its kind. The number in
// brackets is the table position that the trace tool takes together with dev.
uint32_t VqmCli_Dev(int, char**)
{
    Trace_Printf("DEVICE      NAME  LOCALS     FLAGS           ERROR TYPE PKT SIZE\n\r");
    Trace_Printf("%s\n\r", VQM_DASHES64);
    for (int i = 0; i < VQM_SLOT_DEVICE_TABLE_SIZE; ++i) {
        const VQM_SlotDevice* device = SlotDeviceTable_At(i);
        if (device == nullptr) {
            // The table is filled from the front, so the first empty position ends it;
            // AppHost_PollSlots relies on the same rule.
            break;
        }
        const uint32_t flags = device->head.flags.load();
        std::string words;
        if ((flags & VQM_FLAG_BUSY) != 0) {
            words += "Busy ";
        }
        if ((flags & VQM_FLAG_IDLE) != 0) {
            words += "Idle ";
        }
        if ((flags & VQM_FLAG_TRACE) != 0) {
            words += "Trace ";
        }
        Trace_Printf("DEV[%02i] %8s         %20s%5i%5i    %5i\n\r", i, VqmCli_DeviceName(device->kind), words.c_str(),
                     device->head.lastResult.load(), device->kind, device->maxFrame);
        // The meaning of port and rate depends on the kind: port is the number of units for HI08,
        // the port for serial and the service port for a socket, where rate is printed as the
        // serial number.
        switch (device->kind) {
        case enVQM_slotHI08: Trace_Printf(" Num. of units  : %i\n\r", static_cast<int>(device->port)); break;
        case enVQM_slotSerial: {
            const VqmCli_DeviceDetails details = DetailsOf(device);
            Trace_Printf(" Port           : %i\n\r", static_cast<int>(device->port));
            Trace_Printf(" Rate           : %i\n\r", static_cast<int>(device->rate));
            Trace_Printf(" Rx in[%i] out[%i]\n\r", details.rxIn, details.rxOut);
            break;
        }
        case enVQM_slotSocket: {
            const VqmCli_DeviceDetails details = DetailsOf(device);
            // Zeroed first, so a device without localInfo prints an empty product name.
            char name[64] = {};
            uint32_t serial = device->rate;
            if (device->localInfo != nullptr) {
                device->localInfo(name, nullptr);
                // Ends the text inside the buffer even if the name filled it completely.
                name[sizeof name - 1] = '\0';
            }
            Trace_Printf(" Service port   : %i\n\r", static_cast<int>(device->port));
            Trace_Printf(" Serial number  : %i\n\r", static_cast<int>(serial));
            Trace_Printf(" Product name   : %s\n\r", Text_EscapedField(name, sizeof name).c_str());
            Trace_Printf(" Com error      : %i\n\r", details.comError);
            break;
        }
        default: break;
        }
        Trace_Printf("\n\r");
    }
    return NO_ERROR;
}

uint32_t VqmCli_Nodes(int, char**)
{
    // A copy taken under the list's lock: the main task may merge a refresh meanwhile.
    std::vector<VQM_RemoteNode> nodes(16);
    for (;;) {
        // The answer is taken as the full length of the list, even when it does not fit. With 20
        // nodes the first call answers 20 for 16 places, the vector grows to 20 and the copy is
        // taken again; if the list has grown to 22 by then, one more round follows.
        const int count = PathFind_CopyList(nodes.data(), static_cast<int>(nodes.size()));
        if (count <= static_cast<int>(nodes.size())) {
            // Drops the unused places, and turns a zero or negative answer into an empty list.
            nodes.resize(static_cast<size_t>(count > 0 ? count : 0));
            break;
        }
        nodes.resize(static_cast<size_t>(count));
    }
    if (nodes.empty()) {
        Trace_Printf("No remote nodes found\n");
        return NO_ERROR;
    }
    Trace_Printf("Slot - Node Name       -    Serial - Status - Product Id -  Address\n");
    for (const VQM_RemoteNode& node : nodes) {
        char name[VQM_NODE_NAME_SIZE];
        // Works on a copy with a forced end, since a name that fills its field would have no
        // terminator.
        std::memcpy(name, node.info.name, sizeof name);
        name[sizeof name - 1] = '\0';
        Trace_Printf("[%2i] - %15s - %9i - %6i - 0x%08x - ", node.slotEndpoint,
                     Text_EscapedField(name, sizeof name).c_str(), static_cast<int>(node.info.serial), node.stale,
                     node.info.productId);
        // Prints the last column itself, so the line is ended only after it.
        Node_TraceAddress(&node.info.address);
        Trace_Printf("\n");
    }
    return NO_ERROR;
}

// Holds the console task for the whole wait. The request does not report when the search is done,
// so the list shows whatever has been merged by then.
uint32_t VqmCli_Refresh(int argc, char** argv)
{
    PathFind_RequestRefresh();
    // The slots answer within this time (the UDP search takes 1,500 ms).
    Task_Sleep(VQMCLI_REFRESH_WAIT_MS);
    return VqmCli_Nodes(argc, argv);
}

// Finds the node of an endpoint or a slot device and changes its trace flag alone. A number out of
// range and a position without a node both end as a null node and answer E_TOOL_FAIL.
uint32_t VqmCli_Trace(uintptr_t number, uintptr_t on, uintptr_t device)
{
    VQM_Node* node = nullptr;
    if (device != 0) {
        // Compared before the cast to int: a typed -1 arrives as a huge unsigned number and fails
        // here instead of becoming a negative index.
        if (number < VQM_SLOT_DEVICE_TABLE_SIZE) {
            VQM_SlotDevice* d = SlotDeviceTable_At(static_cast<int>(number));
            node = d != nullptr ? &d->head : nullptr;
        }
    } else if (number < VQMCLI_ENDPOINT_NAMES) {
        node = Endpoint_Node(static_cast<int>(number));
    }
    if (node == nullptr) {
        return E_TOOL_FAIL;
    }
    if (on != 0) {
        Node_SetFlags(node, VQM_FLAG_TRACE);
    } else {
        Node_ClearFlags(node, VQM_FLAG_TRACE);
    }
    return NO_ERROR;
}

namespace {

const CliToolDescriptor kEp =
    Cli_ToolDescriptor({.name = "ep",
                        .group = "vqm",
                        .function = CliFunction(&VqmCli_Ep),
                        .help = "Display status for all endpoints",
                        .usage = "use: ep \n\r" CLI_DASHES "\n\rDisplay status for all endpoints on this node"});

const CliToolDescriptor kDev =
    Cli_ToolDescriptor({.name = "dev",
                        .group = "vqm",
                        .function = CliFunction(&VqmCli_Dev),
                        .help = "Display status for all devices",
                        .usage = "use: dev \n\r" CLI_DASHES "\n\rDisplay status for all devices on this node"});

// "trace 3 on" arrives as 3, 1, 0 and traces the HI08 slot's endpoint; "trace 1 off dev" arrives
// as 1, 0, 1 and clears the flag of the second device in the table.
const CliToolDescriptor kTrace = Cli_ToolDescriptor({.name = "trace",
                                                     .group = "vqm",
                                                     .function = CliFunction(&VqmCli_Trace),
                                                     .pattern = "dkK",
                                                     .constants = "on=1,off=0,dev=1",
                                                     .help = "Turn trace on/off for objects",
                                                     .usage = "use: trace <endpoint> <on|off> [dev]\n\r" CLI_DASHES
                                                              "\n\rendpoint: endpoint number or device number\n\r"
                                                              "dev: trace for device number is turned on/off\n\r"
                                                              "Turn trace on/off for endpoints or devices "});

const CliToolDescriptor kRefresh = Cli_ToolDescriptor(
    {.name = "refresh",
     .group = "vqm",
     .function = CliFunction(&VqmCli_Refresh),
     .help = "Refresh list of remote nodes",
     .usage = "use: refresh \n\r" CLI_DASHES "\n\rSend refresh command to path finder and refresh node list"});

const CliToolDescriptor kNodes =
    Cli_ToolDescriptor({.name = "nodes",
                        .group = "vqm",
                        .function = CliFunction(&VqmCli_Nodes),
                        .help = "Display remote nodes",
                        .usage = "use: nodes \n\r" CLI_DASHES "\n\rDisplay remote nodes found by path finder"});

// The group consists of exactly these records; a tool defined above but not entered here cannot be
// typed.
const CliDescriptor* const kVqmTools[] = {kEp.data(), kDev.data(), kTrace.data(), kRefresh.data(), kNodes.data()};

}  // namespace

// AppHost_StartUp goes on whatever this answers, so a failure costs the console tools and not the
// station.
uint32_t VqmCli_Install() { return ConsoleGroup_Install(kVqmTools, "error installing VQM cli tools"); }
