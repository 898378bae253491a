#include "RORiv/Slot/SerlWin.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

// The slot reaches the record through its head (the first member).
static_assert(std::is_standard_layout_v<SerlWinDevice>);

namespace {

SerlWinDevice serialDevice;

// What other threads see of the port, and the switches asked for and carried out. Switches
// are counted so that one asked for while another runs keeps the request pending.
struct PublishedPort {
    std::mutex lock;
    int com = static_cast<int>(SERLWIN_DEFAULT_COM);
    int openResult = SERLWIN_NOT_OPENED;
    int requestedCom = SERLWIN_NO_SWITCH;
    uint32_t switchesAsked = 0;
    uint32_t switchesDone = 0;
};
PublishedPort published;

void PublishOpen(int com, int openResult)
{
    std::lock_guard<std::mutex> hold(published.lock);
    published.com = com;
    published.openResult = openResult;
}

// The main task's side: the COM number of the latest request (SERLWIN_NO_SWITCH for none) and
// the count of requests it answers.
int TakeRequest(uint32_t* asked)
{
    std::lock_guard<std::mutex> hold(published.lock);
    *asked = published.switchesAsked;
    return std::exchange(published.requestedCom, SERLWIN_NO_SWITCH);
}

void SwitchDone(uint32_t asked)
{
    std::lock_guard<std::mutex> hold(published.lock);
    published.switchesDone = asked;
}

SerlWinDevice* RecordOf(VQM_SlotDevice* device) { return reinterpret_cast<SerlWinDevice*>(device); }

bool TraceOn(const SerlWinDevice* d) { return (d->device.head.flags.load() & VQM_FLAG_TRACE) != 0; }

int PutComAddress(const SerlWinDevice* d, uint8_t* bytes, int capacity)
{
    SrlzCursor cursor{capacity, bytes};
    return Srlz_PutUInt(&cursor, d->device.port);
}

void SendNodeInfo(SerlWinDevice* d)
{
    if (d->device.localInfo != nullptr) {
        char name[VQM_NODE_NAME_SIZE] = {};
        uint32_t serial = d->localSerial;
        d->device.localInfo(name, &serial);
        name[sizeof name - 1] = '\0';
        std::memset(d->localName, 0, sizeof d->localName);
        std::memcpy(d->localName, name, strnlen(name, sizeof d->localName - 1));
        d->localSerial = serial;
    }
    std::array<uint8_t, SERIAL_NODE_INFO_CAPACITY> payload;
    const int n = SerialIdentity_EncodeInfo(payload, d->localSerial, d->localName, d->productId.load());
    if (n > 0) {
        SerialFrame_Send(&d->port, d->sendBuffer, std::span<const uint8_t>(payload.data(), static_cast<size_t>(n)));
    }
}

// 'n' and 's' frames never reach the slot: the first is answered here, the second names the peer.
void Control(void* context, std::span<const uint8_t> payload)
{
    auto* d = static_cast<SerlWinDevice*>(context);
    if (payload.empty()) {
        return;
    }
    if (payload[0] == SERIAL_NODE_REQUEST) {
        SendNodeInfo(d);
    } else if (payload[0] == SERIAL_NODE_INFO) {
        SerialNodeQuery_Store(&d->query, payload);
    }
}

// A slot whose port failed at start stays not ready; once a switch has opened a port, the slot
// works again instead of waiting for a restart.
void MakeSlotReady(SerlWinDevice* d)
{
    VQM_Node* slot = d->device.head.parent;
    if (slot == nullptr || slot->type.load() != enVQM_typeSlot || (slot->flags.load() & VQM_FLAG_BUSY) == 0) {
        return;
    }
    Node_ClearFlags(slot, VQM_FLAG_BUSY);
    Node_SetFlags(slot, VQM_FLAG_IDLE);
    slot->lastResult.store(0);
}

// On the port's watching thread: the bytes are the main task's to read.
void HandOver(void*) { Wake_Signal(); }

void StartQuery(SerlWinDevice* d)
{
    SerialNodeQuery_Start(&d->query);
    d->queryStartMs = Time_GetMs();
}

// On the main task: the old port is closed first (it is opened exclusively, and the new number
// may name the same port), then the device opens the new one.
void SwitchPort(SerlWinDevice* d, int com)
{
    d->port.Close();
    SlotDevice_Operate(&d->device, enVQM_oprDevClose);
    d->device.port = static_cast<uint32_t>(com);
    if (SlotDevice_Operate(&d->device, enVQM_oprDevOpen) == 0) {
        MakeSlotReady(d);
    }
    // Polled from now on even without a port: a later switch is carried out by the poll.
    Node_SetFlags(&d->device.head, VQM_FLAG_IDLE);
}

}  // namespace

