// Feeds arbitrary bytes as a received UDP datagram: the data datagram check and the ring hand-over,
// the search request and reply parsers, and the slot-address reader.
#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQDebug.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trace_SetOutputFlags(0);
    // Exact-size copy so any read past the end is caught.
    const std::vector<uint8_t> input(data, data + size);
    const size_t kept = size < SOCKET_MAX_DATAGRAM ? size : SOCKET_MAX_DATAGRAM;
    const std::span<const uint8_t> received(input.data(), kept);

    // A datagram the receive cut keeps its real size.
    if (SocketDatagram_Check(received, size) == SocketDatagramCheck::Ok) {
        if (size < SOCKET_HEADER_SIZE || size > SOCKET_MAX_DATAGRAM ||
            Be_GetU32(input.data() + 4) != size - SOCKET_HEADER_SIZE) {
            __builtin_trap();
        }
        auto ring = std::make_unique<SocketRxRing>();
        SocketRxEntry* entry = SocketRxRing_WriteEntry(ring.get());
        std::memcpy(entry->datagram, input.data(), size);
        entry->size = static_cast<uint32_t>(size);
        if (!SocketRxRing_Publish(ring.get())) {
            __builtin_trap();
        }
        std::vector<uint8_t> frame(SOCKET_MAX_FRAME);
        plat::UdpEndpoint from;
        const int n = SocketRxRing_Read(ring.get(), frame, &from);
        if (n != static_cast<int>(size - SOCKET_HEADER_SIZE) ||
            std::memcmp(frame.data(), input.data() + SOCKET_HEADER_SIZE, static_cast<size_t>(n)) != 0) {
            __builtin_trap();
        }
    }
    // A cut receive is never taken, whatever the header says.
    if (kept >= SOCKET_HEADER_SIZE && SocketDatagram_Check(received, size + 1) == SocketDatagramCheck::Ok) {
        __builtin_trap();
    }

    SocketSearchResult result;
    if (SocketSearch_ParseReply(received, size, 0x7F000001, &result) == SocketReplyCheck::Ok) {
        if (size != SOCKET_REPLY_SIZE || std::strlen(result.name) >= SOCKET_TEXT_SIZE ||
            std::strlen(result.serviceText) >= SOCKET_TEXT_SIZE || result.addressLength <= 0 ||
            result.addressLength > static_cast<int>(SOCKET_ADDRESS_CAPACITY)) {
            __builtin_trap();
        }
    }
    SocketSearchRequest request;
    if (SocketSearch_JudgeRequest(received, 1, &request) != SocketRequestVerdict::Malformed &&
        (size != SOCKET_REQUEST_SIZE || std::strlen(request.name) >= SOCKET_TEXT_SIZE)) {
        __builtin_trap();
    }

    std::vector<uint8_t> bytes(input);
    SrlzCursor cursor{static_cast<int>(bytes.size()), bytes.data()};
    plat::UdpEndpoint endpoint;
    const int n = Socket_GetAddress(&cursor, &endpoint);
    if (n > static_cast<int>(size) || cursor.left < 0) {
        __builtin_trap();
    }
    return 0;
}
