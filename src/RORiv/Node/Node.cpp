/*
 * Keeps the node tree, the local endpoint table and the remote address records in static storage,
 * and passes events down the tree. The creator and Root either broadcast an event to each matching
 * child or offer it until one child handles it; Root also starts the messenger's send pass on
 * every idle event. Node_ResetTree clears both tables, so endpoints are registered after it, and
 * Node_BuildRemoteEndpoints must follow it to fill in the addresses again.
 */
#include "RORiv/Node/Node.h"

#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"

#include <cstring>

namespace {

VQM_Node creator;
VQM_RootNode root;

VQM_RemoteEndpoint remoteRecords[4];
VQM_RemoteEndpoint* remoteTable[VQM_ENDPOINT_COUNT];

// The fields stand in the order they are encoded: the messenger takes slotEndpoint off the front
// and the other two travel on to the slot.
struct RemoteRow {
    int32_t slotEndpoint;
    uint32_t dspIndex;
    int32_t remoteEndpoint;
};
// 10000..10003: Server1 / Server2 through DSP 0 and DSP 3 of the DSP host-interface slot.
constexpr RemoteRow kRemoteRows[4] = {{3, 0, 6}, {3, 0, 7}, {3, 3, 6}, {3, 3, 7}};

bool TraceOn(const VQM_Node* node) { return (node->flags.load() & VQM_FLAG_TRACE) != 0; }

}  // namespace

// Ends without a line break, so the caller prints the rest of the line.
void Node_TraceLocation(const char* file, int line, const char* name, int value)
{
    Trace_Printf("%s(%d):[%s(%d)] ", file, line, name, value);
}

int Node_Unsupported(const char* file, int line, const char* name, const char* className, int operation)
{
    Node_TraceLocation(file, line, name, enVQM_ccUnsupported);
    Trace_Printf("%s::UnsupportedOperation [%i]\r\n", className, operation);
    return enVQM_ccUnsupported;
}

// Calls each node whose masked flags equal value and returns how many gave a non-zero result,
// errors included. The next pointer is read after the call, so a sibling appended by a handler is
// still reached in the same pass.
int Node_Broadcast(VQM_Node* first, int operation, uintptr_t arg1, uintptr_t arg2, uint32_t mask, uint32_t value)
{
    int count = 0;
    for (VQM_Node* node = first; node != nullptr; node = node->next) {
        if ((node->flags.load() & mask) != value) {
            continue;
        }
        const int result = node->operate(node, operation, arg1, arg2);
        node->lastResult.store(result);
        if (result != 0) {
            ++count;
        }
    }
    return count;
}

// Stops at the first node that returns something other than enVQM_ccNotHandled. A return of 0 can
// mean either that a node handled it with 0 or that nobody took it. Nodes that decline keep their
// previous lastResult.
int Node_Offer(VQM_Node* first, int operation, uintptr_t arg1, uintptr_t arg2, uint32_t mask, uint32_t value)
{
    for (VQM_Node* node = first; node != nullptr; node = node->next) {
        if ((node->flags.load() & mask) != value) {
            continue;
        }
        const int result = node->operate(node, operation, arg1, arg2);
        if (result != enVQM_ccNotHandled) {
            node->lastResult.store(result);
            return result;
        }
    }
    return 0;
}

int VQM_Creator(VQM_Node* node, int operation, uintptr_t, uintptr_t)
{
    switch (operation) {
    case enVQM_evtIdle: return Node_Broadcast(node->child, enVQM_evtIdle, 0, 0, VQM_FLAG_IDLE, VQM_FLAG_IDLE);
    case enVQM_evtInit:
        node->type.store(enVQM_typeCreator);
        // Mask 0 with value 0 matches any flags, so init and kill reach children that have no idle
        // flag.
        return Node_Broadcast(node->child, enVQM_evtInit, 0, 0, 0, 0);
    case enVQM_evtKill: return Node_Broadcast(node->child, enVQM_evtKill, 0, 0, 0, 0);
    default:
        VQM_LOCATION("nRes", enVQM_ccUnsupported);
        Trace_Printf("VQM_Creator::UnsupportedOperation [%i]\r\n", operation);
        return enVQM_ccUnsupported;
    }
}

