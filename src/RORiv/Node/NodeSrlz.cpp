#include "RORiv/Node/NodeSrlz.h"

#include "VQKernel/VQDebug.h"

#include <cstring>

namespace {

int Fail(int code, const char* name, const char* message, int line)
{
    Trace_Printf("%s(%d):[%s(%d)] ", __FILE__, line, name, code);
    Trace_Printf("%s\r\n", message);
    return code;
}

#define SRLZ_FAIL(code, name, message) Fail((code), (name), (message), __LINE__)

void Advance(SrlzCursor* cursor, int n)
{
    cursor->pos += n;
    cursor->left -= n;
}

// Writes tag + bytes of an integer already split into little-endian bytes.
int PutTagged(SrlzCursor* cursor, uint8_t tag, const uint8_t* bytes, int n)
{
    if (cursor == nullptr || cursor->pos == nullptr || cursor->left < n + 1) {
        return SRLZ_FAIL(enVQM_ccBufferTooSmall, "nCC", "BufferTooSmall");
    }
    cursor->pos[0] = static_cast<uint8_t>(tag + n);
    std::memcpy(cursor->pos + 1, bytes, static_cast<size_t>(n));
    Advance(cursor, n + 1);
    return n + 1;
}

int SplitUnsigned(uint32_t value, uint8_t* bytes)
{
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    } while (value != 0);
    return n;
}

int SplitNegative(int32_t value, uint8_t* bytes)
{
    int n = 0;
    int64_t v = value;
    for (;;) {
        const uint8_t byte = static_cast<uint8_t>(v & 0xFF);
        bytes[n++] = byte;
        v >>= 8;
        if (v == -1 && (byte & 0x80) != 0) {
            return n;
        }
    }
}

// Reads the tag byte and its n value bytes; the tag kind is checked by the caller.
int ReadTagged(SrlzCursor* cursor, uint8_t* tag, uint32_t* value)
{
    if (cursor == nullptr || cursor->pos == nullptr || cursor->left < 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    *tag = cursor->pos[0];
    const int n = *tag & 0x0F;
    if (cursor->left < n + 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
    const bool negative = (*tag & 0xF0) == SrlzTag_Negative && n > 0 && (cursor->pos[n] & 0x80) != 0;
    uint32_t v = negative ? 0xFFFFFFFFu : 0u;
    for (int i = n; i >= 1; --i) {
        v = (v << 8) | cursor->pos[i];
    }
    *value = v;
    return n + 1;
}

} // namespace

int Srlz_PutInt(SrlzCursor* cursor, int32_t value)
{
    if (value >= 0) {
        return Srlz_PutNonNegInt(cursor, value);
    }
    uint8_t bytes[8];
    const int n = SplitNegative(value, bytes);
    return PutTagged(cursor, SrlzTag_Negative, bytes, n);
}

int Srlz_PutNonNegInt(SrlzCursor* cursor, int32_t value)
{
    return Srlz_PutUInt(cursor, static_cast<uint32_t>(value));
}

int Srlz_PutUInt(SrlzCursor* cursor, uint32_t value)
{
    uint8_t bytes[8];
    const int n = SplitUnsigned(value, bytes);
    return PutTagged(cursor, SrlzTag_Unsigned, bytes, n);
}

int Srlz_PutString(SrlzCursor* cursor, const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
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

int Srlz_PutBlock(SrlzCursor* cursor, const VQM_Block* block)
{
    if (block == nullptr || block->length <= 0) {
        return 0;
    }
    if (cursor == nullptr || cursor->pos == nullptr || block->data == nullptr || cursor->left < block->length) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nSize", "BlockErr");
    }
    std::memmove(cursor->pos, block->data, static_cast<size_t>(block->length));
    const int n = block->length;
    Advance(cursor, n);
    return n;
}

int Srlz_GetInt(SrlzCursor* cursor, int32_t* value)
{
    uint8_t tag = 0;
    uint32_t v = 0;
    const int n = ReadTagged(cursor, &tag, &v);
    if (n < 0) {
        return n;
    }
    const uint8_t kind = tag & 0xF0;
    if (kind != SrlzTag_Unsigned && kind != SrlzTag_Negative) {
        return SRLZ_FAIL(enVQM_ccTagWrong, "nCC", "TagWrong");
    }
    if (value != nullptr) {
        *value = static_cast<int32_t>(v);
    }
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

int Srlz_GetUInt(SrlzCursor* cursor, uint32_t* value)
{
    if (cursor == nullptr) {
        return enVQM_ccTagWrong;
    }
    uint8_t tag = 0;
    uint32_t v = 0;
    const int n = ReadTagged(cursor, &tag, &v);
    if (n < 0) {
        return n;
    }
    if ((tag & 0xF0) != SrlzTag_Unsigned) {
        return SRLZ_FAIL(enVQM_ccTagWrong, "nCC", "TagWrong");
    }
    if (value != nullptr) {
        *value = v;
    }
    Advance(cursor, n);
    return n;
}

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
    const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, static_cast<size_t>(cursor->left - 1)));
    if (end == nullptr) {
        return SRLZ_FAIL(enVQM_ccBadMessage, "nCC", "BadMessage");
    }
    const size_t length = static_cast<size_t>(end - text);
    const size_t kept = length < SRLZ_STRING_CAPACITY - 1 ? length : SRLZ_STRING_CAPACITY - 1;
    std::memcpy(destination.data(), text, kept);
    destination[kept] = '\0';
    const int n = static_cast<int>(length + 2);
    Advance(cursor, n);
    return n;
}

int Srlz_GetBlockHeader(SrlzCursor* cursor, int* length)
{
    if (cursor == nullptr || cursor->pos == nullptr || cursor->left < 1) {
        return SRLZ_FAIL(enVQM_ccBlockErr, "nCC", "BlockErr");
    }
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
