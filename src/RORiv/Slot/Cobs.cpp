#include "RORiv/Slot/Cobs.h"

#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "platform/SerialPort.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

// ---- COBS -----------------------------------------------------------------------------------

namespace {

size_t EncodedSize(std::span<const uint8_t> source)
{
    size_t needed = 2;  // the last block's code byte and the delimiter
    size_t run = 0;
    for (const uint8_t byte : source) {
        ++needed;
        if (byte == 0) {
            run = 0;
        } else if (++run == 254) {
            ++needed;
            run = 0;
        }
    }
    return needed;
}

}  // namespace

size_t Cobs_Encode(std::span<uint8_t> destination, std::span<const uint8_t> source)
{
    // The exact size is counted only when the destination might be short, so nothing is
    // written when the encoding would not fit.
    if (destination.size() < Cobs_MaxEncodedSize(source.size()) && destination.size() < EncodedSize(source)) {
        return 0;
    }
    // A byte at a time: a frame spends thousands of times longer on the 38,400-baud wire than
    // here, so the plain loop is all the speed the link can use.
    uint8_t* out = destination.data();
    size_t code = 0;  // the open block's code byte
    size_t at = 1;
    uint8_t count = 1;
    for (const uint8_t byte : source) {
        if (byte == 0) {
            out[code] = count;
            code = at++;
            count = 1;
            continue;
        }
        out[at++] = byte;
        if (++count == 0xFF) {
            out[code] = count;
            code = at++;
            count = 1;
        }
    }
    out[code] = count;
    out[at++] = 0;
    return at;
}

namespace {

// Block by block, for a destination shorter than the source less its first code byte: only
// frames with blocks of 254 (which have no zero after them) can still fit there.
int DecodeBlocks(uint8_t* dst, size_t room, const uint8_t* src, size_t n)
{
    size_t in = 0;
    size_t out = 0;
    // A block's zero is written only when another block follows, so the last block's zero,
    // which marks the end rather than data, is never written at all.
    bool zeroPending = false;
    while (in < n) {
        unsigned code = src[in++];
        if (code == 0) {
            code = 1;
        }
        if (zeroPending) {
            if (out == room) {
                return -1;
            }
            dst[out++] = 0;
        }
        size_t copy = code - 1;
        if (copy > n - in) {
            copy = n - in;
        }
        if (copy > room - out) {
            return -1;
        }
        if (copy > 0) {
            std::memcpy(dst + out, src + in, copy);
        }
        in += copy;
        out += copy;
        zeroPending = code < 0xFF;
    }
    return static_cast<int>(out);
}

}  // namespace

int Cobs_Decode(std::span<uint8_t> destination, std::span<const uint8_t> source)
{
    const uint8_t* src = source.data();
    uint8_t* dst = destination.data();
    const size_t n = source.size();
    if (n == 0) {
        return 0;
    }
    if (destination.size() < n - 1) {
        return DecodeBlocks(dst, destination.size(), src, n);
    }
    // Every code byte but the first becomes the zero in front of its block's data, in the place
    // it already holds one byte on. So the frame is one copy of everything after the first code
    // byte, and then a walk along the codes that writes the zeros: per block one load, one add
    // and one store, whatever the block's length; the only branches the contents decide are the
    // frame's end and the rare codes 0 and 0xFF. A block of 254 (code 0xFF) has no zero after
    // it, so the rest of the frame moves one nearer and is copied again: at most one copy in 255
    // bytes.
    if (n > 1) {
        std::memcpy(dst, src + 1, n - 1);  // an empty destination may have no address at all
    }
    size_t shift = 1;  // source place less destination place of the data being walked
    size_t at = 0;     // the code byte of the block being walked
    for (;;) {
        size_t code = src[at];
        if (code - 1 >= 0xFE) [[unlikely]] {
            if (code == 0) {
                code = 1;  // a block without data, as 0x01
            } else {
                const size_t next = at + 0xFF;
                if (next >= n) {
                    break;
                }
                ++shift;
                std::memcpy(dst + next + 1 - shift, src + next + 1, n - next - 1);
                at = next;
                continue;
            }
        }
        const size_t next = at + code;
        if (next >= n) {
            break;  // the last block: the zero after it ends the frame and is not data
        }
        dst[next - shift] = 0;
        at = next;
    }
    return static_cast<int>(n - shift);
}

uint16_t SerialFrame_Sum(std::span<const uint8_t> payload)
{
    uint32_t sum = 0;
    for (const uint8_t byte : payload) {
        sum += byte;
    }
    return static_cast<uint16_t>(sum & 0xFFFF);
}

size_t SerialFrame_Encode(std::span<uint8_t> destination, std::span<const uint8_t> payload)
{
    if (payload.size() > SERIAL_MAX_PAYLOAD) {
        return 0;
    }
    // The sum is appended in a buffer of our own so the caller's payload stays untouched.
    std::array<uint8_t, SERIAL_MAX_PAYLOAD + SERIAL_SUM_SIZE> framed;
    if (!payload.empty()) {
        std::memcpy(framed.data(), payload.data(), payload.size());  // an empty payload may have no address
    }
    const uint16_t sum = SerialFrame_Sum(payload);
    framed[payload.size()] = static_cast<uint8_t>(sum >> 8);
    framed[payload.size() + 1] = static_cast<uint8_t>(sum & 0xFF);
    return Cobs_Encode(destination, std::span<const uint8_t>(framed.data(), payload.size() + SERIAL_SUM_SIZE));
}

