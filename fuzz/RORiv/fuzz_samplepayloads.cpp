// Feeds arbitrary payloads to the test handler and the servers, as a peer could send them: a
// sequence of requests, each [u16 little-endian length][payload bytes]. Every length and size
// field inside a request must be checked against the bytes that arrived, and an upload must
// never write past its buffer. Each payload sits in a buffer of exactly its size, so a read
// past it is caught by the address sanitizer.
#include "RORiv/Node/Node.h"
#include "RORiv/Sample/Server.h"
#include "RORiv/Sample/TestHandler.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void NoSleep(uint32_t) {}

bool Setup()
{
    Trace_SetOutputFlags(0);
    Task_SetSleepHookForTest(&NoSleep);  // the simulated programming would sleep for seconds
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    TestHandler_Reset();
    Server_Reset();
    VQM_TestHandlerNode* handler = TestHandler_Node();
    Node_Call(&handler->head, enVQM_evtInit);
    Node_Call(&Server_Server1()->head, enVQM_evtInit);
    Node_SetFlags(&handler->head, VQM_FLAG_TRACE);
    static VQM_Message message;
    size_t at = 0;
    for (int requests = 0; requests < 64 && at + 2 <= size; ++requests) {
        size_t length = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        std::unique_ptr<uint8_t[]> payload(new uint8_t[length > 0 ? length : 1]);
        if (length > 0) {
            std::memcpy(payload.get(), data + at, length);
        }
        at += length;
        for (VQM_Node* node : {&handler->head, &Server_Server1()->head}) {
            Message_Reset(&message);
            message.payload = VQM_Block{static_cast<int>(length), length > 0 ? payload.get() : nullptr};
            message.destEndpoint = 1;
            const int r = Node_Call(node, enVQM_evtMsgRx, Message_Arg(&message), 0);
            if (r == enVQM_ccDoneResponseSet) {
                // The answer lies inside the node's own record.
                volatile uint8_t sink = 0;
                for (int i = 0; i < message.payload.length; ++i) {
                    sink = sink + message.payload.data[i];
                }
                (void)sink;
            }
        }
        const TestHandlerUpload& u = handler->upload;
        if (u.writePosition > u.bufferSize && u.buffer != nullptr) {
            __builtin_trap();
        }
    }
    TestHandler_Reset();
    return 0;
}
