// Feeds arbitrary bytes to the serialiser's readers, as a received payload would, and checks every
// integer read against the reading rule done step by step; then writes integers taken from the
// bytes into buffers of every size up to the largest item and reads them back.
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The reading rule one byte at a time: the item must lie within the bytes left, then be of a kind
// the reader takes; the value is shifted in from the top byte down, from all ones for a negative
// item whose top byte has bit 7 set. Answers the item's size or the failure's code.
int PlainRead(const uint8_t* p, int left, bool signedReader, uint32_t* value)
{
    if (left < 1) {
        return -7;
    }
    const int n = p[0] & 0x0F;
    if (left < n + 1) {
        return -7;
    }
    const int kind = p[0] & 0xF0;
    if (kind != SrlzTag_Unsigned && (!signedReader || kind != SrlzTag_Negative)) {
        return -23;
    }
    uint32_t v = kind == SrlzTag_Negative && n > 0 && (p[n] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
    for (int i = n; i >= 1; --i) {
        v = (v << 8) | p[i];
    }
    *value = v;
    return n + 1;
}

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

// Each integer of the input written through a cursor of exactly `room` bytes (an exact-size heap
// buffer, so any write past it is caught): it fits in the fewest bytes or is refused with nothing
// written, and what was written reads back.
void RoundTrip(int32_t value, int room)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(room) + 1, 0xEE);
    const auto u = static_cast<uint32_t>(value);
    const uint32_t fit = value < 0 ? ~u << 1 : u;
    const int size = 2 + (fit > 0xFFu) + (fit > 0xFFFFu) + (fit > 0xFFFFFFu);
    for (bool viaUInt : {false, true}) {
        if (viaUInt && value < 0) {
            continue;
        }
        std::fill(bytes.begin(), bytes.end(), 0xEE);
        SrlzCursor put{room, bytes.data() + 1};
        const int rc = viaUInt ? Srlz_PutUInt(&put, u) : Srlz_PutInt(&put, value);
        Check(rc == (room >= size ? size : -4));
        Check(bytes[0] == 0xEE);
        if (rc < 0) {
            Check(put.left == room);
            for (size_t i = 1; i < bytes.size(); ++i) {
                Check(bytes[i] == 0xEE);
            }
            continue;
        }
        Check(put.left == room - size && put.pos == bytes.data() + 1 + size);
        for (size_t i = static_cast<size_t>(size) + 1; i < bytes.size(); ++i) {
            Check(bytes[i] == 0xEE);
        }
        std::vector<uint8_t> item(bytes.begin() + 1, bytes.begin() + 1 + size);
        SrlzCursor get{size, item.data()};
        int32_t back = 0;
        Check(Srlz_GetInt(&get, &back) == size && back == value && get.left == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trace_SetOutputFlags(0);
    if (size == 0) {
        return 0;
    }
    // An exact-size copy so any read past the end is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    SrlzCursor cursor{static_cast<int>(bytes.size()), bytes.data()};
    const uint8_t* end = bytes.data() + bytes.size();
    uint8_t selector = data[0];
    while (cursor.left > 0) {
        int32_t i = 0;
        uint32_t u = 0;
        uint16_t s = 0;
        int length = 0;
        char text[SRLZ_STRING_CAPACITY];
        int n = 0;
        uint32_t plain = 0;
        const int kind = selector % 6;
        const int expected = kind <= 3 ? PlainRead(cursor.pos, cursor.left, kind == 0, &plain) : 0;
        switch (kind) {
        case 0: n = Srlz_GetInt(&cursor, &i); break;
        case 1: n = Srlz_GetNonNegInt(&cursor, &i); break;
        case 2: n = Srlz_GetUInt(&cursor, &u); break;
        case 3: n = Srlz_GetUShort(&cursor, &s); break;
        case 4:
            n = Srlz_GetString(&cursor, text);
            if (n > 0 && std::strlen(text) >= SRLZ_STRING_CAPACITY) {
                __builtin_trap();
            }
            break;
        default: n = Srlz_GetBlockHeader(&cursor, &length); break;
        }
        if (kind <= 3) {
            Check(n == expected);
            if (n > 0) {
                const uint32_t got = kind == 2 ? u : kind == 3 ? s : static_cast<uint32_t>(i);
                Check(got == (kind == 3 ? plain & 0xFFFFu : plain));
            }
        }
        if (cursor.pos > end || cursor.left < 0) {
            __builtin_trap();
        }
        if (n <= 0) {
            // A failure leaves the cursor; step one byte so every offset is tried.
            ++cursor.pos;
            --cursor.left;
        }
        selector = static_cast<uint8_t>(selector * 31 + 7);
    }
    for (size_t at = 1; at + 4 <= size; at += 4) {
        int32_t value;
        std::memcpy(&value, data + at, 4);
        for (int room = 0; room <= 6; ++room) {
            RoundTrip(value, room);
        }
    }
    return 0;
}
