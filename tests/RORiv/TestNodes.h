// Small scriptable nodes for driving the tree in tests: each records what it saw and sends or
// answers as told.
#pragma once

#include "RORiv/Node/Node.h"
#include "RORiv/Slot/Slot.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Returns an owned copy, so a recorded block stays readable after the sender's buffer is reused. A
// null pointer or a length of zero or less gives an empty vector.
inline Bytes BlockBytes(const VQM_Block& b)
{
    if (b.length <= 0 || b.data == nullptr) {
        return {};
    }
    return Bytes(b.data, b.data + b.length);
}

// The head must stay the first member, because TestNode_Operate casts the VQM_Node pointer it
// receives straight to TestNode.
struct TestNode {
    VQM_Node head;
    // What it saw.
    std::vector<int> events;
    // Grows in step with rxFrom, so the same index in both describes one received message; the
    // three response vectors are paired the same way.
    std::vector<Bytes> rxPayloads;
    std::vector<Bytes> rxFrom;
    std::vector<Bytes> responses;
    std::vector<Bytes> responseFrom;
    std::vector<Bytes> responseSlotAddress;
    // Scripting.
    uint32_t initFlags = VQM_FLAG_IDLE;
    // Returned as it stands from the receive event; the value 2 also puts responsePayload into the
    // message.
    int rxResult = 0;
    Bytes responsePayload;  // used when rxResult is 2
    int sendDest = -1;
    Bytes sendTo;
    Bytes sendPayload{0x80, 'h', 'i', 0};
    // Stays at 99 until the first send, so a test can tell that nothing has been sent yet.
    int lastSendResult = 99;
    int sends = 0;
    int idleResult = 0;
};

// Records every operation before acting on it, so events also shows those that end in
// Node_Unsupported. The message pointer is used only in the three message cases.
inline int TestNode_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* t = reinterpret_cast<TestNode*>(node);
    t->events.push_back(operation);
    VQM_Message* m = Message_From(arg1);
    switch (operation) {
    case enVQM_evtInit:
        node->type.store(99);
        Node_StoreFlags(node, t->initFlags);
        return 0;
    case enVQM_evtIdle: return t->idleResult;
    case enVQM_evtKill: return 0;
    case enVQM_evtMsgTx: {
        m->destEndpoint = t->sendDest;
        // The message points into this node's own vectors rather than at copies, so sendTo and
        // sendPayload must not change while the send is using them. An empty sendTo becomes a null
        // block of length 0.
        m->to = VQM_Block{static_cast<int>(t->sendTo.size()), t->sendTo.empty() ? nullptr : t->sendTo.data()};
        m->payload = VQM_Block{static_cast<int>(t->sendPayload.size()), t->sendPayload.data()};
        t->lastSendResult = Messenger_Send(m);
        ++t->sends;
        // Cleared whatever the send returned, so one request means one attempt and a refused send
        // is not repeated.
        Node_ClearFlags(node, VQM_FLAG_TX);
        return t->lastSendResult;
    }
    case enVQM_evtMsgRx:
        t->rxPayloads.push_back(BlockBytes(m->payload));
        t->rxFrom.push_back(BlockBytes(m->from));
        // The incoming payload is recorded above before it is replaced here. The reply bytes
        // belong to the node, so they remain valid after this call returns.
        if (t->rxResult == 2) {
            m->payload = VQM_Block{static_cast<int>(t->responsePayload.size()), t->responsePayload.data()};
        }
        return t->rxResult;
    case enVQM_evtMsgRxResponse:
        t->responses.push_back(BlockBytes(m->payload));
        t->responseFrom.push_back(BlockBytes(m->from));
        t->responseSlotAddress.push_back(BlockBytes(m->slotAddress));
        return 0;
    default: return Node_Unsupported(__FILE__, __LINE__, "nCC", "TestNode", operation);
    }
}

// Clears the head and the recordings only. The scripted fields, sends and lastSendResult keep
// their values, so a test that reuses a node must set those itself.
inline void TestNode_Reset(TestNode* t)
{
    Node_ResetHead(&t->head, &TestNode_Operate);
    t->events.clear();
    t->rxPayloads.clear();
    t->rxFrom.clear();
    t->responses.clear();
    t->responseFrom.clear();
    t->responseSlotAddress.clear();
}