int SerlWin_Init(SerlWinDevice* d)
{
    d->device.head.type.store(enVQM_typeSerialDevice);
    std::memset(d->device.addressFormat, 0, sizeof d->device.addressFormat);
    d->device.addressFormat[0] = static_cast<char>(SrlzTag_Unsigned | 1);
    d->device.maxFrame = VQM_SLOT_FRAME_SIZE;
    StartQuery(d);
    SerialReceiver_Reset(&d->receiver);
    int outcome = 0;
    // A PC without the port is the usual case at start, where the start-up report gives the
    // port's state; a switch later says it at once.
    const bool first = !d->triedOpen;
    d->triedOpen = true;
    const int r = SerialLink_OpenPort(&d->port, static_cast<int>(d->device.port), TraceOn(d), &outcome, !first);
    PublishOpen(static_cast<int>(d->device.port), outcome);
    if (r == 0) {
        Node_StoreFlags(&d->device.head, VQM_FLAG_IDLE | (d->device.head.flags.load() & VQM_FLAG_TRACE));
        // The main task sleeps between passes: the port wakes it when bytes arrive. Without a
        // watching thread the poll reads it every tick instead.
        d->port.Watch(&HandOver, nullptr);
    }
    return r;
}

int SerlWin_Close(SerlWinDevice* d)
{
    d->port.Close();
    return 0;
}

int SerlWin_RequestNodeInfo(SerlWinDevice* d)
{
    StartQuery(d);
    const uint8_t request[] = {SERIAL_NODE_REQUEST};
    SerialFrame_Send(&d->port, d->sendBuffer, request);
    return 0;
}

int SerlWin_GetNodeInfo(SerlWinDevice* d, uint8_t* list, size_t capacity)
{
    if (list == nullptr || capacity < NodeList_Bytes(1)) {
        return enVQM_ccBufferTooSmall;
    }
    // The tries were a tick apart when the main task ticked. It sleeps now, so the ticks that
    // have passed since the request count as tries, and the pass that makes the hundredth is
    // due at its time; extra passes count as before.
    const uint32_t ticks =
        std::min<uint32_t>((Time_GetMs() - d->queryStartMs) / WAKE_TICK_MS, SERIAL_NODE_QUERY_TRIES - 1);
    d->query.tries = std::max(d->query.tries, static_cast<int>(ticks));
    // A task held up past the last try still finds an answer that came in time in the port.
    if (d->query.tries >= SERIAL_NODE_QUERY_TRIES - 1 && d->port.IsOpen()) {
        SerialReceiver_Poll(&d->receiver, &d->port, &Control, d);
    }
    const int r = SerialNodeQuery_Poll(&d->query);
    if (r < 0) {
        Wake_DueAt(d->queryStartMs + (SERIAL_NODE_QUERY_TRIES - 1) * WAKE_TICK_MS);
        return -1;
    }
    if (r == 0) {
        NodeList_PutCount(list, 0);
        return 0;
    }
    VQM_NodeInfo& info = d->peerInfo;
    info = VQM_NodeInfo{};
    const int n = PutComAddress(d, info.addressBytes, VQM_NODE_ADDRESS_CAPACITY);
    info.address = VQM_Block{n > 0 ? n : 0, info.addressBytes};
    info.serial = d->query.peer.serial;
    std::memset(info.name, 0, sizeof info.name);
    std::memcpy(info.name, d->query.peer.name, strnlen(d->query.peer.name, sizeof info.name - 1));
    info.productId = d->query.peer.productId;
    NodeList_PutCount(list, 1);
    NodeList_PutEntry(list, 0, &info);
    return 0;
}

int SerlWin_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    auto* d = reinterpret_cast<SerlWinDevice*>(node);
    switch (operation) {
    case enVQM_oprDevOpen: return SerlWin_Init(d);
    case enVQM_oprDevInfoReq: return SerlWin_RequestNodeInfo(d);
    case enVQM_oprDevInfoGet:
        return SerlWin_GetNodeInfo(d, reinterpret_cast<uint8_t*>(arg1), static_cast<size_t>(arg2));
    case enVQM_oprDevClose: return SerlWin_Close(d);
    case enVQM_oprDevSetParam: return enVQM_ccUnsupported;
    default: return 0;
    }
}

