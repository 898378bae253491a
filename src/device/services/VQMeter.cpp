/*
 * Carries meter levels between this station's DSPs, the other nodes and the screen. Local levels
 * go from Meter_OnDspLevels into localLevels, and received ones from Meter_OnMsgRx into a
 * one-message buffer; both wake the meter task, whose Meter_Deliver hands the selected channels to
 * the hooks. In the other direction a selection becomes requests to the cluster's units, and
 * another node's request is stored in its observer record, where Meter_SendToObservers looks up
 * which fresh local levels it wants. The node has one address and one payload buffer for sending,
 * so requests take turns and wait for their answer.
 */
#include "device/services/VQMeter.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/HI08Dev.h"
#include "RORiv/Slot/Slot.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQSemaphore.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

MeterNode meterNode;
// One flag per channel, read by the meter task while another thread may write. Each flag is atomic
// but the set is not, so a reader can see a selection half changed.
std::array<std::atomic<uint8_t>, 64> selection{};

// Received meter data: filled by the main task while free, emptied by the meter task while full.
constexpr uint8_t kBufferFree = 0;
constexpr uint8_t kBufferFull = 129;
// Decides who owns the received data, which has no lock of its own: the state is stored only after
// the buffer has been filled or emptied, and the other side touches the buffer only after seeing
// that.
std::atomic<uint8_t> receivedState{kBufferFree};
MeterData received;

// Local levels of the DSP host interface: two slots per DSP.
constexpr int kLocalSlots = 2 * HI08_DSP_COUNT;
struct LocalLevel {
    int32_t state = 0;  // 0 none, 1 fresh, 2 sent
    int32_t channel = -1;
    uint8_t bytes[METER_BYTES] = {};
};
std::mutex localMutex;
// Slot 2 * d + k holds input k of DSP d, so DSP 1 has slots 2 and 3. The same number indexes the
// input map of entry 0.
LocalLevel localLevels[kLocalSlots];
std::atomic<int32_t> localDsp{-1};
std::atomic<int32_t> requestPending{0};

uint32_t meterTask = 0;
uint32_t wakeSemaphore = 0;
std::atomic<bool> wakeReady{false};
// While the meter task runs, a selection's requests are sent by it, so the window never waits for
// the units' acknowledgements (up to a second each); without it the caller sends them.
std::atomic<bool> taskRunning{false};
// What each cluster entry's unit was last asked for, so that a pass sends exactly what changed
// since, however many selections it stands for, and a unit that joins (or maps its inputs anew)
// after the selection is asked too. One pass at a time.
struct Asked {
    bool valid = false;  // this unit at this entry was asked (an empty list included)
    uint32_t serial = 0;
    int32_t n = 0;
    std::array<int32_t, METER_MAX_CHANNELS> channels{};
};
std::mutex passMutex;
std::array<Asked, CLUSTER_ENTRIES> asked{};
std::atomic<bool> responseReady{false};

// One request at a time: the window thread and the meter task share the node's message.
std::mutex requestMutex;

std::atomic<void (*)(int32_t, const uint8_t*)> uiHook{nullptr};
std::atomic<void (*)()> deliveredHook{nullptr};
std::atomic<int32_t (*)(int, const MeterRequest&)> sendHook{nullptr};

bool TraceOn() { return Node_HasFlags(&meterNode.head, VQM_FLAG_TRACE); }

void Wake()
{
    if (wakeReady.load()) {
        Semaphore_Signal(wakeSemaphore);
    }
}

// When this runs again, the message, flags and poll times are set afresh, but the response
// semaphore is created only once. If that fails, responseReady stays false and Meter_WaitResponse
// fails at once instead of waiting on a semaphore that does not exist.
int Init(MeterNode* node)
{
    Trace_Printf("Meter Initialize\r\n");
    node->payload = VQM_Block{0, node->payloadBytes};
    node->to = VQM_Block{0, node->toBytes};
    node->head.type.store(enVQM_typeMeter);
    Node_StoreFlags(&node->head, VQM_FLAG_IDLE);
    node->pollPeriod.store(METER_POLL_MS);
    node->lastPoll = 0;
    node->pending.store(-1);
    if (!responseReady.load()) {
        if (Semaphore_Create(&node->semaphore, 0) != 0) {
            return -1;
        }
        responseReady.store(true);
    }
    return 0;
}

