#include "device/services/VQMGlob.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQSemaphore.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "device/model/Setting.h"
#include "device/notify/UiNotify.h"
#include "device/services/VQMGlobMsg.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <thread>

using namespace globqueue;

namespace globqueue {

ObserverRecord observers[GLOB_OBSERVERS];
uint32_t directSlots[kDirectRows * GLOB_OBSERVERS];
uint64_t rowHolders[kDirectRows];
QueueState queueStates[GLOB_OBSERVERS];
uint32_t generationTags[GLOB_OBSERVERS];
uint64_t passable = 0;
uint64_t remoteObservers = 0;

}  // namespace globqueue

namespace {

GlobNode globNode;
std::atomic<int32_t> acceptedObservers{0};
std::atomic<uint32_t> pendingOrder{0};

// Client side of the one message buffer.
std::timed_mutex clientMutex;
std::mutex slotMutex;
std::atomic<int> awaitedCommand{0};
std::atomic<int32_t> awaitResult{0};
std::atomic<int32_t> awaitChannel{-1};
// When the awaited request was handed to the node: an answer tells what its unit ran then.
std::atomic<uint32_t> awaitSince{0};
std::atomic<bool> semaphoreReady{false};
std::atomic<std::thread::id> mainThread{};

std::atomic<GlobPresetCommandHandler> presetHook{nullptr};
std::atomic<void (*)(int32_t)> meterEnableHook{nullptr};
std::atomic<void (*)(const char*)> advertiseHook{nullptr};
std::atomic<int (*)(uint32_t, char*)> serviceTextHook{nullptr};

bool TraceOn() { return Node_HasFlags(&globNode.head, VQM_FLAG_TRACE); }

void ClearBuffer(UpdateBuffer& b)
{
    b.state = UpdateState::Free;
    b.lastSendMs = 0;
    b.sends = 0;
    b.count = 0;
    b.sentCount = 0;
    b.order = 0;
    b.refused = false;
}

// Drops the first k entries of a buffer (what an acknowledgement or the last time-out covered);
// what stays behind them becomes pending and keeps its place in the order. True when entries
// moved.
bool DropSentPart(UpdateBuffer& b)
{
    const uint32_t k = b.sentCount <= b.count ? b.sentCount : b.count;
    const uint32_t rest = b.count - k;
    if (rest == 0) {
        ClearBuffer(b);
        return false;
    }
    std::memmove(b.addresses, b.addresses + k, rest * sizeof b.addresses[0]);
    std::memmove(b.values, b.values + k, rest * sizeof b.values[0]);
    b.count = rest;
    b.sentCount = 0;
    b.sends = 0;
    b.refused = false;
    b.state = UpdateState::Pending;
    return true;
}

// The direct table's numbers: every value id queued gets one on first use.
uint16_t idNumbers[0x10000];  // id -> number + 1; 0: none yet
int idCount = 0;

constexpr uint32_t kIndexSize = 4096;
struct AddressIndex {
    uint32_t used = 0;
    uint32_t keys[kIndexSize];
    uint16_t slots[kIndexSize];
};
AddressIndex indexes[GLOB_OBSERVERS];

void UpdatePassable(int observer)
{
    const QueueState& q = queueStates[observer];
    const uint64_t bit = uint64_t{1} << observer;
    passable = (q.full && q.valid) ? (passable | bit) : (passable & ~bit);
}

uint32_t IndexHash(uint32_t a)
{
    a ^= a >> 16;
    a *= 0x7FEB352Du;
    a ^= a >> 15;
    return a & (kIndexSize - 1);
}

inline __attribute__((always_inline)) void IndexInsert(int observer, uint32_t address, uint32_t row, int buffer,
                                                       uint32_t position)
{
    if (row != kNoRow) {
        DirectSlot(row, observer) = (uint32_t{queueStates[observer].generation} << 16) | SlotOf(buffer, position);
        rowHolders[row] |= uint64_t{1} << observer;
        return;
    }
    AddressIndex& x = indexes[observer];
    uint32_t h = IndexHash(address);
    while (x.slots[h] != 0) {
        h = (h + 1) & (kIndexSize - 1);
    }
    x.keys[h] = address;
    x.slots[h] = SlotOf(buffer, position);
    ++x.used;
}

// A new generation retires every direct slot of the observer; when the counter wraps, the old
// slots are cleared so none can come back to life.
void NextGeneration(int observer)
{
    QueueState& q = queueStates[observer];
    if (++q.generation == 0) {
        for (size_t row = 0; row < kDirectRows; ++row) {
            DirectSlot(static_cast<uint32_t>(row), observer) = 0;
        }
        q.generation = 1;
    }
    generationTags[observer] = uint32_t{q.generation} << 16;
}

void IndexRebuild(int observer)
{
    AddressIndex& x = indexes[observer];
    if (x.used != 0) {
        std::memset(x.slots, 0, sizeof x.slots);
        x.used = 0;
    }
    NextGeneration(observer);
    const ObserverRecord& o = observers[observer];
    for (int b = 0; b < GLOB_BUFFERS; ++b) {
        const UpdateBuffer& buffer = o.buffers[b];
        for (uint32_t i = 0; i < buffer.count; ++i) {
            if (Searchable(buffer, i)) {
                IndexInsert(observer, buffer.addresses[i], DirectRow(buffer.addresses[i]), b, i);
            }
        }
    }
    queueStates[observer].valid = true;
    UpdatePassable(observer);
}

// A buffer was freed without moving any entry: the index stays right (its slots into the freed
// buffer fail the check), but there may be room again.
void RoomMayHaveChanged(int observer)
{
    queueStates[observer].full = false;
    queueStates[observer].appendBuffer = -1;
    UpdatePassable(observer);
}

// Searches the entries still waiting to go out: the pending buffers and the part of the
// buffer in flight behind what was sent.
inline __attribute__((always_inline)) bool FindQueued(int observer, uint32_t address, uint32_t row,
                                                      UpdateBuffer** buffer, uint32_t* position)
{
    const QueueState& q = queueStates[observer];
    AddressIndex& x = indexes[observer];
    if (!q.valid || (row == kNoRow && x.used > kIndexSize / 2)) {
        IndexRebuild(observer);
    }
    ObserverRecord& o = observers[observer];
    auto check = [&](uint32_t slot) {
        UpdateBuffer& b = o.buffers[SlotBuffer(slot)];
        const uint32_t i = SlotPosition(slot);
        if (Searchable(b, i) && b.addresses[i] == address) {
            *buffer = &b;
            *position = i;
            return true;
        }
        return false;
    };
    if (row != kNoRow) {
        const uint32_t entry = DirectSlot(row, observer);
        return (entry >> 16) == q.generation && (entry & 0xFFFF) != 0 && check(entry & 0xFFFF);
    }
    for (uint32_t h = IndexHash(address); x.slots[h] != 0; h = (h + 1) & (kIndexSize - 1)) {
        if (x.keys[h] == address && check(x.slots[h])) {
            return true;
        }
    }
    return false;
}

bool OnMainTask() { return mainThread.load() == std::this_thread::get_id(); }

void DrainSemaphore()
{
    if (!semaphoreReady.load()) {
        return;
    }
    while (Semaphore_WaitTimeout(globNode.semaphore, 0) == 0) {
    }
}

}  // namespace

