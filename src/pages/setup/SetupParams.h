// The Setup page's parameter ids and the descriptor rows of its values: id, display offset, range
// and lock class. The page's objects are made from them, and SetupProxy listens to their ids.
#pragma once

#include "panel/object/ParamModel.h"

#include <cstdint>

// The Setup page's values; a pair counts 0..3 for 1-2 .. 7-8, an output 0..7.
inline constexpr int32_t kSetupIdIoMode = 0x9002;
constexpr int32_t SetupId_InputSelect(int32_t pair) { return 0x9003 + pair; }
constexpr int32_t SetupId_MaxAdIn(int32_t pair) { return 0x9009 + pair; }
constexpr int32_t SetupId_MaxDaOut(int32_t pair) { return 0x900D + pair; }
constexpr int32_t SetupId_DaOutput(int32_t output) { return 0x9011 + output; }
inline constexpr int32_t kSetupIdDeviceNumber = 0x9019;
inline constexpr int32_t kSetupIdDeviceName = 0x901A;
inline constexpr int32_t kSetupIdCluster = 0x901B;
// The cluster letter as the panel shows it, 0 for "A". The device keeps the letter within A..F on
// every path (a set, the settings file, a system preset), so the Setup page, which edits it, and
// the Global view, which only shows it, share these six.
inline constexpr const char* kSetupClusterLetters[] = {"A", "B", "C", "D", "E", "F", nullptr};
inline constexpr int32_t kSetupClusterLast = 5;
inline constexpr int32_t kSetupIdAddress = 0x901C;
inline constexpr int32_t kSetupIdMask = 0x901D;
inline constexpr int32_t kSetupIdDhcp = 0x901E;
inline constexpr int32_t kSetupIdSerial = 0x9021;
inline constexpr int32_t kSetupIdVersion = 0x9022;
inline constexpr int32_t kSetupIdClockSource = 0x9023;
inline constexpr int32_t kSetupIdClockRate = 0x9024;
// The clock group's free id between the rate and the error handling: no item, descriptor or bridge
// row carries it, so nothing notifies it. The error-handling item listens to it beside the source,
// which keeps that item ready for a clock value the unit may add there; it is not the rate.
inline constexpr int32_t kSetupIdClockSpare = 0x9025;
inline constexpr int32_t kSetupIdErrorHandling = 0x9026;
constexpr int32_t SetupId_AesStatus(int32_t pair) { return 0x902B + pair; }

extern const ParamDescriptor SetupParamDescriptors[];
