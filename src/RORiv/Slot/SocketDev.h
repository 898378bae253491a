// The UDP slot device: slot frames in datagrams between stations, and service discovery by
// broadcast. Three sockets of its own (data, search, and the responder's on the service port)
// and two kernel tasks: Socket_ReceiveThread fills the receive ring from the data socket, and
// VQM_Socket_EquireTask answers search requests. Both tasks are created and resumed when the
// device opens (on the main task), so Task_StopAll stops and joins them with the others before
// the kill event closes the sockets.
//
// One UDP device exists; the two tasks reach it through the record that the open publishes.
#pragma once

#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/Slot.h"
#include "RORiv/Slot/SocketWire.h"
#include "platform/UdpSocket.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A service text some station advertised, kept past the search that found it.
struct SocketKnownService {
    uint32_t serial = 0;
    char text[SOCKET_TEXT_SIZE] = {};
};

inline constexpr int SOCKET_NOT_BOUND = 1;
// Discovery switched off (a station run without the network): nothing bound, nothing searched.
inline constexpr int SOCKET_DISCOVERY_OFF = 3;

struct SocketDevice {
    VQM_SlotDevice device;  // port = service port (17), rate = local serial number
    char localName[SOCKET_TEXT_SIZE] = {};
    std::atomic<uint32_t> productId{0};  // the settings load may set it from another thread
    char serviceText[SOCKET_TEXT_SIZE] = {};
    uint32_t serviceKind = SOCKET_SLOT_KIND;
    char serviceType[8] = {};
    uint16_t dataPort = 0;
    // What the responder tells a searcher, copied whole under its lock for each reply.
    SocketIdentityStore identity;
    SocketErrorState errors;
    plat::UdpSocket dataSocket;
    plat::UdpSocket searchSocket;
    plat::UdpSocket responderSocket;
    uint32_t receiveTask = 0;
    uint32_t responderTask = 0;
    // The node trace flag (bit 3) as the two tasks read it.
    std::atomic<bool> trace{false};
    // One body of each task runs at a time, and a close waits until they have left.
    std::atomic<bool> receiveClaimed{false};
    std::atomic<bool> responderClaimed{false};
    std::atomic<int> receiveRunning{0};
    std::atomic<int> responderRunning{0};
    bool open = false;
    // The latest bind of the responder: 0, a negative errno, or SOCKET_NOT_BOUND before the first.
    std::atomic<int> responderResult{SOCKET_NOT_BOUND};
    SocketSearchResults results;
    VQM_NodeInfo nodes[SOCKET_MAX_RESULTS];
    // The service texts of the stations found, by serial number: a new search empties the
    // results, but a lookup in between still finds what the last one found.
    std::mutex knownMutex;
    SocketKnownService known[SOCKET_MAX_RESULTS];
    int knownCount = 0;
    int knownNext = 0;  // when full, the entry a new station replaces
    SocketRxRing ring;
};

int SocketDev_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
int SocketDev_Open(SocketDevice* device);
int SocketDev_Close(SocketDevice* device);
// Operation 130: refreshes the local name and serial number, then broadcasts the search.
int SocketDev_Search(SocketDevice* device);
// Operation 131: -1 while the 1,500 ms window is open; then {count, pointers} and 0.
int SocketDev_CollectNodeList(SocketDevice* device, uint8_t* list, size_t capacity);
int SocketDev_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address);
int SocketDev_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address);

// The two kernel tasks' entry functions.
void Socket_ReceiveThread();
void VQM_Socket_EquireTask();

// The one UDP device record (for AppHost_TreeParts::socketDevice: &SocketDev_Device()->device).
SocketDevice* SocketDev_Device();
// The ProductId the station advertises (the settings load; operation 134 does the same).
void SocketDev_SetProductId(uint32_t productId);
// The port searches go to and the responder listens on; 17 unless a test chooses another.
// Takes effect at the next open (and at once for searches).
void SocketDev_SetServicePort(uint16_t port);
// The discovery responder as a start-up report shows it: the service port and the latest
// bind's result (0 bound, a negative errno, SOCKET_NOT_BOUND before the first open).
struct SocketServiceState {
    uint16_t port = 0;
    int bindResult = SOCKET_NOT_BOUND;
};
SocketServiceState SocketDev_ServiceState();
// Discovery on (the default) or off from the next open: off, the station neither answers nor
// sends searches, and its service state says SOCKET_DISCOVERY_OFF. Frames still go both ways.
void SocketDev_SetDiscovery(bool on);
// From the next open, the responder shares the service port with other sockets that share it
// (Socket_CreateResponderService's share): only for test programs that run several stations in
// one network on purpose; the station programs never share it.
void SocketDev_ShareServicePortForTests(bool share);
// The service text this station advertises in its search replies from now on (the Global
// node's, rebuilt with the cluster settings); cut to 63 characters. Until the first call, and
// again after an open, the reply carries "%i_%s_%s" with serial number, name and "SLOT".
void SocketDev_SetServiceText(const char* text);
// The service text that the station of this serial number sent in its last search reply:
// copies at most 63 characters and a terminator into out (64 bytes); 1 when found, else 0.
int SocketDev_ServiceTextOf(uint32_t serial, char* out64);
// Device error code (1..16, 0 none), as the console shows it.
int SocketDev_ErrorCode();
// Puts the record back to its state before open (closing what is open). Tests.
void SocketDev_Reset();
