/*
 * Answers the test endpoint's messages: the first payload byte selects a text query, the start of
 * an upload or one chunk of it. A start allocates a buffer for the announced size, chunks fill it
 * strictly in sequence, and the one that brings the last byte runs the simulated programming
 * before its answer is set. Requests share one record, whose answer fields outlast a request, so a
 * chunk that arrives with no upload open sends the previous answer again. The record has to be
 * reset before the init event, because init calls the local-information function that the reset
 * installs.
 */
#include "RORiv/Sample/TestHandler.h"

#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/Node.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

VQM_TestHandlerNode handler;

constexpr uint32_t kBootEraseMs = 1000;
constexpr uint32_t kFlashEraseMs = 7000;
constexpr uint32_t kPieceMs = 25;
constexpr uint32_t kPieceBytes = 1024;

bool TraceOn(const VQM_TestHandlerNode* h) { return (h->head.flags.load() & VQM_FLAG_TRACE) != 0; }

// The answer lies in the node's own buffer, so it holds only until the next request writes there.
// The serial is the one read at init, not a fresh one.
void SetUploadAnswer(VQM_TestHandlerNode* h, uint8_t status)
{
    uint8_t* a = h->answerBuffer;
    a[0] = TESTHANDLER_UPLOAD_ANSWER;
    a[1] = status;
    a[2] = 0;
    a[3] = 0;
    Be_PutU32(a + 4, h->localSerial);
    h->answer = a;
    h->answerLength = TESTHANDLER_ANSWER_LENGTH;
}

// Zero in expected is what marks the upload as closed. Sequence, write position and counters stay,
// so a new start must also replace the whole record.
void EndUpload(TestHandlerUpload* u)
{
    u->expected = 0;
    u->buffer.reset();
    u->bufferSize = 0;
}

// Length of a text that starts at p and ends at its zero byte or after n bytes.
int BoundedLength(const uint8_t* p, int n)
{
    if (p == nullptr || n <= 0) {
        return 0;
    }
    const void* zero = std::memchr(p, 0, static_cast<size_t>(n));
    return zero != nullptr ? static_cast<int>(static_cast<const uint8_t*>(zero) - p) : n;
}

int BadMessage()
{
    VQM_PEER_FAULT("nCC", enVQM_ccBadMessage, "BadMessage\r\n");
    return enVQM_ccBadMessage;
}

using QueryFn = void (*)(std::string_view query, char* answer, size_t size);
struct QueryRow {
    std::string_view prefix;
    QueryFn function;
};
// The lookup compares exactly the first three characters of a query, so a prefix of another length
// would match no full query.
constexpr QueryRow kQueries[] = {{"RAR", &TestHandler_PlatformVersion}};

}  // namespace

void TestHandler_PlatformVersion(std::string_view query, char* answer, size_t size)
{
    // The fifth character selects the answer: "RAR B" gives the boot text, while "RAR" and "RARB"
    // give "Platform V9_99".
    if (query.size() >= 5 && query[4] == 'B') {
        std::snprintf(answer, size, "Platform Boot N.A.");
    } else {
        std::snprintf(answer, size, "Platform V%i_%02i", 9, 99);
    }
}

void TestHandler_Query(std::string_view query, char* answer, size_t size)
{
    if (answer == nullptr || size == 0) {
        return;
    }
    const std::string_view prefix = query.substr(0, 3);
    for (const QueryRow& row : kQueries) {
        if (prefix == row.prefix) {
            row.function(query, answer, size);
            return;
        }
    }
    // The precision is needed because a string_view has no zero at its end. "XYZ1" is answered
    // with "XYZ?", an empty query with "?".
    std::snprintf(answer, size, "%.*s?", static_cast<int>(prefix.size()), prefix.data());
}

bool TestHandler_AppendData(TestHandlerUpload* u, const uint8_t* data, uint32_t length)
{
    // Room is compared by subtraction because a sum could wrap; the test before it keeps the
    // subtraction from wrapping too. With 100 bytes and position 90, a length of 11 is refused.
    if (u->buffer == nullptr || u->writePosition > u->bufferSize || length > u->bufferSize - u->writePosition) {
        return false;
    }
    std::memcpy(u->buffer.get() + u->writePosition, data, length);
    u->writePosition += length;
    return true;
}

