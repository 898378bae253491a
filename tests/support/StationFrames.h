// Data datagrams as a peer exchanges them with a station: a set of one value to the Global node
// whose return path carries a sequence number (the answer brings it back), and reading that
// number out of an answer.
#pragma once

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SocketWire.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobMsg.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// A 'Q' datagram with the given To and From blocks carrying the payload; empty when it does not
// fit one frame.
inline std::vector<uint8_t> QueryDatagram(std::span<const uint8_t> to, std::span<const uint8_t> from,
                                          std::span<const uint8_t> payload)
{
    std::vector<uint8_t> toCopy(to.begin(), to.end());
    std::vector<uint8_t> fromCopy(from.begin(), from.end());
    std::vector<uint8_t> body(payload.begin(), payload.end());
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    m->to = VQM_Block{static_cast<int>(toCopy.size()), toCopy.data()};
    m->from = VQM_Block{static_cast<int>(fromCopy.size()), fromCopy.data()};
    m->payload = VQM_Block{static_cast<int>(body.size()), body.data()};
    std::vector<uint8_t> d(SOCKET_MAX_DATAGRAM);
    d[SOCKET_HEADER_SIZE] = 'Q';
    const int n =
        Messenger_SerializeBlocks(m.get(), d.data() + SOCKET_HEADER_SIZE + 1, static_cast<int>(SOCKET_MAX_FRAME) - 1);
    if (n <= 0) {
        return {};
    }
    const size_t frame = static_cast<size_t>(n) + 1;
    SocketDatagram_PutHeader(std::span<uint8_t, SOCKET_HEADER_SIZE>(d.data(), SOCKET_HEADER_SIZE),
                             static_cast<uint32_t>(frame));
    d.resize(SOCKET_HEADER_SIZE + frame);
    return d;
}

// 'Q' to the Global endpoint carrying the payload; From is endpoint 5 followed by seq.
inline std::vector<uint8_t> RequestDatagram(uint16_t seq, std::span<const uint8_t> payload)
{
    if (payload.empty()) {
        return {};
    }
    const uint8_t to[] = {SrlzTag_Unsigned + 1, GLOB_ENDPOINT};
    const uint8_t from[] = {SrlzTag_Unsigned + 1, 5, SrlzTag_Unsigned + 2, static_cast<uint8_t>(seq & 0xFF),
                            static_cast<uint8_t>(seq >> 8)};
    return QueryDatagram(to, from, payload);
}

// A set (command 128) of value at (channel, id), as RequestDatagram sends it.
inline std::vector<uint8_t> SetRequestDatagram(uint16_t seq, int32_t channel, uint32_t id, int32_t value)
{
    GlobItem item;
    item.address = ModelId_WireAddress(channel, id);
    item.value = value;
    uint8_t payload[64];
    const int payloadLength = GlobMsg_EncodeItems(payload, GLOB_CMD_SET, seq, std::span<const GlobItem>(&item, 1));
    if (payloadLength <= 0) {
        return {};
    }
    return RequestDatagram(seq, std::span<const uint8_t>(payload, static_cast<size_t>(payloadLength)));
}