uint32_t globqueue::DirectRow(uint32_t address)
{
    const uint32_t channel = address >> 16;
    if (channel >= static_cast<uint32_t>(kDirectChannels)) {
        return kNoRow;
    }
    uint16_t& number = idNumbers[address & 0xFFFF];
    if (number == 0) {
        if (idCount >= kDirectIds) {
            return kNoRow;
        }
        number = static_cast<uint16_t>(++idCount);
    }
    return channel * kDirectIds + (number - 1u);
}

void globqueue::IndexInvalidate(int observer)
{
    QueueState& q = queueStates[observer];
    q.valid = false;
    q.full = false;
    q.appendBuffer = -1;
    UpdatePassable(observer);
}

bool globqueue::FindWaiting(int observer, uint32_t address, UpdateBuffer** buffer, uint32_t* position)
{
    return FindQueued(observer, address, DirectRow(address), buffer, position);
}

int Glob_Init(GlobNode* node)
{
    Trace_Printf("Global Initialize\r\n");
    mainThread.store(std::this_thread::get_id());
    node->to = VQM_Block{0, node->toBytes};
    node->payload = VQM_Block{0, node->payloadBytes};
    node->destEndpoint = -1;
    node->head.type.store(enVQM_typeGlobal);
    Node_StoreFlags(&node->head, VQM_FLAG_IDLE);
    node->updateInterval.store(GLOB_DEFAULT_INTERVAL_MS);
    node->nameCount = 0;
    Setting_Load();
    if (!semaphoreReady.load()) {
        if (Semaphore_Create(&node->semaphore, 0) != 0) {
            return -1;
        }
        semaphoreReady.store(true);
    }
    return 0;
}

