#include "device/services/VQMGlobMsg.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "device/model/Setting.h"
#include "device/bridge/UiNotify.h"
#include "device/services/VQMCluster.h"
#include "device/services/VQMGlob.h"
#include "device/model/VQSystem.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t kChannelClasses[] = {0x100, 0x200, 0x300, 0x400, 0xD00, 0xD01, 0x500, 0x600, 0x700, 0x800, 0x900, 0xA00, 0xE00};


bool IsChannelClass(uint32_t cls) { return cls != MODEL_CLASS_SYSTEM && cls != MODEL_CLASS_F00 && cls != MODEL_CLASS_DEVICE; }

// Writes a class's values and counts the items written.
int PutClassCounted(SrlzCursor* cursor, int32_t channel, uint32_t modelId, int* items)
{
    const uint32_t cls = modelId & 0xF00;
    const int count = Glob_ParamCount(modelId);
    if (count == 0 || cls == MODEL_CLASS_F00) {
        VQM_LOCATION("Glob", -1);
        Trace_Printf("Error Model [0x%04x]\n", static_cast<unsigned>(modelId));
        return enVQM_ccError;
    }
    if (IsChannelClass(cls) && (channel < 0 || channel >= MODEL_CHANNELS)) {
        return enVQM_ccBadMessage;
    }
    ModelLockGuard lock;
    int total = 0;
    auto putValue = [&](uint32_t id) {
        int32_t value = 0;
        Glob_GetValue(channel, id, &value);
        const int r = Glob_PutValue(cursor, channel, id, value);
        if (r >= 0) {
            total += r;
            ++*items;
        }
        return r;
    };
    int r = 0;
    switch (cls) {
    case MODEL_CLASS_NAME:
    case MODEL_CLASS_PRESET_NAME: {
        char text[PRESET_NAME_TEXT_SIZE] = {};
        Glob_GetString(channel, cls, text, sizeof text);
        r = Glob_PutString(cursor, channel, cls, text);
        if (r >= 0) {
            total += r;
            ++*items;
        }
        break;
    }
    case MODEL_CLASS_SYSTEM:
        r = putValue(modelId & 0xFFF);
        break;
    case MODEL_CLASS_LOOK:
        if ((modelId & 0xFFF) == 0xD00 || (modelId & 0xFFF) == 0xD01) {
            r = putValue(modelId & 0xFFF);
        }
        break;
    default:
        for (int i = 0; i < count && r >= 0; ++i) {
            r = putValue(cls | static_cast<uint32_t>(i));
        }
        break;
    }
    return r < 0 ? r : total;
}

bool ReadCount(SrlzCursor* cursor, int32_t* n)
{
    // Every item takes at least two bytes, so a count above half of what is left is a lie.
    return Srlz_GetInt(cursor, n) >= 0 && *n >= 0 && *n <= cursor->left / 2;
}

bool TraceOn() { return Node_HasFlags(&Glob_Node()->head, VQM_FLAG_TRACE); }

// ---- Handlers of received requests -------------------------------------------------------------

