// Feeds arbitrary bytes to the serial link's decoder and receiver, as a peer on the line could, and
// encodes them: both directions are checked byte for byte against one-byte-at-a-time references.
#include "RORiv/Slot/Cobs.h"
#include "VQKernel/VQDebug.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void CountControl(void* context, std::span<const uint8_t> payload)
{
    if (payload.empty() || payload.size() > SERIAL_MAX_PAYLOAD) {
        __builtin_trap();
    }
    SerialPeerInfo info;
    SerialIdentity_ParseInfo(payload, &info);
    if (std::strlen(info.name) >= SERIAL_NAME_SIZE) {
        __builtin_trap();
    }
    ++*static_cast<int*>(context);
}

// The decoder's contract one byte at a time: a code of 0 counts as 1, a block cut short yields
// what is there, a block of code 0xFF has no zero after it, and the last block's zero is not data.
std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& src)
{
    std::vector<uint8_t> out;
    size_t in = 0;
    bool zeroPending = false;
    while (in < src.size()) {
        unsigned code = src[in++];
        code = code == 0 ? 1 : code;
        if (zeroPending) {
            out.push_back(0);
        }
        for (unsigned i = 1; i < code && in < src.size(); ++i) {
            out.push_back(src[in++]);
        }
        zeroPending = code < 0xFF;
    }
    return out;
}

// The encoder's contract one byte at a time: each zero ends a block and is replaced by the block's
// code (its length plus one); a block of 254 data bytes ends without a zero (code 0xFF), and the
// encoding ends with the last block's code and the 0x00 delimiter.
std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out{0};
    size_t code = 0;
    for (const uint8_t byte : in) {
        if (byte == 0) {
            out[code] = static_cast<uint8_t>(out.size() - code);
            code = out.size();
            out.push_back(0);
            continue;
        }
        out.push_back(byte);
        if (out.size() - code == 255) {
            out[code] = 0xFF;
            code = out.size();
            out.push_back(0);
        }
    }
    out[code] = static_cast<uint8_t>(out.size() - code);
    out.push_back(0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trace_SetOutputFlags(0);
    if (size == 0) {
        return 0;
    }
    // Exact-size copies so any access past the end is caught.
    const std::vector<uint8_t> input(data, data + size);

    // The decoder: into a buffer exactly as large as the input, and into one too small.
    std::vector<uint8_t> out(size);
    const int n = Cobs_Decode(out, input);
    if (n < 0 || static_cast<size_t>(n) > size) {
        __builtin_trap();
    }
    const std::vector<uint8_t> reference = ReferenceDecode(input);
    if (reference.size() != static_cast<size_t>(n) || !std::equal(reference.begin(), reference.end(), out.begin())) {
        __builtin_trap();
    }
    // Into exactly the decoded length (shorter than the input less one wherever blocks of 254
    // end without a zero), and one byte less.
    std::vector<uint8_t> exact(static_cast<size_t>(n));
    if (Cobs_Decode(exact, input) != n || !std::equal(reference.begin(), reference.end(), exact.begin())) {
        __builtin_trap();
    }
    if (n > 0) {
        std::vector<uint8_t> small(static_cast<size_t>(n) - 1);
        if (Cobs_Decode(small, input) != -1) {
            __builtin_trap();
        }
    }

    // Round trip: whatever the bytes are, encoding then decoding gives them back.
    std::vector<uint8_t> wire(Cobs_MaxEncodedSize(size));
    const size_t encoded = Cobs_Encode(wire, input);
    const std::vector<uint8_t> referenceWire = ReferenceEncode(input);
    if (encoded != referenceWire.size() || !std::equal(referenceWire.begin(), referenceWire.end(), wire.begin())) {
        __builtin_trap();
    }
    if (encoded < 2 || wire[encoded - 1] != 0 || std::memchr(wire.data(), 0, encoded - 1) != nullptr) {
        __builtin_trap();
    }
    // The serial frame: the payload and its byte sum, high byte first, as the reference encodes
    // them, into exactly the room they take and into the send buffer.
    if (size <= SERIAL_MAX_PAYLOAD) {
        uint32_t sum = 0;
        for (const uint8_t byte : input) {
            sum += byte;
        }
        std::vector<uint8_t> framed = input;
        framed.push_back(static_cast<uint8_t>(sum >> 8 & 0xFF));
        framed.push_back(static_cast<uint8_t>(sum & 0xFF));
        const std::vector<uint8_t> referenceFrame = ReferenceEncode(framed);
        for (const size_t room : {referenceFrame.size(), SERIAL_SEND_BUFFER_SIZE}) {
            std::vector<uint8_t> frameWire(room);
            if (SerialFrame_Encode(frameWire, input) != referenceFrame.size() ||
                !std::equal(referenceFrame.begin(), referenceFrame.end(), frameWire.begin())) {
                __builtin_trap();
            }
        }
    }

    std::vector<uint8_t> back(size);
    if (Cobs_Decode(back, std::span<const uint8_t>(wire.data(), encoded - 1)) != static_cast<int>(size) ||
        back != input) {
        __builtin_trap();
    }

    // The receiver, with the bytes cut into pieces whose sizes come from the first byte.
    auto receiver = std::make_unique<SerialReceiver>();
    int controls = 0;
    const size_t step = 1 + data[0] % 61;
    for (size_t at = 1; at < size; at += step) {
        const size_t len = at + step <= size ? step : size - at;
        const std::vector<uint8_t> piece(data + at, data + at + len);
        SerialReceiver_Feed(receiver.get(), piece, &CountControl, &controls);
        if (receiver->collected > SERIAL_COLLECTOR_SIZE ||
            SerialReceiver_Pending(receiver.get()) > SERIAL_RING_ENTRIES) {
            __builtin_trap();
        }
    }
    std::vector<uint8_t> frame(SERIAL_MAX_PAYLOAD);
    for (int i = 0; i < SERIAL_RING_ENTRIES + 1; ++i) {
        const int got = SerialReceiver_Read(receiver.get(), frame);
        if (got < 0 || got > static_cast<int>(SERIAL_MAX_PAYLOAD)) {
            __builtin_trap();
        }
    }
    return 0;
}
