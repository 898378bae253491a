/*
 * Encodes and decodes tagged message items: integers that the inline short paths pass on, and all
 * strings and blocks. The checked integer functions take a bare position and byte count and leave
 * the cursor to their inline callers; the others move it themselves or through those inline
 * functions, once the checks have passed. PutTagged and ReadTagged hold the shared integer format.
 * A failed check traces at a limited rate and comes back as a negative code.
 */
#include "RORiv/Node/NodeSrlz.h"

#include "VQKernel/VQDebug.h"

#include <cstring>

namespace {

// What is parsed here is often a peer's bytes, which can be bad as often as they arrive: each
// place writes one line a second and a count.
[[gnu::cold, gnu::noinline]] int Fail(TraceLimit* limit, int code, const char* name, const char* message, int line)
{
    Trace_Limited(limit, "%s(%d):[%s(%d)] %s\r\n", __FILE__, line, name, code, message);
    return code;
}

// The lambda gives each expansion its own static limit, so a flood at one place cannot silence
// another. The line number is taken outside and passed in.
#define SRLZ_FAIL(code, name, message)                      \
    [](int at) {                                            \
        static TraceLimit limit;                            \
        return Fail(&limit, (code), (name), (message), at); \
    }(__LINE__)

void Advance(SrlzCursor* cursor, int n)
{
    cursor->pos += n;
    cursor->left -= n;
}

// Writes the tag (kind + n) and the n low bytes of value, little-endian.
int PutTagged(uint8_t* pos, int left, uint8_t tag, uint32_t value, int n)
{
    // One byte more than the value needs is required, for the tag. The check precedes the first
    // store, so a refused item leaves the buffer untouched.
    if (pos == nullptr || left < n + 1) {
        return SRLZ_FAIL(enVQM_ccBufferTooSmall, "nCC", "BufferTooSmall");
    }
    // The low four bits of the tag carry the size: 300 becomes 0x62 0x2C 0x01, three bytes in all.
    pos[0] = static_cast<uint8_t>(tag + n);
    for (int i = 1; i <= n; ++i) {
        pos[i] = static_cast<uint8_t>(value >> (8 * (i - 1)));
    }
    return n + 1;
}

// Reads the tag byte and its n value bytes; the tag kind is checked by the caller. A value of more
// than four bytes keeps its low four; a negative one of fewer is sign-extended.
int ReadTagged(const uint8_t* pos, int left, uint8_t* tag, uint32_t* value)
{
    if (pos == nullptr || left < 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    *tag = pos[0];
    const int n = *tag & 0x0F;
    if (left < n + 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    // The top bit of the last value byte decides the sign. -200 is stored as 0x82 0x38 0xFF;
    // starting from all ones, the two bytes shift in to give 0xFFFFFF38.
    const bool negative = (*tag & 0xF0) == SrlzTag_Negative && n > 0 && (pos[n] & 0x80) != 0;
    uint32_t v = negative ? 0xFFFFFFFFu : 0u;
    for (int i = n; i >= 1; --i) {
        v = (v << 8) | pos[i];
    }
    *value = v;
    return n + 1;
}

using srlz_detail::NegativeBytes;
using srlz_detail::UnsignedBytes;

}  // namespace

// The checked paths: every check and its message, for whatever the inline short paths leave.
int Srlz_PutIntChecked(uint8_t* pos, int left, int32_t value)
{
    if (value >= 0) {
        const auto v = static_cast<uint32_t>(value);
        return PutTagged(pos, left, SrlzTag_Unsigned, v, UnsignedBytes(v));
    }
    return PutTagged(pos, left, SrlzTag_Negative, static_cast<uint32_t>(value), NegativeBytes(value));
}

int Srlz_PutUIntChecked(uint8_t* pos, int left, uint32_t value)
{
    return PutTagged(pos, left, SrlzTag_Unsigned, value, UnsignedBytes(value));
}

int Srlz_GetIntChecked(const uint8_t* pos, int left, int32_t* value)
{
    uint8_t tag = 0;
    uint32_t v = 0;
    const int n = ReadTagged(pos, left, &tag, &v);
    if (n < 0) {
        return n;
    }
    const uint8_t kind = tag & 0xF0;
    // A signed reader takes both kinds, because non-negative values are written with the unsigned
    // tag.
    if (kind != SrlzTag_Unsigned && kind != SrlzTag_Negative) {
        return SRLZ_FAIL(enVQM_ccTagWrong, "nCC", "TagWrong");
    }
    if (value != nullptr) {
        *value = static_cast<int32_t>(v);
    }
    return n;
}

int Srlz_GetUIntChecked(const uint8_t* pos, int left, uint32_t* value)
{
    uint8_t tag = 0;
    uint32_t v = 0;
    const int n = ReadTagged(pos, left, &tag, &v);
    if (n < 0) {
        return n;
    }
    if ((tag & 0xF0) != SrlzTag_Unsigned) {
        return SRLZ_FAIL(enVQM_ccTagWrong, "nCC", "TagWrong");
    }
    if (value != nullptr) {
        *value = v;
    }
    return n;
}

// A negative value is not refused: -1 goes out as 0xFFFFFFFF in four bytes, and Srlz_GetNonNegInt
// casts it back to -1.
int Srlz_PutNonNegInt(SrlzCursor* cursor, int32_t value) { return Srlz_PutUInt(cursor, static_cast<uint32_t>(value)); }

int Srlz_PutString(SrlzCursor* cursor, const char* text)
{
    // A null text is written like an empty one, as the tag and the terminator.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // A negative byte count must be ruled out before the cast to size_t, which would turn it into
    // a huge one. The 2 covers tag and terminator, so "ab" needs four bytes.
    if (cursor == nullptr || cursor->pos == nullptr || cursor->left < 0 ||
        static_cast<size_t>(cursor->left) < length + 2) {
        return SRLZ_FAIL(enVQM_ccBufferTooSmall, "nCC", "BufferTooSmall");
    }
    cursor->pos[0] = SrlzTag_String;
    if (length > 0) {
        std::memcpy(cursor->pos + 1, text, length);
    }
    cursor->pos[length + 1] = 0;
    const int n = static_cast<int>(length + 2);
    Advance(cursor, n);
    return n;
}

// Copies the bytes as they are, without tag or length, so whatever header the reader needs must be
// put first. An empty block returns 0 before the cursor is looked at.
int Srlz_PutBlock(SrlzCursor* cursor, const VQM_Block* block)
{
    if (block == nullptr || block->length <= 0) {
        return 0;
    }
    if (cursor == nullptr || cursor->pos == nullptr || block->data == nullptr || cursor->left < block->length) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nSize", "BlockErr");
    }
    // memmove allows the block to overlap the buffer being written.
    std::memmove(cursor->pos, block->data, static_cast<size_t>(block->length));
    const int n = block->length;
    Advance(cursor, n);
    return n;
}

int Srlz_GetNonNegInt(SrlzCursor* cursor, int32_t* value)
{
    uint32_t v = 0;
    const int n = Srlz_GetUInt(cursor, &v);
    if (n >= 0 && value != nullptr) {
        *value = static_cast<int32_t>(v);
    }
    return n;
}

// Reads a full unsigned item and keeps its low 16 bits, so 65537 arrives as 1 without an error.
int Srlz_GetUShort(SrlzCursor* cursor, uint16_t* value)
{
    uint32_t v = 0;
    const int n = Srlz_GetUInt(cursor, &v);
    if (n >= 0 && value != nullptr) {
        *value = static_cast<uint16_t>(v & 0xFFFF);
    }
    return n;
}

int Srlz_GetString(SrlzCursor* cursor, std::span<char, SRLZ_STRING_CAPACITY> destination)
{
    if (cursor == nullptr || cursor->pos == nullptr || cursor->left < 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    if (cursor->pos[0] != SrlzTag_String) {
        return SRLZ_FAIL(enVQM_ccBadMessage, "nCC", "BadMessage");
    }
    const auto* text = cursor->pos + 1;
    // The search stops at the last byte left, so a text without a terminator inside the buffer is
    // refused.
    const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, static_cast<size_t>(cursor->left - 1)));
    if (end == nullptr) {
        return SRLZ_FAIL(enVQM_ccBadMessage, "nCC", "BadMessage");
    }
    const size_t length = static_cast<size_t>(end - text);
    const size_t kept = length < SRLZ_STRING_CAPACITY - 1 ? length : SRLZ_STRING_CAPACITY - 1;
    std::memcpy(destination.data(), text, kept);
    destination[kept] = '\0';
    // Counts the whole text, not the part kept: one of 70 characters stores 63 but advances 72,
    // which puts the cursor on the next item.
    const int n = static_cast<int>(length + 2);
    Advance(cursor, n);
    return n;
}

int Srlz_GetBlockHeader(SrlzCursor* cursor, int* length)
{
    if (cursor == nullptr || cursor->pos == nullptr || cursor->left < 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    // Block tags lie 8 apart, so just three bits hold the size here; bit 3 belongs to the kind,
    // which the caller checks. 0x42 0x2C 0x01 gives length 300 and returns 3. The length is not
    // compared with the bytes left after the header.
    const int k = cursor->pos[0] & 0x07;
    if (cursor->left < k + 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    uint32_t v = 0;
    for (int i = k; i >= 1; --i) {
        v = (v << 8) | cursor->pos[i];
    }
    if (length != nullptr) {
        *length = static_cast<int>(v);
    }
    Advance(cursor, k + 1);
    return k + 1;
}
