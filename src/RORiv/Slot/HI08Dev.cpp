/*
 * Carries frames between the slot layer and four DSP mailboxes held in static memory. A write
 * queues a frame in the addressed DSP's tx ring, one poll moves it into that DSP's mailbox, a
 * later poll moves it from there into the rx ring, and a read hands it up with the DSP's index as
 * its address. A nonzero length marks a ring entry as full and a status word marks a mailbox as
 * full, so clearing that one value frees the place. HI08Dev_Reset installs the handlers, and
 * HI08Dev_Open must follow, because polls skip a DSP whose ready is 0. Rings and mailboxes have no
 * lock, so calls that touch them must not overlap.
 */
#include "RORiv/Slot/HI08Dev.h"

#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQWake.h"

#include <cstdio>
#include <cstring>

namespace {

struct HI08Mailbox {
    // The upper half is 0x00A5 while a message waits and the lower half is its byte count: 300
    // bytes give 0xA5012C. Zero means empty, whatever the buffer still holds.
    uint32_t status = 0;
    uint8_t buffer[HI08_MAILBOX_SIZE];
};

HI08Mailbox mailboxes[HI08_DSP_COUNT];
HI08Device hi08;

// The cast holds only while device stays the first member of HI08Device.
HI08Device* RecordOf(VQM_SlotDevice* device) { return reinterpret_cast<HI08Device*>(device); }

bool TraceOn(const HI08Device* d) { return (d->device.head.flags.load() & VQM_FLAG_TRACE) != 0; }

void TraceBytes(const uint8_t* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        Trace_Printf("0x%02x ", bytes[i]);
        if ((i + 1) % 10 == 0) {
            Trace_Printf("\r\n\t");
        }
    }
    Trace_Printf("\r\n");
}

void EmptyRing(HI08Ring* ring)
{
    for (auto& entry : ring->entries) {
        entry.length = 0;
    }
    ring->writeIndex = 0;
    ring->readIndex = 0;
}

// The write index moves on unless that would make it meet the read index.
void AdvanceWrite(HI08Ring* ring)
{
    // With two entries, the first write at 0 moves the index to 1. A second write fills entry 1,
    // but the next index would be 0, where the reader still stands, so the index stays on the full
    // entry and the next write is refused by its nonzero length.
    const int next = (ring->writeIndex + 1) % HI08_RING_ENTRIES;
    if (next != ring->readIndex) {
        ring->writeIndex = next;
    }
}

// The read index moves on unless it sits on the write index.
void AdvanceRead(HI08Ring* ring)
{
    if (ring->readIndex != ring->writeIndex) {
        ring->readIndex = (ring->readIndex + 1) % HI08_RING_ENTRIES;
    }
}

// The DSP index is the value of the address's one unsigned field; -1 when there is none.
int AddressIndex(const VQM_Block* address)
{
    if (address == nullptr || address->data == nullptr || address->length < 1) {
        return -1;
    }
    const uint8_t tag = address->data[0];
    // The low four bits of the tag count the value bytes that follow, least significant first, so
    // a count of 1 and the byte 0x02 give index 2. A count of 0 gives index 0, and bytes after the
    // field are ignored.
    const int n = tag & 0x0F;
    if ((tag & 0xF0) != SrlzTag_Unsigned || n > 4 || n + 1 > address->length) {
        return -1;
    }
    uint32_t v = 0;
    for (int i = n; i >= 1; --i) {
        v = (v << 8) | address->data[i];
    }
    return v < HI08_DSP_COUNT ? static_cast<int>(v) : -1;
}

int CopyTxEntry(HI08Entry* entry, const uint8_t* frame, int length)
{
    // The limit is exclusive: 2,047 bytes is the longest frame queued. Length 0 must be refused
    // because it would mark the entry as free.
    if (length <= 0 || length >= HI08_MAILBOX_SIZE) {
        return 0;
    }
    std::memcpy(entry->bytes, frame, static_cast<size_t>(length));
    entry->length = length;
    return length;
}

