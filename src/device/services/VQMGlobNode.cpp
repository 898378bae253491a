// The Global node's operate function and its receive paths: requests of other nodes (set,
// update, get, map, scene and preset commands) and the answers it awaits.
#include "device/services/VQMGlobNode.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "device/notify/UiNotify.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/model/Sys.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMGlobReadBack.h"

#include <atomic>
#include <cstring>

namespace {

// Whether a channel is present follows from this station's cluster table alone: a unit that
// does not carry the channel answers 0 for it, and another station's view may be older.
bool PeerMaySet(uint32_t id) { return (id & 0xF00) != MODEL_CLASS_PRESENT; }

// Reads the flag from the global node record and not from a parameter, so TakeGetAnswer, which is
// handed no node, can ask as well.
bool TraceOn() { return Node_HasFlags(&Glob_Node()->head, VQM_FLAG_TRACE); }

// ---- Handlers of received requests -------------------------------------------------------------

int HandleSet(GlobNode* node, uint8_t command, std::span<const uint8_t> body)
{
    // Set and update share this path: decode the whole list, then apply, note and queue item by
    // item. The cast is there because the cursor type also serves writing, as in HandleGet; here
    // it is used for decoding.
    SrlzCursor cursor{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t counter = 0;
    std::vector<GlobItem> items;
    // The complete list is decoded before the first item is applied, so a malformed message
    // changes nothing in the model.
    if (GlobMsg_ReadItems(&cursor, &counter, items) < 0) {
        VQM_PEER_FAULT("Glob", enVQM_ccBadMessage, "Global::Bad message [%i]\n", command);
        return enVQM_ccBadMessage;
    }
    const bool isUpdate = command == GLOB_CMD_UPDATE;
    const char* verb = isUpdate ? "Upd" : "Set";
    bool linkChanged = false;
    // Stays -1 until the first item is seen, which is how an empty list is told apart from a
    // change on channel 0 further down.
    int32_t firstChannel = -1;
    bool several = false;
    for (const GlobItem& item : items) {
        const int32_t channel = GlobAddress_Channel(item.address);
        const uint32_t id = GlobAddress_Id(item.address);
        const uint32_t cls = id & 0xF00;
        linkChanged = linkChanged || cls == MODEL_CLASS_LINK;
        if (firstChannel < 0) {
            firstChannel = channel;
        } else if (channel != firstChannel) {
            several = true;
        }
        // Taken anew for each item, so other threads can get in between two items: a message is
        // not applied as one atomic step. Glob_NotePeerChange takes the same lock again inside, so
        // the lock has to be re-entrant.
        ModelLockGuard lock;
        if (item.isString) {
            Glob_SetString(channel, id, item.text);
            // Stamps the write time. A get answer whose request left before this moment then does
            // not overwrite the text, and a change made here to the same class at nearly the same
            // time leads to a read-back.
            Glob_NotePeerChange(channel, id);
            // A set string goes to the observers with its text. An updated string is passed on for
            // the name class alone, and then just to the serial observers.
            if (!isUpdate) {
                Glob_QueueStringToObservers(channel, id, item.text);
            } else if (cls == MODEL_CLASS_NAME) {
                Glob_QueueToSerialObservers(channel, id, 0);
            }
            if (TraceOn()) {
                Trace_Printf("Global::%s Ch[%i] Model[0x%04x] Str[%s]\n", verb, channel + 1, static_cast<unsigned>(id),
                             Text_EscapedField(item.text, sizeof item.text).c_str());
            }
            continue;
        }
        if (cls == MODEL_CLASS_SYSTEM && Sys_IsStationOwn(id & 0xFF)) {
            continue;  // no peer sets this station's lock (it would bypass the key) or display modes
        }
        // Skipped before queueing too, so a peer's presence value neither enters the model here
        // nor travels on to observers.
        if (!PeerMaySet(id)) {
            continue;
        }
        // The active channel is taken over only while channel sync is on. With sync off the model
        // keeps its own, but the value is still queued below for the observers.
        bool apply = true;
        if (cls == MODEL_CLASS_SYSTEM && (id & 0xFF) == SYS_ACTIVE_CHANNEL) {
            int32_t sync = 0;
            Sys_GetC00(SYS_SYNC_CHANNEL, &sync);
            apply = sync != 0;
        }
        if (apply) {
            Glob_SetValue(channel, id, item.value);
            Glob_NotePeerChange(channel, id);
        }
        // The two commands split the observers: an update goes on to the serial ones, a set to
        // those outside the serial slot. An update is therefore not queued again to the non-serial
        // observers from here.
        if (isUpdate) {
            Glob_QueueToSerialObservers(channel, id, item.value);
        } else {
            Glob_QueueToObserversExceptSlot(channel, id, item.value, GLOB_SLOT_SERIAL);
        }
        if (TraceOn()) {
            Trace_Printf("Global::%s Ch[%i] Model[0x%04x] Val[%i]\n", verb, channel + 1, static_cast<unsigned>(id),
                         static_cast<int>(item.value));
        }
    }
    // One notification for the whole message, sent after the item locks are released. Items all on
    // channel 2 notify 2; items on 0 and then 2 set several and notify all channels, as does a
    // first channel at or above MODEL_CHANNELS. Skipped items count too, since firstChannel is set
    // before the skips.
    if (firstChannel >= 0) {
        Glob_NotifyChannel(several || firstChannel >= MODEL_CHANNELS ? UI_NOTIFY_ALL_CHANNELS : firstChannel,
                           linkChanged ? 1 : 0);
    }
    if (!isUpdate) {
        node->updateInterval.store(0);  // the changes go on at the next tick
    }
    // Only the no-answer form of set suppresses the response; a plain set and an update both
    // return the ordinary done code.
    return command == GLOB_CMD_SET_NO_ANSWER ? enVQM_ccDoneNoResponse : enVQM_ccDone;
}

// Redirects the received message itself to the device of the entry, payload unchanged. The address
// bytes live in the node because m->to points at them; the next forward overwrites them. An
// endpoint of -1 selects delivery by address, as in MsgTx.
int ForwardGetReq(GlobNode* node, VQM_Message* m, int entry)
{
    const int length = Glob_AddressDevice(entry, node->forwardToBytes, GLOB_TO_CAPACITY);
    if (length < 0) {
        return enVQM_ccAddressTooLong;
    }
    m->to = VQM_Block{length, node->forwardToBytes};
    m->destEndpoint = -1;
    return Messenger_Send(m);
}

// Answers with the command byte, the change counter, the item count and the items. A request from
// the serial slot for a channel that another device runs is passed to that device instead of being
// answered from the model here.
int HandleGet(GlobNode* node, VQM_Message* m, std::span<const uint8_t> body)
{
    GlobGetRequest request;
    const int decoded = GlobMsg_DecodeGetRequest(body, &request);
    if (decoded == GLOB_BAD_CHANNEL) {
        VQM_PEER_FAULT("Glob", enVQM_ccBadMessage, "Invalid channel [%i]\n", static_cast<int>(request.channel));
        return enVQM_ccBadMessage;
    }
    if (decoded < 0) {
        return enVQM_ccBadMessage;
    }
    const int32_t channel = request.channel;
    // Entry 0 is answered here, as is a channel without a source. Channels from MODEL_CHANNELS up
    // have no source to look for.
    if (m->sourceEndpoint == GLOB_SLOT_SERIAL && channel < MODEL_CHANNELS) {
        int32_t entry = -1;
        int32_t input = -1;
        if (Glob_FindChannelSource(channel, &entry, &input) == 0 && entry != 0) {
            if (TraceOn()) {
                Trace_Printf("Global::Fwd GetReq Ch[%i] Dev[%i]\n", channel + 1, static_cast<int>(entry));
            }
            ForwardGetReq(node, m, entry);
            return enVQM_ccDone;
        }
    }
    if (TraceOn()) {
        Trace_Printf("Global::GetReq Ch[%i] Num[%i]\n", channel + 1, static_cast<int>(request.n));
    }
    uint8_t* out = node->answerBytes;
    out[0] = GLOB_CMD_GET;
    SrlzCursor cursor{VQM_MESSAGE_BUFFER_SIZE - 1, out + 1};
    // Held until the answer is handed over, so the counter and the values come from the same state
    // of the model.
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    const int16_t counter =
        channel >= MODEL_CHANNELS ? image.changeCounter : static_cast<int16_t>(image.channels[channel].counter);
    Srlz_PutInt(&cursor, counter);
    int count = 0;
    uint8_t items[VQM_MESSAGE_BUFFER_SIZE];
    // The items are built aside because their count precedes them in the answer and is known only
    // afterwards. Five bytes stay reserved for that count, so the copy below still fits when the
    // items fill their buffer.
    SrlzCursor itemCursor{cursor.left - 5, items};
    // Items are left out only when the requester already has this state. Both counters are
    // compared as 16-bit signed values: a stored 40000 becomes -25536, and a request carrying
    // either number matches. A request counter of -1 forces the items, and channels from
    // MODEL_CHANNELS up send them regardless.
    if (request.counter == -1 || channel >= MODEL_CHANNELS || static_cast<int16_t>(request.counter) != counter) {
        int r = 0;
        // Without ids the whole channel is sent, with its fixed number of values; above the model
        // channels such a request is refused. With ids, count grows class by class and the first
        // failure ends the loop.
        if (request.n == 0) {
            r = channel >= MODEL_CHANNELS ? static_cast<int>(enVQM_ccBadMessage)
                                          : Glob_PutChannel(&itemCursor, channel);
            count = GLOB_CHANNEL_VALUES;
        } else {
            for (int i = 0; i < request.n && r >= 0; ++i) {
                r = Glob_PutClassCounted(&itemCursor, channel, request.ids[i], &count);
            }
        }
        if (r < 0) {
            return r;
        }
    } else if (TraceOn()) {
        Trace_Printf("Global::Same channel state [%i]\n", static_cast<int>(counter));
    }
    Srlz_PutInt(&cursor, count);
    const int itemBytes = static_cast<int>(itemCursor.pos - items);
    std::memcpy(cursor.pos, items, static_cast<size_t>(itemBytes));
    return Glob_Answer(m, std::span<const uint8_t>(out, static_cast<size_t>(cursor.pos - out) + itemBytes));
}

// Once the cluster id is readable, errors travel back inside the answer as its result. Only a body
// too damaged to yield the id is refused by return code.
int HandleMap(GlobNode* node, VQM_Message* m, std::span<const uint8_t> body)
{
    int32_t cluster = 0;
    if (GlobMsg_DecodeMapCluster(body, &cluster) < 0) {
        return enVQM_ccBadMessage;
    }
    int32_t letter = 0;
    Sys_GetC00(SYS_CLUSTER_ID, &letter);
    int32_t result = 0;
    // Checked before the rest is decoded, so a map meant for another cluster never reaches
    // Glob_MapInputLocal.
    if (cluster != letter) {
        VQM_PEER_FAULT("Glob", enVQM_ccBadMessage, "Wrong cluster [0x%x]\n", static_cast<unsigned>(cluster));
        result = enVQM_ccBadMessage;
    } else {
        GlobMapRequest request;
        if (GlobMsg_DecodeMap(body, &request) < 0) {
            result = enVQM_ccBadMessage;
        } else {
            for (const GlobMapPair& pair : request.pairs) {
                if (TraceOn()) {
                    Trace_Printf("Global::Map Ch[%2i] Input[%i] Name[%s]\n", static_cast<int>(pair.channel) + 1,
                                 static_cast<int>(pair.input),
                                 Text_EscapedField(request.unit, sizeof request.unit).c_str());
                }
                // A failing pair does not stop the others, and mappings already made stay. The
                // answer carries the first failure: results 0, 5, 7 report 5.
                const int32_t r = Glob_MapInputLocal(request.unit, pair.input, pair.channel);
                if (r != 0 && result == 0) {
                    result = r;
                }
            }
        }
    }
    UiNotify(UI_NOTIFY_SYSTEM);
    uint8_t answer[16];
    const int length = GlobMsg_EncodeResult(answer, GLOB_CMD_MAP, result);
    (void)node;
    return Glob_Answer(m, std::span<const uint8_t>(answer, static_cast<size_t>(length)));
}

// ---- Answers taken in --------------------------------------------------------------------------

void TakeGetAnswer(std::span<const uint8_t> body)
{
    SrlzCursor cursor{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t counter = 0;
    std::vector<GlobItem> items;
    // Returns before the wait is taken, so a damaged answer leaves the request open for a good
    // one.
    if (GlobMsg_ReadItems(&cursor, &counter, items) < 0) {
        Trace_FromPeer("Global::Bad get answer dropped\n");
        return;
    }
    // An answer for another channel than the one asked for is a late one: it is not the answer.
    const int32_t expected = Glob_AwaitedChannel();
    const uint32_t askedAt = Glob_AwaitedSince();
    for (const GlobItem& item : items) {
        const int32_t channel = GlobAddress_Channel(item.address);
        // One item of a foreign channel drops the whole answer, before anything is written and
        // with the wait still open. All channel numbers from MODEL_CHANNELS up count as the same
        // one here, and a negative expected channel skips the test.
        if (expected >= 0 && channel != expected && !(expected >= MODEL_CHANNELS && channel >= MODEL_CHANNELS)) {
            Trace_FromPeer("Global::Late get answer dropped\n");
            return;
        }
    }
    if (Glob_TakeAwait(GLOB_CMD_GET) == 0) {
        Trace_FromPeer("Global::Late get answer dropped\n");
        return;
    }
    bool linkChanged = false;
    int32_t lastChannel = -1;
    {
        ModelLockGuard lock;
        // Values written here after the request left stay as they are: the answer is older.
        int32_t keptOf = -1;
        GlobValueSet kept;
        for (const GlobItem& item : items) {
            const int32_t channel = GlobAddress_Channel(item.address);
            const uint32_t id = GlobAddress_Id(item.address);
            lastChannel = channel;
            // The set of values to keep is per channel and costs a walk over marks and observer
            // buffers, so it is worked out again only when the channel changes from one item to
            // the next.
            if (channel != keptOf) {
                kept = Glob_AnswerKeeps(channel, askedAt);
                keptOf = channel;
            }
            if (channel < MODEL_CHANNELS && kept.Holds(Glob_ChannelValueKey(id))) {
                continue;
            }
            linkChanged = linkChanged || (id & 0xF00) == MODEL_CLASS_LINK;
            if (item.isString) {
                Glob_SetString(channel, id, item.text);
                if (TraceOn()) {
                    Trace_Printf("Global::GetRsp Ch[%i] Model[0x%04x] Str[%s]\n", channel + 1,
                                 static_cast<unsigned>(id), Text_EscapedField(item.text, sizeof item.text).c_str());
                }
            } else if (PeerMaySet(id)) {
                Glob_SetValue(channel, id, item.value);
                if (TraceOn()) {
                    Trace_Printf("Global::GetRsp Ch[%i] Model[0x%04x] Val[%i]\n", channel + 1,
                                 static_cast<unsigned>(id), static_cast<int>(item.value));
                }
            }
        }
        // Takes over the sender's counter along with its values, so a later comparison starts from
        // the state just received. The cast restores the unsigned form: -25536 on the wire is
        // stored as 40000. An answer without items leaves the counter alone.
        if (!items.empty()) {
            SettingsImage& image = Model_Image();
            if (lastChannel >= MODEL_CHANNELS) {
                image.changeCounter = static_cast<int16_t>(counter);
            } else {
                image.channels[lastChannel].counter = static_cast<uint16_t>(counter);
            }
            Setting_MarkDirty();
        }
    }
    // Closes the read-back of this channel or schedules its second asking. An answer without items
    // does not, so an open read-back then runs into its timeout and is asked again while tries
    // remain.
    if (!items.empty()) {
        Glob_ReadBackAnswered(lastChannel);
        Glob_NotifyChannel(lastChannel >= MODEL_CHANNELS ? UI_NOTIFY_ALL_CHANNELS : lastChannel, linkChanged ? 1 : 0);
    }
    // Comes last, so that whoever awaits the answer finds the model already updated.
    Glob_FinishAwait(0);
}

// Replaces the node's name table with the received list, but only if this very command is awaited;
// a late list leaves the table as it was.
void TakeNameList(GlobNode* node, uint8_t command, std::span<const uint8_t> body)
{
    if (Glob_TakeAwait(command) == 0) {
        return;
    }
    SrlzCursor cursor{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t n = 0;
    if (Srlz_GetInt(&cursor, &n) < 0 || n < 0) {
        n = 0;
    }
    int kept = 0;
    {
        ModelLockGuard lock;
        // Stops at the announced number, at the end of the table or at the first name that does
        // not decode. nameCount says how many were stored, while the waiter is given the announced
        // n.
        while (kept < n && kept < GLOB_NAME_TABLE && Srlz_GetString(&cursor, node->names[kept]) >= 0) {
            ++kept;
        }
        node->nameCount = kept;
    }
    Glob_FinishAwait(n);
}

// After the node's idle work: when its next work is due (VQKernel/VQWake.h): the settings save
// of unsaved changes, and the send pass while it or a read-back has work.
void ReportDue(GlobNode* node)
{
    if (Setting_IsDirty()) {
        Wake_DueAt(Setting_LastChangeMs() + SETTINGS_SAVE_DELAY_MS + 1);
    }
    // With the interval set to 0 by HandleSet and a last pass at 1000, the wake is due at 1001:
    // the changes leave almost at once.
    if (Glob_SendPassHasWork() || Glob_ReadBackPending()) {
        Wake_DueAt(node->lastPass.load() + node->updateInterval.load() + 1);
    }
}

// Sends what the node record holds, either to a local endpoint with an empty address or, when
// destEndpoint is negative, to the stored address. The TX flag is cleared whatever the send
// returns, so a failure shows only in the result.
int MsgTx(GlobNode* node, VQM_Message* m)
{
    if (node->destEndpoint >= 0) {
        m->destEndpoint = node->destEndpoint;
        m->to = VQM_Block{};
    } else {
        m->destEndpoint = -1;
        m->to = node->to;
    }
    m->payload = node->payload;
    const int result = Messenger_Send(m);
    Node_ClearFlags(&node->head, VQM_FLAG_TX);
    return result;
}

}  // namespace

// ---- The node's receive paths ------------------------------------------------------------------

int Glob_OnMsgRx(GlobNode* node, VQM_Message* m)
{
    // Guards the read of the command byte; the body after it may be empty, and the decoders have
    // to cope with that.
    if (m->payload.length < 1 || m->payload.data == nullptr) {
        return enVQM_ccBadMessage;
    }
    const std::span<const uint8_t> payload(m->payload.data, static_cast<size_t>(m->payload.length));
    const uint8_t command = payload[0];
    const std::span<const uint8_t> body = payload.subspan(1);
    switch (command) {
    case GLOB_CMD_SET:
    case GLOB_CMD_SET_NO_ANSWER:
    case GLOB_CMD_UPDATE: return HandleSet(node, command, body);
    case GLOB_CMD_GET: return HandleGet(node, m, body);
    case GLOB_CMD_MAP: return HandleMap(node, m, body);
    case GLOB_CMD_133: return enVQM_ccUnsupported;
    case GLOB_CMD_SCENE: {
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
        if (GlobMsg_DecodeTriple(body, &a, &b, &c) < 0) {
            return enVQM_ccBadMessage;
        }
        // Only a first value of 2 has an effect: meters go off when the recall starts (second
        // value 0) and on again when it ends. Start and end must come in pairs, or the meters stay
        // off.
        if (a == 2) {
            if (b == 0) {
                if (TraceOn()) {
                    Trace_Printf("Global::Recall Scene Preset Start[%i]\n", static_cast<int>(c));
                }
                Glob_MeterEnable(0);
            } else {
                if (TraceOn()) {
                    Trace_Printf("Global::Recall Scene Preset End\n");
                }
                Glob_MeterEnable(1);
            }
        }
        return enVQM_ccDoneNoResponse;
    }
    case GLOB_CMD_135: return enVQM_ccDoneNoResponse;
    default: break;
    }
    // Preset commands get the full payload, command byte included, unlike the handlers above,
    // which get the body behind it.
    if (command >= GLOB_CMD_PRESET_FIRST && command <= GLOB_CMD_PRESET_LAST) {
        return Glob_PresetCommand(node, m, payload);
    }
    Trace_FromPeer("Global[%i] Not implemeted cmd [%i]\n", m->destEndpoint, command);
    return enVQM_ccUnsupported;
}

// Sorts answers by their first byte. Acknowledgements go to the observer queues; get, map and list
// answers each need a matching wait before they take effect. Other commands are dropped silently.
void Glob_OnMsgRxResponse(GlobNode* node, VQM_Message* m)
{
    if (m->payload.length < 1 || m->payload.data == nullptr) {
        return;
    }
    const std::span<const uint8_t> payload(m->payload.data, static_cast<size_t>(m->payload.length));
    const uint8_t command = payload[0];
    const std::span<const uint8_t> body = payload.subspan(1);
    if (command == GLOB_ACK) {
        int32_t ack = -1;
        GlobMsg_DecodeResult(body, &ack);
        if (TraceOn()) {
            Trace_Printf("Global::MsgRsp[Ep%i] (Ack=%i)\n", m->sourceEndpoint, static_cast<int>(ack));
        }
        // The slot address tells which observer has acknowledged, since one node serves all of
        // them.
        Glob_OnObserverAck(node, &m->slotAddress, ack);
        return;
    }
    if (command == GLOB_CMD_GET) {
        TakeGetAnswer(body);
        return;
    }
    if (command == GLOB_CMD_MAP) {
        int32_t result = -1;
        GlobMsg_DecodeResult(body, &result);
        if (TraceOn()) {
            Trace_Printf("Global::MsgRsp[Ep%i] (Ack=%i)\n", m->sourceEndpoint, static_cast<int>(result));
        }
        // Without an awaited map request the result is traced and then ignored, so a late answer
        // cannot finish a different wait.
        if (Glob_TakeAwait(GLOB_CMD_MAP) != 0) {
            Glob_FinishAwait(result);
        }
        return;
    }
    if (command >= GLOB_CMD_LIST_FOLDERS_ANSWER && command <= GLOB_CMD_LIST_SCENES_ANSWER) {
        TakeNameList(node, command, body);
    }
}

// ---- The node ----------------------------------------------------------------------------------

int Glob_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* g = Node_RecordOf<GlobNode>(node);
    int result = 0;
    switch (operation) {
    case enVQM_evtIdle:
        Setting_SaveIfIdle(Time_GetMs());
        // The read-back pass runs only when the retransmit pass reports nonzero. ReportDue follows
        // both, so that the wake time reflects the work they left behind.
        if (Glob_Retransmit(g)) {
            Glob_ReadBackPass(g, Time_GetMs());
        }
        ReportDue(g);
        break;
    case enVQM_evtInit:
        result = Glob_Init(g);
        // Presence is worked out only on an initialised node; after a failed init the error is
        // returned and this step is left out.
        if (result == 0) {
            Glob_UpdatePresence();
        }
        break;
    case enVQM_evtKill: break;
    case enVQM_evtMsgTx: result = MsgTx(g, Message_From(arg1)); break;
    case enVQM_evtMsgRx: result = Glob_OnMsgRx(g, Message_From(arg1)); break;
    case enVQM_evtMsgRxResponse: Glob_OnMsgRxResponse(g, Message_From(arg1)); break;
    default: result = Node_Unsupported(__FILE__, __LINE__, "nCC", "Global", operation); break;
    }
    // Also kept in the node head, so the outcome of the latest operation can be read there without
    // the return value.
    node->lastResult.store(result);
    return result;
}

void Glob_Reset()
{
    Node_ResetHead(&Glob_Node()->head, &Glob_Operate);
    Glob_ResetState();
    Glob_ClusterReset();
    // Drops the write marks and open read-backs too; marks from before the reset would otherwise
    // hold back values of later get answers.
    Glob_ReadBackReset();
}