int VQM_Root(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    auto* self = Node_RecordOf<VQM_RootNode>(node);
    if (TraceOn(node)) {
        switch (operation) {
        case enVQM_evtIdle: Trace_Printf("VQM_Root:: evtIdle\r\n"); break;
        case enVQM_evtInit: Trace_Printf("VQM_Root:: evtInit\r\n"); break;
        case enVQM_evtKill: Trace_Printf("VQM_Root:: evtKill\r\n"); break;
        case enVQM_evtMsgTx: Trace_Printf("VQM_Root:: evtMsgTx\r\n"); break;
        default: Trace_Printf("VQM_Root:: Oper[%i]\r\n", operation); break;
        }
    }
    switch (operation) {
    case enVQM_evtIdle:
        // The send pass comes first in every tick, before any other idle work.
        VQM_Messenger(&self->messenger.head, enVQM_oprMsgIdle, 0, 0);
        return Node_Broadcast(node->child, enVQM_evtIdle, 0, 0, VQM_FLAG_IDLE, VQM_FLAG_IDLE);
    case enVQM_evtInit:
        node->type.store(enVQM_typeRoot);
        Node_StoreFlags(node, VQM_FLAG_IDLE | VQM_FLAG_TX);
        VQM_Messenger(&self->messenger.head, enVQM_oprMsgInit, 0, 0);
        return Node_Broadcast(node->child, enVQM_evtInit, 0, 0, 0, 0);
    case enVQM_evtKill: return Node_Broadcast(node->child, enVQM_evtKill, 0, 0, 0, 0);
    case enVQM_evtMsgTx:
        // Root keeps its own bit 1, so every pass offers it a message for PathFind.
        return Node_Offer(node->child, enVQM_evtMsgTx, arg1, arg2, VQM_FLAG_TX, VQM_FLAG_TX);
    case enVQM_evtMsgRx:
    // Requiring the busy bit to be 0 passes over busy children, and the next free one gets the
    // offer.
    case enVQM_evtMsgRxResponse: return Node_Offer(node->child, operation, arg1, arg2, VQM_FLAG_BUSY, 0);
    default:
        VQM_LOCATION("nRes", enVQM_ccUnsupported);
        Trace_Printf("VQM_Root::UnsupportedOperation [%i]\r\n", operation);
        return enVQM_ccUnsupported;
    }
}

VQM_Node* Node_Creator() { return &creator; }
VQM_RootNode* Node_Root() { return &root; }
VQM_Message* Node_Messenger() { return &root.messenger; }

void Node_AttachChild(VQM_Node* parent, VQM_Node* node)
{
    node->parent = parent;
    node->next = nullptr;
    // link is the address of the pointer to change, first the parent's child and then each next,
    // so an empty list needs no special case. New nodes go last, which makes broadcasts and offers
    // run in attach order.
    VQM_Node** link = &parent->child;
    while (*link != nullptr) {
        if (*link == node) {
            return;  // already attached
        }
        link = &(*link)->next;
    }
    *link = node;
}

int Endpoint_Register(int endpoint, VQM_Node* node)
{
    if (endpoint < 0 || endpoint >= root.endpointCount) {
        return enVQM_ccBadMessage;
    }
    // A later registration replaces the earlier one without notice, and a null node frees the
    // endpoint.
    root.endpointTable[endpoint] = node;
    return 0;
}

VQM_Node* Endpoint_Node(int endpoint)
{
    if (endpoint < 0 || endpoint >= root.endpointCount) {
        return nullptr;
    }
    return root.endpointTable[endpoint];
}

int Endpoint_Of(const VQM_Node* node)
{
    for (int e = 0; e < root.endpointCount; ++e) {
        // The null test keeps a null node from matching an unused entry. A node registered more
        // than once yields its lowest number.
        if (node != nullptr && root.endpointTable[e] == node) {
            return e;
        }
    }
    return -1;
}

void Node_BuildRemoteEndpoints()
{
    for (int i = 0; i < VQM_ENDPOINT_COUNT; ++i) {
        VQM_RemoteEndpoint* record = remoteTable[i];
        if (record == nullptr) {
            continue;
        }
        // The length starts at 0, so a record whose encoding fails stays an empty address, which
        // Messenger_FindDestination refuses.
        record->block = VQM_Block{0, record->bytes};
        if (i >= 4) {
            continue;
        }
        SrlzCursor cursor{VQM_REMOTE_ADDRESS_CAPACITY, record->bytes};
        const RemoteRow& row = kRemoteRows[i];
        if (Srlz_PutInt(&cursor, row.slotEndpoint) < 0 || Srlz_PutUInt(&cursor, row.dspIndex) < 0 ||
            Srlz_PutInt(&cursor, row.remoteEndpoint) < 0) {
            continue;
        }
        record->block.length = static_cast<int>(cursor.pos - record->bytes);
    }
}

VQM_RemoteEndpoint* Node_RemoteEndpoint(int index)
{
    if (index < 0 || index >= VQM_ENDPOINT_COUNT) {
        return nullptr;
    }
    return remoteTable[index];
}

void Node_ResetTree()
{
    Node_ResetHead(&creator, &VQM_Creator);
    Node_ResetHead(&root.head, &VQM_Root);
    root.name = "Root";
    root.endpointCount = VQM_ENDPOINT_COUNT;
    for (auto& entry : root.endpointTable) {
        entry = nullptr;
    }
    Node_ResetHead(&root.messenger.head, &VQM_Messenger);
    // The messenger gets Root as parent but is not linked as a child, so broadcasts do not reach
    // it; Root calls it directly.
    root.messenger.head.parent = &root.head;
    Message_Reset(&root.messenger);
    for (auto& entry : remoteTable) {
        entry = nullptr;
    }
    // Only the first four entries get a record. The others stay null, so 10004 and above are
    // reported as unknown remote endpoints.
    for (int i = 0; i < 4; ++i) {
        remoteRecords[i] = VQM_RemoteEndpoint{};
        remoteTable[i] = &remoteRecords[i];
    }
    root.remoteTable = remoteTable;
}

namespace {
// The records are usable before any explicit reset.
[[maybe_unused]] const bool treeReady = (Node_ResetTree(), true);
}  // namespace