// A scriptable slot device: frames written go to `written`; frames queued in `inbox` are read.
struct FakeDevice {
    // Must stay first, since the device callbacks cast a VQM_SlotDevice or VQM_Node pointer back
    // to FakeDevice.
    VQM_SlotDevice device;
    std::vector<std::pair<Bytes, Bytes>> inbox;  // frame, source address
    std::vector<std::pair<Bytes, Bytes>> written;
    int openResult = 0;
    // Taken off the length that a write reports, to imitate a short write: with 3 here, a 10-byte
    // frame reports 7 but is still recorded whole.
    int writeShortBy = 0;
    int infoGetResult = 0;
    // Borrowed pointers; the nodes' info must outlive any info request made to this device.
    std::vector<const VQM_NodeInfo*> peers;
    std::vector<int> ops;
    int polls = 0;
};

inline int FakeDevice_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    auto* f = reinterpret_cast<FakeDevice*>(node);
    f->ops.push_back(operation);
    switch (operation) {
    case enVQM_oprDevOpen:
        // TestTree::Tick polls only devices that carry the idle flag, so a failed open does not
        // make the device eligible for polling.
        if (f->openResult == 0) {
            Node_StoreFlags(node, VQM_FLAG_IDLE);
        }
        return f->openResult;
    case enVQM_oprDevInfoGet: {
        if (f->infoGetResult != 0) {
            return f->infoGetResult;
        }
        auto* list = reinterpret_cast<uint8_t*>(arg1);
        // arg2 is the room in the caller's list, in bytes. It is checked before anything is
        // written, so a list that is too small is left untouched and an exact fit is accepted.
        if (arg2 < NodeList_Bytes(static_cast<uint32_t>(f->peers.size()))) {
            return enVQM_ccBufferTooSmall;
        }
        NodeList_PutCount(list, static_cast<uint32_t>(f->peers.size()));
        for (size_t i = 0; i < f->peers.size(); ++i) {
            NodeList_PutEntry(list, static_cast<uint32_t>(i), f->peers[i]);
        }
        return 0;
    }
    default: return 0;
    }
}

// Hands out the oldest queued frame and returns its length, or 0 when there is none. On entry
// address->length is the room for the source address; on success it becomes the address's real
// length.
inline int FakeDevice_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address)
{
    auto* f = reinterpret_cast<FakeDevice*>(device);
    if (f->inbox.empty()) {
        return 0;
    }
    // Copies the pair instead of binding a reference, because the erase on the next line destroys
    // or overwrites that element.
    auto [frame, source] = f->inbox.front();
    f->inbox.erase(f->inbox.begin());
    // The entry has already left the inbox, so a frame or address that does not fit is dropped and
    // reads as 0, like an empty inbox.
    if (static_cast<int>(frame.size()) > size || static_cast<int>(source.size()) > address->length) {
        return 0;
    }
    std::memcpy(buffer, frame.data(), frame.size());
    std::memcpy(address->data, source.data(), source.size());
    address->length = static_cast<int>(source.size());
    return static_cast<int>(frame.size());
}

inline int FakeDevice_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address)
{
    auto* f = reinterpret_cast<FakeDevice*>(device);
    f->written.emplace_back(Bytes(frame, frame + length), BlockBytes(*address));
    return length - f->writeShortBy;
}

inline void FakeDevice_Poll(VQM_SlotDevice* device) { ++reinterpret_cast<FakeDevice*>(device)->polls; }

// Installs the callbacks and the device description, but leaves the inbox, the written frames, the
// scripted results and the counters as they were.
inline void FakeDevice_Reset(FakeDevice* f, int kind = enVQM_slotSerial)
{
    Node_ResetHead(&f->device.head, &FakeDevice_Operate);
    f->device.read = &FakeDevice_Read;
    f->device.write = &FakeDevice_Write;
    f->device.poll = &FakeDevice_Poll;
    f->device.kind = kind;
    f->device.maxFrame = VQM_SLOT_FRAME_SIZE;
    std::memset(f->device.addressFormat, 0, sizeof f->device.addressFormat);
    f->device.addressFormat[0] = 'a';
}

