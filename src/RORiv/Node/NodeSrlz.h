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
template <size_t N>
    requires(N >= SRLZ_STRING_CAPACITY)
int Srlz_GetString(SrlzCursor* cursor, char (&destination)[N])
{
    return Srlz_GetString(cursor, std::span<char, SRLZ_STRING_CAPACITY>(destination, SRLZ_STRING_CAPACITY));
}
int Srlz_GetBlockHeader(SrlzCursor* cursor, int* length);
