// Serial-line frames as a peer on the wire sends them, for the tests of the serial slot and
// its receiver.
#pragma once

#include "RORiv/Slot/Cobs.h"

#include <cstdint>
#include <vector>

// A payload framed as the line carries it: sum appended, COBS-encoded, zero-terminated.
inline std::vector<uint8_t> Wire(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> wire(Cobs_MaxEncodedSize(payload.size() + 2));
    wire.resize(SerialFrame_Encode(wire, payload));
    return wire;
}

// A frame whose sum is off by one, so it decodes but fails the check.
inline std::vector<uint8_t> BadSumWire(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> framed = payload;
    const uint16_t sum = static_cast<uint16_t>(SerialFrame_Sum(payload) + 1);
    framed.push_back(static_cast<uint8_t>(sum >> 8));
    framed.push_back(static_cast<uint8_t>(sum));
    std::vector<uint8_t> wire(Cobs_MaxEncodedSize(framed.size()));
    wire.resize(Cobs_Encode(wire, framed));
    return wire;
}

// A middleware frame of the given type with its to, from and payload blocks (empty ones left out).
inline std::vector<uint8_t> QFrame(std::vector<uint8_t> to, std::vector<uint8_t> from, std::vector<uint8_t> payload,
                                   uint8_t type = 'Q')
{
    std::vector<uint8_t> f{type, 0x21, 0x01, 0x00};
    auto block = [&](uint8_t tag, const std::vector<uint8_t>& b) {
        if (!b.empty()) {
            f.push_back(static_cast<uint8_t>(tag + 1));
            f.push_back(static_cast<uint8_t>(b.size()));
            f.insert(f.end(), b.begin(), b.end());
        }
    };
    block(0x28, to);
    block(0x30, from);
    block(0x40, payload);
    return f;
}