// The pending command tells which of the two messages the node owes. It and the transmit flag are
// given up even when the send fails, since Meter_SendRequest waits on them before it fills the
// buffers for the next request.
int MsgTx(MeterNode* node, VQM_Message* m)
{
    int result = 0;
    const int32_t pending = node->pending.load();
    if (pending == METER_CMD_DATA) {
        Meter_SendToObservers(node, m);
    } else if (pending == METER_CMD_REQUEST) {
        m->destEndpoint = -1;
        m->to = node->to;
        m->payload = node->payload;
        result = Messenger_Send(m);
    }
    node->pending.store(-1);
    Node_ClearFlags(&node->head, VQM_FLAG_TX);
    return result;
}

// The ack number is only traced. What counts for the sender is the signal, given for any response,
// so a wait that ends well means that the unit answered, not that it accepted the request.
void OnResponse(MeterNode* node, VQM_Message* m)
{
    int32_t ack = -1;
    if (m->payload.length > 1 && m->payload.data != nullptr && m->payload.data[0] == 'E') {
        SrlzCursor c{m->payload.length - 1, m->payload.data + 1};
        Srlz_GetInt(&c, &ack);
    }
    if (TraceOn()) {
        Trace_Printf("Meter::MsgRsp[Ep%i] (Ack=%i)\n", m->destEndpoint, static_cast<int>(ack));
    }
    if (responseReady.load()) {
        Semaphore_Signal(node->semaphore);
    }
}

// The channel an input of entry 0 (this station) feeds, or -1.
int32_t LocalChannel(int input)
{
    ModelLockGuard lock;
    const ClusterDeviceEntry& self = Model_Image().devices[0];
    if (input < 0 || input >= CLUSTER_INPUTS) {
        return -1;
    }
    const int32_t channel = self.inputMap[static_cast<size_t>(input)];
    return channel >= 0 && channel < MODEL_CHANNELS ? channel : -1;
}

}  // namespace

// ---- Payloads -----------------------------------------------------------------------------------

int MeterMsg_DecodeData(std::span<const uint8_t> body, MeterData* out)
{
    *out = MeterData{};
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t n = 0;
    if (Srlz_GetInt(&c, &n) < 0) {
        return enVQM_ccBadMessage;
    }
    for (int32_t i = 0; i < n && i < METER_MAX_CHANNELS; ++i) {
        int32_t channel = 0;
        int32_t length = 0;
        if (Srlz_GetInt(&c, &channel) < 0 || Srlz_GetInt(&c, &length) < 0) {
            break;
        }
        // An entry may be longer than METER_BYTES: the first METER_BYTES are kept and the cursor
        // moves past all of it, so with three extra bytes the next entry is still read from its
        // start. A shorter entry, or one longer than what is left, ends the loop, because the
        // place of the next is then unknown. Entries already read are kept.
        if (length < METER_BYTES || length > c.left) {
            break;
        }
        if (channel >= 0 && channel < MODEL_CHANNELS) {
            MeterEntry& e = out->entries[out->count++];
            e.channel = channel;
            // Keeps the length as sent, which can be more than the METER_BYTES stored, so it must
            // not be used to size a read of the bytes.
            e.length = length;
            std::memcpy(e.bytes, c.pos, METER_BYTES);
        }
        c.pos += length;
        c.left -= length;
    }
    return 0;
}

// Returns the bytes written with the command byte counted, hence the difference from out.data()
// and not from the cursor's start. The count is limited before it is written, so it matches the
// entries that follow.
int MeterMsg_EncodeData(std::span<uint8_t> out, const MeterData& data)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = METER_CMD_DATA;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    const int n = data.count < 0 ? 0 : (data.count > METER_MAX_CHANNELS ? METER_MAX_CHANNELS : data.count);
    if (Srlz_PutInt(&c, n) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    for (int i = 0; i < n; ++i) {
        if (Srlz_PutInt(&c, data.entries[i].channel) < 0 || Srlz_PutInt(&c, METER_BYTES) < 0 || c.left < METER_BYTES) {
            return enVQM_ccBufferTooSmall;
        }
        std::memcpy(c.pos, data.entries[i].bytes, METER_BYTES);
        c.pos += METER_BYTES;
        c.left -= METER_BYTES;
    }
    return static_cast<int>(c.pos - out.data());
}