GlobNode* Glob_Node() { return &globNode; }

ObserverRecord* Glob_Observer(int index) { return index >= 0 && index < GLOB_OBSERVERS ? &observers[index] : nullptr; }

void Glob_ObserverIdentityChanged(int index)
{
    const ObserverRecord* o = Glob_Observer(index);
    if (o == nullptr) {
        return;
    }
    ModelLockGuard lock;
    const uint64_t bit = uint64_t{1} << index;
    remoteObservers = ProductId_Kind(o->info.productId) == 2 ? remoteObservers | bit : remoteObservers & ~bit;
}

void Glob_ClearObserver(int index)
{
    ObserverRecord* o = Glob_Observer(index);
    if (o == nullptr) {
        return;
    }
    ModelLockGuard lock;
    o->state = OBSERVER_FREE;
    o->updatesEnabled = 0;
    remoteObservers &= ~(uint64_t{1} << index);
    o->missedPasses = 0;
    o->slotEndpoint = 0;
    o->info = VQM_NodeInfo{};
    o->info.address = VQM_Block{0, o->info.addressBytes};
    o->targetEndpoint = -1;
    o->channelFilter = 0;
    for (UpdateBuffer& b : o->buffers) {
        ClearBuffer(b);
    }
    IndexInvalidate(index);
    ForgetMissed(index);
    o->meterEndpoint = -1;
    o->meterChannelCount = 0;
    std::memset(o->meterChannels, 0, sizeof o->meterChannels);
}

void Glob_ObserverSeen(int index)
{
    if (Glob_Observer(index) == nullptr) {
        return;
    }
    ModelLockGuard lock;
    ReleaseMissed(index);
}

void Glob_ClearQueues(int index)
{
    ObserverRecord* o = Glob_Observer(index);
    if (o == nullptr) {
        return;
    }
    ModelLockGuard lock;
    for (UpdateBuffer& b : o->buffers) {
        ClearBuffer(b);
    }
    IndexInvalidate(index);
    ForgetMissed(index);
}

void Glob_ResetState()
{
    globNode.to = VQM_Block{0, globNode.toBytes};
    globNode.payload = VQM_Block{0, globNode.payloadBytes};
    globNode.destEndpoint = -1;
    globNode.updateInterval.store(GLOB_DEFAULT_INTERVAL_MS);
    globNode.lastPass.store(0);
    globNode.nameCount = 0;
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        Glob_ClearObserver(i);
    }
    acceptedObservers.store(0);
    pendingOrder.store(0);
    awaitedCommand.store(0);
    awaitResult.store(0);
    DrainSemaphore();
    mainThread.store(std::thread::id{});
}

// ---- Queueing ----------------------------------------------------------------------------------

int Glob_PickQueueBuffer(int observer)
{
    ObserverRecord* o = Glob_Observer(observer);
    if (o == nullptr) {
        return -1;
    }
    // New entries go behind everything queued before: into the newest pending buffer while it
    // has room, else into a free buffer, which becomes the newest.
    int newest = -1;
    for (int i = 0; i < GLOB_BUFFERS; ++i) {
        const UpdateBuffer& b = o->buffers[i];
        if (b.state == UpdateState::Pending && (newest < 0 || b.order > o->buffers[newest].order)) {
            newest = i;
        }
    }
    if (newest >= 0 && o->buffers[newest].count < GLOB_BUFFER_ENTRIES) {
        return newest;
    }
    for (int i = 0; i < GLOB_BUFFERS; ++i) {
        if (o->buffers[i].state == UpdateState::Free) {
            return i;
        }
    }
    return -1;
}

int Glob_NextBufferToSend(int observer)
{
    ObserverRecord* o = Glob_Observer(observer);
    if (o == nullptr) {
        return -1;
    }
    int oldest = -1;
    for (int i = 0; i < GLOB_BUFFERS; ++i) {
        const UpdateBuffer& b = o->buffers[i];
        if (b.state == UpdateState::SendAgain) {
            return i;
        }
        if (b.state == UpdateState::Sent) {
            return -1;  // one buffer in flight at a time
        }
        if (b.state == UpdateState::Pending && b.count > 0 && (oldest < 0 || b.order < o->buffers[oldest].order)) {
            oldest = i;
        }
    }
    return oldest;
}

int Glob_SentBuffer(int observer)
{
    ObserverRecord* o = Glob_Observer(observer);
    if (o == nullptr) {
        return -1;
    }
    for (int i = 0; i < GLOB_BUFFERS; ++i) {
        if (o->buffers[i].state == UpdateState::Sent) {
            return i;
        }
    }
    return -1;
}

