// The node tree: the Creator at the top, Root with its endpoint tables and the messenger, and
// the rules by which a node plugs in. The tree is assembled once at start-up (Node_AttachChild,
// Endpoint_Register) in the fixed sibling order and with the fixed endpoint numbers.
#pragma once

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeTypes.h"

#include <cstdint>

inline constexpr int VQM_REMOTE_ADDRESS_CAPACITY = 32;

// A remote endpoint: the address block points at the record's own bytes once built.
struct VQM_RemoteEndpoint {
    VQM_Block block;
    uint8_t bytes[VQM_REMOTE_ADDRESS_CAPACITY];
};

struct VQM_RootNode {
    VQM_Node head;
    const char* name = "Root";
    int endpointCount = VQM_ENDPOINT_COUNT;
    VQM_Node* endpointTable[VQM_ENDPOINT_COUNT];
    VQM_Message messenger;
    VQM_RemoteEndpoint** remoteTable = nullptr;
};

// Calls every node of the sibling chain from first whose (flags & mask) == value; stores each
// result in that node's last result; returns how many results were non-zero.
int Node_Broadcast(VQM_Node* first, int operation, uintptr_t arg1, uintptr_t arg2, uint32_t mask, uint32_t value);
// Calls the matching nodes in order until one returns a code other than 4; stores and returns
// it. 0 when every matching node answers 4 or none matches.
int Node_Offer(VQM_Node* first, int operation, uintptr_t arg1, uintptr_t arg2, uint32_t mask, uint32_t value);

// Operate functions of the two structural nodes.
int VQM_Creator(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
int VQM_Root(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);

// The two structural node records.
VQM_Node* Node_Creator();
VQM_RootNode* Node_Root();
VQM_Message* Node_Messenger();

// Tree assembly: appends node to parent's children (sibling order = call order).
void Node_AttachChild(VQM_Node* parent, VQM_Node* node);
// Lists node at a local endpoint 0..19; -5 for a number outside the table, 0 otherwise.
int Endpoint_Register(int endpoint, VQM_Node* node);
// The node at a local endpoint, or null.
VQM_Node* Endpoint_Node(int endpoint);
// The endpoint of a node, or -1.
int Endpoint_Of(const VQM_Node* node);

// Serialises the remote endpoints 10000..10003 (Server1/Server2 through DSP 0 and DSP 3).
void Node_BuildRemoteEndpoints();
// Entry i of the RemoteEndpointTable, or null.
VQM_RemoteEndpoint* Node_RemoteEndpoint(int index);

// Prints the location line that precedes every middleware failure message, with the caller's
// file and line.
void Node_TraceLocation(const char* file, int line, const char* name, int value);
#define VQM_LOCATION(name, value) Node_TraceLocation(__FILE__, __LINE__, (name), (value))
// The location line and its text in one line that outside input causes, limited at its place.
#define VQM_PEER_FAULT(name, value, format, ...)                          \
    Trace_FromPeer("%s(%d):[%s(%d)] " format, __FILE__, __LINE__, (name), \
                   static_cast<int>(value) __VA_OPT__(, ) __VA_ARGS__)
// Location line, then "%s::UnsupportedOperation [%i]\r\n"; returns -11.
int Node_Unsupported(const char* file, int line, const char* name, const char* className, int operation);

// Puts Creator, Root, the messenger and both endpoint tables back to their state before
// assembly (tests, and a fresh start).
void Node_ResetTree();
