/*
 * Routes the one message record between nodes. The idle pass offers a cleared record to each
 * sending node; a send resolves To to a local endpoint, calls that node's operate function and
 * normally turns its result into a response for the sender. Routing moves block pointers rather
 * than payload bytes: addresses are consumed from the front of To while the return path grows at
 * the front of From. New bytes are taken from the record's buffer through its cursor, which moves
 * forward until Message_Reset rewinds it. Parsing and serialising convert between the blocks and
 * tagged, length-prefixed frame bytes.
 */
#include "RORiv/Node/Messenger.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"

#include <cstring>

namespace {

// A chain segment with a negative length is followed, right behind its bytes, by the next
// segment's {length, pointer} pair. Long chains are cut here rather than walked for ever.
constexpr int kMaxChainSegments = 64;

// A frame a peer sent can be malformed as often as frames arrive: such a line comes once a
// second with a count, each place with its own limit.
int FailLimited(TraceLimit* limit, const char* file, int line, const char* name, int code, const char* text)
{
    Trace_Limited(limit, "%s(%d):[%s(%d)] %s\r\n", file, line, name, code, text);
    return code;
}

// Each expansion is a lambda of its own and so has its own static limit. It captures nothing, so
// the arguments must be literals or constants, not local variables.
#define MSG_FAIL_FROM_PEER(name, code, text)                              \
    [](int at) {                                                          \
        static TraceLimit limit;                                          \
        return FailLimited(&limit, __FILE__, at, (name), (code), (text)); \
    }(__LINE__)

// A failure of this station's own state (a busy receiver, a buffer too small). The location and
// the text go out as one line in one write: a busy receiver comes with every discovery pass while
// a slot has no port, and its line must not break into another task's.
int Fail(const char* file, int line, const char* name, int code, const char* text)
{
    Trace_Printf("%s(%d):[%s(%d)] %s\r\n", file, line, name, code, text);
    return code;
}
#define MSG_FAIL(name, code, text) Fail(__FILE__, __LINE__, (name), (code), (text))

// The pair is copied out with memcpy because it can start at any byte offset: a segment of length
// -5 has it at data + 5. A length of zero or more ends the chain.
bool NextSegment(const VQM_Block& segment, VQM_Block* next)
{
    if (segment.length >= 0 || segment.data == nullptr) {
        return false;
    }
    std::memcpy(next, segment.data + (-static_cast<int64_t>(segment.length)), sizeof(VQM_Block));
    return true;
}

// The sign only tells whether another segment follows; the byte count is the magnitude.
int SegmentBytes(const VQM_Block& segment) { return segment.length < 0 ? -segment.length : segment.length; }

// Writes [int value][slot address][old From] at the cursor; From becomes what was written.
int PrependPath(VQM_Message* m, int value, bool withSlotAddress)
{
    // The puts run on a copy of the cursor, so when one runs out of room the message keeps its old
    // From and its old free space.
    SrlzCursor cursor = m->cursor;
    uint8_t* start = cursor.pos;
    int r = Srlz_PutInt(&cursor, value);
    if (r < 0) {
        return r;
    }
    if (withSlotAddress && (r = Srlz_PutBlock(&cursor, &m->slotAddress)) < 0) {
        return r;
    }
    if ((r = Srlz_PutBlock(&cursor, &m->from)) < 0) {
        return r;
    }
    // The value stands first because a response swaps From into To, and Messenger_FindDestination
    // then reads the next endpoint from the front. The old From was copied behind it, so each
    // prepend uses up fresh buffer space.
    m->from = VQM_Block{static_cast<int>(cursor.pos - start), start};
    m->cursor = cursor;
    return 0;
}

// The message block a frame block's tag selects (its upper five bits), or null.
VQM_Block* BlockOfTag(VQM_Message* m, uint8_t tag)
{
    // The mask drops the low three bits, which hold the size of the length field, so a tag matches
    // whatever that size is.
    switch (tag & 0xF8) {
    case SrlzTag_Protocol: return &m->protocol;
    case SrlzTag_To: return &m->to;
    case SrlzTag_From: return &m->from;
    case SrlzTag_Private: return &m->priv;
    case SrlzTag_Payload: return &m->payload;
    default: return nullptr;
    }
}

// Returns the receiver's code even when the response is not wanted or cannot be built. A failed
// lookup or a busy receiver returns earlier, with no response made, so the caller learns of it
// only from the return value.
int SendMessage(VQM_Message* m)
{
    VQM_Node* destination = nullptr;
    int r = Messenger_FindDestination(m, &destination);
    if (r != 0) {
        return r;
    }
    if ((destination->flags.load() & VQM_FLAG_BUSY) != 0) {
        return MSG_FAIL("nCC", enVQM_ccReceiverBusy, "VQM_Messenger::ReceiverBusy");
    }
    if (m->to.length > 0) {
        // The destination is a slot that carries the message on.
        r = Messenger_PrependReturnPath(m);
        // A failed prepend skips the destination, and its code goes on to Messenger_MakeResponse
        // like any receiver's result.
        if (r == 0) {
            r = destination->operate(destination, enVQM_evtMsgRxFwd, Message_Arg(m), 0);
        }
    } else {
        r = destination->operate(destination, enVQM_evtMsgRx, Message_Arg(m), 0);
    }
    if (Messenger_MakeResponse(m, r) != 0) {
        return r;
    }
    // The routes are swapped by now, so To is the way back. If it has hops left, the endpoint that
    // answered goes in front of From to tell the far side where the response came from.
    if (m->to.length > 0 && Messenger_PrependDestEndpoint(m) != 0) {
        return r;
    }
    if (m->sender != nullptr) {
        // Set before the call, since the handler gets the same record and has only this field to
        // tell a direct response from one being passed on.
        m->responseOperation = enVQM_oprMsgSend;
        m->sender->operate(m->sender, enVQM_evtMsgRxResponse, Message_Arg(m), 0);
    }
    return r;
}

// Passes a received response one hop further: To gives the next endpoint, and From gains the
// endpoint and slot address it arrived by. The handler's result is dropped, because a response is
// not itself answered.
int ResponseRx(VQM_Message* m)
{
    VQM_Node* destination = nullptr;
    int r = Messenger_FindDestination(m, &destination);
    if (r != 0) {
        return r;
    }
    if ((destination->flags.load() & VQM_FLAG_BUSY) != 0) {
        return MSG_FAIL("nCC", enVQM_ccReceiverBusy, "VQM_Messenger::ReceiverBusy");
    }
    if ((r = Messenger_PrependReturnPath(m)) != 0) {
        return r;
    }
    m->responseOperation = enVQM_oprRspRx;
    destination->operate(destination, enVQM_evtMsgRxResponse, Message_Arg(m), 0);
    return 0;
}

}  // namespace

