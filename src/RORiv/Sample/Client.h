// The sample client (endpoint 5): the console group "client" hands it a test message, the main
// task sends it at the next send pass, and the answer is printed when it comes back.
//
// The message travels between two threads. The console task may write the destination and the
// payload only while the client is idle; it then queues the message. The main task claims a
// queued message before it reads it, and the console takes a message back on a time-out only
// when the main task is not in the middle of sending it.
#pragma once

#include "RORiv/Node/NodeTypes.h"
#include "VQCli/cli.h"

#include <atomic>
#include <cstdint>

inline constexpr int CLIENT_DESTINATION_SIZE = 32;
inline constexpr int CLIENT_PAYLOAD_SIZE = 512;
inline constexpr int CLIENT_ENDPOINT = 5;
inline constexpr int CLIENT_PENDING = 64;

// Test payload kinds (payload byte 0).
inline constexpr uint8_t enVQM_oprCmdTestAck = 0x80;
inline constexpr uint8_t enVQM_oprCmdTestAckPayload = 0x81;
inline constexpr uint8_t enVQM_oprCmdTestNoAck = 0x82;
inline constexpr uint8_t enVQM_oprCmdTestErrAck = 0x83;

// Who may touch the destination and payload: the console while Idle or Editing, the main task
// while Sending. Queued and Waiting belong to nobody; whoever moves a message out of them does
// so by compare-and-exchange.
enum class ClientState : int {
    Idle = 0,     // nothing pending
    Editing = 1,  // the console (or the init) is writing the destination or the payload
    Queued = 2,   // written; waiting for the main task's send pass
    Sending = 3,  // the main task is sending it
    Waiting = 4,  // sent; waiting for the answer
};

struct VQM_ClientNode {
    VQM_Node head;
    std::atomic<ClientState> state{ClientState::Idle};
    // A raw destination is an endpoint number (local 0..19 or remote 10000..); otherwise the
    // bytes are a serialised address. Kept apart from the length, because a serialised address
    // of four bytes is an ordinary address too.
    bool rawDestination = true;
    int32_t rawEndpoint = CLIENT_ENDPOINT;
    int destinationLength = 0;
    uint8_t* destination = nullptr;
    uint8_t destinationBytes[CLIENT_DESTINATION_SIZE] = {};
    int payloadLength = 0;
    uint8_t* payload = nullptr;
    uint8_t payloadBytes[CLIENT_PAYLOAD_SIZE] = {};
    bool answeredDuringSend = false;  // main task only
};

int VQM_Client(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
VQM_ClientNode* Client_Node();

// Console side (console task).
// Destination: ep1 alone is a raw endpoint (0 refused); with a slot address it is the
// serialised address [int ep1][unsigned a2]([unsigned a3])([int ep4]).
uint32_t Client_SetServer(uintptr_t ep1, uintptr_t slotAddress2, uintptr_t slotAddress3, uintptr_t ep4);
// Queues [0x80 + kind][text and its zero byte] and waits for the answer; E_TOOL_FAIL while a
// message is pending, for a kind above 0x7F, or on a time-out.
uint32_t Client_SendMessage(uintptr_t kind, uintptr_t text);
uint32_t Client_WaitResponse();
// Sends the four test kinds `loops` times to the destination of the test (0 local .. 7 dsp1).
uint32_t Client_RunTest(uintptr_t test, uintptr_t loops);
// Copies the address of the first known node with that serial number on that slot into
// address (address->data holds address->length bytes); E_TOOL_FAIL when there is none or it
// does not fit.
uint32_t Client_FindRemoteNode(uint32_t serial, int slotEndpoint, VQM_Block* address);
// 0 when idle, CLIENT_PENDING while a message is queued, sending or waiting for its answer.
int Client_PendingKind();
// Installs the console group "client".
uint32_t Client_InstallCli();

// The fallback destination of the "sock" test when no node with serial 12345678 is known:
// IPv4 address (first octet highest) and UDP data port of the test station.
void Client_SetSockFallback(uint32_t ipv4, uint16_t port);
inline constexpr uint32_t CLIENT_SOCK_FALLBACK_IP = 0x7F000001;  // 127.0.0.1
inline constexpr uint16_t CLIENT_SOCK_FALLBACK_PORT = 50000;

// Puts the client record and its settings back to their state before assembly (tests).
void Client_Reset();
