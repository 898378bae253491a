// Tag-length serialiser: a tag byte giving the kind and the size, then the value, integers in
// as few little-endian bytes as they need. Every function advances the cursor past what it
// wrote or read and returns that many bytes, or a negative completion code with the cursor
// unchanged.
#pragma once

#include "RORiv/Node/NodeTypes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// the kind asked for with one to four value bytes. Anything else goes to the checked functions,
// which keep every check and message. They take the cursor's position and bytes left rather than
// the cursor and answer the bytes used (or a negative code); the inline functions move the cursor.
// So a caller's cursor never has its address passed to a function that is not inline, and the
// compiler keeps it in registers across a run of puts or gets instead of storing and reloading it
// around every item.
int Srlz_PutIntChecked(uint8_t* pos, int left, int32_t value);
int Srlz_PutUIntChecked(uint8_t* pos, int left, uint32_t value);
int Srlz_GetIntChecked(const uint8_t* pos, int left, int32_t* value);
int Srlz_GetUIntChecked(const uint8_t* pos, int left, uint32_t* value);

namespace srlz_detail {

inline constexpr int kLongestInt = 5;

// Bytes an integer takes: unsigned values as many as hold their highest set bit (at least one),
// negative ones as many as keep the sign bit of the last byte set.
inline int UnsignedBytes(uint32_t v) { return v < 0x100u ? 1 : v < 0x10000u ? 2 : v < 0x1000000u ? 3 : 4; }
inline int NegativeBytes(int32_t v) { return UnsignedBytes(~static_cast<uint32_t>(v) << 1); }

// Little-endian fields in one store or load each where the machine is little-endian.
inline void Store16(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}
inline void Store32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
    } else {
        Store16(p, v);
        Store16(p + 2, v >> 16);
    }
}
inline uint32_t Load32(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
}

// Writes tag + n and the n low bytes of value, little-endian, in exactly n + 1 bytes, and answers
// n + 1; the caller has checked that five bytes are there. `fit` is the value sized like an
// unsigned one (a negative value's complement, one bit up for its sign). Each size is a branch of
// its own with a constant length and one or two stores. Measured, that beats working the size
// out without a branch and storing five or eight bytes whatever the size, which would also
// change bytes past the item that the caller gave as room but may still be using.
inline int PutShort(uint8_t* p, unsigned tag, uint32_t value, uint32_t fit)
{
    if (fit < 0x100u) {
        Store16(p, tag + 1u + (value << 8));
        return 2;
    }
    if (fit < 0x10000u) {
        p[0] = static_cast<uint8_t>(tag + 2u);
        Store16(p + 1, value);
        return 3;
    }
    if (fit < 0x1000000u) {
        Store32(p, tag + 3u + (value << 8));
        return 4;
    }
    p[0] = static_cast<uint8_t>(tag + 4u);
    Store32(p + 1, value);
    return 5;
}

// Reads the value of an item of one to four bytes whose tag is at p, with four bytes after the
// tag there to read (one load), and answers the item's size. Each size is its own branch: the
// next item's position then comes from the branch taken, and need not wait for this tag's load
// and the arithmetic on it, which would chain every item of a message to the one before. A
// negative item (tag bit 7) is sign-extended from its top byte by flipping its sign bit and
// subtracting it again, so the kind needs no branch.
inline int GetShort(const uint8_t* p, unsigned tag, uint32_t* out)
{
    const uint32_t raw = Load32(p + 1);
    const uint32_t sign = tag & 0x80u;
    switch (tag & 0x0Fu) {
    case 1: *out = ((raw & 0xFFu) ^ sign) - sign; return 2;
    case 2: *out = ((raw & 0xFFFFu) ^ (sign << 8)) - (sign << 8); return 3;
    case 3: *out = ((raw & 0xFFFFFFu) ^ (sign << 16)) - (sign << 16); return 4;
    default: *out = raw; return 5;
    }
}

// Tags of one to four value bytes: 0x61..0x64 for either reader, 0x81..0x84 for signed ones.
inline bool ShortUnsignedTag(unsigned tag) { return tag - (SrlzTag_Unsigned + 1u) < 4u; }
inline bool ShortSignedTag(unsigned tag) { return ShortUnsignedTag(tag) || tag - (SrlzTag_Negative + 1u) < 4u; }

inline int Advance(SrlzCursor* cursor, uint8_t* pos, int left, int n)
{
    if (n > 0) {
        cursor->pos = pos + n;
        cursor->left = left - n;
    }
    return n;
}

}  // namespace srlz_detail

inline int Srlz_PutInt(SrlzCursor* cursor, int32_t value)
{
    using namespace srlz_detail;
    if (cursor == nullptr) {
        return Srlz_PutIntChecked(nullptr, 0, value);
    }
    uint8_t* const pos = cursor->pos;
    const int left = cursor->left;
    if (pos == nullptr || left < kLongestInt) [[unlikely]] {
        return Advance(cursor, pos, left, Srlz_PutIntChecked(pos, left, value));
    }
    const auto u = static_cast<uint32_t>(value);
    const int n = value < 0 ? PutShort(pos, SrlzTag_Negative, u, ~u << 1) : PutShort(pos, SrlzTag_Unsigned, u, u);
    return Advance(cursor, pos, left, n);
}

inline int Srlz_PutUInt(SrlzCursor* cursor, uint32_t value)
{
    using namespace srlz_detail;
    if (cursor == nullptr) {
        return Srlz_PutUIntChecked(nullptr, 0, value);
    }
    uint8_t* const pos = cursor->pos;
    const int left = cursor->left;
    if (pos == nullptr || left < kLongestInt) [[unlikely]] {
        return Advance(cursor, pos, left, Srlz_PutUIntChecked(pos, left, value));
    }
    return Advance(cursor, pos, left, PutShort(pos, SrlzTag_Unsigned, value, value));
}

inline int Srlz_GetInt(SrlzCursor* cursor, int32_t* value)
{
    using namespace srlz_detail;
    if (cursor == nullptr) {
        return Srlz_GetIntChecked(nullptr, 0, value);
    }
    uint8_t* const pos = cursor->pos;
    const int left = cursor->left;
    if (pos == nullptr || left < kLongestInt || !ShortSignedTag(pos[0])) [[unlikely]] {
        return Advance(cursor, pos, left, Srlz_GetIntChecked(pos, left, value));
    }
    uint32_t v = 0;
    const int n = GetShort(pos, pos[0], &v);
    if (value != nullptr) {
        *value = static_cast<int32_t>(v);
    }
    return Advance(cursor, pos, left, n);
}

inline int Srlz_GetUInt(SrlzCursor* cursor, uint32_t* value)
{
    using namespace srlz_detail;
    if (cursor == nullptr) {
        return enVQM_ccTagWrong;
    }
    uint8_t* const pos = cursor->pos;
    const int left = cursor->left;
    if (pos == nullptr || left < kLongestInt || !ShortUnsignedTag(pos[0])) [[unlikely]] {
        return Advance(cursor, pos, left, Srlz_GetUIntChecked(pos, left, value));
    }
    uint32_t v = 0;
    const int n = GetShort(pos, pos[0], &v);
    if (value != nullptr) {
        *value = v;
    }
    return Advance(cursor, pos, left, n);
}