// Empties the blocks and rewinds the cursor but leaves the head and the buffer bytes alone. A
// block saved from before the reset may point at bytes that the next message overwrites.
void Message_Reset(VQM_Message* m)
{
    m->protocol = {};
    m->to = {};
    m->from = {};
    m->priv = {};
    m->payload = {};
    m->slotAddress = {};
    m->sourceEndpoint = -1;
    m->destEndpoint = -1;
    m->protocolByte = 0;
    m->sender = nullptr;
    m->destNode = nullptr;
    m->cursor = SrlzCursor{VQM_MESSAGE_BUFFER_SIZE, m->buffer};
    m->rxFrame = {};
    m->responseOperation = 0;
}

int Messenger_Idle(VQM_Message* m)
{
    int count = 0;
    for (int e = 0; e < VQM_ENDPOINT_COUNT; ++e) {
        VQM_Node* node = Endpoint_Node(e);
        if (node == nullptr || (node->flags.load() & VQM_FLAG_TX) == 0) {
            continue;
        }
        // The nodes share one record, so each turn starts clean; otherwise the blocks and used
        // buffer space of the previous sender would carry over.
        Message_Reset(m);
        m->sourceEndpoint = e;
        m->sender = node;
        const int result = node->operate(node, enVQM_evtMsgTx, Message_Arg(m), 0);
        node->lastResult.store(result);
        // Counts non-zero results of either sign, so errors are included.
        if (result != 0) {
            ++count;
        }
    }
    return count;
}