int MeterMsg_EncodeRequest(std::span<uint8_t> out, const MeterRequest& request)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = METER_CMD_REQUEST;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    const int n = request.n < 0 ? 0 : (request.n > METER_MAX_CHANNELS ? METER_MAX_CHANNELS : request.n);
    if (Srlz_PutUInt(&c, request.serial) < 0 || Srlz_PutInt(&c, request.endpoint) < 0 || Srlz_PutInt(&c, n) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    for (int i = 0; i < n; ++i) {
        if (Srlz_PutInt(&c, request.channels[i]) < 0) {
            return enVQM_ccBufferTooSmall;
        }
    }
    return static_cast<int>(c.pos - out.data());
}

// Channels out of range are dropped, and n counts what is kept: a request for 0 and -1 yields n =
// 1 with channel 0. The limit is therefore on out->n and not on i, so dropped channels use up no
// room.
int MeterMsg_DecodeRequest(std::span<const uint8_t> body, MeterRequest* out)
{
    *out = MeterRequest{};
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t n = 0;
    if (Srlz_GetUInt(&c, &out->serial) < 0 || Srlz_GetInt(&c, &out->endpoint) < 0 || Srlz_GetInt(&c, &n) < 0) {
        return enVQM_ccBadMessage;
    }
    for (int32_t i = 0; i < n && out->n < METER_MAX_CHANNELS; ++i) {
        int32_t channel = 0;
        if (Srlz_GetInt(&c, &channel) < 0) {
            break;
        }
        if (channel >= 0 && channel < MODEL_CHANNELS) {
            out->channels[out->n++] = channel;
        }
    }
    return 0;
}

// ---- The node -----------------------------------------------------------------------------------

MeterNode* Meter_Node() { return &meterNode; }

int Meter_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* m = Node_RecordOf<MeterNode>(node);
    int result = 0;
    switch (operation) {
    case enVQM_evtIdle:
        // Polling first moves lastPoll, from which Meter_ReportDue then reckons the next wake; the
        // other way round it would ask for a wake that is already past.
        Meter_PollDsp(m);
        Meter_ReportDue(m);
        break;
    case enVQM_evtInit: result = Init(m); break;
    case enVQM_evtKill: break;
    case enVQM_evtMsgTx: result = MsgTx(m, Message_From(arg1)); break;
    case enVQM_evtMsgRx: result = Meter_OnMsgRx(m, Message_From(arg1)); break;
    case enVQM_evtMsgRxResponse: OnResponse(m, Message_From(arg1)); break;
    default:
        VQM_LOCATION("Meter", operation);
        Trace_Printf("Meter::UnsupportedOperation [%i]\n", operation);
        result = enVQM_ccUnsupported;
        break;
    }
    node->lastResult.store(result);
    return result;
}

int Meter_OnMsgRx(MeterNode*, VQM_Message* message)
{
    const VQM_Block& p = message->payload;
    if (p.length < 1 || p.data == nullptr) {
        return enVQM_ccBadMessage;
    }
    const std::span<const uint8_t> body(p.data + 1, static_cast<size_t>(p.length - 1));
    switch (p.data[0]) {
    case METER_CMD_REQUEST: {
        MeterRequest request;
        if (MeterMsg_DecodeRequest(body, &request) != 0) {
            return enVQM_ccBadMessage;
        }
        bool found = false;
        ModelLockGuard lock;
        for (int o = 0; o < GLOB_OBSERVERS; ++o) {
            ObserverRecord* r = Glob_Observer(o);
            if (r == nullptr || r->state != OBSERVER_PRESENT || r->info.serial != request.serial) {
                continue;
            }
            // A request replaces the node's whole list, so one with n = 0 ends its levels:
            // Meter_SendToObservers skips a record without channels.
            r->meterEndpoint = request.endpoint;
            r->meterChannelCount = request.n;
            std::memcpy(r->meterChannels, request.channels, sizeof r->meterChannels);
            found = true;
        }
        return found ? enVQM_ccDone : enVQM_ccError;
    }
    case METER_CMD_DATA:
        // While the meter task has not emptied the buffer, new data is dropped instead of waited
        // for, so a slow display hook does not hold up the receiving side.
        if (receivedState.load() == kBufferFree) {
            MeterMsg_DecodeData(body, &received);
            receivedState.store(kBufferFull);
            Wake();
        }
        return enVQM_ccDoneNoResponse;
    default:
        Trace_FromPeer("Meter[%i] Not implemeted cmd [%i]\n", message->destEndpoint, p.data[0]);
        return enVQM_ccUnsupported;
    }
}

