#include "RORiv/Slot/SocketDev.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <thread>

// The slot reaches the record through its head (the first member).
static_assert(std::is_standard_layout_v<SocketDevice>);

namespace {

SocketDevice socketDevice;
// Whether the next open binds the discovery port and searches (a station run without the
// network does neither).
std::atomic<bool> discoveryOn{true};
std::atomic<bool> shareServicePort{false};
// The device the two tasks serve; set by the open before the tasks are made.
std::atomic<SocketDevice*> activeDevice{nullptr};

// How long a close waits for a task body that has not yet seen its socket shut down. A shut
// socket answers at once; the longest a body can be elsewhere is the responder's reply delay.
constexpr uint32_t kBodyExitWaitMs = 2000;

SocketDevice* RecordOf(VQM_SlotDevice* device) { return reinterpret_cast<SocketDevice*>(device); }

// The tasks cannot read the node's flag word through the bodies' interface, so it is mirrored
// at every main-task call into the device (each idle tick reads the device).
void RefreshTrace(SocketDevice* d)
{
    d->trace.store((d->device.head.flags.load() & VQM_FLAG_TRACE) != 0, std::memory_order_relaxed);
}

void CopyName(char (&out)[SOCKET_TEXT_SIZE], const char* name)
{
    std::memset(out, 0, sizeof out);
    if (name != nullptr) {
        std::memcpy(out, name, strnlen(name, SOCKET_TEXT_SIZE - 1));
    }
}

// Reads the local identity (when the device has a source for it) into the record and the
// responder's store.
void RefreshIdentity(SocketDevice* d)
{
    if (d->device.localInfo != nullptr) {
        char name[VQM_NODE_NAME_SIZE] = {};
        uint32_t serial = d->device.rate;
        d->device.localInfo(name, &serial);
        name[sizeof name - 1] = '\0';
        CopyName(d->localName, name);
        d->device.rate = serial;
    }
    SocketSearch_FormatServiceText(d->serviceText, d->device.rate, d->localName);
    SocketIdentityStore_SetNode(&d->identity, d->device.rate, d->localName);
    SocketIdentityStore_SetDefaultServiceText(&d->identity, d->serviceText);
}

void RememberServices(SocketDevice* d)
{
    std::lock_guard lock(d->knownMutex);
    for (int i = 0; i < d->results.count; ++i) {
        const SocketSearchResult& r = d->results.results[i];
        int at = -1;
        for (int k = 0; k < d->knownCount && at < 0; ++k) {
            if (d->known[k].serial == r.serial) {
                at = k;
            }
        }
        if (at < 0 && d->knownCount < SOCKET_MAX_RESULTS) {
            at = d->knownCount++;
        } else if (at < 0) {
            at = d->knownNext;
            d->knownNext = (d->knownNext + 1) % SOCKET_MAX_RESULTS;
        }
        d->known[at].serial = r.serial;
        std::memcpy(d->known[at].text, r.serviceText, sizeof d->known[at].text);
        d->known[at].text[SOCKET_TEXT_SIZE - 1] = '\0';
    }
}

void ForgetServices(SocketDevice* d)
{
    std::lock_guard lock(d->knownMutex);
    d->knownCount = 0;
    d->knownNext = 0;
}

// Real time on purpose: a test's fake clock or sleep hook must not make this wait endless.
bool WaitUntilNone(const std::atomic<int>& running, uint32_t ms)
{
    for (uint32_t waited = 0; running.load() != 0; ++waited) {
        if (waited >= ms) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int CreateTask(uint32_t* handle, TaskEntry entry)
{
    *handle = 0;
    if (Task_Create(handle, entry, 0, 0) != 0) {
        return -1;
    }
    return Task_Resume(*handle) == 0 ? 0 : -1;
}

// Counts a task body as running while it exists. A count, not a flag: a late task that finds
// the claim taken must not mark the body that holds it as ended.
class BodyScope {
public:
    explicit BodyScope(std::atomic<int>* running) : running_(running) { running_->fetch_add(1); }
    ~BodyScope() { running_->fetch_sub(1); }
    BodyScope(const BodyScope&) = delete;
    BodyScope& operator=(const BodyScope&) = delete;

private:
    std::atomic<int>* running_;
};

}  // namespace

void Socket_ReceiveThread()
{
    SocketDevice* d = activeDevice.load();
    if (d == nullptr) {
        return;
    }
    // Only one receive body per open: a task left from an earlier open that starts late finds
    // the claim taken and ends, so the ring keeps a single writer. It counts as running before
    // it claims, so a close that comes in between still waits for it.
    BodyScope running(&d->receiveRunning);
    if (d->receiveClaimed.exchange(true)) {
        return;
    }
    SocketRxRing_Run(&d->ring, &d->dataSocket, &d->errors, &d->trace);
}

void VQM_Socket_EquireTask()
{
    SocketDevice* d = activeDevice.load();
    if (d == nullptr) {
        return;
    }
    BodyScope running(&d->responderRunning);
    if (d->responderClaimed.exchange(true)) {
        return;
    }
    SocketResponder_Run(&d->responderSocket, &SocketIdentityStore_Source, &d->identity, &d->trace);
}

int SocketDev_Open(SocketDevice* d)
{
    if (d->open) {
        SocketDev_Close(d);
    }
    d->device.head.type.store(enVQM_typeSocketDevice);
    std::memset(d->device.addressFormat, 0, sizeof d->device.addressFormat);
    d->device.addressFormat[0] = static_cast<char>(SrlzTag_Unsigned);
    d->device.addressFormat[1] = static_cast<char>(SrlzTag_Unsigned);
    d->device.maxFrame = VQM_SLOT_FRAME_SIZE;
    SocketErrorState_Reset(&d->errors);
    SocketSearch_Begin(&d->results, Time_GetMs());
    SocketRxRing_Reset(&d->ring);
    d->serviceKind = SOCKET_SLOT_KIND;
    std::snprintf(d->serviceType, sizeof d->serviceType, "%s", SOCKET_SERVICE_TYPE);
    // The Global node advertises its own text once its settings are loaded, after this open.
    SocketIdentityStore_ForgetServiceText(&d->identity);
    ForgetServices(d);
    RefreshIdentity(d);
    SocketIdentityStore_SetProductId(&d->identity, d->productId.load());
    RefreshTrace(d);
    d->receiveClaimed.store(false);
    d->responderClaimed.store(false);
    activeDevice.store(d);
    d->open = true;

    // Without a data socket the slot can neither carry frames nor name a data port to
    // searchers, so nothing else is started and the slot stays not ready.
    if (Socket_CreateService(&d->dataSocket, &d->dataPort, &d->errors) != 0) {
        d->dataPort = 0;
        SocketDev_Close(d);
        return enVQM_ccError;
    }
    SocketIdentityStore_SetDataPort(&d->identity, d->dataPort);
    if (CreateTask(&d->receiveTask, &Socket_ReceiveThread) != 0) {
        SocketDev_Close(d);
        return enVQM_ccError;
    }

    if (!discoveryOn.load()) {
        d->responderResult.store(SOCKET_DISCOVERY_OFF);
        Node_StoreFlags(&d->device.head, d->device.head.flags.load() & VQM_FLAG_TRACE);
        return 0;
    }

    // Searching needs the search socket; a station without it still carries frames.
    Socket_CreateBroadcastService(&d->searchSocket, &d->errors);

    // The responder's socket is made here, on the main task, so a close can always reach it.
    // The service port is privileged: a refused bind prints its one line and the station goes
    // on without answering searches.
    int bound = 0;
    const int responder = Socket_CreateResponderService(&d->responderSocket, static_cast<uint16_t>(d->device.port),
                                                        &bound, shareServicePort.load());
    d->responderResult.store(bound);
    if (responder == 0) {
        if (CreateTask(&d->responderTask, &VQM_Socket_EquireTask) != 0) {
            d->responderSocket.Close();
        }
    }

    Node_StoreFlags(&d->device.head, d->device.head.flags.load() & VQM_FLAG_TRACE);
    return 0;
}

int SocketDev_Close(SocketDevice* d)
{
    // A task made by this open that has not started yet finds its claim taken and ends
    // quietly instead of reporting the closed socket.
    d->receiveClaimed.store(true);
    d->responderClaimed.store(true);
    // Shutting a socket down ends the body blocked on it; the descriptors are released only
    // after both bodies have left, so a later open can never hand a new socket to an old body.
    d->searchSocket.Shutdown();
    d->dataSocket.Shutdown();
    d->responderSocket.Shutdown();
    WaitUntilNone(d->receiveRunning, kBodyExitWaitMs);
    WaitUntilNone(d->responderRunning, kBodyExitWaitMs);
    d->searchSocket.Close();
    d->dataSocket.Close();
    d->responderSocket.Close();
    d->open = false;
    return 0;
}

int SocketDev_Search(SocketDevice* d)
{
    RefreshTrace(d);
    RefreshIdentity(d);
    SocketSearch_Begin(&d->results, Time_GetMs());
    if (!discoveryOn.load()) {
        return 0;  // a search that finds nobody, as asked
    }
    if (!d->searchSocket.IsOpen()) {
        return enVQM_ccError;
    }
    return SocketSearch_SendRequests(&d->searchSocket, static_cast<uint16_t>(d->device.port), d->localName,
                                     d->device.rate, &d->errors);
}

int SocketDev_CollectNodeList(SocketDevice* d, uint8_t* list, size_t capacity)
{
    RefreshTrace(d);
    if (list == nullptr || capacity < NodeList_Bytes(0)) {
        return enVQM_ccBufferTooSmall;
    }
    const bool trace = d->trace.load();
    const uint32_t now = Time_GetMs();
    int complete = 0;
    if (d->searchSocket.IsOpen()) {
        complete = SocketSearch_Collect(&d->searchSocket, &d->results, now, trace);
    } else {
        complete = now - d->results.startMs < SOCKET_SEARCH_WINDOW_MS ? -1 : 0;
    }
    if (complete != 0) {
        // The replies wait in the search socket until then: the list is due when the window
        // closes, and no pass is needed before.
        Wake_DueAt(d->results.startMs + SOCKET_SEARCH_WINDOW_MS);
        return -1;
    }
    RememberServices(d);
    // A list buffer smaller than the results takes as many as fit.
    uint32_t count = static_cast<uint32_t>(d->results.count);
    while (count > 0 && NodeList_Bytes(count) > capacity) {
        --count;
    }
    NodeList_PutCount(list, count);
    for (uint32_t i = 0; i < count; ++i) {
        const SocketSearchResult& r = d->results.results[i];
        VQM_NodeInfo& info = d->nodes[i];
        info = VQM_NodeInfo{};
        const int length = r.addressLength < 0 ? 0 : std::min(r.addressLength, VQM_NODE_ADDRESS_CAPACITY);
        std::memcpy(info.addressBytes, r.address, static_cast<size_t>(length));
        info.address = VQM_Block{length, info.addressBytes};
        info.serial = r.serial;
        std::memset(info.name, 0, sizeof info.name);
        std::memcpy(info.name, r.name, strnlen(r.name, sizeof info.name - 1));
        info.productId = r.productId;
        NodeList_PutEntry(list, i, &info);
    }
    return 0;
}

int SocketDev_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    auto* d = reinterpret_cast<SocketDevice*>(node);
    switch (operation) {
    case enVQM_oprDevOpen: return SocketDev_Open(d);
    case enVQM_oprDevInfoReq: return SocketDev_Search(d);
    case enVQM_oprDevInfoGet:
        return SocketDev_CollectNodeList(d, reinterpret_cast<uint8_t*>(arg1), static_cast<size_t>(arg2));
    case enVQM_oprDevClose: return SocketDev_Close(d);
    case enVQM_oprDevSetParam: {
        const auto* productId = reinterpret_cast<const uint32_t*>(arg1);
        if (productId == nullptr) {
            return enVQM_ccError;
        }
        d->productId = *productId;
        SocketIdentityStore_SetProductId(&d->identity, d->productId.load());
        return 0;
    }
    default: return 0;
    }
}

int SocketDev_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address)
{
    SocketDevice* d = RecordOf(device);
    RefreshTrace(d);
    if (buffer == nullptr || size < 0) {
        return enVQM_ccError;
    }
    plat::UdpEndpoint from;
    const int length = SocketRxRing_Read(&d->ring, std::span<uint8_t>(buffer, static_cast<size_t>(size)), &from);
    if (length < 0) {
        return 0;
    }
    if (address != nullptr && address->data != nullptr) {
        if (length > 0) {
            SrlzCursor cursor{address->length, address->data};
            const int n = Socket_PutAddress(&cursor, from);
            if (n < 0) {
                address->length = 0;
                return n;
            }
            address->length = n;
        } else {
            address->length = 0;
        }
    }
    return length;
}