#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/HI08Dev.h"

// A whole tree for tests: Root + PathFind, test nodes at 1 and 5..10, the serial slot over a
// fake device, the DSP slot over the emulated host interface, the UDP slot without a device.
struct TestTree {
    TestNode nodes[11];  // index = endpoint (1, 5..10 used)
    FakeDevice serial;

    // Rebuilds the shared tree, path finder, slots and host interface from scratch, so only one
    // TestTree can be in use at a time. Endpoint 0 is the root, 1 and 5 to 10 are test nodes, and
    // 2 to 4 are the slots. Nothing is initialised until Init is called.
    void Build(bool withSerial = true)
    {
        Node_ResetTree();
        PathFind_Reset();
        Slot_ResetAll();
        HI08Dev_Reset();
        for (auto& n : nodes) {
            TestNode_Reset(&n);
        }
        FakeDevice_Reset(&serial);
        VQM_Node* creator = Node_Creator();
        Node_AttachChild(creator, &Node_Root()->head);
        Endpoint_Register(0, &Node_Root()->head);
        Node_AttachChild(&Node_Root()->head, &PathFind_Node()->head);
        Node_AttachChild(creator, &nodes[1].head);
        Endpoint_Register(1, &nodes[1].head);
        // Without the serial device the slot still takes its endpoint, but it has a null device
        // and the device is not added to the table, so Tick never polls it.
        Slot_AttachDevice(Slot_Serial(), withSerial ? &serial.device : nullptr);
        Slot_AttachDevice(Slot_HI08(), &HI08Dev_Device()->device);
        Slot_AttachDevice(Slot_Socket(), nullptr);
        VQM_SlotNode* slots[3] = {Slot_Serial(), Slot_HI08(), Slot_Socket()};
        // Array order decides the endpoints: serial gets 2, HI08 gets 3 and socket gets 4.
        for (int i = 0; i < 3; ++i) {
            Node_AttachChild(creator, &slots[i]->head);
            Endpoint_Register(2 + i, &slots[i]->head);
        }
        if (withSerial) {
            SlotDeviceTable_Add(&serial.device);
        }
        SlotDeviceTable_Add(&HI08Dev_Device()->device);
        for (int e = 5; e <= 10; ++e) {
            Node_AttachChild(creator, &nodes[e].head);
            Endpoint_Register(e, &nodes[e].head);
        }
        // Runs last, when endpoints 0 to 10 have all been registered.
        Node_BuildRemoteEndpoints();
    }

    // Call after Build. Test nodes load their flags from initFlags on this event, so script that
    // field first.
    void Init() { Node_Call(Node_Creator(), enVQM_evtInit); }

    // One main-loop tick: the slot poll pass, then the idle event.
    void Tick()
    {
        // The table is walked until the first null entry, which ends the loop through the
        // condition itself.
        for (int i = 0; VQM_SlotDevice* d = SlotDeviceTable_At(i); ++i) {
            if (d->poll != nullptr && Node_HasFlags(&d->head, VQM_FLAG_IDLE)) {
                d->poll(d);
            }
        }
        Node_Call(Node_Creator(), enVQM_evtIdle);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            Tick();
        }
    }

    // Makes the node at endpoint e send once in the next pass.
    void Send(int e, int dest, Bytes to = {}, Bytes payload = {0x80, 'h', 'i', 0})
    {
        // Only stores the request; the send happens in a later Tick and its outcome lands in
        // lastSendResult. There is one set of fields per node, so a second call before that pass
        // replaces the first. Only endpoints 1 and 5 to 10 are attached to the tree.
        nodes[e].sendDest = dest;
        nodes[e].sendTo = std::move(to);
        nodes[e].sendPayload = std::move(payload);
        Node_SetFlags(&nodes[e].head, VQM_FLAG_TX);
    }
};
