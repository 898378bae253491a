// Feeds arbitrary bytes to a slot as a received frame: the frame trace, the block parser and
// the whole delivery path (routing, responses, forwarding through the DSP slot) must stay
// inside the bytes that arrived.
#include "RORiv/Node/Node.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/HI08Dev.h"
#include "RORiv/Slot/Slot.h"
#include "VQKernel/VQDebug.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Echo {
    VQM_Node head;
    uint8_t answer[4] = {0x81, 'o', 'k', 0};
};

// Answers by the first payload byte: every completion code a receiver can give.
int Echo_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* e = reinterpret_cast<Echo*>(node);
    switch (operation) {
    case enVQM_evtInit: Node_StoreFlags(node, VQM_FLAG_IDLE); return 0;
    case enVQM_evtMsgRx: {
        VQM_Message* m = Message_From(arg1);
        const uint8_t kind = m->payload.length > 0 ? m->payload.data[0] : 0;
        switch (kind % 4) {
        case 0: return 0;
        case 1: return 1;
        case 2: m->payload = VQM_Block{4, e->answer}; return 2;
        default: return -8;
        }
    }
    default: return 0;
    }
}

Echo server1;
Echo server2;

void BuildTree()
{
    Node_ResetTree();
    PathFind_Reset();
    Slot_ResetAll();
    HI08Dev_Reset();
    VQM_Node* creator = Node_Creator();
    Node_AttachChild(creator, &Node_Root()->head);
    Endpoint_Register(0, &Node_Root()->head);
    Node_AttachChild(&Node_Root()->head, &PathFind_Node()->head);
    Slot_AttachDevice(Slot_HI08(), &HI08Dev_Device()->device);
    Node_AttachChild(creator, &Slot_HI08()->head);
    Endpoint_Register(3, &Slot_HI08()->head);
    SlotDeviceTable_Add(&HI08Dev_Device()->device);
    for (auto [e, node] : {std::pair{6, &server1}, std::pair{7, &server2}}) {
        Node_ResetHead(&node->head, &Echo_Operate);
        Node_AttachChild(creator, &node->head);
        Endpoint_Register(e, &node->head);
    }
    Node_BuildRemoteEndpoints();
    Node_Call(creator, enVQM_evtInit);
    PathFind_Node()->state = 2;  // no discovery traffic of its own
}

void Tick()
{
    HI08Dev_Poll(&HI08Dev_Device()->device);
    Node_Call(Node_Creator(), enVQM_evtIdle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trace_SetOutputFlags(0);
    BuildTree();
    const size_t length = std::min<size_t>(size, VQM_SLOT_FRAME_SIZE);
    // An exact-size copy, so that any read past the frame is caught.
    std::vector<uint8_t> exact(data, data + length);
    VQM_SlotNode* slot = Slot_HI08();
    Slot_TraceFrame(slot, static_cast<int>(exact.size()), 0, exact.data());
    if (exact.size() > 1) {
        VQM_Message probe{};
        Message_Reset(&probe);
        Messenger_ParseFrame(&probe, static_cast<int>(exact.size() - 1), exact.data() + 1);
    }

    // The same bytes as a frame the slot has just read from DSP 1.
    if (length > 0) {
        std::memcpy(slot->frame, data, length);
    }
    slot->frameLength = static_cast<int>(length);
    slot->sourceAddressBytes[0] = 0x61;
    slot->sourceAddressBytes[1] = 0x01;
    slot->sourceAddress = VQM_Block{2, slot->sourceAddressBytes};
    Node_ClearFlags(&slot->head, VQM_FLAG_IDLE);
    Node_SetFlags(&slot->head, VQM_FLAG_TX);
    Messenger_Idle(Node_Messenger());
    // Whatever went out through a DSP comes back and is handled too.
    for (int i = 0; i < 12; ++i) {
        Tick();
    }
    return 0;
}