std::span<const uint8_t> SerialFrame_CheckDecoded(std::span<const uint8_t> decoded)
{
    if (decoded.size() < SERIAL_SUM_SIZE + 1 || decoded.size() > SERIAL_MAX_PAYLOAD + SERIAL_SUM_SIZE) {
        return {};
    }
    const size_t length = decoded.size() - SERIAL_SUM_SIZE;
    const auto payload = decoded.first(length);
    const uint16_t sent = static_cast<uint16_t>((decoded[length] << 8) | decoded[length + 1]);
    if (SerialFrame_Sum(payload) != sent) {
        return {};
    }
    return payload;
}

// ---- Identity payloads ----------------------------------------------------------------------

int SerialIdentity_EncodeInfo(std::span<uint8_t> destination, uint32_t serial, const char* name, uint32_t productId)
{
    if (destination.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    char shortName[SERIAL_NAME_SIZE] = {};
    if (name != nullptr) {
        std::strncpy(shortName, name, SERIAL_NAME_SIZE - 1);
    }
    destination[0] = SERIAL_NODE_INFO;
    SrlzCursor cursor{static_cast<int>(destination.size() - 1), destination.data() + 1};
    int rc = Srlz_PutUInt(&cursor, serial);
    if (rc >= 0) {
        rc = Srlz_PutString(&cursor, shortName);
    }
    if (rc >= 0) {
        rc = Srlz_PutUInt(&cursor, productId);
    }
    if (rc < 0) {
        return rc;
    }
    return static_cast<int>(cursor.pos - destination.data());
}

bool SerialIdentity_ParseInfo(std::span<const uint8_t> payload, SerialPeerInfo* out)
{
    if (payload.empty() || payload[0] != SERIAL_NODE_INFO || payload.size() > SERIAL_MAX_PAYLOAD) {
        return false;
    }
    // The serialiser's cursor is not const; it reads a copy.
    std::array<uint8_t, SERIAL_MAX_PAYLOAD> bytes;
    std::memcpy(bytes.data(), payload.data() + 1, payload.size() - 1);
    SrlzCursor cursor{static_cast<int>(payload.size() - 1), bytes.data()};
    int32_t serial = 0;
    SerialPeerInfo info;
    uint32_t productId = 0;
    if (Srlz_GetNonNegInt(&cursor, &serial) < 0 || Srlz_GetString(&cursor, info.name) < 0 ||
        Srlz_GetUInt(&cursor, &productId) < 0) {
        return false;
    }
    info.serial = static_cast<uint32_t>(serial);
    info.productId = productId;
    info.name[SERIAL_NAME_SIZE - 1] = 0;
    *out = info;
    return true;
}

// ---- Receiver -------------------------------------------------------------------------------

namespace {

int NextIndex(int index) { return (index + 1) % SERIAL_RING_ENTRIES; }

void StoreFrame(SerialReceiver* receiver, std::span<const uint8_t> payload)
{
    // An unread entry under the write index with free room after it (the reader stopped on
    // it) is skipped, so a frame is replaced only when all eight are unread, and then it is
    // the newest.
    int& w = receiver->writeIndex;
    if (receiver->ring[w].length != 0 && NextIndex(w) != receiver->readIndex) {
        w = NextIndex(w);
    }
    SerialRxEntry& entry = receiver->ring[w];
    std::memcpy(entry.frame, payload.data(), payload.size());
    entry.length = static_cast<uint32_t>(payload.size());
    if (NextIndex(w) != receiver->readIndex) {
        w = NextIndex(w);
    }
}

void EndFrame(SerialReceiver* receiver, SerialControlHandler control, void* context)
{
    const bool overflowed = receiver->overflowed;
    const size_t collected = receiver->collected;
    receiver->collected = 0;
    receiver->overflowed = false;
    if (overflowed) {
        return;
    }
    // The decoded frame is never longer than what was collected, and the scratch buffer is as
    // large as the collector, so this decode cannot fail for room.
    const int decoded = Cobs_Decode(receiver->scratch, std::span<const uint8_t>(receiver->collector, collected));
    if (decoded < 0) {
        return;
    }
    const auto payload =
        SerialFrame_CheckDecoded(std::span<const uint8_t>(receiver->scratch, static_cast<size_t>(decoded)));
    if (payload.empty()) {
        return;
    }
    if (payload[0] == SERIAL_NODE_REQUEST || payload[0] == SERIAL_NODE_INFO) {
        if (control != nullptr) {
            control(context, payload);
        }
        return;
    }
    StoreFrame(receiver, payload);
}

}  // namespace

void SerialReceiver_Reset(SerialReceiver* receiver)
{
    receiver->collected = 0;
    receiver->overflowed = false;
    for (SerialRxEntry& entry : receiver->ring) {
        entry.length = 0;
    }
    receiver->writeIndex = 0;
    receiver->readIndex = 0;
}

void SerialReceiver_Feed(SerialReceiver* receiver, std::span<const uint8_t> bytes, SerialControlHandler control,
                         void* context)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t* start = bytes.data() + at;
        const void* zero = std::memchr(start, 0, bytes.size() - at);
        const size_t run =
            zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : bytes.size() - at;
        // Bytes beyond the collector's room are dropped; the frame is then dropped whole.
        const size_t room = SERIAL_COLLECTOR_SIZE - receiver->collected;
        const size_t take = run < room ? run : room;
        std::memcpy(receiver->collector + receiver->collected, start, take);
        receiver->collected += take;
        if (take < run) {
            receiver->overflowed = true;
        }
        at += run;
        if (zero == nullptr) {
            break;
        }
        ++at;
        if (receiver->collected > 0 || receiver->overflowed) {
            EndFrame(receiver, control, context);
        }
    }
}