void Meter_PollDsp(MeterNode* node)
{
    const uint32_t period = node->pollPeriod.load();
    const uint32_t now = Time_GetMs();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32. A period of 0 turns polling off.
    if (period == 0 || now - node->lastPoll <= period) {
        return;
    }
    if (VQM_SlotDevice* device = Slot_Device(Slot_HI08())) {
        for (uint32_t dsp = 0; dsp < device->port && dsp < HI08_DSP_COUNT; ++dsp) {
            SlotDevice_Operate(device, enVQM_oprDevMeterReq, dsp);
        }
    }
    node->lastPoll = now;
}

void Meter_ReportDue(MeterNode* node)
{
    const uint32_t period = node->pollPeriod.load();
    VQM_SlotDevice* device = Slot_Device(Slot_HI08());
    if (period == 0 || device == nullptr) {
        return;
    }
    // A request tells a DSP to put its meter data before its next frame; the host interface's
    // DSPs take frames only through its rings, so while they hold nothing a request changes
    // nothing and need not wake the station.
    if (device == &HI08Dev_Device()->device && !HI08Dev_HasFrames(HI08Dev_Device())) {
        return;
    }
    Wake_DueAt(node->lastPoll + period + 1);
}

// Gathers address and levels under the locks and sends after they are released, so neither is held
// during Messenger_Send. The address is packed into a local buffer first, so a record that does
// not fit leaves the node's own block as it was.
int Meter_BuildObserverMessage(MeterNode*, VQM_Message* messenger, int observer, std::span<const int> slots)
{
    uint8_t to[METER_TO_CAPACITY];
    MeterData data;
    {
        ModelLockGuard lock;
        const ObserverRecord* r = Glob_Observer(observer);
        if (r == nullptr) {
            return -1;
        }
        const int length = r->info.address.length;
        SrlzCursor c{static_cast<int>(sizeof to), to};
        if (length < 0 || length > METER_TO_CAPACITY || Srlz_PutInt(&c, static_cast<int32_t>(r->slotEndpoint)) < 0 ||
            c.left < length) {
            return -1;
        }
        std::memcpy(c.pos, r->info.address.data, static_cast<size_t>(length));
        c.pos += length;
        c.left -= length;
        if (Srlz_PutInt(&c, r->meterEndpoint) < 0) {
            return -1;
        }
        meterNode.to = VQM_Block{static_cast<int>(c.pos - to), meterNode.toBytes};
        std::memcpy(meterNode.toBytes, to, static_cast<size_t>(meterNode.to.length));
    }
    {
        std::lock_guard lock(localMutex);
        for (int s : slots) {
            if (s >= 0 && s < kLocalSlots && data.count < METER_MAX_CHANNELS) {
                MeterEntry& e = data.entries[data.count++];
                e.channel = localLevels[s].channel;
                e.length = METER_BYTES;
                std::memcpy(e.bytes, localLevels[s].bytes, METER_BYTES);
            }
        }
    }
    const int length = MeterMsg_EncodeData(meterNode.payloadBytes, data);
    if (length < 0) {
        return length;
    }
    meterNode.payload = VQM_Block{length, meterNode.payloadBytes};
    messenger->destEndpoint = -1;
    messenger->to = meterNode.to;
    messenger->payload = meterNode.payload;
    return Messenger_Send(messenger);
}

