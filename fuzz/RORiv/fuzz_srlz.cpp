// Feeds arbitrary bytes to the serialiser's readers, as a received payload would.
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"

#include <cstdint>
#include <cstring>
#include <vector>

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
        switch (selector % 6) {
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
    return 0;
}
