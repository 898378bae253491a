// Pieces the station host's tests share: running the real main task, waiting for what it does,
// and a UDP port that no other test holds.
#pragma once

#include "VQKernel/VQTasking.h"
#include "device/host/AppHost.h"
#include "support/Eventually.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

// Creates the main task, hands it to the host and starts every task of the table.
inline void StartMainTask()
{
    uint32_t handle = 0;
    ASSERT_EQ(Task_Create(&handle, &AppHost_MainTask, 0, 0), 0u);
    AppHost_SetMainTaskHandle(handle);
    ASSERT_EQ(Task_Resume(handle), 0u);
    ASSERT_EQ(Task_StartAll(), 0u);
}

// The passes the main task makes over ms of real time.
inline uint32_t PassesOver(int ms)
{
    const uint32_t before = AppHost_TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return AppHost_TickCount() - before;
}

// Waits until the start-up's work is done: a while without a pass.
inline bool Quiet()
{
    return Eventually([] { return PassesOver(300) == 0; });
}