int32_t globqueue::QueueLocked(int observer, int32_t channel, uint32_t address, uint32_t row, int32_t value)
{
    ObserverRecord* o = &observers[observer];
    if (o->state == OBSERVER_FREE || o->updatesEnabled == 0) {
        return -1;
    }
    if (o->channelFilter != MODEL_ALL_CHANNELS && o->channelFilter != channel) {
        return -1;
    }
    if (ProductId_Kind(o->info.productId) == 2 && !RemoteTakes(address)) {
        return 0;
    }
    UpdateBuffer* found = nullptr;
    uint32_t position = 0;
    if (FindQueued(observer, address, row, &found, &position)) {
        if (ModelId_Decode(address).mode == MODEL_MODE_ADD) {
            found->values[position] =
                static_cast<int32_t>(static_cast<uint32_t>(found->values[position]) + static_cast<uint32_t>(value));
        } else {
            found->values[position] = value;
        }
        if (found->state == UpdateState::Pending) {
            found->sends = 0;
        }
        return 0;
    }
    // The buffer of the last entry is still the newest pending one while it stays pending (a
    // buffer becomes newer only by taking an entry), so while it has room it is what
    // Glob_PickQueueBuffer would choose.
    QueueState& a = queueStates[observer];
    if (a.full) {
        return kNoRoom;
    }
    int index = a.appendBuffer;
    if (index < 0 || o->buffers[index].state != UpdateState::Pending ||
        o->buffers[index].count >= GLOB_BUFFER_ENTRIES) {
        index = Glob_PickQueueBuffer(observer);
        if (index < 0) {
            a.full = true;  // every buffer full or in flight, until one is freed
            UpdatePassable(observer);
            return kNoRoom;
        }
    }
    a.appendBuffer = static_cast<int8_t>(index);
    UpdateBuffer& b = o->buffers[index];
    if (b.state == UpdateState::Free) {
        b.count = 0;
        b.sentCount = 0;
        b.order = pendingOrder.fetch_add(1) + 1;
    }
    b.addresses[b.count] = address;
    b.values[b.count] = value;
    IndexInsert(observer, address, row, index, b.count);
    ++b.count;
    b.state = UpdateState::Pending;
    b.sends = 0;
    return 0;
}

int32_t Glob_QueueToObserver(int observer, int32_t channel, uint32_t address, int32_t value)
{
    if (Glob_Observer(observer) == nullptr) {
        return -1;
    }
    WakeAtScopeEnd wake;
    ModelLockGuard lock;
    const int32_t r = QueueLocked(observer, channel, address, DirectRow(address), value);
    if (r == kNoRoom) {
        RememberMissed(uint64_t{1} << observer, channel, address & 0xFFFF);
        return -1;
    }
    return r;
}

// ---- Send pass ---------------------------------------------------------------------------------

void Glob_AddressObserver(GlobNode* node, int observer)
{
    const ObserverRecord* o = Glob_Observer(observer);
    node->destEndpoint = -1;
    node->to = VQM_Block{0, node->toBytes};
    if (o == nullptr) {
        return;
    }
    uint8_t bytes[64];
    SrlzCursor cursor{static_cast<int>(sizeof bytes), bytes};
    Srlz_PutInt(&cursor, static_cast<int32_t>(o->slotEndpoint));
    const int addressLength = o->info.address.length;
    if (addressLength < 0 || addressLength > VQM_NODE_ADDRESS_CAPACITY) {
        return;
    }
    std::memcpy(cursor.pos, o->info.addressBytes, static_cast<size_t>(addressLength));
    cursor.pos += addressLength;
    cursor.left -= addressLength;
    Srlz_PutInt(&cursor, o->targetEndpoint);
    const int length = static_cast<int>(cursor.pos - bytes);
    if (length > GLOB_TO_CAPACITY) {
        return;  // stays empty: the send fails and the buffer times out
    }
    std::memcpy(node->toBytes, bytes, static_cast<size_t>(length));
    node->to.length = length;
}

