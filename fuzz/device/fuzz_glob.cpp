// Feeds arbitrary Global payloads to every path that reads one: the request handlers (128..142
// from a serial or a network peer), the answers taken in (acknowledgements, 131, 132 and the
// name lists, each as if a client waited for it), the standalone decoders and the service-text
// parser. After each input the queues and the model must still be within their bounds.
#include "VQKernel/VQDebug.h"
#include "device/model/Setting.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMNet.h"
#include "device/model/Model.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

// Runs once per process. Later inputs therefore meet the model as earlier ones left it; only the
// queues are cleared after each input.
void Setup()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    Trace_SetOutputFlags(0);
    Glob_Reset();
    Setting_LoadBytes({});
    const uint8_t serialAddress[2] = {0x61, 0x05};
    const uint8_t udpAddress[2] = {0x61, 0x09};
    // Announces three peers: 61 05 on endpoint 2, then 61 0A and 61 0B on endpoint 4, with serials
    // 10, 11 and 12. The last one has a different product id.
    for (int i = 0; i < 3; ++i) {
        VQM_RemoteNode r;
        r.slotEndpoint = i == 0 ? 2 : 4;
        // The block points into r itself, so it is valid only during this pass of the loop.
        r.info.address = VQM_Block{2, r.info.addressBytes};
        std::memcpy(r.info.addressBytes, i == 0 ? serialAddress : udpAddress, 2);
        r.info.addressBytes[1] = static_cast<uint8_t>(r.info.addressBytes[1] + i);
        r.info.serial = 10u + static_cast<uint32_t>(i);
        r.info.productId = i == 2 ? 0x01020042u : 0x01030041u;
        Net_DeviceFound(&r, i);
    }
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    // Entry 1 takes the address and endpoint of the second peer announced above, 61 0A on endpoint
    // 4, and its inputs map to 8 upwards. The device count of 2 below makes the entry part of the
    // list.
    ClusterDeviceEntry& unit = image.devices[1];
    unit.present = CLUSTER_PRESENT;
    unit.inputMask = 0xFF;
    for (int i = 0; i < CLUSTER_INPUTS; ++i) {
        unit.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(8 + i);
    }
    unit.slotEndpoint = 4;
    unit.node.addressLength = 2;
    unit.node.address[0] = 0x61;
    unit.node.address[1] = 0x0A;
    std::strcpy(unit.node.name.data(), "U1");
    image.deviceCount = 2;
}

