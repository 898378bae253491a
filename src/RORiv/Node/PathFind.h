// Node discovery: asks every slot node for the peers it can see and keeps them in one list,
// merged per slot. The list is changed only on the main task; other threads read it through
// PathFind_CopyList.
#pragma once

#include "RORiv/Node/Node.h"

#include <cstddef>
#include <cstdint>

inline constexpr int VQM_NODE_ADDRESS_CAPACITY = 32;
inline constexpr int VQM_NODE_NAME_SIZE = 64;

// One peer as a slot device reports it; address points at addressBytes.
struct VQM_NodeInfo {
    VQM_Block address;
    uint8_t addressBytes[VQM_NODE_ADDRESS_CAPACITY];
    uint32_t serial = 0;
    char name[VQM_NODE_NAME_SIZE];
    uint32_t productId = 0;
};

// One known peer (heap record).
struct VQM_RemoteNode {
    int stale = 0;
    int slotEndpoint = -1;
    VQM_NodeInfo info;
    VQM_RemoteNode* next = nullptr;
};

// Node-list commands (payload byte 0); they travel only between local nodes.
enum VQM_NodeListCommand : uint8_t {
    enVQM_nlRequest = 9,       // PathFind -> every slot node
    enVQM_nlList = 10,         // slot node -> endpoint 0: u32 count @4, pointers @8
    enVQM_nlQuery = 11,        // any node -> endpoint 0: answered with count @4, head @8
    enVQM_nlRefreshNear = 12,  // any node -> endpoint 0: ask the slots again
    enVQM_nlRefreshRemote = 13,
};
inline constexpr int VQM_NODE_LIST_COUNT_OFFSET = 4;
inline constexpr int VQM_NODE_LIST_POINTERS_OFFSET = 8;

// Writes/reads the node-list layout {u32 count; count pointers} used by device operation 131
// (list buffer) and payload 10 (the same list behind the command byte's 4-byte slot).
void NodeList_PutCount(uint8_t* list, uint32_t count);
uint32_t NodeList_GetCount(const uint8_t* list);
void NodeList_PutEntry(uint8_t* list, uint32_t index, const VQM_NodeInfo* info);
const VQM_NodeInfo* NodeList_GetEntry(const uint8_t* list, uint32_t index);
// Bytes a list of count entries takes in a list buffer (count word and pointers).
constexpr size_t NodeList_Bytes(uint32_t count) { return 4 + static_cast<size_t>(count) * sizeof(uintptr_t); }

struct VQM_PathFindNode {
    VQM_Node head;
    std::atomic<int> state{0};  // 0 idle, 1 requesting node lists, 2 remote refresh requested
    VQM_Block payloadBlock;
    uint8_t payloadBytes[16];
    int count = 0;
    VQM_RemoteNode* list = nullptr;
};

int VQM_PathFind(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
VQM_PathFindNode* PathFind_Node();

void PathFind_MarkSlot(VQM_PathFindNode* node, int slotEndpoint);
// payload is a node-list payload (command 10) of length bytes.
int PathFind_MergeList(VQM_PathFindNode* node, const uint8_t* payload, int length, int slotEndpoint);
int PathFind_AddressEqual(int lengthA, const uint8_t* a, int lengthB, const uint8_t* b);
void PathFind_FreeList(VQM_PathFindNode* node);

// Asks for a refresh from outside (Network service, console): state 0 and flag bit 0.
void PathFind_RequestRefresh();
// Copies up to capacity records (next links cleared, address pointers at the copies' own
// bytes) under the list lock; returns the number of records in the list. For readers off the
// main task.
int PathFind_CopyList(VQM_RemoteNode* out, int capacity);
// The list head and count, for readers on the main task; not to be kept across a refresh.
const VQM_RemoteNode* PathFind_ListHead();
int PathFind_Count();

// Frees the list and puts the record back to its state before assembly.
void PathFind_Reset();
// Tests: make the next allocations fail after `allowed` successes (-1 never fails).
void PathFind_SetAllocLimitForTest(int allowed);
