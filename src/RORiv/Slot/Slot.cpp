/*
 * Moves messages between the node system and a slot's device, in both directions. Inbound, the
 * idle operation runs Slot_Poll, which reads one frame into slot->frame and swaps the idle flag
 * for the transmit flag; MessageTx then parses that frame, hands it to the messenger and makes the
 * slot idle again. Outbound, forwarded messages and responses settle a next-hop address and go
 * through Slot_WriteFrame, which builds in txFrame. A peer list request shares the inbound path:
 * nodeListState goes from 0 to 1 to 2 and back to 0, with the finished list kept in slot->frame.
 * The slot records and the device table are file-wide and are reset once during static
 * initialisation.
 */
#include "RORiv/Slot/Slot.h"

#include "VQKernel/VQDebug.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

VQM_SlotNode slotSerial;
VQM_SlotNode slotHI08;
VQM_SlotNode slotSocket;
VQM_SlotDevice* deviceTable[VQM_SLOT_DEVICE_TABLE_SIZE];

// Most entries a list can hold in the frame buffer, at one pointer-sized value each. With the
// 4-byte command slot the capacity is 2048 - 4 = 2044; less 4 more bytes that leaves 2040, so 255
// entries where uintptr_t has 8 bytes.
constexpr int kMaxListEntries = static_cast<int>((VQM_SLOT_NODE_LIST_CAPACITY - 4) / sizeof(uintptr_t));

bool TraceOn(const VQM_SlotNode* slot) { return (slot->head.flags.load() & VQM_FLAG_TRACE) != 0; }

// Each failure here is about a frame that came in: limited at its place.
#define Fail(line, name, code, text)            \
    ([&]() {                                    \
        VQM_PEER_FAULT(name, code, "%s", text); \
        return static_cast<int>(code);          \
    }())

// Both address blocks point into the slot's own byte arrays, so a slot record must stay where it
// is: a copy would still point at the first one's bytes.
void ResetSlot(VQM_SlotNode* slot)
{
    Node_ResetHead(&slot->head, &VQM_Slot);
    slot->frameLength = 0;
    slot->sourceAddress = VQM_Block{0, slot->sourceAddressBytes};
    slot->sendAddress = VQM_Block{0, slot->sendAddressBytes};
    std::memset(slot->sourceAddressBytes, 0, sizeof slot->sourceAddressBytes);
    std::memset(slot->sendAddressBytes, 0, sizeof slot->sendAddressBytes);
    slot->nodeListState = 0;
    slot->requesterEndpoint = 0;
}

// Takes the slot's part of To into the send address.
int TakeSlotAddress(VQM_SlotNode* slot, VQM_Message* m, const char* context)
{
    VQM_SlotDevice* device = Slot_Device(slot);
    VQM_Block part;
    const int r = Messenger_MeasureSlotAddress(m, &part, device != nullptr ? device->addressFormat : "");
    if (r < 0) {
        return r;
    }
    // The length is tested before the copy because sendAddressBytes holds 32 bytes. A part of 33
    // bytes is refused and the previous send address stays as it was.
    if (part.length > VQM_SLOT_ADDRESS_CAPACITY) {
        Node_TraceLocation(__FILE__, __LINE__, "nCC", enVQM_ccAddressTooLong);
        Trace_Printf("%s\r\n", context);
        return enVQM_ccAddressTooLong;
    }
    if (part.length > 0) {
        std::memmove(slot->sendAddressBytes, part.data, static_cast<size_t>(part.length));
    }
    // The block points at the slot's own copy, so it does not depend on the message's memory. An
    // empty part gives a block of length 0.
    slot->sendAddress = VQM_Block{part.length, slot->sendAddressBytes};
    return 0;
}

