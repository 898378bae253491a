// Pieces the station host's tests share: running the real main task and finding a UDP port
// that no other test holds.
#pragma once

#include "VQKernel/VQTasking.h"
#include "device/AppHost.h"
#include "platform/UdpSocket.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <cstdint>

// Creates the main task, hands it to the host and starts every task of the table.
inline void StartMainTask()
{
    uint32_t handle = 0;
    ASSERT_EQ(Task_Create(&handle, &AppHost_MainTask, 0, 0), 0u);
    AppHost_SetMainTaskHandle(handle);
    ASSERT_EQ(Task_Resume(handle), 0u);
    ASSERT_EQ(Task_StartAll(), 0u);
}

// Any free UDP port: the service port needs privilege and other tests may hold one.
inline uint16_t FreeUdpPort()
{
    plat::UdpSocket probe;
    probe.Open();
    probe.Bind(plat::UDP_ANY_ADDRESS, 0);
    plat::UdpEndpoint at;
    probe.LocalEndpoint(&at);
    probe.Close();
    return at.port;
}
