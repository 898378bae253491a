// Types shared by every part of the middleware: completion codes, node operations and the
// {length, bytes} pair that describes address and payload blocks.
#pragma once

#include <cstdint>

// Result of an operate function; negative values are errors.
enum VQM_CompletionCode : int {
    enVQM_ccDone = 0,
    enVQM_ccDoneNoResponse = 1,
    enVQM_ccDoneResponseSet = 2,
    enVQM_ccNotHandled = 4,
    enVQM_ccError = -1,
    enVQM_ccBufferTooSmall = -4,
    enVQM_ccBadMessage = -5,
    enVQM_ccBlockErr = -7,
    enVQM_ccErrorAck = -8,
    enVQM_ccFrameTooShort = -9,
    enVQM_ccAddressTooLong = -10,
    enVQM_ccUnsupported = -11,
    enVQM_ccMallocErr = -12,
    enVQM_ccBadBlockTag = -21,
    enVQM_ccTagWrong = -23,
    enVQM_ccBadFrameType = -30,
    enVQM_ccNoSuchEndpoint = -100,
    enVQM_ccReceiverBusy = -101,
    enVQM_ccNoSuchRmEndpoint = -102,
};

// Address or payload bytes. The serialiser uses the same pair as its cursor: bytes left and
// the position.
struct VQM_Block {
    int length = 0;
    uint8_t* data = nullptr;
};

struct SrlzCursor {
    int left = 0;
    uint8_t* pos = nullptr;
};

// Tag bytes of serialised fields.
enum SrlzTag : uint8_t {
    SrlzTag_Unsigned = 0x60,
    SrlzTag_Negative = 0x80,
    SrlzTag_String = 0xC0,
    SrlzTag_Protocol = 0x20,
    SrlzTag_To = 0x28,
    SrlzTag_From = 0x30,
    SrlzTag_Private = 0x38,
    SrlzTag_Payload = 0x40,
    SrlzTag_SlotAddress = 0x48,
};
