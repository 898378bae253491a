/*
 * Turns model values and peer requests into tagged serialiser fields and back. The GlobMsg
 * encoders store the command as a raw first byte, append fields through a cursor and return a
 * length that includes that byte; the decoders start just after it. Single items pass through
 * Glob_PutValue, Glob_PutString and GlobMsg_ReadItem, which move the caller's cursor only when
 * address and payload both succeed. The builders above them do not roll back, so after a negative
 * code the caller has to discard or rewind what was written.
 */
#include "device/services/VQMGlobMsg.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"

#include <cstring>

namespace {

// The order of a whole channel's values on the wire. The D00 class is listed twice because its
// case writes one value per id. The counts add up to GLOB_CHANNEL_VALUES: 4 single values, 2 look
// values, 6 + 26 + 34 + 15 + 19, and 2 names make 108, so a change here has to keep that constant
// in step.
constexpr uint32_t kChannelClasses[] = {
    MODEL_CLASS_INPUT,    MODEL_CLASS_ON,      MODEL_CLASS_LINK,       MODEL_CLASS_PRESENT, MODEL_CLASS_LOOK,
    MODEL_CLASS_LOOK | 1, MODEL_CLASS_CHANNEL, MODEL_CLASS_PEQ,        MODEL_CLASS_GEQ,     MODEL_CLASS_DYN2,
    MODEL_CLASS_DYN3,     MODEL_CLASS_NAME,    MODEL_CLASS_PRESET_NAME};

bool IsChannelClass(uint32_t cls)
{
    return cls != MODEL_CLASS_SYSTEM && cls != MODEL_CLASS_F00 && cls != MODEL_CLASS_DEVICE;
}

// The bound is tested after the count itself was read, so left covers only what follows it: with 9
// bytes left, 4 is the largest count accepted. This keeps a peer's number from sizing a vector
// beyond its message; items that need more than two bytes are still caught when they are read.
bool ReadCount(SrlzCursor* cursor, int32_t* n)
{
    // Every item takes at least two bytes, so a count above half of what is left is a lie.
    return Srlz_GetInt(cursor, n) >= 0 && *n >= 0 && *n <= cursor->left / 2;
}

}  // namespace

// On failure the cursor stands after the last whole item and *items counts the items written so
// far, although the return value is negative. *items is added to, never reset, so the caller sets
// its starting value.
int Glob_PutClassCounted(SrlzCursor* cursor, int32_t channel, uint32_t modelId, int* items)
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
    // Held across the loop so that all values of the class come from one moment. Callers may hold
    // this lock already, so it must allow nesting on the same thread.
    ModelLockGuard lock;
    int total = 0;
    // The count and total move only after a successful write, which keeps *items equal to the
    // items really in the buffer.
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
    // The low byte picks the single value here. For the lock key r stays 0, so the answer is zero
    // bytes and an unchanged item count, not an error.
    case MODEL_CLASS_SYSTEM:
        // The lock key is the front panel's access secret: no peer reads it. The station's other
        // values (graph and edit modes, lock level) are answered like every system value.
        if ((modelId & 0xFF) != SYS_LOCK_KEY) {
            r = putValue(modelId & 0xFFF);
        }
        break;
    // One value per request, chosen by the full id; another id in this class writes nothing and
    // returns 0.
    case MODEL_CLASS_LOOK:
        if ((modelId & 0xFFF) == 0xD00 || (modelId & 0xFFF) == 0xD01) {
            r = putValue(modelId & 0xFFF);
        }
        break;
    default:
        // The index in modelId is ignored: 0x605 writes all 26 values from 0x600 on. The loop ends
        // at the first value that does not fit.
        for (int i = 0; i < count && r >= 0; ++i) {
            r = putValue(cls | static_cast<uint32_t>(i));
        }
        break;
    }
    return r < 0 ? r : total;
}

// ---- Items -------------------------------------------------------------------------------------

