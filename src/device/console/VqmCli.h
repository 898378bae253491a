// The console group "vqm": the state of the middleware on the process console (endpoints,
// slot devices, the nodes PathFind knows), the trace switch of a node or device, and a
// PathFind refresh. The tools run on the console task while the main task changes what they
// read: node flags and results are atomic words, and the node list is read as a copy.
#pragma once

#include "RORiv/Slot/Slot.h"

#include <cstdint>

inline constexpr int VQMCLI_ENDPOINT_NAMES = 20;
inline constexpr uint32_t VQMCLI_REFRESH_WAIT_MS = 2500;

// Installs ep, dev, trace, refresh and nodes in the group "vqm".
uint32_t VqmCli_Install();

uint32_t VqmCli_Ep(int argc, char** argv);
uint32_t VqmCli_Dev(int argc, char** argv);
uint32_t VqmCli_Nodes(int argc, char** argv);
uint32_t VqmCli_Refresh(int argc, char** argv);
// number: endpoint 0..19 (device 0) or position in the SlotDeviceTable 0..9 (device 1).
uint32_t VqmCli_Trace(uintptr_t number, uintptr_t on, uintptr_t device);

// "Root", "TestHandler", ... by endpoint; "" past the named ones.
const char* VqmCli_EndpointName(int endpoint);
// "Serial", "HI08", "Socket" by slot kind; "" for another kind.
const char* VqmCli_DeviceName(int kind);

// What `dev` prints beyond the common record for the serial and UDP devices.
struct VqmCli_DeviceDetails {
    int rxIn = 0;      // serial: receive-ring write index
    int rxOut = 0;     // serial: receive-ring read index
    int comError = 0;  // UDP: device error code
};
using VqmCli_DetailsFn = void (*)(const VQM_SlotDevice* device, VqmCli_DeviceDetails* details);
// Readers of those fields by slot kind, for devices other than the standard ones (tests). Empty
// members: the UDP device's error code is read from the standard UDP device (SocketDev); every
// other field shows 0.
struct VqmCliHooks {
    VqmCli_DetailsFn serialDetails = nullptr;
    VqmCli_DetailsFn socketDetails = nullptr;
};
// The record is copied.
void VqmCli_SetHooks(const VqmCliHooks& hooks);