int BuildNodeInfo(HI08Dsp* dsp, int index)
{
    dsp->info = VQM_NodeInfo{};
    SrlzCursor cursor{VQM_NODE_ADDRESS_CAPACITY, dsp->info.addressBytes};
    const int r = Srlz_PutUInt(&cursor, static_cast<uint32_t>(index));
    if (r < 0) {
        return r;
    }
    // The block points into this same record, so a copied HI08Dsp would still refer to the address
    // bytes of the original.
    dsp->info.address = VQM_Block{r, dsp->info.addressBytes};
    dsp->info.serial = static_cast<uint32_t>(index + 1);
    std::snprintf(dsp->info.name, sizeof dsp->info.name, "DSP%i", index + 1);
    dsp->info.productId = 0;
    return 0;
}

void PollReceive(HI08Device* d, int index)
{
    HI08Dsp& dsp = d->dsp[index];
    HI08Entry& entry = dsp.rx.entries[dsp.rx.writeIndex];
    const int id = HI08_DSP_IDS[index];
    uint32_t status = 0;
    int present = 0;
    HI08Emu_ReadStatus(id, &status, &present);
    // When the rx ring is full the message is left in the mailbox, and a later poll tries again.
    if (entry.length != 0 || !present) {
        return;
    }
    const int length = static_cast<int>(status & 0xFFFF);
    if (TraceOn(d)) {
        Trace_Printf("HI08 Rx[0x%06x,%3i]:\r\n\t", status, length);
    }
    const int count = HI08Emu_Read(id, entry.bytes, length);
    if (count != length) {
        Node_TraceLocation(__FILE__, __LINE__, "nCC", -1);
        Trace_Printf("HI08 Rx error [%i,%i]\n\r", index, count);
    }
    if (TraceOn(d)) {
        TraceBytes(entry.bytes, count > 0 ? count : 0);
    }
    // The length is set only after a complete read, since a nonzero length is what makes the entry
    // visible to HI08Dev_Read.
    if (count > 0 && count == length) {
        entry.length = length;
        AdvanceWrite(&dsp.rx);
    }
}

void PollSend(HI08Device* d, int index)
{
    HI08Dsp& dsp = d->dsp[index];
    // A meter request uses up this DSP's send turn. A queued frame stays in the ring and goes out
    // on the next poll, which HI08Dev_Poll arranges because the frame still counts as waiting.
    if (dsp.meterRequest) {
        dsp.meterRequest = false;
        return;
    }
    HI08Entry& entry = dsp.tx.entries[dsp.tx.readIndex];
    if (entry.length == 0) {
        return;
    }
    if (TraceOn(d)) {
        Trace_Printf("HI08 Tx[%3i]:\r\n\t", entry.length);
        TraceBytes(entry.bytes, entry.length);
    }
    const int count = HI08Emu_Write(HI08_DSP_IDS[index], entry.bytes, entry.length);
    if (count != entry.length) {
        Node_TraceLocation(__FILE__, __LINE__, "nCC", -1);
        Trace_Printf("HI08 Tx error [%i,%i]\n\r", index, count);
    }
    // The entry is freed even after a failed write, so the frame is dropped, not retried, and
    // cannot hold up the one behind it.
    entry.length = 0;
    AdvanceRead(&dsp.tx);
}

}  // namespace

int HI08Emu_Index(int id)
{
    for (int i = 0; i < HI08_DSP_COUNT; ++i) {
        if (HI08_DSP_IDS[i] == id) {
            return i;
        }
    }
    return -1;
}

void HI08Emu_ReadStatus(int id, uint32_t* status, int* present)
{
    const int i = HI08Emu_Index(id);
    const uint32_t s = i >= 0 ? mailboxes[i].status : 0;
    const bool message = (s >> 16) == 0x00A5;
    if (present != nullptr) {
        *present = message ? 1 : 0;
    }
    // Without a message the caller's status is left untouched, so callers set it beforehand. An
    // unknown id reads as an empty mailbox.
    if (status != nullptr && message) {
        *status = s;
    }
}

int HI08Emu_Read(int id, uint8_t* destination, int length)
{
    const int i = HI08Emu_Index(id);
    if (i < 0 || destination == nullptr || length < 0 || length > HI08_MAILBOX_SIZE) {
        return 0;
    }
    std::memcpy(destination, mailboxes[i].buffer, static_cast<size_t>(length));
    // Reading consumes the message. A call refused above leaves it in place.
    mailboxes[i].status = 0;
    return length;
}

int HI08Emu_Discard(int id, int length)
{
    const int i = HI08Emu_Index(id);
    if (i >= 0) {
        mailboxes[i].status = 0;
    }
    // The length is returned as given, even for an unknown id; nothing is copied.
    return length;
}