int SocketDev_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address)
{
    SocketDevice* d = RecordOf(device);
    if (address == nullptr || address->data == nullptr) {
        return enVQM_ccBadMessage;
    }
    SrlzCursor cursor{address->length, address->data};
    plat::UdpEndpoint to;
    const int r = Socket_GetAddress(&cursor, &to);
    if (r < 0) {
        return r;
    }
    if (length < 0 || (frame == nullptr && length > 0)) {
        return enVQM_ccError;
    }
    const size_t bytes = std::min(static_cast<size_t>(length), SOCKET_MAX_FRAME);
    return SocketDatagram_Send(&d->dataSocket, std::span<const uint8_t>(frame, bytes), to, &d->errors);
}

SocketDevice* SocketDev_Device() { return &socketDevice; }

void SocketDev_SetProductId(uint32_t productId)
{
    socketDevice.productId.store(productId);
    SocketIdentityStore_SetProductId(&socketDevice.identity, productId);
}

void SocketDev_SetServicePort(uint16_t port) { socketDevice.device.port = port; }

void SocketDev_SetDiscovery(bool on) { discoveryOn.store(on); }

void SocketDev_ShareServicePortForTests(bool share) { shareServicePort.store(share); }

void SocketDev_SetServiceText(const char* text)
{
    SocketIdentityStore_AdvertiseServiceText(&socketDevice.identity, text);
}

