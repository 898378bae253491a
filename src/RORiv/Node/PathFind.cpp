/*
 * Keeps a list of the nodes reachable through each local slot and refreshes it by asking the
 * slots. An idle pass moves state 0 to 1 and raises the transmit flag; the transmit event then
 * marks each slot's records stale and sends it a request; the list that comes back is merged,
 * which renews, adds or deletes records. State stays at 1 until a refresh is requested, so one
 * round runs per request. The list changes under listMutex, and other threads read it through
 * PathFind_CopyList.
 */
#include "RORiv/Node/PathFind.h"

#include "VQKernel/VQDebug.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

// The functions that take a node work on the record they are given; refresh, copy, trace and reset
// use this one.
VQM_PathFindNode pathFind;
// Guards the list against readers on other threads; the main task is the only writer.
std::mutex listMutex;
// Records that NewRecord may still create: -1 means no limit, 0 refuses, and a positive number
// counts down. With 2, two calls may succeed and the third returns null.
std::atomic<int> allocLimit{-1};

bool TraceOn() { return (pathFind.head.flags.load() & VQM_FLAG_TRACE) != 0; }

VQM_RemoteNode* NewRecord()
{
    int limit = allocLimit.load();
    if (limit == 0) {
        return nullptr;
    }
    if (limit > 0) {
        allocLimit.store(limit - 1);
    }
    return new (std::nothrow) VQM_RemoteNode{};
}

// Makes a copy that stands on its own: the address block is pointed at the target's own bytes, so
// it stays valid after the source is gone. The length is held within 0..VQM_NODE_ADDRESS_CAPACITY
// and the name is cut to end in a zero.
void CopyInfo(VQM_NodeInfo* to, const VQM_NodeInfo* from)
{
    std::memcpy(to->addressBytes, from->addressBytes, sizeof to->addressBytes);
    int length = from->address.length;
    if (length < 0) {
        length = 0;
    }
    if (length > VQM_NODE_ADDRESS_CAPACITY) {
        length = VQM_NODE_ADDRESS_CAPACITY;
    }
    // The device's address block may point anywhere within its record; take the bytes it names.
    if (from->address.data != nullptr && length > 0) {
        std::memmove(to->addressBytes, from->address.data, static_cast<size_t>(length));
    }
    to->address = VQM_Block{length, to->addressBytes};
    to->serial = from->serial;
    std::memcpy(to->name, from->name, sizeof to->name);
    to->name[VQM_NODE_NAME_SIZE - 1] = '\0';
    to->productId = from->productId;
}

// Applies the same bounds as CopyInfo. Comparing an overlong raw length with the stored, shortened
// one would never match, and every merge would add the node again.
int InfoAddressLength(const VQM_NodeInfo* info)
{
    int length = info->address.length;
    return length < 0 ? 0 : (length > VQM_NODE_ADDRESS_CAPACITY ? VQM_NODE_ADDRESS_CAPACITY : length);
}

// Takes the caller's line so that the trace names the check that failed, not this helper.
int BadMessage(int line)
{
    Node_TraceLocation(__FILE__, line, "nCC", enVQM_ccBadMessage);
    Trace_Printf("BadMessage\r\n");
    return enVQM_ccBadMessage;
}

// Node-list messages hold in-process pointers: only a message that started on this station is
// taken, and a list (10) only from the slot node at its source endpoint.
bool FromThisStation(const VQM_Message* m) { return m->rxFrame.data == nullptr && m->rxFrame.length == 0; }

bool FromLocalSlot(const VQM_Message* m)
{
    // The endpoint number alone does not decide: the node registered there must also be the
    // message's sender and a slot, because the pointers in its list will be followed.
    VQM_Node* node = Endpoint_Node(m->sourceEndpoint);
    return FromThisStation(m) && node != nullptr && node == m->sender && node->type.load() == enVQM_typeSlot;
}

