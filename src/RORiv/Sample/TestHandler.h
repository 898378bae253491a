// The test handler (endpoint 1): answers text queries (the platform version) and runs a
// simulated firmware upload. Every length and size in a request is checked against the bytes
// that arrived; an image is never executed or kept, only counted into a capped buffer.
#pragma once

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeTypes.h"
#include "RORiv/Slot/Slot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

inline constexpr int TESTHANDLER_ENDPOINT = 1;
inline constexpr int TESTHANDLER_ANSWER_SIZE = 80;
// The largest image an upload may announce; larger ones answer status 7.
inline constexpr uint32_t TESTHANDLER_MAX_UPLOAD = 16u * 1024u * 1024u;

// Request kinds (payload byte 0) and the answer kind of the upload.
inline constexpr uint8_t TESTHANDLER_QUERY = 0x80;
inline constexpr uint8_t TESTHANDLER_UPLOAD_START = 0x81;
inline constexpr uint8_t TESTHANDLER_UPLOAD_DATA = 0x82;
inline constexpr uint8_t TESTHANDLER_UPLOAD_ANSWER = 0x83;
// Fixed offsets of the upload requests and the answer.
inline constexpr int TESTHANDLER_START_SIZE_OFFSET = 8;  // big-endian u32 image size
inline constexpr int TESTHANDLER_START_LENGTH = 12;
inline constexpr int TESTHANDLER_DATA_LENGTH_OFFSET = 2;  // big-endian u16 chunk length
inline constexpr int TESTHANDLER_DATA_OFFSET = 4;
inline constexpr int TESTHANDLER_ANSWER_LENGTH = 8;  // [0x83][status][u16 0][serial BE]
inline constexpr uint32_t TESTHANDLER_FLASH_OFFSET = 0x10000;
inline constexpr uint32_t TESTHANDLER_MAGIC_OFFSET = 0x10038;
inline constexpr uint32_t TESTHANDLER_MAGIC_DATA_OFFSET = 56;  // in the image as uploaded

enum TestHandlerStatus : uint8_t {
    TestHandler_Complete = 1,
    TestHandler_Accepted = 2,
    TestHandler_UnknownTarget = 3,
    TestHandler_WrongSequence = 5,
    TestHandler_ChunkTooLong = 6,
    TestHandler_NoMemory = 7,
};

enum TestHandlerTarget : uint8_t {
    TestHandler_TargetBoot = 1,
    TestHandler_TargetFlash = 2,
};

struct TestHandlerUpload {
    uint32_t expected = 0;  // bytes still expected; 0 = no upload
    uint32_t offset = 0;    // image offset of the next byte
    uint32_t stored = 0;
    uint32_t writePosition = 0;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t bufferSize = 0;
    uint8_t sequence = 0;
    uint8_t target = 0;
    uint32_t magic = 0;
    uint32_t magicOffset = 0;
    bool magicKept = false;
};

struct VQM_TestHandlerNode {
    VQM_Node head;
    VQM_LocalInfoFn localInfo = nullptr;
    uint32_t localSerial = 0;
    TestHandlerUpload upload;
    int answerLength = 0;
    uint8_t* answer = nullptr;
    uint8_t answerBuffer[TESTHANDLER_ANSWER_SIZE] = {};
};

int VQM_TestHandler(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
int TestHandler_Init(VQM_TestHandlerNode* handler);
// 2 with the answer as the response payload, or a negative code for a request that does not
// hold what its kind needs (-5) or an unknown kind (-11).
int TestHandler_MsgRx(VQM_TestHandlerNode* handler, VQM_Message* message);
// Writes the answer text of a query (zero-terminated, cut to size).
void TestHandler_Query(std::string_view query, char* answer, size_t size);
void TestHandler_PlatformVersion(std::string_view query, char* answer, size_t size);
// payload points at a start request of length bytes (at least TESTHANDLER_START_LENGTH).
void TestHandler_UploadStart(VQM_TestHandlerNode* handler, const uint8_t* payload, int length);
void TestHandler_UploadData(VQM_TestHandlerNode* handler, const uint8_t* payload, int length);
// Stores a chunk at the write position; false (nothing written) when it does not fit.
bool TestHandler_AppendData(TestHandlerUpload* upload, const uint8_t* data, uint32_t length);
// The simulated programming of a complete image, on the main task; 1.
int TestHandler_Program(VQM_TestHandlerNode* handler);

VQM_TestHandlerNode* TestHandler_Node();
// Frees the upload buffer and puts the record back to its state before assembly (tests); the
// local-information function becomes LocalNode_GetInfo.
void TestHandler_Reset();
