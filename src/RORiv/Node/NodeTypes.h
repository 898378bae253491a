// Types shared by every part of the middleware: completion codes, node operations and the
// {length, bytes} pair that describes address and payload blocks.
#pragma once

#include "VQKernel/VQWake.h"

#include <cstdint>

// Result of an operate function; negative values are errors.
enum VQM_CompletionCode : int {
    enVQM_ccDone = 0,
    enVQM_ccDoneNoResponse = 1,
    enVQM_ccDoneResponseSet = 2,
    enVQM_ccNotHandled = 4,
    enVQM_ccError = -1,
    enVQM_ccBufferTooSmall = -4,
    enVQM_ccBadMessage = -5,
    enVQM_ccBlockErr = -7,
    enVQM_ccErrorAck = -8,
    enVQM_ccFrameTooShort = -9,
    enVQM_ccAddressTooLong = -10,
    enVQM_ccUnsupported = -11,
    enVQM_ccMallocErr = -12,
    enVQM_ccBadBlockTag = -21,
    enVQM_ccTagWrong = -23,
    enVQM_ccBadFrameType = -30,
    enVQM_ccNoSuchEndpoint = -100,
    enVQM_ccReceiverBusy = -101,
    enVQM_ccNoSuchRmEndpoint = -102,
};

// Address or payload bytes. The serialiser uses the same pair as its cursor: bytes left and
// the position.
struct VQM_Block {
    int length = 0;
    uint8_t* data = nullptr;
};

struct SrlzCursor {
    int left = 0;
    uint8_t* pos = nullptr;
};

// Tag bytes of serialised fields.
enum SrlzTag : uint8_t {
    SrlzTag_Unsigned = 0x60,
    SrlzTag_Negative = 0x80,
    SrlzTag_String = 0xC0,
    SrlzTag_Protocol = 0x20,
    SrlzTag_To = 0x28,
    SrlzTag_From = 0x30,
    SrlzTag_Private = 0x38,
    SrlzTag_Payload = 0x40,
    SrlzTag_SlotAddress = 0x48,
};

// ---------------------------------------------------------------------------------------------
// Node head and the operations every operate function answers or refuses.

#include <atomic>
#include <cstddef>

struct VQM_Node;

// Operate function of a node: (node, operation, argument 1, argument 2) -> completion code.
// For message events argument 1 carries the messenger and argument 2 is 0.
using VQM_OperateFn = int (*)(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);

enum VQM_Operation : int {
    enVQM_evtIdle = 0,
    enVQM_evtInit = 2,
    enVQM_evtKill = 3,
    enVQM_evtMsgTx = 64,
    enVQM_evtMsgRxFwd = 65,
    enVQM_evtMsgRx = 66,
    enVQM_evtMsgRxResponse = 68,
    enVQM_evtModelChanged = 102,
    // Messenger operations.
    enVQM_oprMsgIdle = 0,
    enVQM_oprMsgInit = 2,
    enVQM_oprMsgSend = 128,
    enVQM_oprRspHeader = 129,
    enVQM_oprMsgParse = 130,
    enVQM_oprRspRx = 131,
    enVQM_oprMsgSerialize = 132,
    enVQM_oprAddrMeasure = 133,
    // Slot-device operations.
    enVQM_oprDevOpen = 128,
    enVQM_oprDevInfoReq = 130,
    enVQM_oprDevInfoGet = 131,
    enVQM_oprDevClose = 132,
    enVQM_oprDevMeterReq = 133,
    enVQM_oprDevSetParam = 134,
};

// Flag bits of a node.
inline constexpr uint32_t VQM_FLAG_IDLE = 1;   // wants enVQM_evtIdle
inline constexpr uint32_t VQM_FLAG_TX = 2;     // has something to send
inline constexpr uint32_t VQM_FLAG_BUSY = 4;   // not ready: refused as a receiver
inline constexpr uint32_t VQM_FLAG_TRACE = 8;  // prints its traffic

enum VQM_NodeType : uint8_t {
    enVQM_typeNone = 0,
    enVQM_typeCreator = 1,
    enVQM_typeRoot = 2,
    enVQM_typePathFind = 3,
    enVQM_typeSlot = 10,
    enVQM_typeHI08Device = 12,
    enVQM_typeSocketDevice = 13,
    enVQM_typeSerialDevice = 14,
    enVQM_typeClient = 20,
    enVQM_typeServer = 21,
    enVQM_typeTestHandler = 25,
    enVQM_typeNetwork = 26,
    enVQM_typeGlobal = 28,
    enVQM_typeMeter = 29,
};

// The head of every node record; node-specific data follows it in the record. The console
// task writes flag bits 0 and 3 while the main task runs, so flags change only through atomic
// read-modify-writes (Node_SetFlags / Node_ClearFlags); the last result is read by the console.
struct VQM_Node {
    VQM_OperateFn operate = nullptr;
    VQM_Node* parent = nullptr;
    VQM_Node* next = nullptr;
    VQM_Node* child = nullptr;
    std::atomic<uint32_t> flags{VQM_FLAG_BUSY};
    std::atomic<int> lastResult{-1};
    std::atomic<uint8_t> type{enVQM_typeNone};
};

// A node that asks for an idle pass or has a message to send has work for the main task, which
// may be asleep: it is woken.
inline void Node_WakeFor(uint32_t bits)
{
    if ((bits & (VQM_FLAG_IDLE | VQM_FLAG_TX)) != 0) {
        Wake_Signal();
    }
}
inline void Node_SetFlags(VQM_Node* node, uint32_t bits)
{
    node->flags.fetch_or(bits);
    Node_WakeFor(bits);
}
inline void Node_ClearFlags(VQM_Node* node, uint32_t bits) { node->flags.fetch_and(~bits); }
inline bool Node_HasFlags(const VQM_Node* node, uint32_t bits) { return (node->flags.load() & bits) == bits; }
// Sets the flag word to exactly these bits (init), keeping nothing of the old value.
inline void Node_StoreFlags(VQM_Node* node, uint32_t bits)
{
    node->flags.store(bits);
    Node_WakeFor(bits);
}

// Puts a head back to its state before enVQM_evtInit: unlinked, not ready, result -1, type 0.
inline void Node_ResetHead(VQM_Node* node, VQM_OperateFn operate)
{
    node->operate = operate;
    node->parent = nullptr;
    node->next = nullptr;
    node->child = nullptr;
    node->flags.store(VQM_FLAG_BUSY);
    node->lastResult.store(-1);
    node->type.store(enVQM_typeNone);
}

inline int Node_Call(VQM_Node* node, int operation, uintptr_t arg1 = 0, uintptr_t arg2 = 0)
{
    return node->operate(node, operation, arg1, arg2);
}

// A node record type whose first member is the head.
template <typename Record>
Record* Node_RecordOf(VQM_Node* node)
{
    static_assert(offsetof(Record, head) == 0, "the head must be the record's first member");
    return reinterpret_cast<Record*>(node);
}