void TestHandler_UploadStart(VQM_TestHandlerNode* h, const uint8_t* payload, int length)
{
    if (TraceOn(h)) {
        Trace_Printf("TestHandler::Rx - Update start\n");
    }
    // Status 3 is set first and stands unless a later step replaces it, which is how an unknown
    // target gets its answer.
    SetUploadAnswer(h, TestHandler_UnknownTarget);
    TestHandlerUpload& u = h->upload;
    EndUpload(&u);
    // This also drops an upload in progress and sets the sequence back, so the first chunk must
    // carry number 0.
    u = TestHandlerUpload{};
    if (length < TESTHANDLER_START_LENGTH) {
        return;
    }
    const uint8_t target = payload[1];
    const uint32_t size = Be_GetU32(payload + TESTHANDLER_START_SIZE_OFFSET);
    // A peer may announce any size; only images that a flash part could hold are taken.
    if (size > TESTHANDLER_MAX_UPLOAD) {
        SetUploadAnswer(h, TestHandler_NoMemory);
        return;
    }
    // At least one byte is requested, and a failed allocation gives null instead of throwing, so
    // null can only mean that memory ran out.
    u.buffer.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (u.buffer == nullptr) {
        SetUploadAnswer(h, TestHandler_NoMemory);
        return;
    }
    u.bufferSize = size;
    u.target = target;
    if (target == TestHandler_TargetBoot) {
        u.expected = size;
        u.offset = 0;
        SetUploadAnswer(h, TestHandler_Accepted);
    } else if (target == TestHandler_TargetFlash) {
        u.expected = size;
        u.offset = TESTHANDLER_FLASH_OFFSET;
        u.magicOffset = TESTHANDLER_MAGIC_OFFSET;
        SetUploadAnswer(h, TestHandler_Accepted);
    } else {
        EndUpload(&u);
    }
}

void TestHandler_UploadData(VQM_TestHandlerNode* h, const uint8_t* payload, int length)
{
    const uint8_t sequence = payload[1];
    if (TraceOn(h)) {
        Trace_Printf("[%3i]\r", sequence);
    }
    TestHandlerUpload& u = h->upload;
    if (u.expected == 0) {
        return;  // no upload: the answer stays as it was
    }
    const uint32_t chunk = Be_GetU16(payload + TESTHANDLER_DATA_LENGTH_OFFSET);
    const uint8_t* data = payload + TESTHANDLER_DATA_OFFSET;
    (void)length;  // checked by the caller: the chunk lies inside the payload
    uint8_t status = TestHandler_Accepted;
    if (sequence != u.sequence) {
        status = TestHandler_WrongSequence;
    } else {
        // The counter wraps from 255 to 0 just as the one-byte number in the message does, so an
        // upload may have more than 256 chunks.
        ++u.sequence;
        // Testing this first keeps expected from wrapping below zero at the subtraction.
        if (chunk > u.expected) {
            status = TestHandler_ChunkTooLong;
        } else if (!TestHandler_AppendData(&u, data, chunk)) {
            status = TestHandler_NoMemory;
        } else {
            u.expected -= chunk;
            u.offset += chunk;
            u.stored += chunk;
            // The flash image's magic word is kept back and blanked until the image is whole,
            // wherever the chunk borders fall.
            if (u.target == TestHandler_TargetFlash && !u.magicKept &&
                u.writePosition >= TESTHANDLER_MAGIC_DATA_OFFSET + 4) {
                // The flag makes this happen once; a second pass would read back the blanked bytes
                // as the word. With chunks of 40 bytes it runs after the second, when 80 bytes are
                // stored and 60 are needed.
                uint8_t* word = u.buffer.get() + TESTHANDLER_MAGIC_DATA_OFFSET;
                u.magic = Le_GetU32(word);
                std::memset(word, 0xFF, 4);
                u.magicKept = true;
            }
            if (u.expected == 0) {
                status = TestHandler_Complete;
                if (u.target == TestHandler_TargetBoot || u.target == TestHandler_TargetFlash) {
                    // Programming reads the target and the stored count, so it must run before the
                    // upload is closed below.
                    status = static_cast<uint8_t>(TestHandler_Program(h));
                }
            }
        }
    }
    // Completion and every error close the upload and free the buffer. After a wrong sequence
    // number the peer has to begin again with a start request.
    if (status != TestHandler_Accepted) {
        EndUpload(&u);
    }
    SetUploadAnswer(h, status);
}

// Nothing is written: the time is spent in sleeps, and the caller waits for all of them. A boot
// image of 2500 bytes takes 1000 ms plus three pieces of 25 ms.
int TestHandler_Program(VQM_TestHandlerNode* h)
{
    const bool trace = TraceOn(h);
    const TestHandlerUpload& u = h->upload;
    if (u.target == TestHandler_TargetBoot) {
        Task_Sleep(kBootEraseMs);
        if (trace) {
            Trace_Printf("Erased RevOra Boot...\n");
        }
    } else {
        Task_Sleep(kFlashEraseMs);
        if (trace) {
            Trace_Printf("Erased RevOra Flash...\n");
        }
    }
    for (uint32_t done = 0; done < u.stored; done += kPieceBytes) {
        if (trace) {
            // Rounded up, so the count includes a partial last piece: 2500 bytes show 3, 2, 1.
            Trace_Printf("(%4ik)\r", static_cast<int>((u.stored - done + kPieceBytes - 1) / kPieceBytes));
        }
        Task_Sleep(kPieceMs);
        Task_Yield();
    }
    if (u.target == TestHandler_TargetFlash && trace) {
        Trace_Printf("Wr Magic NA\n");
    }
    if (trace) {
        Trace_Printf("\nDone!\n");
    }
    return TestHandler_Complete;
}