// Accepts three forms: a local number, which leaves To untouched; a remote number, which loads To
// from its record; and a negative number, which means the address is already in To. With the built
// table, 10002 loads the fields 3, 3, 6: the first 3 becomes the endpoint and To keeps 3, 6 for
// the slot.
int Messenger_FindDestination(VQM_Message* m, VQM_Node** destination)
{
    int d = m->destEndpoint;
    if (d >= VQM_REMOTE_ENDPOINT_BASE) {
        VQM_RemoteEndpoint* remote = Node_RemoteEndpoint(d - VQM_REMOTE_ENDPOINT_BASE);
        if (d - VQM_REMOTE_ENDPOINT_BASE >= VQM_ENDPOINT_COUNT || remote == nullptr) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccNoSuchRmEndpoint, "NoSuchRmEndpoint");
        }
        m->to = remote->block;
    }
    if (d >= VQM_REMOTE_ENDPOINT_BASE || d < 0) {
        SrlzCursor cursor{m->to.length, m->to.data};
        int32_t first = -1;
        if (m->to.length <= 0 || Srlz_GetInt(&cursor, &first) < 0 || first < 0) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage");
        }
        // To now points at the rest of the same bytes, which may belong to a shared remote record,
        // so they must not be written through it.
        m->to = VQM_Block{cursor.left, cursor.left > 0 ? cursor.pos : nullptr};
        d = first;
    }
    // Stops 20 to 9999 from a caller and too large a first field from an address. A remote number
    // inside an address ends here too, as remote records are not looked up twice.
    if (d >= VQM_ENDPOINT_COUNT) {
        return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage");
    }
    VQM_Node* node = Endpoint_Node(d);
    if (node == nullptr) {
        return MSG_FAIL_FROM_PEER("nCC", enVQM_ccNoSuchEndpoint, "NoSuchEndpoint");
    }
    // The resolved number replaces the remote or negative one, so Messenger_PrependDestEndpoint
    // later names the endpoint that really received the message.
    m->destEndpoint = d;
    m->destNode = node;
    *destination = node;
    return 0;
}

// The slot address follows the endpoint because the response first has to find the slot and then
// needs the peer's address on it.
int Messenger_PrependReturnPath(VQM_Message* m) { return PrependPath(m, m->sourceEndpoint, true); }

int Messenger_PrependDestEndpoint(VQM_Message* m) { return PrependPath(m, m->destEndpoint, false); }

// Returns 0 when a response is ready to deliver and non-zero when there is none. The receiver
// either asks for no response, has set the payload itself, or gets a payload of 'E' followed by
// its encoded code.
int Messenger_MakeResponse(VQM_Message* m, int r)
{
    if (r == enVQM_ccDoneNoResponse) {
        return -1;
    }
    // The swap comes before the payload is built, so it has also happened when the buffer turns
    // out too small.
    const VQM_Block to = m->to;
    m->to = m->from;
    m->from = to;
    if (r == enVQM_ccDoneResponseSet) {
        return 0;
    }
    SrlzCursor cursor = m->cursor;
    if (cursor.pos == nullptr || cursor.left < 1) {
        return MSG_FAIL("nCC", enVQM_ccBufferTooSmall, "BufferTooSmall");
    }
    uint8_t* start = cursor.pos;
    cursor.pos[0] = 'E';
    cursor.pos += 1;
    cursor.left -= 1;
    const int n = Srlz_PutInt(&cursor, r);
    if (n < 0) {
        return n;
    }
    // The length counts the 'E' and the n bytes of the code: n = 2 gives a payload of 3.
    m->payload = VQM_Block{1 + n, start};
    m->cursor = cursor;
    return 0;
}