int HI08Emu_Write(int id, const uint8_t* source, int length)
{
    const int i = HI08Emu_Index(id);
    if (i < 0 || source == nullptr || length < 0 || length > HI08_MAILBOX_SIZE) {
        return 0;
    }
    std::memcpy(mailboxes[i].buffer, source, static_cast<size_t>(length));
    // The mask cannot cut the length, which was limited to 2,048 above.
    mailboxes[i].status = HI08_STATUS_MESSAGE | static_cast<uint32_t>(length & 0xFFFF);
    return length;
}

int HI08Emu_Ready(int) { return 1; }

void HI08Emu_Reset()
{
    for (auto& box : mailboxes) {
        box.status = 0;
    }
}

// Opening drops whatever the rings held but leaves the emulated mailboxes alone, so a message
// still in one arrives after the open. If the node info cannot be built, the function returns
// before it marks the device idle.
int HI08Dev_Open(HI08Device* d)
{
    d->device.head.type.store(enVQM_typeHI08Device);
    std::memset(d->device.addressFormat, 0, sizeof d->device.addressFormat);
    d->device.addressFormat[0] = 'a';
    d->device.maxFrame = VQM_SLOT_FRAME_SIZE;
    for (int i = 0; i < HI08_DSP_COUNT; ++i) {
        HI08Dsp& dsp = d->dsp[i];
        dsp.ready = HI08Emu_Ready(HI08_DSP_IDS[i]);
        EmptyRing(&dsp.tx);
        EmptyRing(&dsp.rx);
        dsp.meterRequest = false;
        const int r = BuildNodeInfo(&dsp, i);
        if (r < 0) {
            return r;
        }
    }
    Node_StoreFlags(&d->device.head, VQM_FLAG_IDLE);
    return 0;
}

// The arguments depend on the operation: for the info list, arg1 is the destination and arg2 its
// capacity in bytes; for a meter request, arg1 is the DSP index. Operations not named here,
// closing included, succeed without doing anything.
int HI08Dev_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2)
{
    auto* d = reinterpret_cast<HI08Device*>(node);
    switch (operation) {
    case enVQM_oprDevOpen: return HI08Dev_Open(d);
    case enVQM_oprDevInfoReq: return 0;  // the DSPs are always there: nothing to ask
    case enVQM_oprDevInfoGet: {
        auto* list = reinterpret_cast<uint8_t*>(arg1);
        if (list == nullptr || arg2 < NodeList_Bytes(HI08_DSP_COUNT)) {
            return enVQM_ccBufferTooSmall;
        }
        NodeList_PutCount(list, HI08_DSP_COUNT);
        for (int i = 0; i < HI08_DSP_COUNT; ++i) {
            NodeList_PutEntry(list, static_cast<uint32_t>(i), &d->dsp[i].info);
        }
        return 0;
    }
    case enVQM_oprDevMeterReq:
        // An index of 4 or more is ignored, yet the call still returns 0.
        if (arg1 < HI08_DSP_COUNT) {
            d->dsp[arg1].meterRequest = true;
        }
        return 0;
    case enVQM_oprDevSetParam: return enVQM_ccUnsupported;
    default: return 0;
    }
}

// Queues the frame without touching the mailbox. The result is the number of bytes queued; 0
// stands for a bad address, a full ring or a refused length.
int HI08Dev_Write(VQM_SlotDevice* device, const uint8_t* frame, int length, const VQM_Block* address)
{
    HI08Device* d = RecordOf(device);
    const int index = AddressIndex(address);
    if (index < 0) {
        return 0;
    }
    HI08Ring& ring = d->dsp[index].tx;
    HI08Entry& entry = ring.entries[ring.writeIndex];
    if (entry.length != 0) {
        Node_TraceLocation(__FILE__, __LINE__, "nCC", -13);
        Trace_Printf("HI08 Tx overflow[%i]\r\n", index);
        return 0;
    }
    const int copied = CopyTxEntry(&entry, frame, length);
    // Only a stored frame moves the index: a refused one must not leave the reader facing an
    // empty entry, which would stall this DSP's path for good.
    if (copied > 0) {
        AdvanceWrite(&ring);
        Wake_DueIn(WAKE_TICK_MS);  // the next poll sends it
    }
    return copied;
}