int Glob_SendUpdate(GlobNode* node, int observer, int buffer)
{
    ObserverRecord* o = Glob_Observer(observer);
    if (o == nullptr || buffer < 0 || buffer >= GLOB_BUFFERS) {
        return enVQM_ccError;
    }
    ModelLockGuard lock;
    UpdateBuffer& b = o->buffers[buffer];
    const uint32_t limit = b.state == UpdateState::SendAgain ? b.sentCount : b.count;

    uint8_t* out = node->payloadBytes;
    out[0] = GLOB_CMD_UPDATE;
    SrlzCursor header{VQM_MESSAGE_BUFFER_SIZE - 1, out + 1};
    Srlz_PutInt(&header, Model_Image().changeCounter);
    // Room for the items behind the largest count field (315 takes three bytes), within what
    // a slot frame carries beside its address blocks: a bigger update would never leave.
    constexpr int kCountFieldMax = 3;
    const int room = header.left - kCountFieldMax - (VQM_MESSAGE_BUFFER_SIZE - GLOB_UPDATE_PAYLOAD_MAX);
    uint8_t items[VQM_MESSAGE_BUFFER_SIZE];
    int used = 0;
    uint32_t n = 0;
    for (; n < limit; ++n) {
        const uint32_t address = b.addresses[n];
        uint8_t item[PRESET_NAME_TEXT_SIZE + 16];
        SrlzCursor c{static_cast<int>(sizeof item), item};
        const int32_t channel = GlobAddress_Channel(address);
        const uint32_t id = GlobAddress_Id(address);
        int r;
        if (GlobAddress_IsString(address)) {
            char text[PRESET_NAME_TEXT_SIZE] = {};
            Glob_GetString(channel, id, text, sizeof text);
            r = Glob_PutString(&c, channel, id, text);
        } else {
            r = Glob_PutValue(&c, channel, id, b.values[n]);
        }
        if (r < 0 || used + r > room) {
            break;
        }
        std::memcpy(items + used, item, static_cast<size_t>(r));
        used += r;
    }
    Srlz_PutInt(&header, static_cast<int32_t>(n));
    std::memcpy(header.pos, items, static_cast<size_t>(used));
    node->payload = VQM_Block{static_cast<int>(header.pos - out) + used, out};
    // An add carries its delta once; a second send of the same content carries 0 for it.
    for (uint32_t i = 0; i < n; ++i) {
        if (ModelId_Decode(b.addresses[i]).mode == MODEL_MODE_ADD) {
            b.values[i] = 0;
        }
    }
    Glob_AddressObserver(node, observer);
    return static_cast<int>(n);
}

bool Glob_Retransmit(GlobNode* node)
{
    const uint32_t now = Time_GetMs();
    if (now - node->lastPass.load() <= node->updateInterval.load()) {
        return false;
    }
    std::unique_lock<std::mutex> slot(slotMutex, std::try_to_lock);
    if (!slot.owns_lock()) {
        return false;  // a client is filling the message right now
    }
    if (!Node_HasFlags(&node->head, VQM_FLAG_TX)) {
        for (int i = 0; i < GLOB_OBSERVERS; ++i) {
            {
                ModelLockGuard lock;
                ObserverRecord& o = observers[i];
                if (o.state == OBSERVER_FREE || o.updatesEnabled == 0) {
                    continue;
                }
                const int sent = Glob_SentBuffer(i);
                if (sent >= 0) {
                    UpdateBuffer& b = o.buffers[sent];
                    if (now - b.lastSendMs > GLOB_RESEND_MS) {
                        if (b.sends < GLOB_MAX_SENDS) {
                            b.state = UpdateState::SendAgain;
                            if (TraceOn()) {
                                Trace_Printf("Global::Retransmit[%i]\n", static_cast<int>(b.sends));
                            }
                        } else {
                            Trace_Printf("Global::Timeout RmNode[SN%i] Prms[%i] Retrans[%i]\n",
                                         static_cast<int>(o.info.serial), static_cast<int>(b.sentCount),
                                         static_cast<int>(b.sends));
                            VQM_LOCATION("Glob", -1);
                            if (!b.refused) {
                                RememberDropped(i, b, b.sentCount);
                            }
                            if (DropSentPart(b)) {
                                IndexInvalidate(i);
                            } else {
                                RoomMayHaveChanged(i);
                            }
                        }
                    }
                }
                SendMissed(i);
                const int next = Glob_NextBufferToSend(i);
                if (next < 0) {
                    continue;
                }
                UpdateBuffer& b = o.buffers[next];
                if (TraceOn()) {
                    Trace_Printf("Global::Update RmNode[SN%i] Prms[%i]\n", static_cast<int>(o.info.serial),
                                 static_cast<int>(b.count));
                }
                const int n = Glob_SendUpdate(node, i, next);
                if (n < 0) {
                    continue;
                }
                b.sentCount = static_cast<uint32_t>(n);
                b.state = UpdateState::Sent;
                b.lastSendMs = now;
                ++b.sends;
            }
            // The message leaves before the next observer is served; the model lock is not
            // held while it does (a local receiver may notify the front panel).
            Node_SetFlags(&node->head, VQM_FLAG_TX);
            Messenger_Idle(Node_Messenger());
        }
    }
    node->updateInterval.store(Glob_UpdateInterval());
    node->lastPass.store(now);
    return true;
}