// Runs one round over the endpoint table, reusing the same message for every slot. The value
// returned is that of the last send; earlier results are overwritten.
int SendRequests(VQM_PathFindNode* self, VQM_Message* m)
{
    int result = 0;
    self->payloadBytes[0] = enVQM_nlRequest;
    for (int e = 0; e < VQM_ENDPOINT_COUNT; ++e) {
        VQM_Node* node = Endpoint_Node(e);
        if (node == nullptr || node->type.load() != enVQM_typeSlot) {
            continue;
        }
        // Each send may turn the message into a response; start every request afresh.
        m->to = {};
        m->from = {};
        m->priv = {};
        m->payload = VQM_Block{1, self->payloadBytes};
        m->destEndpoint = e;
        m->destNode = nullptr;
        // Marking comes before the send, because the merge of the answer deletes whatever is still
        // marked. The mark by itself removes nothing, and its lock is released on return, so the
        // merge can take it.
        PathFind_MarkSlot(self, e);
        // A slot that is not ready (a serial slot whose port is not open, as on most PCs) has
        // no nodes to list; asking it would only be refused as a busy receiver, every pass. Its
        // old entries go as they would after that refusal.
        if ((node->flags.load() & VQM_FLAG_BUSY) != 0) {
            continue;
        }
        if (TraceOn()) {
            Trace_Printf("VQM_PathFind::Req. NodeList from Slot[%i]\r\n", e);
        }
        result = Messenger_Send(m);
    }
    return result;
}

int MessageRx(VQM_PathFindNode* self, VQM_Message* m)
{
    if (m->payload.length < 1 || m->payload.data == nullptr) {
        return enVQM_ccNotHandled;
    }
    const uint8_t command = m->payload.data[0];
    // Refuses these commands when the message arrived in a received frame: an address from another
    // station means nothing in this process.
    if (command >= enVQM_nlList && command <= enVQM_nlRefreshRemote && !FromThisStation(m)) {
        return BadMessage(__LINE__);
    }
    switch (command) {
    case enVQM_nlList: {
        if (!FromLocalSlot(m)) {
            return BadMessage(__LINE__);
        }
        if (TraceOn()) {
            Trace_Printf("VQM_PathFind::NodeList from Slot[%i]\r\n", m->sourceEndpoint);
        }
        const int r = PathFind_MergeList(self, m->payload.data, m->payload.length, m->sourceEndpoint);
        return r < 0 ? r : enVQM_ccDoneNoResponse;
    }
    // The answer carries the count and the address of the first record rather than copies of the
    // records.
    case enVQM_nlQuery: {
        std::memset(self->payloadBytes, 0, sizeof self->payloadBytes);
        self->payloadBytes[0] = enVQM_nlQuery;
        const auto count = static_cast<uint32_t>(self->count);
        std::memcpy(self->payloadBytes + VQM_NODE_LIST_COUNT_OFFSET, &count, sizeof count);
        const auto head = reinterpret_cast<uintptr_t>(self->list);
        std::memcpy(self->payloadBytes + VQM_NODE_LIST_POINTERS_OFFSET, &head, sizeof head);
        self->payloadBlock =
            VQM_Block{VQM_NODE_LIST_POINTERS_OFFSET + static_cast<int>(sizeof head), self->payloadBytes};
        m->payload = self->payloadBlock;
        return enVQM_ccDoneResponseSet;
    }
    case enVQM_nlRefreshNear:
        // The state is stored before the flag is raised, because raising it wakes the main task,
        // which must find state 1 when it handles the transmit event. This skips the idle step.
        self->state.store(1);
        Node_SetFlags(&self->head, VQM_FLAG_TX);
        if (TraceOn()) {
            Trace_Printf("VQM_PathFind::Refresh near node list\r\n");
        }
        return 0;
    case enVQM_nlRefreshRemote:
        self->state.store(2);
        Node_SetFlags(&self->head, VQM_FLAG_TX);
        if (TraceOn()) {
            Trace_Printf("VQM_PathFind::Refresh remote node list\r\n");
        }
        return 0;
    default: return enVQM_ccNotHandled;
    }
}

}  // namespace

void NodeList_PutCount(uint8_t* list, uint32_t count) { std::memcpy(list, &count, sizeof count); }

uint32_t NodeList_GetCount(const uint8_t* list)
{
    uint32_t count = 0;
    std::memcpy(&count, list, sizeof count);
    return count;
}

// Entries are the addresses of the infos, not their contents, so an info must outlive the use of
// the list. They follow the four-byte count directly: with 8-byte pointers entry 1 lies at list +
// 12, which is not aligned, hence memcpy.
void NodeList_PutEntry(uint8_t* list, uint32_t index, const VQM_NodeInfo* info)
{
    const auto word = reinterpret_cast<uintptr_t>(info);
    std::memcpy(list + 4 + static_cast<size_t>(index) * sizeof word, &word, sizeof word);
}

