// Tag-length serialiser: a tag byte giving the kind and the size, then the value, integers in
// as few little-endian bytes as they need. Every function advances the cursor past what it
// wrote or read and returns that many bytes, or a negative completion code with the cursor
// unchanged.
#pragma once

#include "RORiv/Node/NodeTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t SRLZ_STRING_CAPACITY = 64;

int Srlz_PutInt(SrlzCursor* cursor, int32_t value);
int Srlz_PutNonNegInt(SrlzCursor* cursor, int32_t value);
int Srlz_PutUInt(SrlzCursor* cursor, uint32_t value);
int Srlz_PutString(SrlzCursor* cursor, const char* text);
int Srlz_PutBlock(SrlzCursor* cursor, const VQM_Block* block);

int Srlz_GetInt(SrlzCursor* cursor, int32_t* value);
int Srlz_GetNonNegInt(SrlzCursor* cursor, int32_t* value);
int Srlz_GetUInt(SrlzCursor* cursor, uint32_t* value);
int Srlz_GetUShort(SrlzCursor* cursor, uint16_t* value);
// Texts are read into SRLZ_STRING_CAPACITY bytes; longer ones are cut to 63 characters.
int Srlz_GetString(SrlzCursor* cursor, std::span<char, SRLZ_STRING_CAPACITY> destination);
// Any array that holds that capacity; a smaller array, or a bare pointer, does not compile.
// clang-format off
template <size_t N>
    requires(N >= SRLZ_STRING_CAPACITY)
int Srlz_GetString(SrlzCursor* cursor, char (&destination)[N])
// clang-format on
{
    return Srlz_GetString(cursor, std::span<char, SRLZ_STRING_CAPACITY>(destination, SRLZ_STRING_CAPACITY));
}
int Srlz_GetBlockHeader(SrlzCursor* cursor, int* length);

// ---- Integers inline ---------------------------------------------------------------------------
// Integers are the bulk of every message, so putting and getting them is inline for the usual
// case: a cursor with room for the largest integer item (five bytes) and, on reading, a tag of
// the kind asked for with at most four value bytes. Anything else goes to the checked functions
// below, which keep every check and message.
int Srlz_PutIntChecked(SrlzCursor* cursor, int32_t value);
int Srlz_PutUIntChecked(SrlzCursor* cursor, uint32_t value);
int Srlz_GetIntChecked(SrlzCursor* cursor, int32_t* value);
int Srlz_GetUIntChecked(SrlzCursor* cursor, uint32_t* value);

namespace srlz_detail {

inline bool RoomForAnyInt(const SrlzCursor* cursor)
{
    return cursor != nullptr && cursor->pos != nullptr && cursor->left >= 5;
}

// Bytes an integer takes: unsigned values as many as hold their highest set bit (at least one),
// negative ones as many as keep the sign bit of the last byte set.
inline int UnsignedBytes(uint32_t v) { return v < 0x100u ? 1 : v < 0x10000u ? 2 : v < 0x1000000u ? 3 : 4; }
inline int NegativeBytes(int32_t v) { return UnsignedBytes(~static_cast<uint32_t>(v) << 1); }

// Writes tag + n and the n low bytes of value, little-endian; the cursor has room for five.
inline int PutShort(SrlzCursor* cursor, uint8_t tag, uint32_t value, int n)
{
    uint8_t* p = cursor->pos;
    p[0] = static_cast<uint8_t>(tag + n);
    p[1] = static_cast<uint8_t>(value);
    if (n > 1) {
        p[2] = static_cast<uint8_t>(value >> 8);
        if (n > 2) {
            p[3] = static_cast<uint8_t>(value >> 16);
            if (n > 3) {
                p[4] = static_cast<uint8_t>(value >> 24);
            }
        }
    }
    cursor->pos = p + n + 1;
    cursor->left -= n + 1;
    return n + 1;
}

inline constexpr unsigned kUnsignedOk = 1;
inline constexpr unsigned kNegativeOk = 2;

// Reads an integer item of a kind in kinds with at most four value bytes into *out and answers
// its size; 0, with nothing read, for anything else. The cursor has five bytes to read.
inline int GetShort(SrlzCursor* cursor, unsigned kinds, uint32_t* out)
{
    const uint8_t* p = cursor->pos;
    const unsigned tag = p[0];
    const unsigned n = tag & 0x0Fu;
    const unsigned kind = (tag & 0xF0u) == SrlzTag_Unsigned   ? kUnsignedOk
                          : (tag & 0xF0u) == SrlzTag_Negative ? kNegativeOk
                                                              : 0u;
    if (n > 4 || (kind & kinds) == 0) {
        return 0;
    }
    const uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u;
    uint32_t v = (static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]) << 16 |
                  static_cast<uint32_t>(p[4]) << 24) &
                 mask;
    // A negative item of one to three bytes with its top bit set is sign-extended.
    if (kind == kNegativeOk && (v & mask & ~(mask >> 1)) != 0) {
        v |= ~mask;
    }
    *out = v;
    cursor->pos += n + 1;
    cursor->left -= static_cast<int>(n) + 1;
    return static_cast<int>(n) + 1;
}

}  // namespace srlz_detail

inline int Srlz_PutInt(SrlzCursor* cursor, int32_t value)
{
    using namespace srlz_detail;
    if (!RoomForAnyInt(cursor)) {
        return Srlz_PutIntChecked(cursor, value);
    }
    if (value >= 0) {
        const auto v = static_cast<uint32_t>(value);
        return PutShort(cursor, SrlzTag_Unsigned, v, UnsignedBytes(v));
    }
    return PutShort(cursor, SrlzTag_Negative, static_cast<uint32_t>(value), NegativeBytes(value));
}

inline int Srlz_PutUInt(SrlzCursor* cursor, uint32_t value)
{
    using namespace srlz_detail;
    if (!RoomForAnyInt(cursor)) {
        return Srlz_PutUIntChecked(cursor, value);
    }
    return PutShort(cursor, SrlzTag_Unsigned, value, UnsignedBytes(value));
}

inline int Srlz_GetInt(SrlzCursor* cursor, int32_t* value)
{
    using namespace srlz_detail;
    uint32_t v = 0;
    const int n = RoomForAnyInt(cursor) ? GetShort(cursor, kUnsignedOk | kNegativeOk, &v) : 0;
    if (n == 0) {
        return Srlz_GetIntChecked(cursor, value);
    }
    if (value != nullptr) {
        *value = static_cast<int32_t>(v);
    }
    return n;
}

inline int Srlz_GetUInt(SrlzCursor* cursor, uint32_t* value)
{
    using namespace srlz_detail;
    uint32_t v = 0;
    const int n = RoomForAnyInt(cursor) ? GetShort(cursor, kUnsignedOk, &v) : 0;
    if (n == 0) {
        return Srlz_GetUIntChecked(cursor, value);
    }
    if (value != nullptr) {
        *value = v;
    }
    return n;
}
