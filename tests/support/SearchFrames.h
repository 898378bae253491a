// Station search datagrams as another station sends them, for the UDP slot's tests.
#pragma once

#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Slot/SocketWire.h"
#include "support/UdpTest.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A search request from "Searcher"; the command word can be set to anything.
inline std::vector<uint8_t> Request(uint32_t serial, uint16_t command = SOCKET_SEARCH_COMMAND)
{
    std::vector<uint8_t> b(SOCKET_REQUEST_SIZE);
    SocketSearch_EncodeRequest(b, "Searcher", serial);
    Be_PutU16(b.data() + 72, command);
    return b;
}

// A search reply carrying a station's identity (an empty service text: the default one).
inline std::vector<uint8_t> Reply(uint32_t serial, uint16_t dataPort, const char* name = "Unit",
                                  uint32_t productId = 0x10, const char* serviceText = "")
{
    SocketIdentity id;
    id.serial = serial;
    id.dataPort = dataPort;
    id.productId = productId;
    std::strncpy(id.name, name, sizeof id.name - 1);
    std::strncpy(id.serviceText, serviceText, sizeof id.serviceText - 1);
    std::vector<uint8_t> b(SOCKET_REPLY_SIZE);
    SocketSearch_EncodeReply(b, id);
    return b;
}

// Searches a station on this host's loopback at its discovery port, as another station does,
// from peer (bound); true with the data port its reply names in *dataAt.
inline bool FindDataPort(plat::UdpSocket& peer, uint16_t servicePort, plat::UdpEndpoint* dataAt)
{
    const std::vector<uint8_t> request = Request(77);
    if (peer.SendTo(request, plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, servicePort}) !=
        static_cast<ssize_t>(request.size())) {
        return false;
    }
    std::vector<uint8_t> reply;
    if (!ReceiveWithin(peer, &reply, nullptr, 10000) || reply.size() != SOCKET_REPLY_SIZE) {
        return false;
    }
    *dataAt = plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, Be_GetU16(reply.data() + 8)};
    return true;
}