void Meter_SendToObservers(MeterNode* node, VQM_Message* messenger)
{
    for (int o = 0; o < GLOB_OBSERVERS; ++o) {
        int list[METER_MAX_CHANNELS];
        int count = 0;
        {
            ModelLockGuard lock;
            const ObserverRecord* r = Glob_Observer(o);
            if (r == nullptr || r->updatesEnabled == 0 || r->meterChannelCount <= 0) {
                continue;
            }
            std::lock_guard local(localMutex);
            const int wanted = r->meterChannelCount > METER_MAX_CHANNELS ? METER_MAX_CHANNELS : r->meterChannelCount;
            for (int s = 0; s < kLocalSlots && count < METER_MAX_CHANNELS; ++s) {
                if (localLevels[s].state != 1) {
                    continue;
                }
                for (int k = 0; k < wanted; ++k) {
                    if (r->meterChannels[k] == localLevels[s].channel) {
                        list[count++] = s;
                        break;
                    }
                }
            }
        }
        if (count > 0) {
            Meter_BuildObserverMessage(node, messenger, o, std::span<const int>(list, static_cast<size_t>(count)));
        }
    }
    // Levels are marked sent only after all observers were looked at; marked inside the loop, the
    // first observer would use them up for those after it. A level that nobody asked for is marked
    // as well.
    std::lock_guard local(localMutex);
    for (LocalLevel& l : localLevels) {
        if (l.state == 1) {
            l.state = 2;
        }
    }
}

// ---- Selection ----------------------------------------------------------------------------------

namespace {
// A selection that changes during the copy can leave it mixed. That settles itself, because each
// selection ends in RequestChanges and so brings on another pass with the final flags.
std::array<uint8_t, 64> SelectionSnapshot()
{
    std::array<uint8_t, 64> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = selection[i].load();
    }
    return out;
}
void ClearSelection()
{
    for (auto& s : selection) {
        s.store(0);
    }
}

// Sends what changed since the units were last asked, on the calling thread.
void SendChangedRequests() { Meter_SendRequests(); }

// The selection changed: the meter task sends the requests when it runs, else the caller does.
void RequestChanges()
{
    if (taskRunning.load() && wakeReady.load()) {
        // The flag is set before the wake, otherwise the task could run, find no request and wait
        // again. Several selections made before it runs become one pass over the latest flags.
        requestPending.store(1);
        Wake();
        return;
    }
    SendChangedRequests();
}
}  // namespace

void Meter_Enable(int32_t on) { meterNode.pollPeriod.store(on != 0 ? METER_POLL_MS : 0); }
bool Meter_Enabled() { return meterNode.pollPeriod.load() != 0; }
bool Meter_IsSelected(int32_t channel)
{
    return channel >= 0 && channel < MODEL_CHANNELS && selection[static_cast<size_t>(channel)].load() != 0;
}

void Meter_Select(int32_t first, int32_t count)
{
    Meter_Enable(1);
    // Arguments out of range leave the old selection standing, though metering is still turned on.
    // A count of 0 with a valid first clears everything, and first 0 with count 2 selects 0 and 1.
    // Both values are limited here, so first + count cannot overflow.
    if (first >= 0 && first < MODEL_CHANNELS && count >= 0 && count <= MODEL_CHANNELS) {
        if (TraceOn()) {
            Trace_Printf("Meter::Select [%i,%i]\n", first, count);
        }
        ClearSelection();
        for (int32_t ch = first; ch < first + count && ch < MODEL_CHANNELS; ++ch) {
            selection[static_cast<size_t>(ch)].store(1);
        }
    }
    RequestChanges();
}

void Meter_SelectChannels(int32_t n, const int32_t* channels)
{
    Meter_Enable(1);
    ClearSelection();
    if (TraceOn()) {
        Trace_Printf("Meter::Select Ch[");
    }
    // A null list or an n of 0 leaves the selection empty, since it was cleared before. Channels
    // out of range are skipped, repeated ones change nothing, and the trace numbers channels from
    // 1.
    for (int32_t i = 0; channels != nullptr && i < n && i < MODEL_CHANNELS; ++i) {
        if (channels[i] >= 0 && channels[i] < MODEL_CHANNELS) {
            selection[static_cast<size_t>(channels[i])].store(1);
            if (TraceOn()) {
                Trace_Printf("%i,", channels[i] + 1);
            }
        }
    }
    if (TraceOn()) {
        Trace_Printf("]\n");
    }
    RequestChanges();
}

