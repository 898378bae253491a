// Tag-length serialiser: a tag byte giving the kind and the size, then the value, integers in
// as few little-endian bytes as they need. Every function advances the cursor past what it
// wrote or read and returns that many bytes, or a negative completion code with the cursor
// unchanged.
#pragma once

#include "RORiv/Node/NodeTypes.h"

#include <cstdint>

inline constexpr int SRLZ_STRING_CAPACITY = 64;

int Srlz_PutInt(SrlzCursor* cursor, int32_t value);
int Srlz_PutNonNegInt(SrlzCursor* cursor, int32_t value);
int Srlz_PutUInt(SrlzCursor* cursor, uint32_t value);
int Srlz_PutString(SrlzCursor* cursor, const char* text);
int Srlz_PutBlock(SrlzCursor* cursor, const VQM_Block* block);

int Srlz_GetInt(SrlzCursor* cursor, int32_t* value);
int Srlz_GetNonNegInt(SrlzCursor* cursor, int32_t* value);
int Srlz_GetUInt(SrlzCursor* cursor, uint32_t* value);
int Srlz_GetUShort(SrlzCursor* cursor, uint16_t* value);
// destination holds SRLZ_STRING_CAPACITY bytes; longer texts are cut to 63 characters.
int Srlz_GetString(SrlzCursor* cursor, char* destination);
int Srlz_GetBlockHeader(SrlzCursor* cursor, int* length);