int SocketDev_ServiceTextOf(uint32_t serial, char* out64)
{
    SocketDevice* d = &socketDevice;
    std::lock_guard lock(d->knownMutex);
    for (int k = 0; k < d->knownCount; ++k) {
        if (d->known[k].serial == serial) {
            std::memcpy(out64, d->known[k].text, SOCKET_TEXT_SIZE);
            out64[SOCKET_TEXT_SIZE - 1] = '\0';
            return 1;
        }
    }
    return 0;
}

int SocketDev_ErrorCode() { return socketDevice.errors.code.load(); }

SocketServiceState SocketDev_ServiceState()
{
    return SocketServiceState{static_cast<uint16_t>(socketDevice.device.port), socketDevice.responderResult.load()};
}

void SocketDev_Reset()
{
    SocketDevice* d = &socketDevice;
    if (d->open) {
        SocketDev_Close(d);
    }
    activeDevice.store(nullptr);
    Node_ResetHead(&d->device.head, &SocketDev_Operate);
    d->device.read = &SocketDev_Read;
    d->device.write = &SocketDev_Write;
    d->device.poll = nullptr;  // the receive task fills the ring by itself
    d->device.localInfo = &LocalNode_GetInfo;
    d->device.kind = enVQM_slotSocket;
    d->device.maxFrame = 0;
    std::memset(d->device.addressFormat, 0, sizeof d->device.addressFormat);
    d->device.port = SOCKET_SERVICE_PORT;
    discoveryOn.store(true);
    shareServicePort.store(false);
    d->responderResult.store(SOCKET_NOT_BOUND);
    d->device.rate = 0;
    std::memset(d->localName, 0, sizeof d->localName);
    d->productId.store(0);
    std::memset(d->serviceText, 0, sizeof d->serviceText);
    d->serviceKind = SOCKET_SLOT_KIND;
    std::memset(d->serviceType, 0, sizeof d->serviceType);
    d->dataPort = 0;
    {
        std::lock_guard lock(d->identity.mutex);
        d->identity.identity = SocketIdentity{};
        d->identity.advertised = false;
    }
    ForgetServices(d);
    SocketErrorState_Reset(&d->errors);
    d->receiveTask = 0;
    d->responderTask = 0;
    d->trace.store(false);
    d->receiveClaimed.store(false);
    d->responderClaimed.store(false);
    d->open = false;
    SocketSearch_Begin(&d->results, 0);
    SocketRxRing_Reset(&d->ring);
}

namespace {
[[maybe_unused]] const bool socketReady = (SocketDev_Reset(), true);
}  // namespace