// The sequence number an answer ('R' datagram) carries back in its To, or nothing when the
// datagram is not such an answer.
inline std::optional<uint16_t> AnswerSequence(std::span<const uint8_t> datagram)
{
    if (SocketDatagram_Check(datagram, datagram.size()) != SocketDatagramCheck::Ok ||
        datagram.size() < SOCKET_HEADER_SIZE + 2 || datagram[SOCKET_HEADER_SIZE] != 'R') {
        return std::nullopt;
    }
    std::vector<uint8_t> frame(datagram.begin() + SOCKET_HEADER_SIZE + 1, datagram.end());
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    if (Messenger_ParseFrame(m.get(), static_cast<int>(frame.size()), frame.data()) != 0) {
        return std::nullopt;
    }
    SrlzCursor cursor{m->to.length, m->to.data};
    int32_t endpoint = -1;
    int32_t seq = -1;
    if (Srlz_GetInt(&cursor, &endpoint) < 0 || endpoint != 5 || Srlz_GetInt(&cursor, &seq) < 0 || seq < 0 ||
        seq > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(seq);
}

// The payload of a datagram's frame ('Q' or 'R'), or nothing when it is not a good frame.
inline std::optional<std::vector<uint8_t>> DatagramPayload(std::span<const uint8_t> datagram)
{
    if (SocketDatagram_Check(datagram, datagram.size()) != SocketDatagramCheck::Ok ||
        datagram.size() < SOCKET_HEADER_SIZE + 2) {
        return std::nullopt;
    }
    std::vector<uint8_t> frame(datagram.begin() + SOCKET_HEADER_SIZE + 1, datagram.end());
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    if (Messenger_ParseFrame(m.get(), static_cast<int>(frame.size()), frame.data()) != 0 || m->payload.length <= 0) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(m->payload.data, m->payload.data + m->payload.length);
}

// The result an answer ('R') to the request of this sequence number carries ("E" and a number),
// or nothing when the datagram is not that answer.
inline std::optional<int32_t> AnswerResult(std::span<const uint8_t> datagram, uint16_t seq)
{
    const std::optional<uint16_t> of = AnswerSequence(datagram);
    std::optional<std::vector<uint8_t>> payload = DatagramPayload(datagram);
    if (!of || *of != seq || !payload || payload->size() < 2 || (*payload)[0] != 'E') {
        return std::nullopt;
    }
    SrlzCursor cursor{static_cast<int>(payload->size()) - 1, payload->data() + 1};
    int32_t result = 0;
    if (Srlz_GetInt(&cursor, &result) < 0) {
        return std::nullopt;
    }
    return result;
}

// The answer ('R') to a request datagram, addressed back along the request's From, carrying the
// payload; empty when the request is not a good 'Q' frame.
inline std::vector<uint8_t> AnswerDatagram(std::span<const uint8_t> request, std::span<const uint8_t> payload)
{
    if (SocketDatagram_Check(request, request.size()) != SocketDatagramCheck::Ok ||
        request.size() < SOCKET_HEADER_SIZE + 2 || request[SOCKET_HEADER_SIZE] != 'Q') {
        return {};
    }
    std::vector<uint8_t> frame(request.begin() + SOCKET_HEADER_SIZE + 1, request.end());
    auto in = std::make_unique<VQM_Message>();
    Message_Reset(in.get());
    if (Messenger_ParseFrame(in.get(), static_cast<int>(frame.size()), frame.data()) != 0) {
        return {};
    }
    std::vector<uint8_t> back(in->from.data, in->from.data + (in->from.length > 0 ? in->from.length : 0));
    std::vector<uint8_t> body(payload.begin(), payload.end());
    auto m = std::make_unique<VQM_Message>();
    Message_Reset(m.get());
    m->to = VQM_Block{static_cast<int>(back.size()), back.data()};
    m->payload = VQM_Block{static_cast<int>(body.size()), body.data()};
    std::vector<uint8_t> d(SOCKET_MAX_DATAGRAM);
    d[SOCKET_HEADER_SIZE] = 'R';
    const int n =
        Messenger_SerializeBlocks(m.get(), d.data() + SOCKET_HEADER_SIZE + 1, static_cast<int>(SOCKET_MAX_FRAME) - 1);
    if (back.empty() || body.empty() || n <= 0) {
        return {};
    }
    const size_t length = static_cast<size_t>(n) + 1;
    SocketDatagram_PutHeader(std::span<uint8_t, SOCKET_HEADER_SIZE>(d.data(), SOCKET_HEADER_SIZE),
                             static_cast<uint32_t>(length));
    d.resize(SOCKET_HEADER_SIZE + length);
    return d;
}