int MessageTx(VQM_SlotNode* slot, VQM_Message* m)
{
    int result = 0;
    if (slot->nodeListState == 2) {
        slot->frame[0] = enVQM_nlList;
        // The payload length is worked out from the capped count, so a larger count from the
        // device cannot stretch it: 300 is taken as 255 where uintptr_t has 8 bytes.
        const uint32_t count = std::min<uint32_t>(NodeList_GetCount(slot->frame + VQM_NODE_LIST_COUNT_OFFSET),
                                                  static_cast<uint32_t>(kMaxListEntries));
        m->payload = VQM_Block{VQM_NODE_LIST_COUNT_OFFSET + static_cast<int>(NodeList_Bytes(count)), slot->frame};
        m->destEndpoint = slot->requesterEndpoint;
        result = Messenger_Send(m);
        // Cleared whatever the send returned, so a list that could not be sent is not tried again.
        slot->nodeListState = 0;
    } else if (slot->frameLength < 2) {
        result = Fail(__LINE__, "nCC", enVQM_ccFrameTooShort, "Size to small\r\n");
    } else {
        const uint8_t type = slot->frame[0];
        // Parsing starts after the type byte, which is why a frame needs at least 2 bytes to get
        // here.
        result = VQM_Messenger(&m->head, enVQM_oprMsgParse, reinterpret_cast<uintptr_t>(slot->frame + 1),
                               static_cast<uintptr_t>(slot->frameLength - 1));
        if (result == 0) {
            // Besides giving the sender's address, this stores the pointer to sourceAddressBytes,
            // by which MessageRxResponse recognises a message that came in on this slot.
            m->slotAddress = slot->sourceAddress;
            result = type == VQM_FRAME_RESPONSE ? Messenger_ResponseRx(m) : Messenger_Send(m);
        }
    }
    // Done on every path, so a frame that is too short or does not parse is dropped and cannot
    // keep the slot from going idle.
    slot->frameLength = 0;
    Node_ClearFlags(&slot->head, VQM_FLAG_TX);
    Node_SetFlags(&slot->head, VQM_FLAG_IDLE);
    return result;
}

// The test for "came in here" compares the data pointer, not the address bytes, so equal addresses
// on two slots are not confused.
int MessageRxResponse(VQM_SlotNode* slot, VQM_Message* m)
{
    // A response made here for a message that came in on this slot goes back to where that
    // frame came from. A response that arrived on some slot and is passed on (even out of the
    // slot it arrived on) takes its next hop off To.
    const bool cameInHere = m->slotAddress.data == slot->sourceAddressBytes && m->responseOperation != enVQM_oprRspRx;
    const VQM_Block* address = &slot->sourceAddress;
    if (!cameInHere) {
        const int r = TakeSlotAddress(slot, m, "enVQM_evtMsgRxResponse");
        if (r < 0) {
            return r;
        }
        address = &slot->sendAddress;
    }
    return Slot_WriteFrame(slot, m, address, VQM_FRAME_RESPONSE);
}

void TraceBytes(const uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        Trace_Printf(" 0x%02x", bytes[i]);
    }
}

}  // namespace

const char* Slot_KindName(int kind)
{
    switch (kind) {
    case enVQM_slotHI08: return "Slot HI08";
    case enVQM_slotSPI: return "Slot SPI";
    case enVQM_slotMIDI: return "Slot MIDI";
    case enVQM_slotSerial: return "Slot Serial";
    case enVQM_slotSocket: return "Slot Socket";
    case enVQM_slot1394: return "Slot 1394";
    default: return "";
    }
}

int SlotDevice_Operate(VQM_SlotDevice* device, int operation, uintptr_t arg1, uintptr_t arg2)
{
    if (device == nullptr || device->head.operate == nullptr) {
        return enVQM_ccError;
    }
    return device->head.operate(&device->head, operation, arg1, arg2);
}

// The cast works because head is the first member of VQM_SlotDevice, so nothing but a device's
// head may be attached as a slot's child. Without a child the result is null.
VQM_SlotDevice* Slot_Device(VQM_SlotNode* slot) { return reinterpret_cast<VQM_SlotDevice*>(slot->head.child); }

void Slot_AttachDevice(VQM_SlotNode* slot, VQM_SlotDevice* device)
{
    // Clearing the link first makes the new device replace the former one. The former device is
    // not closed here.
    slot->head.child = nullptr;
    if (device != nullptr) {
        Node_AttachChild(&slot->head, &device->head);
    }
}

