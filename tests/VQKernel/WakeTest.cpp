// When the main task passes again: the earliest time its pieces reported, a signal from another
// thread, or work a pass handed to the next one.
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Wake : ::testing::Test {
    void SetUp() override
    {
        Task_InitTable();
        Wake_Reset();
    }
    void TearDown() override
    {
        Wake_Reset();
        Task_StopAll();
    }
};

}  // namespace

TEST_F(Wake, APassSleepsUntilItsEarliestDueTimeOrForever)
{
    Wake_BeginPass(1000);
    EXPECT_EQ(Wake_SleepAfterPass(1002), WAKE_NEVER);
    Wake_BeginPass(1000);
    Wake_DueAt(1500);
    Wake_DueIn(WAKE_NEVER - 1);  // later: does not count
    Wake_DueAt(1200);
    EXPECT_EQ(Wake_SleepAfterPass(1010), 190u);
    EXPECT_EQ(Wake_SleepAfterPass(1300), 0u);
}

TEST_F(Wake, WorkTheTaskHandsToItselfInAPassIsTakenByTheNextPassAtOnce)
{
    // The task raises a flag for a later part of its tree (a slot with a frame to send): no
    // other thread will wake it for that, and it need not wake itself to pass again.
    Wake_BeginPass(1000);
    Wake_DueAt(1500);
    Wake_Signal();
    EXPECT_EQ(Wake_SleepAfterPass(1005), 0u);
    // The next pass hands nothing on and sleeps until its due time.
    Wake_BeginPass(1010);
    Wake_DueAt(1500);
    EXPECT_EQ(Wake_SleepAfterPass(1010), 490u);
}

namespace {

std::atomic<int> stage{0};

// A main task: one pass, a signal from another thread during it, then the sleep after it.
void PassingTask()
{
    Wake_BeginPass(Time_GetMs());
    stage.store(1);
    while (stage.load() != 2) {
        Task_Sleep(1);
    }
    const uint32_t sleep = Wake_SleepAfterPass(Time_GetMs());
    Task_SleepUntilWoken(sleep == WAKE_NEVER ? TASK_WAIT_FOREVER : sleep);
    stage.store(3);
    while (!Task_StopRequested()) {
        Task_Sleep(1);
    }
}

}  // namespace

TEST_F(Wake, ASignalFromAnotherThreadDuringAPassEndsTheSleepAfterIt)
{
    stage.store(0);
    uint32_t task = 0;
    ASSERT_EQ(Task_Create(&task, &PassingTask, 0, 0), NO_ERROR);
    Wake_SetTask(task);
    ASSERT_EQ(Task_Resume(task), NO_ERROR);
    ASSERT_EQ(Task_StartAll(), NO_ERROR);
    ASSERT_TRUE(Eventually([] { return stage.load() == 1; }));
    Wake_Signal();
    stage.store(2);
    EXPECT_TRUE(Eventually([] { return stage.load() == 3; }));
    Wake_SetTask(0);
}
