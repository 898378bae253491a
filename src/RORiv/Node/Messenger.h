// The messenger: the one message of the system and the operations that route it, parse it out
// of a slot frame and serialise it into one. It lives inside the Root node and runs only on the
// main task; it is not reentrant.
#pragma once

#include "RORiv/Node/NodeTypes.h"

#include <cstdint>

inline constexpr int VQM_MESSAGE_BUFFER_SIZE = 2048;
inline constexpr int VQM_ENDPOINT_COUNT = 20;
inline constexpr int VQM_REMOTE_ENDPOINT_BASE = 10000;

// The messenger record: a node head whose parent is Root, then the message.
struct VQM_Message {
    VQM_Node head;
    VQM_Block protocol;
    VQM_Block to;           // the address still ahead of the message
    VQM_Block from;         // the route back to the sender
    VQM_Block priv;         // carried unchanged
    VQM_Block payload;      // byte 0 is the receiving service's command
    VQM_Block slotAddress;  // source address of the frame on the slot that received it
    int sourceEndpoint = -1;
    int destEndpoint = -1;  // -1 none, 0..19 local, 10000 and above remote
    uint8_t protocolByte = 0;
    VQM_Node* sender = nullptr;
    VQM_Node* destNode = nullptr;
    SrlzCursor cursor;
    VQM_Block rxFrame;  // the frame last parsed; set only for a message that arrived in a frame
    // The messenger operation delivering the current enVQM_evtMsgRxResponse: enVQM_oprMsgSend
    // (the response to a message the receiver of the call sent or carried in) or enVQM_oprRspRx
    // (a received response being passed on).
    int responseOperation = 0;
    uint8_t buffer[VQM_MESSAGE_BUFFER_SIZE];
};

// Operate function of the messenger node.
int VQM_Messenger(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);

// The message passed to node operations as argument 1.
inline VQM_Message* Message_From(uintptr_t arg1) { return reinterpret_cast<VQM_Message*>(arg1); }
inline uintptr_t Message_Arg(VQM_Message* message) { return reinterpret_cast<uintptr_t>(message); }

void Message_Reset(VQM_Message* message);

// Typed forms of the messenger operations.
inline int Messenger_Send(VQM_Message* m) { return VQM_Messenger(&m->head, enVQM_oprMsgSend, 0, 0); }
inline int Messenger_ResponseRx(VQM_Message* m) { return VQM_Messenger(&m->head, enVQM_oprRspRx, 0, 0); }
int Messenger_Idle(VQM_Message* message);
int Messenger_FindDestination(VQM_Message* message, VQM_Node** destination);
int Messenger_PrependReturnPath(VQM_Message* message);
int Messenger_PrependDestEndpoint(VQM_Message* message);
int Messenger_MakeResponse(VQM_Message* message, int receiverCode);
// Parses the blocks of a frame (after its type byte) into the message. Every block length is
// checked against the bytes that arrived; a bad frame gives -5 and sets nothing that matters.
int Messenger_ParseFrame(VQM_Message* message, int length, uint8_t* frame);
int Messenger_SerializeBlocks(VQM_Message* message, uint8_t* buffer, int size);
int Messenger_SerializeResponseHeader(VQM_Message* message, uint8_t* buffer, int size);
// Takes the slot's part of To (one field per format character) into destination; To keeps the rest.
int Messenger_MeasureSlotAddress(VQM_Message* message, VQM_Block* destination, const char* format);

// Total bytes of a block chain (0 for a null block).
int Node_ChainLength(const VQM_Block* block);
int Node_PutTaggedBlock(uint8_t** position, const VQM_Block* block, uint8_t tag, int* left);
// Prints each field of an address (" 0x%x" unsigned, " %i" signed); never reads past the block.
int Node_TraceAddress(const VQM_Block* block);
// 0 when both blocks have the same length and bytes, else -1.
int Node_BlockEqual(const VQM_Block* a, const VQM_Block* b);