bool Glob_SendPassHasWork()
{
    ModelLockGuard lock;
    // Missed values go out once there is room, unless the observer stopped answering.
    const uint64_t missed = MissedToSend();
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        const ObserverRecord& o = observers[i];
        if (o.state == OBSERVER_FREE || o.updatesEnabled == 0) {
            continue;
        }
        if (((missed >> i) & 1u) != 0) {
            return true;
        }
        for (const UpdateBuffer& b : o.buffers) {
            if (b.state != UpdateState::Free) {
                return true;  // waiting, in flight (its resend and its drop are timed) or to send again
            }
        }
    }
    return false;
}

int Glob_SendFromPass(GlobNode* node, std::span<const uint8_t> to, std::span<const uint8_t> payload, int awaitCommand,
                      int32_t channel)
{
    if (to.empty() || to.size() > GLOB_TO_CAPACITY || payload.empty() || payload.size() > VQM_MESSAGE_BUFFER_SIZE) {
        return enVQM_ccBadMessage;
    }
    std::unique_lock<std::mutex> slot(slotMutex, std::try_to_lock);
    std::unique_lock<std::timed_mutex> client(clientMutex, std::try_to_lock);
    if (!slot.owns_lock() || !client.owns_lock() || Node_HasFlags(&node->head, VQM_FLAG_TX)) {
        return enVQM_ccErrorAck;
    }
    std::memcpy(node->toBytes, to.data(), to.size());
    node->to = VQM_Block{static_cast<int>(to.size()), node->toBytes};
    node->destEndpoint = -1;
    std::memcpy(node->payloadBytes, payload.data(), payload.size());
    node->payload = VQM_Block{static_cast<int>(payload.size()), node->payloadBytes};
    awaitResult.store(0);
    awaitChannel.store(channel);
    awaitSince.store(Time_GetMs());
    awaitedCommand.store(awaitCommand);
    Node_SetFlags(&node->head, VQM_FLAG_TX);
    client.unlock();
    slot.unlock();
    Messenger_Idle(Node_Messenger());
    return 0;
}

void Glob_OnObserverAck(GlobNode*, const VQM_Block* slotAddress, int32_t ack)
{
    ModelLockGuard lock;
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        ObserverRecord& o = observers[i];
        if (o.state == OBSERVER_FREE || Node_BlockEqual(&o.info.address, slotAddress) != 0) {
            continue;
        }
        if (TraceOn()) {
            Trace_Printf("Observer [%i] ack.[%i]\n", i, static_cast<int>(ack));
        }
        ReleaseMissed(i);  // it answers again
        const int sent = Glob_SentBuffer(i);
        if (sent >= 0) {
            UpdateBuffer& b = o.buffers[sent];
            if (ack >= 0) {
                if (ProductId_Kind(o.info.productId) == 1) {
                    Glob_NoteUnitTookUpdates(b);
                }
                if (DropSentPart(b)) {
                    IndexInvalidate(i);
                } else {
                    RoomMayHaveChanged(i);
                }
                SendMissed(i);
            } else {
                // Refused: it goes again on the next pass, five sends in all. The observer
                // answered, so what it refused is no value it missed: after the last send the
                // content is dropped and the catch-up does not bring it back.
                b.refused = true;
                if (b.sends < GLOB_MAX_SENDS) {
                    b.state = UpdateState::SendAgain;
                } else {
                    if (DropSentPart(b)) {
                        IndexInvalidate(i);
                    } else {
                        RoomMayHaveChanged(i);
                    }
                    SendMissed(i);
                }
            }
        }
        return;
    }
}

uint32_t Glob_UpdateInterval()
{
    const int32_t count = acceptedObservers.load();
    return count >= GLOB_INTERVAL_OBSERVER_THRESHOLD ? GLOB_PER_OBSERVER_MS * static_cast<uint32_t>(count)
                                                     : GLOB_DEFAULT_INTERVAL_MS;
}

void Glob_SetAcceptedObservers(int32_t count) { acceptedObservers.store(count); }
int32_t Glob_AcceptedObservers() { return acceptedObservers.load(); }

// ---- Client calls ------------------------------------------------------------------------------