int VQM_Slot(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* slot = Node_RecordOf<VQM_SlotNode>(node);
    VQM_Message* m = Message_From(arg1);
    int result = 0;
    switch (operation) {
    case enVQM_evtInit: {
        slot->nodeListState = 0;
        slot->frameLength = 0;
        slot->sourceAddress = VQM_Block{0, slot->sourceAddressBytes};
        slot->sendAddress = VQM_Block{0, slot->sendAddressBytes};
        node->type.store(enVQM_typeSlot);
        // Without a device the slot stays not ready, as when its device fails to open.
        result = SlotDevice_Operate(Slot_Device(slot), enVQM_oprDevOpen);
        if (result == 0) {
            Node_StoreFlags(node, VQM_FLAG_IDLE);
        }
        break;
    }
    case enVQM_evtKill:
        // Having no device is not an error when the slot is shut down, whereas SlotDevice_Operate
        // would return enVQM_ccError for it.
        result = Slot_Device(slot) != nullptr ? SlotDevice_Operate(Slot_Device(slot), enVQM_oprDevClose) : 0;
        break;
    case enVQM_evtIdle:
        Slot_Poll(slot);
        result = 0;
        break;
    case enVQM_evtMsgTx: result = MessageTx(slot, m); break;
    case enVQM_evtMsgRxFwd:
        // The address must be taken first, since the write below sends to slot->sendAddress.
        result = TakeSlotAddress(slot, m, "enVQM_evtMsgRxFwd");
        if (result == 0) {
            result = Slot_WriteFrame(slot, m, &slot->sendAddress, VQM_FRAME_MESSAGE);
            if (result == 0) {
                result = enVQM_ccDoneNoResponse;  // the answer comes later as an 'R' frame
            }
        }
        break;
    case enVQM_evtMsgRx:
        if (m->payload.length >= 1 && m->payload.data != nullptr && m->payload.data[0] == enVQM_nlRequest) {
            SlotDevice_Operate(Slot_Device(slot), enVQM_oprDevInfoReq);
            // From here Slot_Poll asks the device for its list on each call until it returns 0.
            // Another request before then asks the device anew and keeps the state at 1.
            slot->nodeListState = 1;
            result = enVQM_ccDoneNoResponse;
        } else {
            result = Node_Unsupported(__FILE__, __LINE__, "nCC", "VQM_Slot", operation);
        }
        break;
    case enVQM_evtMsgRxResponse: result = MessageRxResponse(slot, m); break;
    default: result = Node_Unsupported(__FILE__, __LINE__, "nCC", "VQM_Slot", operation); break;
    }
    node->lastResult.store(result);
    return result;
}

namespace {
// Relaxed order is enough because no other data is published through this count.
std::atomic<uint32_t> framesTaken{0};
}  // namespace

uint32_t Slot_FramesTaken() { return framesTaken.load(std::memory_order_relaxed); }

void Slot_Poll(VQM_SlotNode* slot)
{
    VQM_SlotDevice* device = Slot_Device(slot);
    if (device == nullptr) {
        return;
    }
    if (slot->nodeListState == 1) {
        // The list is written past the command slot, so MessageTx can send the buffer as it lies.
        // A result other than 0 falls through to the read below, so frames still come in while the
        // device gathers its peers.
        const int r = SlotDevice_Operate(device, enVQM_oprDevInfoGet,
                                         reinterpret_cast<uintptr_t>(slot->frame + VQM_NODE_LIST_COUNT_OFFSET),
                                         static_cast<uintptr_t>(VQM_SLOT_NODE_LIST_CAPACITY));
        if (r == 0) {
            if (TraceOn(slot)) {
                Trace_Printf("Node list received\r\n");
            }
            slot->frame[0] = enVQM_nlList;
            slot->nodeListState = 2;
            Node_ClearFlags(&slot->head, VQM_FLAG_IDLE);
            Node_SetFlags(&slot->head, VQM_FLAG_TX);
            // Leaves before the read, which would overwrite the list waiting in slot->frame.
            return;
        }
    }
    if (device->read == nullptr) {
        return;
    }
    slot->sourceAddress = VQM_Block{VQM_SLOT_ADDRESS_CAPACITY, slot->sourceAddressBytes};
    const int length = device->read(device, slot->frame, VQM_SLOT_FRAME_SIZE, &slot->sourceAddress);
    // The device sets this length, so it is checked before anything copies by it: 40 or -1 becomes
    // 0.
    if (slot->sourceAddress.length < 0 || slot->sourceAddress.length > VQM_SLOT_ADDRESS_CAPACITY) {
        slot->sourceAddress.length = 0;
    }
    // Restored in case the device changed the pointer, because MessageRxResponse relies on it to
    // recognise this slot.
    slot->sourceAddress.data = slot->sourceAddressBytes;
    if (length <= 0 || length > VQM_SLOT_FRAME_SIZE) {
        return;
    }
    // Counted before the type test, so a dropped frame also shows that more may be waiting.
    framesTaken.fetch_add(1, std::memory_order_relaxed);
    slot->frameLength = length;
    if (TraceOn(slot)) {
        Slot_TraceFrame(slot, length, 0, slot->frame);
    }
    const uint8_t type = slot->frame[0];
    if (type == VQM_FRAME_MESSAGE || type == VQM_FRAME_RESPONSE) {
        Node_ClearFlags(&slot->head, VQM_FLAG_IDLE);
        Node_SetFlags(&slot->head, VQM_FLAG_TX);
    } else {
        slot->frameLength = 0;  // other frame types are dropped
    }
}