const VQM_NodeInfo* NodeList_GetEntry(const uint8_t* list, uint32_t index)
{
    uintptr_t word = 0;
    std::memcpy(&word, list + 4 + static_cast<size_t>(index) * sizeof word, sizeof word);
    return reinterpret_cast<const VQM_NodeInfo*>(word);
}

int VQM_PathFind(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* self = Node_RecordOf<VQM_PathFindNode>(node);
    switch (operation) {
    case enVQM_evtInit:
        node->type.store(enVQM_typePathFind);
        // Storing the whole flag word also drops the busy flag set by the reset, so the node can
        // receive from here on.
        Node_StoreFlags(node, VQM_FLAG_IDLE);
        return 0;
    case enVQM_evtIdle: {
        int idle = 0;
        // Only state 0 is taken, so an idle pass cannot start another round while the state is 1
        // or 2.
        if (self->state.compare_exchange_strong(idle, 1)) {
            Node_ClearFlags(node, VQM_FLAG_IDLE);
            Node_SetFlags(node, VQM_FLAG_TX);
        }
        return 0;
    }
    case enVQM_evtMsgTx: {
        int result = 0;
        if (self->state.load() == 1) {
            result = SendRequests(self, Message_From(arg1));
        }
        // The flag is dropped whatever the sends returned; a failed round is not repeated until a
        // refresh is asked for.
        Node_ClearFlags(node, VQM_FLAG_TX);
        return result;
    }
    case enVQM_evtMsgRx: return MessageRx(self, Message_From(arg1));
    case enVQM_evtMsgRxResponse: return enVQM_ccNotHandled;
    case enVQM_evtKill: PathFind_FreeList(self); return 0;
    default: return Node_Unsupported(__FILE__, __LINE__, "nCC", "VQM_Model", operation);
    }
}

VQM_PathFindNode* PathFind_Node() { return &pathFind; }

// First half of a refresh: flags every record of this slot as unconfirmed. PathFind_MergeList
// clears the flag on those listed again and deletes the rest. Records of other slots are left
// alone.
void PathFind_MarkSlot(VQM_PathFindNode* node, int slotEndpoint)
{
    std::lock_guard lock(listMutex);
    for (VQM_RemoteNode* r = node->list; r != nullptr; r = r->next) {
        if (r->slotEndpoint == slotEndpoint) {
            r->stale = 1;
        }
    }
}

int PathFind_AddressEqual(int lengthA, const uint8_t* a, int lengthB, const uint8_t* b)
{
    if (lengthA != lengthB) {
        return 0;
    }
    // Two empty addresses are equal without their pointers being read. With a positive length, a
    // null pointer on either side makes them unequal.
    if (lengthA <= 0) {
        return 1;
    }
    return (a != nullptr && b != nullptr && std::memcmp(a, b, static_cast<size_t>(lengthA)) == 0) ? 1 : 0;
}