// Works out for each entry which selected channels its unit should send and compares that with
// what it was last asked for. The differences are collected under the model lock and sent
// afterwards from the copies in toSend, because the table may change once the lock is released.
void Meter_SendRequests()
{
    std::lock_guard pass(passMutex);
    const auto current = SelectionSnapshot();
    uint32_t serial = 0;
    LocalNode_GetInfo(nullptr, &serial);
    struct Pending {
        int entry;
        MeterRequest request;
    };
    std::array<Pending, CLUSTER_ENTRIES> toSend;
    int sendCount = 0;
    {
        std::array<bool, 64> listed{};
        ModelLockGuard lock;
        const SettingsImage& image = Model_Image();
        const int count =
            image.deviceCount < 0 ? 0 : (image.deviceCount > CLUSTER_ENTRIES ? CLUSTER_ENTRIES : image.deviceCount);
        for (int e = 0; e < CLUSTER_ENTRIES; ++e) {
            Asked& was = asked[static_cast<size_t>(e)];
            const ClusterDeviceEntry& device = image.devices[static_cast<size_t>(e)];
            if (e >= count || device.present == 0) {
                was = Asked{};  // a unit that comes back is asked again
                continue;
            }
            MeterRequest request;
            request.serial = serial;
            for (int i = 0; i < CLUSTER_INPUTS; ++i) {
                if ((device.inputMask & (1u << i)) == 0) {
                    continue;
                }
                const int32_t channel = device.inputMap[static_cast<size_t>(i)];
                if (channel < 0 || channel >= MODEL_CHANNELS) {
                    continue;  // an unmapped input feeds no channel
                }
                // Each channel is asked from one unit only, the first entry that feeds it, so its
                // levels are not requested twice. Entry 0 takes part as well: a channel fed by
                // entries 0 and 2 is listed for this station and not asked from entry 2.
                if (current[static_cast<size_t>(channel)] != 0 && !listed[static_cast<size_t>(channel)] &&
                    request.n < METER_MAX_CHANNELS) {
                    request.channels[request.n++] = channel;
                    listed[static_cast<size_t>(channel)] = true;
                }
            }
            // A unit never asked counts as asked for nothing: it needs no request for nothing.
            const bool same = was.valid && was.serial == device.node.serial;
            // With {1,2} asked before, {1,3} differs in content and {} in length, and the empty
            // list is sent too so that the unit learns that nothing is wanted. Another serial at
            // the entry counts as 0 before, so a replacement unit is asked for its whole list.
            const int32_t before = same ? was.n : 0;
            const bool changed = before != request.n ||
                                 !std::equal(request.channels, request.channels + request.n, was.channels.begin());
            if (!same) {
                was = Asked{true, device.node.serial, 0, {}};
            }
            if (!changed || e == 0) {
                continue;  // this station's own channels never need a request
            }
            was.n = request.n;
            std::copy(request.channels, request.channels + request.n, was.channels.begin());
            toSend[static_cast<size_t>(sendCount++)] = Pending{e, request};
        }
    }
    // The requests wait for their acknowledgements: never with the model lock held.
    for (int i = 0; i < sendCount; ++i) {
        const Pending& p = toSend[static_cast<size_t>(i)];
        if (TraceOn()) {
            Trace_Printf("Meter::SendReq Dev[%i] Channels[%i]\n", p.entry, static_cast<int>(p.request.n));
        }
        if (auto hook = sendHook.load()) {
            hook(p.entry, p.request);
        } else {
            Meter_SendRequest(&meterNode, p.entry, p.request);
        }
    }
}