// The blocks point into the frame and copy nothing, so the frame must stay in place and unchanged
// while the message is in use. They may come in any order. On an error, blocks accepted earlier
// remain set.
int Messenger_ParseFrame(VQM_Message* m, int length, uint8_t* frame)
{
    if (frame == nullptr || length < 0) {
        return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage");
    }
    bool protocolFound = false;
    int left = length;
    uint8_t* pos = frame;
    // The smallest block with content takes three bytes: tag, one length byte and one data byte.
    // One or two bytes left at the end are ignored.
    while (left >= 3) {
        VQM_Block* target = BlockOfTag(m, pos[0]);
        if (target == nullptr) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadAddress1");
        }
        // A block's length field holds at most 4 bytes and never names more than arrived; a
        // parsed block is always a single segment, so no pointer is ever read from the frame.
        const int k = pos[0] & 0x07;
        if (k > 4 || k + 1 > left) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage");
        }
        SrlzCursor cursor{left, pos};
        int blockLength = 0;
        const int header = Srlz_GetBlockHeader(&cursor, &blockLength);
        if (header < 0) {
            return header;
        }
        if (blockLength < 0 || blockLength > cursor.left) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage");
        }
        if (blockLength == 0) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage2");
        }
        // Each kind may appear once. A block left from an earlier message looks like a repeat, so
        // the message must be reset before the parse.
        if (target->length != 0 || target->data != nullptr) {
            return MSG_FAIL_FROM_PEER("nCC", enVQM_ccBadMessage, "BadMessage3");
        }
        *target = VQM_Block{blockLength, cursor.pos};
        protocolFound = protocolFound || target == &m->protocol;
        // The cursor already stands behind the header. With 20 bytes left, a 2-byte header and 5
        // data bytes, cursor.left is 18 and left becomes 13.
        pos = cursor.pos + blockLength;
        left = cursor.left - blockLength;
    }
    // Empty blocks were refused above, so byte 0 exists. Without a protocol block protocolByte
    // keeps its value.
    if (protocolFound) {
        m->protocolByte = m->protocol.data[0];
    }
    return 0;
}

int Node_ChainLength(const VQM_Block* block)
{
    if (block == nullptr) {
        return 0;
    }
    int total = 0;
    VQM_Block segment = *block;
    // Node_PutTaggedBlock copies under the same limit, so the length it announces covers the same
    // segments. Lengths -3, -2 and 4 add up to 9.
    for (int i = 0; i < kMaxChainSegments; ++i) {
        total += SegmentBytes(segment);
        VQM_Block next;
        if (!NextSegment(segment, &next)) {
            break;
        }
        segment = next;
    }
    return total;
}