// Second half of a refresh. If the slot has records A and B, both marked, and the list names B and
// C, then B is updated and unmarked, C is appended and A is deleted, leaving the count at 2.
int PathFind_MergeList(VQM_PathFindNode* node, const uint8_t* payload, int length, int slotEndpoint)
{
    if (payload == nullptr || length < VQM_NODE_LIST_POINTERS_OFFSET) {
        return BadMessage(__LINE__);
    }
    const uint8_t* list = payload + VQM_NODE_LIST_COUNT_OFFSET;
    const uint32_t count = NodeList_GetCount(list);
    // The count is bounded by the pointers that are actually present.
    const size_t present = (static_cast<size_t>(length) - VQM_NODE_LIST_POINTERS_OFFSET) / sizeof(uintptr_t);
    // With room for two pointers a count of 3 is refused before any entry is read, so the loop
    // stays inside the payload.
    if (count > present) {
        return BadMessage(__LINE__);
    }
    std::lock_guard lock(listMutex);
    for (uint32_t i = 0; i < count; ++i) {
        const VQM_NodeInfo* info = NodeList_GetEntry(list, i);
        if (info == nullptr) {
            continue;
        }
        const int addressLength = InfoAddressLength(info);
        VQM_RemoteNode** tail = &node->list;
        VQM_RemoteNode* found = nullptr;
        // A record matches on slot, serial and address together, so a node seen through two slots
        // has two records. The walk goes on after a match because tail must end at the last link,
        // where a new record is hung.
        for (VQM_RemoteNode* r = node->list; r != nullptr; r = r->next) {
            if (found == nullptr && r->slotEndpoint == slotEndpoint && r->info.serial == info->serial &&
                PathFind_AddressEqual(r->info.address.length, r->info.addressBytes, addressLength,
                                      info->address.data)) {
                found = r;
            }
            tail = &r->next;
        }
        if (found != nullptr) {
            CopyInfo(&found->info, info);
            found->stale = 0;
            continue;
        }
        VQM_RemoteNode* record = NewRecord();
        if (record == nullptr) {
            Node_TraceLocation(__FILE__, __LINE__, "nCC", enVQM_ccMallocErr);
            Trace_Printf("MallocErr\r\n");
            // Returns before the deletion pass: entries merged so far stay, and records not yet
            // confirmed keep their mark and remain in the list.
            return enVQM_ccMallocErr;
        }
        CopyInfo(&record->info, info);
        record->slotEndpoint = slotEndpoint;
        record->stale = 0;
        record->next = nullptr;
        *tail = record;
        ++node->count;
    }
    // Walking by the link rather than the record lets the first one be removed like any other.
    // After a removal link stays put, since it already leads to the next record.
    VQM_RemoteNode** link = &node->list;
    while (*link != nullptr) {
        VQM_RemoteNode* r = *link;
        if (r->slotEndpoint == slotEndpoint && r->stale != 0) {
            *link = r->next;
            delete r;
            --node->count;
        } else {
            link = &r->next;
        }
    }
    return 0;
}

void PathFind_FreeList(VQM_PathFindNode* node)
{
    std::lock_guard lock(listMutex);
    VQM_RemoteNode* r = node->list;
    while (r != nullptr) {
        VQM_RemoteNode* next = r->next;
        delete r;
        r = next;
    }
    node->list = nullptr;
    node->count = 0;
}

// Starts a new round from the idle step. State goes to 0 before the flag wakes the main task;
// otherwise the idle pass could still see 1 and do nothing.
void PathFind_RequestRefresh()
{
    pathFind.state.store(0);
    Node_SetFlags(&pathFind.head, VQM_FLAG_IDLE);
}

// Copies up to capacity records under the lock and returns the full count, which may be larger:
// with 6 records and room for 4, four are filled and 6 is returned. A null out just gets the
// count. The copies are not linked to each other.
int PathFind_CopyList(VQM_RemoteNode* out, int capacity)
{
    std::lock_guard lock(listMutex);
    int i = 0;
    for (const VQM_RemoteNode* r = pathFind.list; r != nullptr && out != nullptr && i < capacity; r = r->next, ++i) {
        out[i].stale = r->stale;
        out[i].slotEndpoint = r->slotEndpoint;
        CopyInfo(&out[i].info, &r->info);
        out[i].next = nullptr;
    }
    return pathFind.count;
}

// Neither this nor PathFind_Count takes listMutex, so they suit the main task, which is the only
// writer; other threads use PathFind_CopyList.
const VQM_RemoteNode* PathFind_ListHead() { return pathFind.list; }
int PathFind_Count() { return pathFind.count; }

void PathFind_Reset()
{
    // The records are freed first, while the list still leads to them; the head is then unlinked
    // and marked busy until the next init.
    PathFind_FreeList(&pathFind);
    Node_ResetHead(&pathFind.head, &VQM_PathFind);
    pathFind.state.store(0);
    pathFind.payloadBlock = VQM_Block{0, pathFind.payloadBytes};
    std::memset(pathFind.payloadBytes, 0, sizeof pathFind.payloadBytes);
    allocLimit.store(-1);
}

void PathFind_SetAllocLimitForTest(int allowed) { allocLimit.store(allowed); }

namespace {
// Runs the reset during static initialisation. It has to stay below pathFind, listMutex and
// allocLimit, because objects in one source file are initialised in the order they are defined.
[[maybe_unused]] const bool pathFindReady = (PathFind_Reset(), true);
}  // namespace