// Fills the node's message and raises the transmit flag; the sending itself is done by MsgTx when
// the node gets that event, and OnResponse ends the wait. It can block first for the node to
// become idle and then for the response, so the caller must not hold the model lock.
int32_t Meter_SendRequest(MeterNode* node, int entry, const MeterRequest& request)
{
    std::lock_guard<std::mutex> one(requestMutex);
    for (int i = 0; node->pending.load() != -1 && Node_HasFlags(&node->head, VQM_FLAG_TX); ++i) {
        if (i >= METER_IDLE_WAIT_STEPS) {
            VQM_LOCATION("Meter", enVQM_ccErrorAck);
            Trace_Printf("Meter::Wait for request meter timeout\n");
            return enVQM_ccErrorAck;
        }
        Task_Sleep(METER_IDLE_WAIT_STEP_MS);
    }
    uint8_t to[METER_TO_CAPACITY];
    int toLength = 0;
    {
        ModelLockGuard lock;
        if (entry < 0 || entry >= CLUSTER_ENTRIES) {
            return enVQM_ccError;
        }
        const ClusterDeviceEntry& device = Model_Image().devices[static_cast<size_t>(entry)];
        const int length = device.node.addressLength;
        SrlzCursor c{static_cast<int>(sizeof to), to};
        if (length < 0 || length > NODE_ADDRESS_SIZE || Srlz_PutInt(&c, device.slotEndpoint) < 0 || c.left < length) {
            return enVQM_ccError;
        }
        std::memcpy(c.pos, device.node.address.data(), static_cast<size_t>(length));
        c.pos += length;
        c.left -= length;
        if (Srlz_PutInt(&c, METER_ENDPOINT) < 0) {
            return enVQM_ccError;
        }
        toLength = static_cast<int>(c.pos - to);
    }
    const int payloadLength = MeterMsg_EncodeRequest(node->payloadBytes, request);
    if (payloadLength < 0) {
        return payloadLength;
    }
    // A late acknowledgement of an earlier request must not answer this one.
    if (responseReady.load()) {
        while (Semaphore_WaitTimeout(node->semaphore, 0) == 0) {
        }
    }
    std::memcpy(node->toBytes, to, static_cast<size_t>(toLength));
    node->to = VQM_Block{toLength, node->toBytes};
    node->payload = VQM_Block{payloadLength, node->payloadBytes};
    // The pending command and the transmit flag come last: once they are set, MsgTx may read the
    // address and payload from another thread.
    node->pending.store(METER_CMD_REQUEST);
    Node_SetFlags(&node->head, VQM_FLAG_TX);
    // Waits with requestMutex still held, so a second request can neither overwrite the buffers
    // nor drain this one's acknowledgement.
    return Meter_WaitResponse(node);
}

int32_t Meter_WaitResponse(MeterNode* node)
{
    if (responseReady.load() && Semaphore_WaitTimeout(node->semaphore, METER_RESPONSE_WAIT_MS) == 0) {
        return 0;
    }
    VQM_LOCATION("Meter", enVQM_ccErrorAck);
    Trace_Printf("Meter::Wait for response timeout 1 sec.\n");
    return enVQM_ccErrorAck;
}

// ---- The meter task -----------------------------------------------------------------------------

void Meter_Deliver()
{
    bool given = false;
    if (receivedState.load() == kBufferFull) {
        const int count =
            received.count < 0 ? 0 : (received.count > METER_MAX_CHANNELS ? METER_MAX_CHANNELS : received.count);
        for (int i = 0; i < count; ++i) {
            const MeterEntry& e = received.entries[i];
            // Data asked for by an earlier selection may still arrive, so what is shown is decided
            // here and not by the request.
            if (Meter_IsSelected(e.channel)) {
                MeterUi_OnMeterData(e.channel, e.bytes);
                given = true;
            }
        }
        // Released only after the last entry was used, as from here on a new message may overwrite
        // the buffer.
        receivedState.store(kBufferFree);
    }
    // Taking and resetting in one step means that a DSP number stored after it is kept for the
    // next round, which its own wake starts.
    const int32_t dsp = localDsp.exchange(-1);
    if (dsp >= 0 && dsp < HI08_DSP_COUNT) {
        for (int k = 0; k < 2; ++k) {
            const int32_t channel = LocalChannel(2 * dsp + k);
            uint8_t bytes[METER_BYTES];
            {
                std::lock_guard lock(localMutex);
                std::memcpy(bytes, localLevels[2 * dsp + k].bytes, METER_BYTES);
            }
            if (Meter_IsSelected(channel)) {
                MeterUi_OnMeterData(channel, bytes);
                given = true;
            }
        }
    }
    if (given) {
        MeterUi_Delivered();
    }
    // Requests come last since each can wait for an acknowledgement; sent first, they would hold
    // back the levels already here.
    if (requestPending.exchange(0) != 0) {
        SendChangedRequests();
    }
}