int Glob_WaitIdle(GlobNode* node)
{
    node->lastPass.store(Time_GetMs());
    node->updateInterval.store(GLOB_CLIENT_INTERVAL_MS);
    if (OnMainTask()) {
        // Nobody else can send the pending message while the main task waits here.
        return Node_HasFlags(&node->head, VQM_FLAG_TX) ? 0 : 1;
    }
    for (int i = 0; i < GLOB_IDLE_WAIT_STEPS; ++i) {
        if (!Node_HasFlags(&node->head, VQM_FLAG_TX)) {
            return 1;
        }
        Task_Sleep(GLOB_IDLE_WAIT_STEP_MS);
    }
    return Node_HasFlags(&node->head, VQM_FLAG_TX) ? 0 : 1;
}

int Glob_WaitResponse(GlobNode* node)
{
    // On the main task the answer could never be taken in while it waits.
    if (!OnMainTask() && semaphoreReady.load() && Semaphore_WaitTimeout(node->semaphore, GLOB_RESPONSE_WAIT_MS) == 0) {
        return 0;
    }
    if (awaitedCommand.exchange(0) == 0 && !OnMainTask() && semaphoreReady.load()) {
        // The answer was being taken in just as the time ran out: it signals in a moment.
        if (Semaphore_WaitTimeout(node->semaphore, GLOB_RESPONSE_WAIT_MS) == 0) {
            return 0;
        }
    }
    VQM_LOCATION("Glob", enVQM_ccErrorAck);
    Trace_Printf("Global::Wait for response timeout 1 sec.\n");
    return enVQM_ccErrorAck;
}

int Glob_AwaitedCommand() { return awaitedCommand.load(); }
int32_t Glob_AwaitedChannel() { return awaitChannel.load(); }
uint32_t Glob_AwaitedSince() { return awaitSince.load(); }

void Glob_SetAwaitForTest(int command, int32_t channel)
{
    awaitChannel.store(channel);
    awaitSince.store(Time_GetMs());
    awaitedCommand.store(command);
}

int Glob_TakeAwait(int command)
{
    int expected = command;
    return command != 0 && awaitedCommand.compare_exchange_strong(expected, 0) ? 1 : 0;
}

void Glob_FinishAwait(int32_t result)
{
    awaitResult.store(result);
    if (semaphoreReady.load()) {
        Semaphore_Signal(globNode.semaphore);
    }
}

namespace {
// On the main task nobody else would send the node's message while the operation that made it
// goes on: a second send would find the slot taken and be lost (a scene recall's end mark
// after its start mark, a command to the second of two units). So a message that awaits no
// answer leaves at once, through a message record of its own, since the system's one message
// may still be carrying the request the operation answers.
int SendNowFromMainTask(GlobNode* node)
{
    static const auto spare = std::make_unique<VQM_Message>();
    Message_Reset(spare.get());
    spare->sourceEndpoint = Endpoint_Of(&node->head);
    spare->sender = &node->head;
    return node->head.operate(&node->head, enVQM_evtMsgTx, Message_Arg(spare.get()), 0);
}

// Glob_WaitIdle holds the send pass off while a client call fills and sends the node's message.
// The hold ends with the call (its answer taken in, the wait given up, or nothing to wait for):
// the pending message itself keeps the pass away until it has left. A hold that outlived the
// call would keep the user's next edit (the first turn after a channel change) a second late.
class ClientHold {
public:
    explicit ClientHold(GlobNode* node) : node_(node) {}
    ~ClientHold()
    {
        // A received set may have asked for the next tick meanwhile (interval 0): that stays.
        uint32_t held = GLOB_CLIENT_INTERVAL_MS;
        if (node_->updateInterval.compare_exchange_strong(held, Glob_UpdateInterval())) {
            Wake_Signal();  // the main task may sleep until the end of the hold
        }
    }
    ClientHold(const ClientHold&) = delete;
    ClientHold& operator=(const ClientHold&) = delete;

private:
    GlobNode* node_;
};
}  // namespace

int Glob_ClientRequest(GlobNode* node, std::span<const uint8_t> to, int localEndpoint, std::span<const uint8_t> payload,
                       int awaitCommand, const char* timeoutText, int32_t* result)
{
    return Glob_ClientRequestEx(node, to, localEndpoint, payload, awaitCommand, true, timeoutText, result, -1);
}