int Slot_WriteFrame(VQM_SlotNode* slot, VQM_Message* m, const VQM_Block* address, uint8_t type)
{
    slot->txFrame[0] = type;
    const int n = Messenger_SerializeBlocks(m, slot->txFrame + 1, VQM_SLOT_FRAME_SIZE - 1);
    if (n < 1) {
        return n;
    }
    const int length = n + 1;
    // An address from elsewhere, such as sourceAddress, is copied into sendAddress, with its
    // length clamped to 0..32. Both the trace and the device's write then use that one block. A
    // null address leaves the previous send address in use.
    if (address != &slot->sendAddress && address != nullptr) {
        const int bytes = std::clamp(address->length, 0, VQM_SLOT_ADDRESS_CAPACITY);
        if (bytes > 0 && address->data != nullptr) {
            std::memmove(slot->sendAddressBytes, address->data, static_cast<size_t>(bytes));
        }
        slot->sendAddress = VQM_Block{bytes, slot->sendAddressBytes};
    }
    if (TraceOn(slot)) {
        Slot_TraceFrame(slot, length, 1, slot->txFrame);
    }
    VQM_SlotDevice* device = Slot_Device(slot);
    // A missing device or write function counts as 0 bytes written. As length is at least 2 here,
    // that ends in the error below, as does a partial write.
    const int written = (device != nullptr && device->write != nullptr)
                            ? device->write(device, slot->txFrame, length, &slot->sendAddress)
                            : 0;
    if (written != length) {
        Node_TraceLocation(__FILE__, __LINE__, "nCC", enVQM_ccErrorAck);
        Trace_Printf("Error writing [%i,%i]\r\n", length, written);
        return enVQM_ccErrorAck;
    }
    return 0;
}