// Takes the model lock for the whole check. In each observer's buffers the sent entries are part
// of the queued ones, so sentCount may reach count but not pass it, and count may not pass the
// buffer's capacity. Names must still end in NUL, since text readers depend on it.
void CheckInvariants()
{
    ModelLockGuard lock;
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        for (const UpdateBuffer& b : Glob_Observer(i)->buffers) {
            Check(b.count <= GLOB_BUFFER_ENTRIES && b.sentCount <= b.count);
        }
    }
    const SettingsImage& image = Model_Image();
    for (const ChannelRecord& r : image.channels) {
        Check(r.name.back() == '\0');
    }
    for (const ClusterDeviceEntry& e : image.devices) {
        Check(e.node.name.back() == '\0');
    }
    Check(Glob_Node()->nameCount >= 0 && Glob_Node()->nameCount <= GLOB_NAME_TABLE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size < 2) {
        return 0;
    }
    // The first byte picks one of four paths and the second varies the sender, endpoint or awaited
    // command within it. What follows is the payload, which may be empty.
    const uint8_t mode = data[0] % 4;
    const uint8_t selector = data[1];
    std::vector<uint8_t> payload(data + 2, data + size);
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    m->payload = VQM_Block{static_cast<int>(payload.size()), payload.empty() ? nullptr : payload.data()};
    // The last address byte is 05, 06 or 07. Only 05 belongs to a peer announced in Setup, so
    // handlers see both known and unknown senders.
    const uint8_t peer[2] = {0x61, static_cast<uint8_t>(0x05 + selector % 3)};
    m->slotAddress = VQM_Block{2, const_cast<uint8_t*>(peer)};
    switch (mode) {
    case 0: {
        // Odd selectors arrive on endpoint 2 and even ones on 4. Selector 3, for instance, gives
        // 61 05 on endpoint 2, exactly the first peer of Setup.
        m->sourceEndpoint = (selector & 1) != 0 ? 2 : 4;
        m->destEndpoint = GLOB_ENDPOINT;
        const int r = Glob_OnMsgRx(Glob_Node(), m.get());
        // With this code the message's payload is the answer, no longer the request, so its length
        // is checked against the message buffer.
        if (r == enVQM_ccDoneResponseSet) {
            Check(m->payload.length >= 1 && m->payload.length <= VQM_MESSAGE_BUFFER_SIZE);
        }
        break;
    }
    case 1: {
        const int commands[] = {0, GLOB_CMD_GET, GLOB_CMD_MAP, 139, 140, 141};
        const int command = commands[selector % 6];
        // The wait has to be set before the answer is handed in. Bit 6 of the selector gives -1,
        // otherwise the value is 0 to 64: selector 129 awaits command 139 with 64.
        Glob_SetAwaitForTest(command, (selector & 0x40) != 0 ? -1 : selector % 65);
        Glob_OnMsgRxResponse(Glob_Node(), m.get());
        // Ends the wait, so that the next input does not start with one left over.
        Glob_SetAwaitForTest(0, -1);
        break;
    }
    case 2: {
        const std::span<const uint8_t> body(payload.data(), payload.size());
        GlobGetRequest get;
        // The decoded fields are looked at only after a result of 0; a refused payload promises
        // nothing about them.
        if (GlobMsg_DecodeGetRequest(body, &get) == 0) {
            Check(get.n >= 0 && get.n <= GLOB_GET_MAX_IDS && get.channel >= 0 && get.channel <= 64);
        }
        GlobMapRequest map;
        if (GlobMsg_DecodeMap(body, &map) == 0) {
            // A pair takes at least two payload bytes, so a 10-byte payload can give at most 5.
            // The unit text must have its NUL inside the array.
            Check(map.pairs.size() <= payload.size() / 2 && std::memchr(map.unit, 0, sizeof map.unit) != nullptr);
        }
        SrlzCursor c{static_cast<int>(payload.size()), payload.data()};
        int32_t counter = 0;
        std::vector<GlobItem> items;
        if (GlobMsg_ReadItems(&c, &counter, items) == 0) {
            Check(c.left >= 0 && items.size() <= payload.size() / 2);
        }
        int32_t a = 0;
        int32_t b = 0;
        int32_t k = 0;
        // The result is ignored: any payload may be refused here, and only the decoder's memory
        // accesses are put to the test.
        GlobMsg_DecodeTriple(body, &a, &b, &k);
        break;
    }
    default: {
        std::vector<char> text(payload.begin(), payload.end());
        text.push_back('\0');
        // Zeroed first, so fields that the text does not set still pass the range checks below.
        ClusterDeviceEntry entry{};
        Net_ParseServiceText(text.data(), entry);
        for (int16_t v : entry.inputMap) {
            // 127 is the one value accepted outside 0 to 63; 64 would trap.
            Check((v >= 0 && v < 64) || v == 127 || v == 0);
        }
        Check(entry.deviceNumber >= 0 && entry.deviceNumber < 64);
        for (int i = 0; i < 4; ++i) {
            Check(entry.adGain[static_cast<size_t>(i)] >= 0 && entry.adGain[static_cast<size_t>(i)] <= 9);
            Check(entry.daGain[static_cast<size_t>(i)] >= 0 && entry.daGain[static_cast<size_t>(i)] <= 7);
        }
        break;
    }
    }
    CheckInvariants();
    // Emptied only after the check, so entries queued by this input are checked and then do not
    // pile up over the run.
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        Glob_ClearQueues(i);
    }
    return 0;
}
