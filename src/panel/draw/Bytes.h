// Little-endian field access for the resource formats, read at fixed offsets.
#pragma once

#include <cstdint>

inline uint16_t Bytes_Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Bytes are widened before the shift, since p[3] would promote to a signed int whose sign bit a
// shift by 24 can reach; 78 56 34 12 reads as 0x12345678.
inline uint32_t Bytes_Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t Bytes_LeI32(const uint8_t* p) { return static_cast<int32_t>(Bytes_Le32(p)); }
// Only the low 16 bits of v are kept: 0x12345 stores 45 23.
inline void Bytes_PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Bytes_PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