int TestHandler_MsgRx(VQM_TestHandlerNode* h, VQM_Message* m)
{
    const VQM_Block& p = m->payload;
    if (p.data == nullptr || p.length < 1) {
        return BadMessage();
    }
    switch (p.data[0]) {
    case TESTHANDLER_QUERY: {
        // A query need not end in a zero byte; a payload of the kind byte alone is an empty query.
        const int n = BoundedLength(p.data + 1, p.length - 1);
        const std::string_view query(reinterpret_cast<const char*>(p.data + 1), static_cast<size_t>(n));
        if (TraceOn(h)) {
            Trace_Printf("TestHandler::%s\r\n", Text_Escaped(query).c_str());
        }
        h->answerBuffer[0] = TESTHANDLER_QUERY;
        char* text = reinterpret_cast<char*>(h->answerBuffer + 1);
        TestHandler_Query(query, text, TESTHANDLER_ANSWER_SIZE - 1);
        h->answer = h->answerBuffer;
        // Counts the kind byte, the text and its final zero: "Platform V9_99" gives 16.
        h->answerLength = 1 + static_cast<int>(std::strlen(text)) + 1;
        break;
    }
    case TESTHANDLER_UPLOAD_START:
        if (p.length < TESTHANDLER_START_LENGTH) {
            return BadMessage();
        }
        if (TraceOn(h)) {
            Trace_Printf("TestHandler::UploadStart\r\n");
        }
        TestHandler_UploadStart(h, p.data, p.length);
        break;
    // The header length is tested before the chunk length is read from it. A payload of 10 bytes
    // can carry a chunk of at most 6.
    case TESTHANDLER_UPLOAD_DATA:
        // The chunk must lie inside what arrived.
        if (p.length < TESTHANDLER_DATA_OFFSET ||
            Be_GetU16(p.data + TESTHANDLER_DATA_LENGTH_OFFSET) > p.length - TESTHANDLER_DATA_OFFSET) {
            return BadMessage();
        }
        TestHandler_UploadData(h, p.data, p.length);
        break;
    default:
        VQM_LOCATION("nCC", enVQM_ccUnsupported);
        Trace_Printf("Not implemeted cmd [%i]\r\n", p.data[0]);
        return enVQM_ccUnsupported;
    }
    // p refers to this same field, so the request can no longer be reached through it from here
    // on. The error returns above leave the payload as it came.
    m->payload = VQM_Block{h->answerLength, h->answer};
    return enVQM_ccDoneResponseSet;
}

// Without a local-information function the serial in upload answers is 0.
int TestHandler_Init(VQM_TestHandlerNode* h)
{
    h->answer = h->answerBuffer;
    h->answerLength = 0;
    uint32_t serial = 0;
    if (h->localInfo != nullptr) {
        h->localInfo(nullptr, &serial);
    }
    h->localSerial = serial;
    EndUpload(&h->upload);
    h->upload = TestHandlerUpload{};
    return 0;
}

// The node passed in must be the head of a VQM_TestHandlerNode, since the whole record is reached
// from it.
int VQM_TestHandler(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* self = Node_RecordOf<VQM_TestHandlerNode>(node);
    switch (operation) {
    case enVQM_evtInit:
        Trace_Printf("TestHandler Initialize\r\n");
        node->type.store(enVQM_typeTestHandler);
        Node_StoreFlags(node, VQM_FLAG_TRACE);
        return TestHandler_Init(self);
    case enVQM_evtMsgRx: return TestHandler_MsgRx(self, Message_From(arg1));
    case enVQM_evtIdle:
    case enVQM_evtKill:
    case enVQM_evtMsgTx:
    case enVQM_evtMsgRxResponse: return 0;
    default:
        VQM_LOCATION("nCC", enVQM_ccUnsupported);
        Trace_Printf("VQM_TestHandler::UnsupportedOperation [%i]\n", operation);
        return enVQM_ccUnsupported;
    }
}

VQM_TestHandlerNode* TestHandler_Node() { return &handler; }

void TestHandler_Reset()
{
    Node_ResetHead(&handler.head, &VQM_TestHandler);
    handler.localInfo = &LocalNode_GetInfo;
    handler.localSerial = 0;
    EndUpload(&handler.upload);
    handler.upload = TestHandlerUpload{};
    handler.answerLength = 0;
    handler.answer = handler.answerBuffer;
    std::memset(handler.answerBuffer, 0, sizeof handler.answerBuffer);
}

namespace {
// Runs the reset during static initialisation. It stands below the definition of handler because
// objects in one source file are initialised in order, so the record is already constructed.
[[maybe_unused]] const bool handlerReady = (TestHandler_Reset(), true);
}  // namespace