int Glob_ClientRequestEx(GlobNode* node, std::span<const uint8_t> to, int localEndpoint,
                         std::span<const uint8_t> payload, int awaitCommand, bool wait, const char* timeoutText,
                         int32_t* result, int32_t channel)
{
    auto busy = [timeoutText]() {
        VQM_LOCATION("Glob", enVQM_ccErrorAck);
        Trace_Printf("%s", timeoutText != nullptr ? timeoutText : "Global::Wait for idle timeout\n");
        return static_cast<int>(enVQM_ccErrorAck);
    };
    if (to.size() > GLOB_TO_CAPACITY || payload.empty() || payload.size() > VQM_MESSAGE_BUFFER_SIZE) {
        return enVQM_ccBadMessage;
    }
    std::unique_lock<std::timed_mutex> client(clientMutex, std::defer_lock);
    if (!client.try_lock_for(std::chrono::milliseconds(2 * GLOB_RESPONSE_WAIT_MS))) {
        return busy();
    }
    const ClientHold hold(node);
    if (Glob_WaitIdle(node) == 0) {
        return busy();
    }
    {
        std::lock_guard<std::mutex> slot(slotMutex);
        if (Node_HasFlags(&node->head, VQM_FLAG_TX)) {
            return busy();  // the message still pending is left as it is
        }
        std::memcpy(node->toBytes, to.data(), to.size());
        node->to = VQM_Block{static_cast<int>(to.size()), node->toBytes};
        node->destEndpoint = to.empty() ? localEndpoint : -1;
        std::memcpy(node->payloadBytes, payload.data(), payload.size());
        node->payload = VQM_Block{static_cast<int>(payload.size()), node->payloadBytes};
        DrainSemaphore();
        awaitResult.store(0);
        awaitChannel.store(channel);
        awaitSince.store(Time_GetMs());
        awaitedCommand.store(awaitCommand);
        Node_SetFlags(&node->head, VQM_FLAG_TX);
    }
    if (awaitCommand == 0 && !to.empty() && OnMainTask() && node == &globNode) {
        SendNowFromMainTask(node);
        return 0;
    }
    if (awaitCommand == 0 || !wait) {
        return 0;
    }
    const int r = Glob_WaitResponse(node);
    if (r == 0 && result != nullptr) {
        *result = awaitResult.load();
    }
    return r;
}

void Glob_NotifyChannel(int32_t code, int32_t linkChanged)
{
    bool partner = linkChanged != 0;
    if (code >= 0 && code < MODEL_CHANNELS && !partner) {
        int32_t link = 0;
        Glob_GetValue(code, MODEL_CLASS_LINK, &link);
        partner = link != 0;
    }
    UiNotify(code);
    if (partner && code >= 0 && code < MODEL_CHANNELS) {
        UiNotify((code & 1) == 0 ? code + 1 : code - 1);
    }
}

int Glob_Answer(VQM_Message* message, std::span<const uint8_t> bytes)
{
    const size_t n = bytes.size() < VQM_MESSAGE_BUFFER_SIZE ? bytes.size() : VQM_MESSAGE_BUFFER_SIZE;
    if (bytes.data() != globNode.answerBytes) {
        std::memmove(globNode.answerBytes, bytes.data(), n);
    }
    message->payload = VQM_Block{static_cast<int>(n), globNode.answerBytes};
    return enVQM_ccDoneResponseSet;
}

// ---- Hooks -------------------------------------------------------------------------------------

void Glob_SetHooks(const GlobHooks& hooks)
{
    meterEnableHook.store(hooks.meterEnable);
    advertiseHook.store(hooks.advertiseServiceText);
    serviceTextHook.store(hooks.serviceTextOf);
    presetHook.store(hooks.presetCommand);
}

GlobHooks Glob_Hooks()
{
    return {meterEnableHook.load(), advertiseHook.load(), serviceTextHook.load(), presetHook.load()};
}

int Glob_PresetCommand(GlobNode* node, VQM_Message* message, std::span<const uint8_t> payload)
{
    if (GlobPresetCommandHandler handler = presetHook.load()) {
        return handler(node, message, payload);
    }
    return enVQM_ccUnsupported;
}

void Glob_MeterEnable(int32_t on)
{
    if (auto hook = meterEnableHook.load()) {
        hook(on);
    }
}

int Glob_LookupServiceText(uint32_t serial, char* out64)
{
    if (auto hook = serviceTextHook.load()) {
        const int found = hook(serial, out64);
        out64[63] = '\0';
        return found;
    }
    return 0;
}

void Glob_AdvertiseServiceText(const char* text)
{
    if (auto hook = advertiseHook.load()) {
        hook(text);
    }
}