// Writes the tag plus the size of the length field, then the length with its low byte first, then
// the chain joined into one run. An empty chain writes nothing and returns 0, so its tag is
// missing from the frame.
int Node_PutTaggedBlock(uint8_t** position, const VQM_Block* block, uint8_t tag, int* left)
{
    const int n = Node_ChainLength(block);
    if (n <= 0) {
        return 0;
    }
    // Finds the fewest bytes that hold n. For n = 300 that is two, 0x2C and 0x01, and the block
    // takes 303 bytes.
    int k = 0;
    for (uint32_t v = static_cast<uint32_t>(n); v != 0; v >>= 8) {
        ++k;
    }
    // Checked before the first write, so a failure leaves the position and the count as they were.
    // The 64-bit sum cannot overflow for a large n.
    if (*left < 0 || static_cast<int64_t>(k) + 1 + n > *left) {
        return MSG_FAIL("nCC", enVQM_ccBufferTooSmall, "BufferTooSmall");
    }
    uint8_t* out = *position;
    *out++ = static_cast<uint8_t>(tag + k);
    for (int i = 0; i < k; ++i) {
        *out++ = static_cast<uint8_t>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF);
    }
    VQM_Block segment = *block;
    int written = 0;
    for (int i = 0; i < kMaxChainSegments && written < n; ++i) {
        const int bytes = SegmentBytes(segment);
        if (bytes > 0 && segment.data != nullptr) {
            // memmove stays defined when a segment overlaps the output buffer, which memcpy would
            // not.
            std::memmove(out, segment.data, static_cast<size_t>(bytes));
            out += bytes;
            written += bytes;
        }
        VQM_Block next;
        if (!NextSegment(segment, &next)) {
            break;
        }
        segment = next;
    }
    const int total = k + 1 + n;
    *position += total;
    *left -= total;
    return total;
}

int Messenger_SerializeBlocks(VQM_Message* m, uint8_t* buffer, int size)
{
    // The protocol block is rebuilt from protocolByte, replacing any pointer into a received
    // frame, so it is one byte long and not left out as empty.
    m->protocol = VQM_Block{1, &m->protocolByte};
    struct Entry {
        const VQM_Block* block;
        uint8_t tag;
    };
    const Entry entries[5] = {{&m->protocol, SrlzTag_Protocol},
                              {&m->to, SrlzTag_To},
                              {&m->from, SrlzTag_From},
                              {&m->priv, SrlzTag_Private},
                              {&m->payload, SrlzTag_Payload}};
    uint8_t* position = buffer;
    int left = size;
    for (const Entry& entry : entries) {
        const int r = Node_PutTaggedBlock(&position, entry.block, entry.tag, &left);
        if (r < 0) {
            Node_TraceLocation(__FILE__, __LINE__, "nBlk", r);
            Trace_Printf("ErrorSerialize\r\n");
            return r;
        }
    }
    return static_cast<int>(position - buffer);
}

// Writes what is needed to answer later: the source endpoint as four bytes, low byte first, then
// slot address, return route and private block. An endpoint of -1 becomes four 0xFF bytes.
int Messenger_SerializeResponseHeader(VQM_Message* m, uint8_t* buffer, int size)
{
    if (buffer == nullptr || size < 4) {
        return MSG_FAIL("nCC", enVQM_ccBufferTooSmall, "BufferTooSmall");
    }
    const auto source = static_cast<uint32_t>(m->sourceEndpoint);
    for (int i = 0; i < 4; ++i) {
        buffer[i] = static_cast<uint8_t>((source >> (8 * i)) & 0xFF);
    }
    uint8_t* position = buffer + 4;
    int left = size - 4;
    const struct {
        const VQM_Block* block;
        uint8_t tag;
    } entries[3] = {{&m->slotAddress, SrlzTag_SlotAddress}, {&m->from, SrlzTag_To}, {&m->priv, SrlzTag_Private}};
    for (const auto& entry : entries) {
        const int r = Node_PutTaggedBlock(&position, entry.block, entry.tag, &left);
        if (r < 0) {
            return r;
        }
    }
    return static_cast<int>(position - buffer);
}

// Splits To in two without copying: destination gets the leading fields and To the rest. If To has
// 6 bytes and the format takes two fields of 2 bytes each, destination is 4 long and To keeps 2.
// When a field cannot be read, To is unchanged.
int Messenger_MeasureSlotAddress(VQM_Message* m, VQM_Block* destination, const char* format)
{
    *destination = m->to;
    if (format == nullptr || format[0] == '\0') {
        destination->length = 0;
        return 0;
    }
    SrlzCursor cursor{m->to.length, m->to.data};
    int total = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        // The upper half of a format character is compared with the field tags themselves; a
        // character of another kind is skipped and consumes no field.
        const uint8_t kind = static_cast<uint8_t>(*f) & 0xF0;
        int r = 0;
        if (kind == SrlzTag_Unsigned) {
            uint32_t value = 0;
            r = Srlz_GetUInt(&cursor, &value);
        } else if (kind == SrlzTag_Negative) {
            int32_t value = 0;
            r = Srlz_GetInt(&cursor, &value);
        } else {
            continue;
        }
        if (r < 0) {
            return r;
        }
        total += r;
    }
    destination->length = total;
    m->to = VQM_Block{cursor.left, cursor.left > 0 ? cursor.pos : nullptr};
    return 0;
}