int SerlWin_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address)
{
    SerlWinDevice* d = RecordOf(device);
    if (address != nullptr && address->data != nullptr) {
        const int n = PutComAddress(d, address->data, address->length);
        address->length = n > 0 ? n : 0;
    }
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    return SerialReceiver_Read(&d->receiver, std::span<uint8_t>(buffer, static_cast<size_t>(size)));
}

int SerlWin_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block*)
{
    SerlWinDevice* d = RecordOf(device);
    if (frame == nullptr || length < 0) {
        return 0;
    }
    return SerialFrame_Send(&d->port, d->sendBuffer, std::span<const uint8_t>(frame, static_cast<size_t>(length)));
}

void SerlWin_Poll(VQM_SlotDevice* device)
{
    SerlWinDevice* d = RecordOf(device);
    uint32_t asked = 0;
    const int com = TakeRequest(&asked);
    if (com != SERLWIN_NO_SWITCH) {
        SwitchPort(d, com);
        SwitchDone(asked);
    }
    if (!d->port.IsOpen()) {
        return;
    }
    // The watching thread tells when the port has something; it looks again once it has been
    // read. A port nobody watches is read every tick.
    const bool told = d->port.TakeNotice();
    const bool watched = d->port.Watched();
    if (told || !watched) {
        SerialReceiver_Poll(&d->receiver, &d->port, &Control, d);
    }
    if (told) {
        d->port.WatchAgain();
    }
    // The slot takes one frame a pass: frames left in the ring are taken a tick on.
    if (!watched || SerialReceiver_Pending(&d->receiver) > 0) {
        Wake_DueIn(WAKE_TICK_MS);
    }
}

int SerlWin_RequestComPort(int com)
{
    if (com < 0 || com > 255) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(published.lock);
        published.requestedCom = com;
        ++published.switchesAsked;
    }
    // A device whose port failed at start is not polled; the request makes the main task poll
    // it, and the poll carries the switch out.
    Node_SetFlags(&serialDevice.device.head, VQM_FLAG_IDLE);
    return 0;
}

bool SerlWin_SwitchPending()
{
    std::lock_guard<std::mutex> hold(published.lock);
    return published.switchesDone != published.switchesAsked;
}

void SerlWin_SetStartPort(uint32_t com)
{
    serialDevice.device.port = com;
    PublishOpen(static_cast<int>(com), SERLWIN_NOT_OPENED);
}

SerlWinDevice* SerlWin_Device() { return &serialDevice; }

void SerlWin_SetProductId(uint32_t productId) { serialDevice.productId.store(productId); }

void SerlWin_Reset()
{
    SerlWinDevice* d = &serialDevice;
    d->port.Close();
    Node_ResetHead(&d->device.head, &SerlWin_Operate);
    d->device.read = &SerlWin_Read;
    d->device.write = &SerlWin_Write;
    d->device.poll = &SerlWin_Poll;
    d->device.localInfo = &LocalNode_GetInfo;
    d->device.kind = enVQM_slotSerial;
    d->device.maxFrame = 0;
    std::memset(d->device.addressFormat, 0, sizeof d->device.addressFormat);
    d->device.port = SERLWIN_DEFAULT_COM;
    d->device.rate = plat::SERIAL_BAUD;
    d->localSerial = 0;
    std::memset(d->localName, 0, sizeof d->localName);
    d->productId.store(0);
    d->peerInfo = VQM_NodeInfo{};
    d->query = SerialNodeQuery{};
    d->queryStartMs = 0;
    SerialReceiver_Reset(&d->receiver);
    d->triedOpen = false;
    std::lock_guard<std::mutex> hold(published.lock);
    published.com = static_cast<int>(SERLWIN_DEFAULT_COM);
    published.openResult = SERLWIN_NOT_OPENED;
    published.requestedCom = SERLWIN_NO_SWITCH;
    published.switchesDone = published.switchesAsked;
}

SerlWinPortState SerlWin_PortState()
{
    SerlWinPortState state;
    {
        std::lock_guard<std::mutex> hold(published.lock);
        state.com = published.com;
        state.openResult = published.openResult;
    }
    state.path = plat::SerialPort_PathFor(state.com);
    return state;
}

namespace {
[[maybe_unused]] const bool serialReady = (SerlWin_Reset(), true);
}  // namespace