int HandleSet(GlobNode* node, uint8_t command, std::span<const uint8_t> body)
{
    SrlzCursor cursor{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t counter = 0;
    std::vector<GlobItem> items;
    if (GlobMsg_ReadItems(&cursor, &counter, items) < 0) {
        VQM_LOCATION("Glob", enVQM_ccBadMessage);
        Trace_Printf("Global::Bad message [%i]\n", command);
        return enVQM_ccBadMessage;
    }
    const bool isUpdate = command == GLOB_CMD_UPDATE;
    const char* verb = isUpdate ? "Upd" : "Set";
    bool linkChanged = false;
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
        ModelLockGuard lock;
        if (item.isString) {
            Glob_SetString(channel, id, item.text);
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
        bool apply = true;
        if (cls == MODEL_CLASS_SYSTEM && (id & 0xFF) == SYS_ACTIVE_CHANNEL) {
            int32_t sync = 0;
            Sys_GetC00(SYS_SYNC_CHANNEL, &sync);
            apply = sync != 0;
        }
        if (apply) {
            Glob_SetValue(channel, id, item.value);
        }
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
    if (firstChannel >= 0) {
        Glob_NotifyChannel(several || firstChannel >= MODEL_CHANNELS ? UI_NOTIFY_ALL_CHANNELS : firstChannel, linkChanged ? 1 : 0);
    }
    if (!isUpdate) {
        node->updateInterval.store(0); // the changes go on at the next tick
    }
    return command == GLOB_CMD_SET_NO_ANSWER ? enVQM_ccDoneNoResponse : enVQM_ccDone;
}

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

int HandleGet(GlobNode* node, VQM_Message* m, std::span<const uint8_t> body)
{
    GlobGetRequest request;
    const int decoded = GlobMsg_DecodeGetRequest(body, &request);
    if (decoded == GLOB_BAD_CHANNEL) {
        VQM_LOCATION("Glob", enVQM_ccBadMessage);
        Trace_Printf("Invalid channel [%i]\n", static_cast<int>(request.channel));
        return enVQM_ccBadMessage;
    }
    if (decoded < 0) {
        return enVQM_ccBadMessage;
    }
    const int32_t channel = request.channel;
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
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    const int16_t counter = channel >= MODEL_CHANNELS ? image.changeCounter : static_cast<int16_t>(image.channels[channel].counter);
    Srlz_PutInt(&cursor, counter);
    int count = 0;
    uint8_t items[VQM_MESSAGE_BUFFER_SIZE];
    SrlzCursor itemCursor{cursor.left - 5, items};
    if (request.counter == -1 || channel >= MODEL_CHANNELS || static_cast<int16_t>(request.counter) != counter) {
        int r = 0;
        if (request.n == 0) {
            r = channel >= MODEL_CHANNELS ? static_cast<int>(enVQM_ccBadMessage) : Glob_PutChannel(&itemCursor, channel);
            count = GLOB_CHANNEL_VALUES;
        } else {
            for (int i = 0; i < request.n && r >= 0; ++i) {
                r = PutClassCounted(&itemCursor, channel, request.ids[i], &count);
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

int HandleMap(GlobNode* node, VQM_Message* m, std::span<const uint8_t> body)
{
    int32_t cluster = 0;
    if (GlobMsg_DecodeMapCluster(body, &cluster) < 0) {
        return enVQM_ccBadMessage;
    }
    int32_t letter = 0;
    Sys_GetC00(SYS_CLUSTER_ID, &letter);
    int32_t result = 0;
    if (cluster != letter) {
        VQM_LOCATION("Glob", enVQM_ccBadMessage);
        Trace_Printf("Wrong cluster [0x%x]\n", static_cast<unsigned>(cluster));
        result = enVQM_ccBadMessage;
    } else {
        GlobMapRequest request;
        if (GlobMsg_DecodeMap(body, &request) < 0) {
            result = enVQM_ccBadMessage;
        } else {
            for (const GlobMapPair& pair : request.pairs) {
                if (TraceOn()) {
                    Trace_Printf("Global::Map Ch[%2i] Input[%i] Name[%s]\n", static_cast<int>(pair.channel) + 1,
                        static_cast<int>(pair.input), Text_EscapedField(request.unit, sizeof request.unit).c_str());
                }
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
    if (GlobMsg_ReadItems(&cursor, &counter, items) < 0) {
        Trace_Printf("Global::Bad get answer dropped\n");
        return;
    }
    // An answer for another channel than the one asked for is a late one: it is not the answer.
    const int32_t expected = Glob_AwaitedChannel();
    for (const GlobItem& item : items) {
        const int32_t channel = GlobAddress_Channel(item.address);
        if (expected >= 0 && channel != expected && !(expected >= MODEL_CHANNELS && channel >= MODEL_CHANNELS)) {
            Trace_Printf("Global::Late get answer dropped\n");
            return;
        }
    }
    if (Glob_TakeAwait(GLOB_CMD_GET) == 0) {
        Trace_Printf("Global::Late get answer dropped\n");
        return;
    }
    bool linkChanged = false;
    int32_t lastChannel = -1;
    {
        ModelLockGuard lock;
        for (const GlobItem& item : items) {
            const int32_t channel = GlobAddress_Channel(item.address);
            const uint32_t id = GlobAddress_Id(item.address);
            linkChanged = linkChanged || (id & 0xF00) == MODEL_CLASS_LINK;
            lastChannel = channel;
            if (item.isString) {
                Glob_SetString(channel, id, item.text);
                if (TraceOn()) {
                    Trace_Printf("Global::GetRsp Ch[%i] Model[0x%04x] Str[%s]\n", channel + 1, static_cast<unsigned>(id),
                                 Text_EscapedField(item.text, sizeof item.text).c_str());
                }
            } else {
                Glob_SetValue(channel, id, item.value);
                if (TraceOn()) {
                    Trace_Printf("Global::GetRsp Ch[%i] Model[0x%04x] Val[%i]\n", channel + 1, static_cast<unsigned>(id),
                        static_cast<int>(item.value));
                }
            }
        }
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
    if (!items.empty()) {
        Glob_NotifyChannel(lastChannel >= MODEL_CHANNELS ? UI_NOTIFY_ALL_CHANNELS : lastChannel, linkChanged ? 1 : 0);
    }
    Glob_FinishAwait(0);
}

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
        while (kept < n && kept < GLOB_NAME_TABLE && Srlz_GetString(&cursor, node->names[kept]) >= 0) {
            ++kept;
        }
        node->nameCount = kept;
    }
    Glob_FinishAwait(n);
}

} // namespace


// ---- Items -------------------------------------------------------------------------------------

int Glob_PutValue(SrlzCursor* cursor, int32_t channel, uint32_t modelId, int32_t value)
{
    SrlzCursor c = *cursor;
    const int a = Srlz_PutInt(&c, static_cast<int32_t>(ModelId_WireAddress(channel, modelId)));
    if (a < 0) {
        return a;
    }
    const int b = Srlz_PutInt(&c, value);
    if (b < 0) {
        return b;
    }
    *cursor = c;
    return a + b;
}

int Glob_PutString(SrlzCursor* cursor, int32_t channel, uint32_t modelId, const char* text)
{
    SrlzCursor c = *cursor;
    const uint32_t id = (modelId & ~0x3000u) | (MODEL_MODE_STRING << 12);
    const int a = Srlz_PutInt(&c, static_cast<int32_t>(ModelId_WireAddress(channel, id)));
    if (a < 0) {
        return a;
    }
    const int b = Srlz_PutString(&c, text != nullptr ? text : "");
    if (b < 0) {
        return b;
    }
    *cursor = c;
    return a + b;
}

int Glob_ParamCount(uint32_t modelId)
{
    switch (modelId & 0xF00) {
    case 0x100:
    case 0x200:
    case 0x300:
    case 0x400: return 1;
    case 0x500: return CHANNEL_SECTION_COUNT;
    case 0x600: return PEQ_COUNT;
    case 0x700: return GEQ_COUNT;
    case 0x800: return DYN2_COUNT;
    case 0x900: return DYN3_COUNT;
    case 0xA00:
    case 0xC00:
    case 0xD00:
    case 0xE00:
    case 0xF00: return 1;
    default: return 0;
    }
}

int Glob_PutClass(SrlzCursor* cursor, int32_t channel, uint32_t modelId)
{
    int items = 0;
    return PutClassCounted(cursor, channel, modelId, &items);
}

int Glob_PutChannel(SrlzCursor* cursor, int32_t channel)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return enVQM_ccBadMessage;
    }
    int total = 0;
    int items = 0;
    for (uint32_t cls : kChannelClasses) {
        const int r = PutClassCounted(cursor, channel, cls, &items);
        if (r < 0) {
            return r;
        }
        total += r;
    }
    return total;
}

// ---- Reading -----------------------------------------------------------------------------------

int GlobMsg_ReadItem(SrlzCursor* cursor, GlobItem* item)
{
    SrlzCursor c = *cursor;
    int32_t address = 0;
    const int a = Srlz_GetInt(&c, &address);
    if (a < 0) {
        return a;
    }
    item->address = static_cast<uint32_t>(address);
    item->isString = GlobAddress_IsString(item->address);
    int b;
    if (item->isString) {
        b = Srlz_GetString(&c, item->text);
        item->value = 0;
    } else {
        b = Srlz_GetInt(&c, &item->value);
        item->text[0] = '\0';
    }
    if (b < 0) {
        return b;
    }
    *cursor = c;
    return a + b;
}

int GlobMsg_ReadItems(SrlzCursor* cursor, int32_t* counter, std::vector<GlobItem>& items)
{
    items.clear();
    int32_t n = 0;
    if (Srlz_GetInt(cursor, counter) < 0 || !ReadCount(cursor, &n)) {
        return enVQM_ccBadMessage;
    }
    items.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        if (GlobMsg_ReadItem(cursor, &items[static_cast<size_t>(i)]) < 0) {
            items.clear();
            return enVQM_ccBadMessage;
        }
    }
    return 0;
}

int GlobMsg_DecodeGetRequest(std::span<const uint8_t> body, GlobGetRequest* request)
{
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    if (Srlz_GetInt(&c, &request->counter) < 0 || Srlz_GetInt(&c, &request->channel) < 0) {
        return enVQM_ccBadMessage;
    }
    if (request->channel < 0 || request->channel > MODEL_ALL_CHANNELS) {
        return GLOB_BAD_CHANNEL;
    }
    int32_t n = 0;
    if (Srlz_GetInt(&c, &n) < 0 || n < 0 || n > GLOB_GET_MAX_IDS) {
        return enVQM_ccBadMessage;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t id = 0;
        if (Srlz_GetInt(&c, &id) < 0) {
            return enVQM_ccBadMessage;
        }
        request->ids[i] = static_cast<uint32_t>(id) & 0xFFFF;
    }
    request->n = n;
    return 0;
}

int GlobMsg_EncodeGetRequest(std::span<uint8_t> out, int32_t counter, int32_t channel, int32_t n, const uint32_t* ids)
{
    if (out.empty() || n < 0 || n > GLOB_GET_MAX_IDS) {
        return enVQM_ccBadMessage;
    }
    out[0] = GLOB_CMD_GET;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, counter) < 0 || Srlz_PutInt(&c, channel) < 0 || Srlz_PutInt(&c, n) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (Srlz_PutInt(&c, static_cast<int32_t>(ids[i])) < 0) {
            return enVQM_ccBufferTooSmall;
        }
    }
    return static_cast<int>(c.pos - out.data());
}

int GlobMsg_DecodeMapCluster(std::span<const uint8_t> body, int32_t* cluster)
{
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    return Srlz_GetInt(&c, cluster) < 0 ? static_cast<int>(enVQM_ccBadMessage) : 0;
}

int GlobMsg_DecodeMap(std::span<const uint8_t> body, GlobMapRequest* request)
{
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    int32_t n = 0;
    request->pairs.clear();
    if (Srlz_GetInt(&c, &request->cluster) < 0 || Srlz_GetString(&c, request->unit) < 0 || !ReadCount(&c, &n)) {
        return enVQM_ccBadMessage;
    }
    request->pairs.resize(static_cast<size_t>(n));
    for (GlobMapPair& pair : request->pairs) {
        if (Srlz_GetInt(&c, &pair.channel) < 0 || Srlz_GetInt(&c, &pair.input) < 0) {
            request->pairs.clear();
            return enVQM_ccBadMessage;
        }
    }
    return 0;
}

int GlobMsg_EncodeMap(std::span<uint8_t> out, int32_t cluster, const char* unit, std::span<const GlobMapPair> pairs)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = GLOB_CMD_MAP;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, cluster) < 0 || Srlz_PutString(&c, unit) < 0 ||
        Srlz_PutInt(&c, static_cast<int32_t>(pairs.size())) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    for (const GlobMapPair& pair : pairs) {
        if (Srlz_PutInt(&c, pair.channel) < 0 || Srlz_PutInt(&c, pair.input) < 0) {
            return enVQM_ccBufferTooSmall;
        }
    }
    return static_cast<int>(c.pos - out.data());
}