void HI08Dev_Poll(VQM_SlotDevice* device)
{
    HI08Device* d = RecordOf(device);
    for (int i = 0; i < HI08_DSP_COUNT; ++i) {
        if (d->dsp[i].ready == 0) {
            continue;
        }
        // Receiving comes first so that a message from an earlier poll can leave the mailbox
        // before this poll's send fills it again. It also means that a frame sent now is received
        // on a later poll at the earliest.
        PollReceive(d, i);
        PollSend(d, i);
    }
    // Frames move one step per poll: while any is on its way the device is polled every tick.
    if (HI08Dev_HasFrames(d)) {
        Wake_DueIn(WAKE_TICK_MS);
    }
}

bool HI08Dev_HasFrames(const HI08Device* device)
{
    for (int i = 0; i < HI08_DSP_COUNT; ++i) {
        const HI08Dsp& dsp = device->dsp[i];
        int present = 0;
        HI08Emu_ReadStatus(HI08_DSP_IDS[i], nullptr, &present);
        // Looking at the read entry is enough: frames are taken in order, so when that entry is
        // empty the whole ring is. A received frame keeps the polls going until HI08Dev_Read takes
        // it.
        if (dsp.ready != 0 && (dsp.tx.entries[dsp.tx.readIndex].length != 0 ||
                               dsp.rx.entries[dsp.rx.readIndex].length != 0 || present != 0)) {
            return true;
        }
    }
    return false;
}

// Returns at most one frame per call, searching from DSP 0 up, so a lower index goes first when
// several have frames waiting.
int HI08Dev_Read(VQM_SlotDevice* device, uint8_t* buffer, int size, VQM_Block* address)
{
    HI08Device* d = RecordOf(device);
    for (int i = 0; i < HI08_DSP_COUNT; ++i) {
        HI08Ring& ring = d->dsp[i].rx;
        HI08Entry& entry = ring.entries[ring.readIndex];
        if (entry.length == 0) {
            continue;
        }
        int result = 0;
        // The buffer must be larger than the frame: 100 bytes need a size of at least 101. A frame
        // that does not fit is still removed from the ring, and the result is 0, as when nothing
        // waits.
        if (entry.length < size && buffer != nullptr) {
            std::memcpy(buffer, entry.bytes, static_cast<size_t>(entry.length));
            result = entry.length;
        }
        entry.length = 0;
        AdvanceRead(&ring);
        if (result > 0 && address != nullptr && address->data != nullptr) {
            // The address length comes in as the capacity and goes out as the encoded size, or 0
            // if encoding fails. The encoder is the one BuildNodeInfo uses, so the address matches
            // the one listed for that DSP.
            SrlzCursor cursor{address->length, address->data};
            const int n = Srlz_PutUInt(&cursor, static_cast<uint32_t>(i));
            address->length = n > 0 ? n : 0;
        }
        return result;
    }
    return 0;
}

HI08Device* HI08Dev_Device() { return &hi08; }

// Leaves each DSP with ready at 0, so polls pass it over until the device is opened. The node info
// is filled in here already and can be listed before that.
void HI08Dev_Reset()
{
    HI08Emu_Reset();
    Node_ResetHead(&hi08.device.head, &HI08Dev_Operate);
    hi08.device.read = &HI08Dev_Read;
    hi08.device.write = &HI08Dev_Write;
    hi08.device.poll = &HI08Dev_Poll;
    hi08.device.localInfo = nullptr;
    hi08.device.kind = enVQM_slotHI08;
    hi08.device.maxFrame = 0;
    std::memset(hi08.device.addressFormat, 0, sizeof hi08.device.addressFormat);
    hi08.device.port = HI08_DSP_COUNT;
    hi08.device.rate = 0;
    hi08.meterCallback = nullptr;
    std::memset(hi08.meterBuffer, 0, sizeof hi08.meterBuffer);
    for (int i = 0; i < HI08_DSP_COUNT; ++i) {
        hi08.dsp[i].ready = 0;
        EmptyRing(&hi08.dsp[i].tx);
        EmptyRing(&hi08.dsp[i].rx);
        hi08.dsp[i].meterRequest = false;
        BuildNodeInfo(&hi08.dsp[i], i);
    }
}

namespace {
// Runs the reset during static initialisation, so the handlers are in place without an explicit
// call. It must stay below mailboxes and hi08, because objects in one source file are initialised
// in order of definition.
[[maybe_unused]] const bool hi08Ready = (HI08Dev_Reset(), true);
}  // namespace
