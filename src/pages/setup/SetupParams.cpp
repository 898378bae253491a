#include "pages/setup/SetupParams.h"

// clang-format off
const ParamDescriptor SetupParamDescriptors[] = {
    {0x9002, 0, 0, 1, kLockClassChannel, {}},
    {0x9003, 0, 0, 1, kLockClassChannel, {}}, {0x9004, 0, 0, 1, kLockClassChannel, {}},
    {0x9005, 0, 0, 1, kLockClassChannel, {}}, {0x9006, 0, 0, 1, kLockClassChannel, {}},
    {0x9009, 0, 0, 9, kLockClassChannel, {}}, {0x900A, 0, 0, 9, kLockClassChannel, {}},
    {0x900B, 0, 0, 9, kLockClassChannel, {}}, {0x900C, 0, 0, 9, kLockClassChannel, {}},
    {0x900D, 0, 0, 7, kLockClassChannel, {}}, {0x900E, 0, 0, 7, kLockClassChannel, {}},
    {0x900F, 0, 0, 7, kLockClassChannel, {}}, {0x9010, 0, 0, 7, kLockClassChannel, {}},
    {0x9011, 0, 0, 2, kLockClassChannel, {}}, {0x9012, 0, 0, 2, kLockClassChannel, {}},
    {0x9013, 0, 0, 2, kLockClassChannel, {}}, {0x9014, 0, 0, 2, kLockClassChannel, {}},
    {0x9015, 0, 0, 2, kLockClassChannel, {}}, {0x9016, 0, 0, 2, kLockClassChannel, {}},
    {0x9017, 0, 0, 2, kLockClassChannel, {}}, {0x9018, 0, 0, 2, kLockClassChannel, {}},
    {0x9019, 1, 0, 31, kLockClassChannel, {}},
    {0x901A, 0, 0, 0, kLockClassChannel, {}},
    {0x901B, 0, 0, 5, kLockClassChannel, {}},
    {0x901C, 0, 0, 0, kLockClassChannel, {}}, {0x901D, 0, 0, 0, kLockClassChannel, {}},
    {0x901E, 0, 0, 1, kLockClassChannel, {}},
    {0x9021, 0, 0, 0, 0, {}}, {0x9022, 0, 0, 0, 0, {}},
    {0x9023, 0, 0, 5, kLockClassChannel, {}},
    {0x9024, 0, 0, 1, kLockClassChannel, {}},
    {0x9026, 0, 0, 2, kLockClassChannel, {}},
    {0x902B, 0, 0, 1, kLockClassChannel, {}}, {0x902C, 0, 0, 1, kLockClassChannel, {}},
    {0x902D, 0, 0, 1, kLockClassChannel, {}}, {0x902E, 0, 0, 1, kLockClassChannel, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};
// clang-format on
