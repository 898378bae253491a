// The sample servers Server1 (endpoint 6) and Server2 (endpoint 7): they answer the client's
// four test kinds with each kind of acknowledgement.
#pragma once

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeTypes.h"

#include <cstdint>

inline constexpr int SERVER_RESPONSE_SIZE = 16;

struct VQM_ServerNode {
    VQM_Node head;
    uint8_t response[SERVER_RESPONSE_SIZE] = {};
};

int VQM_Server(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
// 0 for 0x80, 2 (response set: 0x81 "AckPayload") for 0x81, 1 for 0x82, -8 for 0x83, -11 for
// another kind, -5 for an empty payload.
int Server_MsgRx(VQM_ServerNode* server, VQM_Message* message);

VQM_ServerNode* Server_Server1();
VQM_ServerNode* Server_Server2();
// Both records back to their state before assembly (tests).
void Server_Reset();