int Glob_PutValue(SrlzCursor* cursor, int32_t channel, uint32_t modelId, int32_t value)
{
    // Works on a copy, so when the address fits but the value does not, the caller's cursor still
    // points at an item boundary.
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
    // Bits 12 and 13 are replaced whatever mode the id came with, for example 0xA00 becomes
    // 0x2A00. The reader relies on them to expect text after the address.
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

// Bits 0 to 7 and the mode bits do not matter here. 0 marks an unknown class, which
// Glob_PutClassCounted reports as an error.
int Glob_ParamCount(uint32_t modelId)
{
    switch (modelId & 0xF00) {
    case MODEL_CLASS_INPUT:
    case MODEL_CLASS_ON:
    case MODEL_CLASS_LINK:
    case MODEL_CLASS_PRESENT: return 1;
    case MODEL_CLASS_CHANNEL: return CHANNEL_SECTION_COUNT;
    case MODEL_CLASS_PEQ: return PEQ_COUNT;
    case MODEL_CLASS_GEQ: return GEQ_COUNT;
    case MODEL_CLASS_DYN2: return DYN2_COUNT;
    case MODEL_CLASS_DYN3: return DYN3_COUNT;
    case MODEL_CLASS_NAME:
    case MODEL_CLASS_SYSTEM:
    case MODEL_CLASS_LOOK:
    case MODEL_CLASS_PRESET_NAME:
    case MODEL_CLASS_F00: return 1;
    default: return 0;
    }
}

int Glob_PutClass(SrlzCursor* cursor, int32_t channel, uint32_t modelId)
{
    int items = 0;
    return Glob_PutClassCounted(cursor, channel, modelId, &items);
}

// The lock is taken anew for each class, so a caller that needs all 108 values from one moment
// holds it around this call.
int Glob_PutChannel(SrlzCursor* cursor, int32_t channel)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return enVQM_ccBadMessage;
    }
    int total = 0;
    int items = 0;
    for (uint32_t cls : kChannelClasses) {
        const int r = Glob_PutClassCounted(cursor, channel, cls, &items);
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
    // The address alone decides whether text or an integer follows. The field not read is reset,
    // so a reused item keeps nothing from its previous use. On failure the item may be partly
    // overwritten although the cursor is not moved.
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

// The cursor is not restored on failure, and *counter may already be set. Any read error becomes
// enVQM_ccBadMessage.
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
    // The cursor type takes a writable pointer; the bytes are only read through it.
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    if (Srlz_GetInt(&c, &request->counter) < 0 || Srlz_GetInt(&c, &request->channel) < 0) {
        return enVQM_ccBadMessage;
    }
    // 64, meaning all channels, is accepted here, while Glob_PutChannel takes 0 to 63, so the
    // caller has to expand it.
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
        // Keeps class, index and mode bits only; the channel comes from its own field. 0x00050600
        // becomes 0x0600.
        request->ids[i] = static_cast<uint32_t>(id) & 0xFFFF;
    }
    // Set last, so a request that fails midway does not announce ids that were never read.
    request->n = n;
    return 0;
}

// Applies the same id limit as the decoder, so a list the peer would refuse is not built. ids
// needs n readable entries and is not touched when n is 0.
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
    // pos began one byte into out, so the difference includes the command byte.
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
    // Cleared before anything is read, so a reused request cannot keep old pairs after a failure.
    // cluster and unit may still have been overwritten.
    request->pairs.clear();
    if (Srlz_GetInt(&c, &request->cluster) < 0 || Srlz_GetString(&c, request->unit) < 0 || !ReadCount(&c, &n)) {
        return enVQM_ccBadMessage;
    }
    request->pairs.resize(static_cast<size_t>(n));
    for (GlobMapPair& pair : request->pairs) {
        // The channel comes first on the wire, the reverse of the input, channel order of
        // Glob_MapInput's arguments. GlobMsg_EncodeMap writes the same order; both must change
        // together.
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
    // The command is taken from the record unchecked; the caller chooses one whose receiver
    // expects three integers.
    out[0] = record.command;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, record.a) < 0 || Srlz_PutInt(&c, record.b) < 0 || Srlz_PutInt(&c, record.c) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    return static_cast<int>(c.pos - out.data());
}

// Outputs are written as they are read, so a and b may have changed when c is missing; use them
// only after a 0.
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
    // Each address is split and built again: 0x00032A00 gives channel 3 and id 0x2A00. isString
    // picks the form, and for text Glob_PutString sets the mode bits even if the address lacked
    // them.
    for (const GlobItem& item : items) {
        const int r =
            item.isString
                ? Glob_PutString(&c, GlobAddress_Channel(item.address), GlobAddress_Id(item.address), item.text)
                : Glob_PutValue(&c, GlobAddress_Channel(item.address), GlobAddress_Id(item.address), item.value);
        if (r < 0) {
            return r;
        }
    }
    return static_cast<int>(c.pos - out.data());
}
