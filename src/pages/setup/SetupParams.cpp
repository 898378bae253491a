#include "pages/setup/SetupParams.h"

// clang-format off
const ParamDescriptor SetupParamDescriptors[] = {
    {kSetupIdIoMode, 0, 0, 1, kLockClassChannel, {}},
    {SetupId_InputSelect(0), 0, 0, 1, kLockClassChannel, {}}, {SetupId_InputSelect(1), 0, 0, 1, kLockClassChannel, {}},
    {SetupId_InputSelect(2), 0, 0, 1, kLockClassChannel, {}}, {SetupId_InputSelect(3), 0, 0, 1, kLockClassChannel, {}},
    {SetupId_MaxAdIn(0), 0, 0, 9, kLockClassChannel, {}}, {SetupId_MaxAdIn(1), 0, 0, 9, kLockClassChannel, {}},
    {SetupId_MaxAdIn(2), 0, 0, 9, kLockClassChannel, {}}, {SetupId_MaxAdIn(3), 0, 0, 9, kLockClassChannel, {}},
    {SetupId_MaxDaOut(0), 0, 0, 7, kLockClassChannel, {}}, {SetupId_MaxDaOut(1), 0, 0, 7, kLockClassChannel, {}},
    {SetupId_MaxDaOut(2), 0, 0, 7, kLockClassChannel, {}}, {SetupId_MaxDaOut(3), 0, 0, 7, kLockClassChannel, {}},
    {SetupId_DaOutput(0), 0, 0, 2, kLockClassChannel, {}}, {SetupId_DaOutput(1), 0, 0, 2, kLockClassChannel, {}},
    {SetupId_DaOutput(2), 0, 0, 2, kLockClassChannel, {}}, {SetupId_DaOutput(3), 0, 0, 2, kLockClassChannel, {}},
    {SetupId_DaOutput(4), 0, 0, 2, kLockClassChannel, {}}, {SetupId_DaOutput(5), 0, 0, 2, kLockClassChannel, {}},
    {SetupId_DaOutput(6), 0, 0, 2, kLockClassChannel, {}}, {SetupId_DaOutput(7), 0, 0, 2, kLockClassChannel, {}},
    {kSetupIdDeviceNumber, 1, 0, 31, kLockClassChannel, {}},
    {kSetupIdDeviceName, 0, 0, 0, kLockClassChannel, {}},
    {kSetupIdCluster, 0, 0, kSetupClusterLast, kLockClassChannel, {}},
    {kSetupIdAddress, 0, 0, 0, kLockClassChannel, {}}, {kSetupIdMask, 0, 0, 0, kLockClassChannel, {}},
    {kSetupIdDhcp, 0, 0, 1, kLockClassChannel, {}},
    {kSetupIdSerial, 0, 0, 0, 0, {}}, {kSetupIdVersion, 0, 0, 0, 0, {}},
    {kSetupIdClockSource, 0, 0, 5, kLockClassChannel, {}},
    {kSetupIdClockRate, 0, 0, 1, kLockClassChannel, {}},
    {kSetupIdErrorHandling, 0, 0, 2, kLockClassChannel, {}},
    {SetupId_AesStatus(0), 0, 0, 1, kLockClassChannel, {}}, {SetupId_AesStatus(1), 0, 0, 1, kLockClassChannel, {}},
    {SetupId_AesStatus(2), 0, 0, 1, kLockClassChannel, {}}, {SetupId_AesStatus(3), 0, 0, 1, kLockClassChannel, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};
// clang-format on
