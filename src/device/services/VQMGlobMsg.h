// The Global payloads: the one place that writes and reads the bytes of commands 128..135 and
// their answers. Every field is a tagged serialiser field; every count, length, channel and
// index a peer sends is checked against what arrived and against its table before use.
#pragma once

#include "RORiv/Node/NodeTypes.h"

#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint8_t GLOB_CMD_SET = 128;
inline constexpr uint8_t GLOB_CMD_SET_NO_ANSWER = 129;
inline constexpr uint8_t GLOB_CMD_UPDATE = 130;
inline constexpr uint8_t GLOB_CMD_GET = 131;
inline constexpr uint8_t GLOB_CMD_MAP = 132;
inline constexpr uint8_t GLOB_CMD_133 = 133;
inline constexpr uint8_t GLOB_CMD_SCENE = 134;
inline constexpr uint8_t GLOB_CMD_135 = 135;
inline constexpr uint8_t GLOB_CMD_PRESET_FIRST = 136;
inline constexpr uint8_t GLOB_CMD_LIST_FOLDERS_ANSWER = 139;
inline constexpr uint8_t GLOB_CMD_LIST_SCENES_ANSWER = 141;
inline constexpr uint8_t GLOB_CMD_PRESET_LAST = 142;
inline constexpr uint8_t GLOB_ACK = 'E';

inline constexpr int GLOB_GET_MAX_IDS = 100;
inline constexpr int GLOB_CHANNEL_VALUES = 108;
inline constexpr int GLOB_TEXT_SIZE = 64;

// One (address, value or text) item of a set, update or get answer.
struct GlobItem {
    uint32_t address = 0;
    int32_t value = 0;
    bool isString = false;
    char text[GLOB_TEXT_SIZE] = {};
};

constexpr int32_t GlobAddress_Channel(uint32_t address) { return static_cast<int32_t>((address >> 16) & 0xFF); }
constexpr uint32_t GlobAddress_Id(uint32_t address) { return address & 0xFFFF; }
constexpr bool GlobAddress_IsString(uint32_t address) { return ((address >> 12) & 3) == 2; }

// ---- Items from the live model (callers hold the model lock for a consistent answer) ------------
int Glob_PutValue(SrlzCursor* cursor, int32_t channel, uint32_t modelId, int32_t value);
// The address gets the string mode bits.
int Glob_PutString(SrlzCursor* cursor, int32_t channel, uint32_t modelId, const char* text);
// Values of the id's class: 0x100..0x400 1, 0x500 6, 0x600 26, 0x700 34, 0x800 15, 0x900 19,
// 0xA00, 0xC00, 0xD00, 0xE00, 0xF00 1, any other 0.
int Glob_ParamCount(uint32_t modelId);
// Every value of the class of the live record, in index order; bytes written or a negative
// code (another class: "Error Model" and -1; a channel class on a channel outside 0..63: -5).
int Glob_PutClass(SrlzCursor* cursor, int32_t channel, uint32_t modelId);
// The same, adding the number of items written to *items.
int Glob_PutClassCounted(SrlzCursor* cursor, int32_t channel, uint32_t modelId, int* items);
// The 108 values of a channel (0..63).
int Glob_PutChannel(SrlzCursor* cursor, int32_t channel);

// ---- Reading ------------------------------------------------------------------------------------
// One item; bytes read or a negative code (cursor unchanged then).
int GlobMsg_ReadItem(SrlzCursor* cursor, GlobItem* item);
// The counter, n and n items of a set, update or get answer (after the command byte). n is
// bounded by the bytes left; the first item that fails to read fails the whole (-5, items
// cleared): a peer's message is applied whole or not at all.
int GlobMsg_ReadItems(SrlzCursor* cursor, int32_t* counter, std::vector<GlobItem>& items);

struct GlobGetRequest {
    int32_t counter = 0;
    int32_t channel = 0;
    int32_t n = 0;
    uint32_t ids[GLOB_GET_MAX_IDS] = {};
};
// After the command byte. -5 for a short or malformed request, n outside 0..100, a channel
// outside 0..64 (the caller prints the channel line for that one: -6 internally, see below).
inline constexpr int GLOB_BAD_CHANNEL = -6;
int GlobMsg_DecodeGetRequest(std::span<const uint8_t> body, GlobGetRequest* request);
int GlobMsg_EncodeGetRequest(std::span<uint8_t> out, int32_t counter, int32_t channel, int32_t n, const uint32_t* ids);

struct GlobMapPair {
    int32_t channel = 0;
    int32_t input = 0;
};
struct GlobMapRequest {
    int32_t cluster = 0;
    char unit[GLOB_TEXT_SIZE] = {};
    std::vector<GlobMapPair> pairs;
};
// Reads the cluster letter only (the caller checks it before the rest).
int GlobMsg_DecodeMapCluster(std::span<const uint8_t> body, int32_t* cluster);
int GlobMsg_DecodeMap(std::span<const uint8_t> body, GlobMapRequest* request);
int GlobMsg_EncodeMap(std::span<uint8_t> out, int32_t cluster, const char* unit, std::span<const GlobMapPair> pairs);

// A plain command {u8 command, int a, int b, int c} (134 scene start/end and the like).
struct Glob_CommandRecord {
    uint8_t command = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};
int GlobMsg_EncodeCommand(std::span<uint8_t> out, const Glob_CommandRecord& record);
// Three ints after the command byte (134, 135); -5 when one is missing.
int GlobMsg_DecodeTriple(std::span<const uint8_t> body, int32_t* a, int32_t* b, int32_t* c);

// {command, int result}: the 132 answer; the 'E' acknowledgement has the same shape.
int GlobMsg_EncodeResult(std::span<uint8_t> out, uint8_t command, int32_t result);
int GlobMsg_DecodeResult(std::span<const uint8_t> body, int32_t* result);

// A set or update (128..130) of the given items (strings from their text). Tests and tools.
int GlobMsg_EncodeItems(std::span<uint8_t> out, uint8_t command, int32_t counter, std::span<const GlobItem> items);