int GlobMsg_EncodeCommand(std::span<uint8_t> out, const Glob_CommandRecord& record)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = record.command;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, record.a) < 0 || Srlz_PutInt(&c, record.b) < 0 || Srlz_PutInt(&c, record.c) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    return static_cast<int>(c.pos - out.data());
}

int GlobMsg_DecodeTriple(std::span<const uint8_t> body, int32_t* a, int32_t* b, int32_t* c)
{
    SrlzCursor k{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    if (Srlz_GetInt(&k, a) < 0 || Srlz_GetInt(&k, b) < 0 || Srlz_GetInt(&k, c) < 0) {
        return enVQM_ccBadMessage;
    }
    return 0;
}

int GlobMsg_EncodeResult(std::span<uint8_t> out, uint8_t command, int32_t result)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = command;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, result) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    return static_cast<int>(c.pos - out.data());
}

int GlobMsg_DecodeResult(std::span<const uint8_t> body, int32_t* result)
{
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    return Srlz_GetInt(&c, result) < 0 ? static_cast<int>(enVQM_ccBadMessage) : 0;
}

int GlobMsg_EncodeItems(std::span<uint8_t> out, uint8_t command, int32_t counter, std::span<const GlobItem> items)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = command;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, counter) < 0 || Srlz_PutInt(&c, static_cast<int32_t>(items.size())) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    for (const GlobItem& item : items) {
        const int r = item.isString ? Glob_PutString(&c, GlobAddress_Channel(item.address), GlobAddress_Id(item.address), item.text)
                                    : Glob_PutValue(&c, GlobAddress_Channel(item.address), GlobAddress_Id(item.address), item.value);
        if (r < 0) {
            return r;
        }
    }
    return static_cast<int>(c.pos - out.data());
}