int Slot_TraceFrame(VQM_SlotNode* slot, int length, int direction, const uint8_t* frame)
{
    VQM_SlotDevice* device = Slot_Device(slot);
    Trace_Printf("%s%s", Slot_KindName(device != nullptr ? device->kind : 0), direction == 0 ? " Rx::" : " Tx::");
    if (frame == nullptr || length < 1) {
        return Fail(__LINE__, "nCC", enVQM_ccBadFrameType, "Unknown MSG\r\n");
    }
    switch (frame[0]) {
    case VQM_FRAME_MIDI: Trace_Printf("Midi msg\r\n"); return 0;
    case VQM_FRAME_TEXT: {
        // The text need not be terminated: print no more than the frame holds.
        const auto* text = reinterpret_cast<const char*>(frame + 1);
        Trace_Printf("%s", Text_EscapedField(text, static_cast<size_t>(length - 1)).c_str());
        return 0;
    }
    case VQM_FRAME_MESSAGE: Trace_Printf("Message\r\n"); break;
    case VQM_FRAME_RESPONSE: Trace_Printf("Response\r\n"); break;
    default: return Fail(__LINE__, "nCC", enVQM_ccBadFrameType, "Unknown MSG\r\n");
    }
    // The number in brackets is the length of the whole frame, type byte included.
    Trace_Printf("    Node Addr: (%3i)", length);
    Node_TraceAddress(direction == 0 ? &slot->sourceAddress : &slot->sendAddress);
    Trace_Printf("\r\n");
    const uint8_t* pos = frame + 1;
    int left = length - 1;
    // Walks the blocks one by one. One or two bytes left over at the end are ignored and still
    // give 0.
    while (left >= 3) {
        const uint8_t tag = pos[0];
        const char* label = nullptr;
        bool address = false;
        switch (tag & 0xF8) {
        case SrlzTag_Protocol: label = "    Protocol : "; break;
        case SrlzTag_To:
            label = "    To       : ";
            address = true;
            break;
        case SrlzTag_From:
            label = "    From     : ";
            address = true;
            break;
        case SrlzTag_Private: label = "    Private  : "; break;
        case SrlzTag_Payload: label = "    Payload  : "; break;
        default: return Fail(__LINE__, "nCC", enVQM_ccBadBlockTag, "Unsupported TAG\r\n");
        }
        // The low three bits of the tag tell how many length bytes follow it. More than 4 would
        // not fit blockLength, and the tag with its length bytes must lie within what is left:
        // with left = 3, k = 2 passes and k = 3 fails.
        const int k = tag & 0x07;
        if (k > 4 || k + 1 > left) {
            return enVQM_ccBadMessage;
        }
        uint32_t blockLength = 0;
        // The length is stored low byte first, so the loop runs from the last byte down: 0x2c 0x01
        // gives 0x012c, or 300. With k = 0 the length is 0.
        for (int i = k; i >= 1; --i) {
            blockLength = (blockLength << 8) | pos[i];
        }
        Trace_Printf("%s(%3i)", label, static_cast<int>(blockLength));
        const int available = left - (k + 1);
        // Compared as unsigned, so a length such as 0xffffffff counts as too large instead of
        // turning into -1. With a length of 300 and 120 bytes available, 120 is used and the check
        // below then ends the walk.
        const int shown = blockLength > static_cast<uint32_t>(available) ? available : static_cast<int>(blockLength);
        const uint8_t* bytes = pos + k + 1;
        if (address) {
            const VQM_Block block{shown, const_cast<uint8_t*>(bytes)};
            Node_TraceAddress(&block);
        } else {
            // At most 10 bytes are printed; the number before them still gives the full length.
            TraceBytes(bytes, std::min(shown, 10));
        }
        Trace_Printf("\r\n");
        if (shown != static_cast<int>(blockLength)) {
            return enVQM_ccBadMessage;  // the block runs past the frame
        }
        pos = bytes + shown;
        left = available - shown;
    }
    return 0;
}

VQM_SlotNode* Slot_Serial() { return &slotSerial; }
VQM_SlotNode* Slot_HI08() { return &slotHI08; }
VQM_SlotNode* Slot_Socket() { return &slotSocket; }

int SlotDeviceTable_Add(VQM_SlotDevice* device)
{
    // Entries are filled from the front and only removed all at once, so there are no gaps and a
    // device already in the table is met before the first free entry. Adding it again returns its
    // old position. A null device stores nothing and gets the first free position.
    for (int i = 0; i < VQM_SLOT_DEVICE_TABLE_SIZE; ++i) {
        if (deviceTable[i] == device) {
            return i;
        }
        if (deviceTable[i] == nullptr) {
            deviceTable[i] = device;
            return i;
        }
    }
    return -1;
}

VQM_SlotDevice* SlotDeviceTable_At(int index)
{
    if (index < 0 || index >= VQM_SLOT_DEVICE_TABLE_SIZE) {
        return nullptr;
    }
    return deviceTable[index];
}

void SlotDeviceTable_Clear()
{
    // Only the pointers are forgotten; the devices are neither closed nor freed.
    for (auto& entry : deviceTable) {
        entry = nullptr;
    }
}

void Slot_ResetAll()
{
    ResetSlot(&slotSerial);
    ResetSlot(&slotHI08);
    ResetSlot(&slotSocket);
    SlotDeviceTable_Clear();
}

namespace {
// Runs the reset during static initialisation. It stands after the slot records because objects in
// one source file are initialised in the order they are defined; placed earlier, it could have its
// work undone by their own initialisation.
[[maybe_unused]] const bool slotsReady = (Slot_ResetAll(), true);
}  // namespace