int SerialReceiver_Read(SerialReceiver* receiver, std::span<uint8_t> buffer)
{
    SerialRxEntry& entry = receiver->ring[receiver->readIndex];
    if (entry.length == 0) {
        return 0;
    }
    const size_t length = entry.length < buffer.size() ? entry.length : buffer.size();
    std::memcpy(buffer.data(), entry.frame, length);
    entry.length = 0;
    if (receiver->readIndex != receiver->writeIndex) {
        receiver->readIndex = NextIndex(receiver->readIndex);
    }
    return static_cast<int>(length);
}

int SerialReceiver_Pending(const SerialReceiver* receiver)
{
    int pending = 0;
    for (const SerialRxEntry& entry : receiver->ring) {
        pending += entry.length != 0 ? 1 : 0;
    }
    return pending;
}

size_t SerialReceiver_Poll(SerialReceiver* receiver, plat::SerialPort* port, SerialControlHandler control,
                           void* context)
{
    std::array<uint8_t, SERIAL_READ_CHUNK> chunk;
    size_t total = 0;
    for (;;) {
        const ssize_t n = port->Read(chunk);
        if (n < 0) {
            VQ_TRACE_LOCATION("enVQM_ccError", -1);
            Trace_Printf("Could not read from port\r\n");
            break;
        }
        SerialReceiver_Feed(receiver, std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)), control, context);
        total += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < chunk.size()) {
            break;
        }
    }
    return total;
}

int SerialFrame_Send(plat::SerialPort* port, std::span<uint8_t> sendBuffer, std::span<const uint8_t> payload)
{
    const size_t encoded = SerialFrame_Encode(sendBuffer, payload);
    if (encoded == 0 || port == nullptr || !port->IsOpen()) {
        return 0;
    }
    const ssize_t written = port->Write(std::span<const uint8_t>(sendBuffer.data(), encoded));
    if (written < 0) {
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Could not write to port\r\n");
        return 0;
    }
    if (static_cast<size_t>(written) != encoded) {
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Not all data written to port\r\n");
        return 0;
    }
    return static_cast<int>(payload.size());
}

// ---- Port and peer --------------------------------------------------------------------------

int SerialLink_OpenPort(plat::SerialPort* port, int comNumber, bool trace, int* outcome, bool sayMissing)
{
    char name[16];
    std::snprintf(name, sizeof name, "COM%i", comNumber);
    if (trace) {
        Trace_Printf("Serial: [%s]\r\n", name);
    }
    const plat::SerialOpenResult result = port->Open(comNumber);
    if (outcome != nullptr) {
        *outcome = result.error;
    }
    switch (result.stage) {
    case plat::SerialOpenStage::Opened: return 0;
    case plat::SerialOpenStage::Open: {
        const bool missing =
            result.error == -ENOENT || result.error == -ENODEV || result.error == -ENXIO || result.error == 0;
        if (missing && !sayMissing) {
            break;
        }
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        // A port that is there but cannot be opened (no permission, busy) says why: "did not
        // exist" would send the user looking for the wrong cause.
        if (missing) {
            Trace_Printf("%s did not exist\r\n", name);
        } else {
            Trace_Printf("%s could not be opened [%s]\r\n", name, std::strerror(-result.error));
        }
        break;
    }
    case plat::SerialOpenStage::GetState:
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Could not get state %s\r\n", name);
        break;
    case plat::SerialOpenStage::SetState:
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Could not set state %s", name);
        break;
    }
    return -1;
}

void SerialNodeQuery_Start(SerialNodeQuery* query)
{
    query->tries = 0;
    query->peer.serial = 0;
}

bool SerialNodeQuery_Store(SerialNodeQuery* query, std::span<const uint8_t> payload)
{
    return SerialIdentity_ParseInfo(payload, &query->peer);
}

int SerialNodeQuery_Poll(SerialNodeQuery* query)
{
    if (query->tries < SERIAL_NODE_QUERY_TRIES) {
        ++query->tries;
    }
    if (query->peer.serial != 0) {
        return 1;
    }
    return query->tries >= SERIAL_NODE_QUERY_TRIES ? 0 : -1;
}