// ---- The node's receive paths ------------------------------------------------------------------

int Glob_OnMsgRx(GlobNode* node, VQM_Message* m)
{
    if (m->payload.length < 1 || m->payload.data == nullptr) {
        return enVQM_ccBadMessage;
    }
    const std::span<const uint8_t> payload(m->payload.data, static_cast<size_t>(m->payload.length));
    const uint8_t command = payload[0];
    const std::span<const uint8_t> body = payload.subspan(1);
    switch (command) {
    case GLOB_CMD_SET:
    case GLOB_CMD_SET_NO_ANSWER:
    case GLOB_CMD_UPDATE:
        return HandleSet(node, command, body);
    case GLOB_CMD_GET:
        return HandleGet(node, m, body);
    case GLOB_CMD_MAP:
        return HandleMap(node, m, body);
    case GLOB_CMD_133:
        return enVQM_ccUnsupported;
    case GLOB_CMD_SCENE: {
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
        if (GlobMsg_DecodeTriple(body, &a, &b, &c) < 0) {
            return enVQM_ccBadMessage;
        }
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
    case GLOB_CMD_135:
        return enVQM_ccDoneNoResponse;
    default:
        break;
    }
    if (command >= GLOB_CMD_PRESET_FIRST && command <= GLOB_CMD_PRESET_LAST) {
        if (GlobPresetCommandHandler handler = Glob_PresetCommandHandler()) {
            return handler(node, m, payload);
        }
        return enVQM_ccUnsupported;
    }
    Trace_Printf("Global[%i] Not implemeted cmd [%i]\n", m->destEndpoint, command);
    VQM_LOCATION("Glob", enVQM_ccUnsupported);
    return enVQM_ccUnsupported;
}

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
        if (Glob_TakeAwait(GLOB_CMD_MAP) != 0) {
            Glob_FinishAwait(result);
        }
        return;
    }
    if (command >= GLOB_CMD_LIST_FOLDERS_ANSWER && command <= GLOB_CMD_LIST_SCENES_ANSWER) {
        TakeNameList(node, command, body);
    }
}