// The data holds two blocks of METER_BYTES back to back, one for each input of the DSP; a shorter
// call is ignored and bytes beyond are not read. The state goes back to 1 each time, so a level
// not yet sent is replaced by the newer one.
void Meter_OnDspLevels(int dspIndex, const uint8_t* data, int length)
{
    if (dspIndex < 0 || dspIndex >= HI08_DSP_COUNT || data == nullptr || length < 2 * METER_BYTES) {
        return;
    }
    {
        std::lock_guard lock(localMutex);
        for (int k = 0; k < 2; ++k) {
            LocalLevel& l = localLevels[2 * dspIndex + k];
            l.state = 1;
            l.channel = LocalChannel(2 * dspIndex + k);
            std::memcpy(l.bytes, data + k * METER_BYTES, METER_BYTES);
        }
    }
    // Stored after the levels are written, so the task that picks up the number finds both blocks
    // filled.
    localDsp.store(dspIndex);
    Wake();
}

void Meter_Task()
{
    // From here on RequestChanges hands its requests to this task; the flag is cleared on the way
    // out so that callers send their own again.
    taskRunning.store(true);
    Trace_Printf("Meter starting\n");
    while (!Task_StopRequested()) {
        // Nothing but a wake has work for this task, and a stop ends the wait, so it waits
        // without a period: an idle station does not wake it five times a second.
        if (!wakeReady.load() || Semaphore_WaitTimeout(wakeSemaphore, SEMAPHORE_INFINITE) != 0) {
            if (!wakeReady.load()) {
                Task_Sleep(50);
            }
            continue;
        }
        Meter_Deliver();
    }
    taskRunning.store(false);
}

uint32_t Meter_CreateTask() { return Task_Create(&meterTask, &Meter_Task, 0, 0); }

// The semaphore has to exist before the task runs, else the task would only sleep and look again
// every 50 ms. If it cannot be created, the error is returned and the task is not resumed.
uint32_t Meter_Start()
{
    if (!wakeReady.load()) {
        const uint32_t r = Semaphore_Create(&wakeSemaphore, 0);
        if (r != 0) {
            return r;
        }
        wakeReady.store(true);
    }
    return Task_Resume(meterTask);
}

// ---- Hooks --------------------------------------------------------------------------------------

void MeterUi_SetHooks(const MeterUiHooks& hooks)
{
    uiHook.store(hooks.onMeterData);
    deliveredHook.store(hooks.delivered);
}
MeterUiHooks MeterUi_Hooks() { return {uiHook.load(), deliveredHook.load()}; }

void MeterUi_OnMeterData(int32_t channel, const uint8_t* bytes9)
{
    // Loaded once into a local, so a hook removed between the test and the call does not lead to a
    // null call. Without a hook the data is dropped.
    if (auto hook = uiHook.load()) {
        hook(channel, bytes9);
    }
}

void MeterUi_Delivered()
{
    if (auto hook = deliveredHook.load()) {
        hook();
    }
}

void Meter_SetHooks(const MeterHooks& hooks) { sendHook.store(hooks.sendRequest); }

// Brings the node, the selection and the buffers back to the start but leaves the semaphores, the
// hooks and a running task alone. With the period at 0 nothing is polled until Init or a selection
// sets it.
void Meter_Reset()
{
    Node_ResetHead(&meterNode.head, &Meter_Operate);
    meterNode.pending.store(-1);
    meterNode.to = VQM_Block{0, meterNode.toBytes};
    meterNode.payload = VQM_Block{0, meterNode.payloadBytes};
    meterNode.pollPeriod.store(0);
    meterNode.lastPoll = 0;
    ClearSelection();
    receivedState.store(kBufferFree);
    received = MeterData{};
    {
        std::lock_guard lock(localMutex);
        for (LocalLevel& l : localLevels) {
            l = LocalLevel{};
        }
    }
    localDsp.store(-1);
    requestPending.store(0);
    {
        std::lock_guard pass(passMutex);
        asked.fill(Asked{});
    }
}