int Node_TraceAddress(const VQM_Block* block)
{
    if (block == nullptr || block->data == nullptr) {
        return 0;
    }
    const uint8_t* pos = block->data;
    int left = block->length;
    while (left > 0) {
        const uint8_t tag = pos[0];
        const int n = tag & 0x0F;
        const uint8_t kind = tag & 0xF0;
        // The size is checked before the field's bytes are read. Fields ahead of a bad one have
        // been printed by then.
        if ((kind != SrlzTag_Unsigned && kind != SrlzTag_Negative) || n + 1 > left) {
            return -1;
        }
        // The highest byte comes last, so its top bit is the sign. Starting from all ones extends
        // it: a single byte 0xFE gives 0xFFFFFFFE, printed as -2.
        const bool negative = kind == SrlzTag_Negative && n > 0 && (pos[n] & 0x80) != 0;
        uint32_t v = negative ? 0xFFFFFFFFu : 0u;
        for (int i = n; i >= 1; --i) {
            v = (v << 8) | pos[i];
        }
        if (kind == SrlzTag_Unsigned) {
            Trace_Printf(" 0x%x", v);
        } else {
            Trace_Printf(" %i", static_cast<int32_t>(v));
        }
        pos += n + 1;
        left -= n + 1;
    }
    return 0;
}

int Node_BlockEqual(const VQM_Block* a, const VQM_Block* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : -1;
    }
    if (a->length != b->length) {
        return -1;
    }
    if (a->length <= 0) {
        return 0;
    }
    // Keeps null pointers away from memcmp; two null blocks of equal length count as equal.
    if (a->data == nullptr || b->data == nullptr) {
        return a->data == b->data ? 0 : -1;
    }
    return std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0 ? 0 : -1;
}

// The arguments depend on the operation: buffer and size for the header, parse and serialise
// operations, a block and a format string for the address measure. The others ignore them.
int VQM_Messenger(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    auto* m = Node_RecordOf<VQM_Message>(node);
    switch (operation) {
    case enVQM_oprMsgIdle: return Messenger_Idle(m);
    case enVQM_oprMsgInit: return 0;
    case enVQM_oprMsgSend: return SendMessage(m);
    case enVQM_oprRspHeader:
        return Messenger_SerializeResponseHeader(m, reinterpret_cast<uint8_t*>(arg1), static_cast<int>(arg2));
    case enVQM_oprMsgParse: {
        auto* frame = reinterpret_cast<uint8_t*>(arg1);
        const int length = static_cast<int>(arg2);
        // Recorded before the parse, so the raw frame can still be found when the parse fails.
        m->rxFrame = VQM_Block{length, frame};
        return Messenger_ParseFrame(m, length, frame);
    }
    case enVQM_oprRspRx: return ResponseRx(m);
    case enVQM_oprMsgSerialize:
        return Messenger_SerializeBlocks(m, reinterpret_cast<uint8_t*>(arg1), static_cast<int>(arg2));
    case enVQM_oprAddrMeasure:
        return Messenger_MeasureSlotAddress(m, reinterpret_cast<VQM_Block*>(arg1), reinterpret_cast<const char*>(arg2));
    default: Node_TraceLocation(__FILE__, __LINE__, "nCC", enVQM_ccUnsupported); return enVQM_ccUnsupported;
    }
}
