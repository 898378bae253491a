/*
 * Takes tasks through their life in the task table: create, resume, start, suspend and stop. A
 * task runs once it has been resumed and Task_StartAll has been called, in either order. The task
 * functions take no arguments, so they report to the cases through the variables below. Progress
 * is awaited with Eventually, while the absence of progress is checked after a fixed 30 ms.
 */
#include "VQKernel/VQSemaphore.h"
#include "VQKernel/VQTasking.h"
#include "support/Eventually.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> ticks{0};
std::atomic<int> sleepsTaken{0};

// Asks for the stop in each round; Task_StopAll joins the threads, so a loop that never asked
// would hang it.
void CountingTask()
{
    while (!Task_StopRequested()) {
        ++ticks;
        Task_Yield();
    }
}

// Counts before it sleeps, so a count of 1 means the first sleep is near or under way. The sleep
// is far longer than the case, so only a stop that cuts it short lets the thread end in time.
void SleepingTask()
{
    while (!Task_StopRequested()) {
        ++sleepsTaken;
        Task_Sleep(100000);
    }
}

uint32_t waitSem = 0;
// Starts at 0, the value of NO_ERROR, so the timeout code found later can only come from the wait
// returning.
std::atomic<uint32_t> waitResult{0};
std::atomic<bool> waitEntered{false};
void WaitingTask()
{
    waitEntered = true;
    waitResult = Semaphore_Wait(waitSem);
}

class Tasking : public ::testing::Test {
protected:
    void SetUp() override
    {
        Task_InitTable();
        ticks = 0;
        sleepsTaken = 0;
    }
    // Joins the threads, so no task of one case can still count when the next one resets the
    // counters. A case that has already stopped everything may come here too, as stopping an empty
    // table succeeds.
    void TearDown() override { Task_StopAll(); }
};

}  // namespace

TEST_F(Tasking, ResumeBeforeStartOnlyMarksTheTaskRunnable)
{
    uint32_t task = 0;
    ASSERT_EQ(Task_Create(&task, CountingTask, 0, 0), NO_ERROR);
    EXPECT_EQ(Task_Resume(task), NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), 0);
    EXPECT_TRUE(Task_IsParked(task));
    EXPECT_EQ(Task_StartAll(), NO_ERROR);
    EXPECT_TRUE(Eventually([] { return ticks.load() > 0; }));
}

// The reverse order of the case above: a resume after the start sets the task running without a
// second Task_StartAll.
TEST_F(Tasking, StartAllLeavesTasksThatWereNeverResumed)
{
    uint32_t task = 0;
    ASSERT_EQ(Task_Create(&task, CountingTask, 0, 0), NO_ERROR);
    Task_StartAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), 0);
    Task_Resume(task);
    EXPECT_TRUE(Eventually([] { return ticks.load() > 0; }));
}

TEST_F(Tasking, SuspendedTaskReallyStopsRunningAndResumes)
{
    uint32_t task = 0;
    ASSERT_EQ(Task_Create(&task, CountingTask, 0, 0), NO_ERROR);
    Task_Resume(task);
    Task_StartAll();
    ASSERT_TRUE(Eventually([] { return ticks.load() > 100; }));
    EXPECT_EQ(Task_Suspend(task), NO_ERROR);
    // The suspend call may return before the task has halted. Reading the count earlier could miss
    // a last tick and make the comparison fail.
    ASSERT_TRUE(Eventually([&] { return Task_IsParked(task); }));
    const int frozen = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), frozen);
    Task_Resume(task);
    EXPECT_TRUE(Eventually([&] { return ticks.load() > frozen; }));
}

TEST_F(Tasking, StopAllEndsSleepingAndWaitingTasksAndEmptiesTheTable)
{
    ASSERT_EQ(Semaphore_Create(&waitSem, 0), NO_ERROR);
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(Task_Create(&a, SleepingTask, 0, 0), NO_ERROR);
    ASSERT_EQ(Task_Create(&b, WaitingTask, 0, 0), NO_ERROR);
    ASSERT_EQ(Task_Create(&c, CountingTask, 0, 0), NO_ERROR);  // never resumed
    Task_Resume(a);
    Task_Resume(b);
    Task_StartAll();
    // Exactly 1: a second count would mean that the long sleep had returned by itself.
    ASSERT_TRUE(Eventually([] { return sleepsTaken.load() == 1; }));
    // The waiter counts as parked once it is inside its wait.
    ASSERT_TRUE(Eventually([&] { return waitEntered.load() && Task_IsParked(b); }));
    EXPECT_TRUE(Task_IsKernelRunning());
    EXPECT_EQ(Task_Count(), 3);
    EXPECT_EQ(Task_StopAll(), NO_ERROR);  // joins: returns only once every thread has ended
    EXPECT_EQ(Task_Count(), 0);
    EXPECT_FALSE(Task_IsKernelRunning());
    // Semaphore_Wait is given no time limit; a wait ended by the stop returns the timeout code.
    EXPECT_EQ(waitResult.load(), E_SEMAPHORE_TIMEOUT);
    // The task that was never resumed is ended without its function having counted once.
    EXPECT_EQ(ticks.load(), 0);
    EXPECT_EQ(Task_StopAll(), NO_ERROR);
    EXPECT_EQ(Task_Count(), 0);
}

TEST_F(Tasking, FullTableReportsAndStartsNothing)
{
    TraceCapture capture;
    uint32_t handles[TASK_TABLE_SIZE] = {};
    for (auto& handle : handles) {
        ASSERT_EQ(Task_Create(&handle, CountingTask, 0, 0), NO_ERROR);
    }
    EXPECT_EQ(capture.Take(), "");
    // Any value but 0, to show that a failed create clears the handle.
    uint32_t extra = 77;
    EXPECT_EQ(Task_Create(&extra, CountingTask, 0, 0), E_FAIL);
    EXPECT_EQ(extra, 0u);
    EXPECT_NE(capture.Take().find("ERROR 0xb0000007 E_FAIL"), std::string::npos);
    EXPECT_EQ(Task_Count(), TASK_TABLE_SIZE);
}

TEST_F(Tasking, UnknownHandlesAreReported)
{
    TraceCapture capture;
    EXPECT_EQ(Task_Resume(5), E_TASK_RESUME_ERROR);
    EXPECT_EQ(Task_Suspend(0), E_TASK_SUSPEND_ERROR);
    // Position 0 makes this the first report, the one from Task_Resume; its code has no name,
    // hence the two spaces.
    EXPECT_EQ(capture.Take().find("ERROR 0xb1000004  L"), 0u);
}

TEST_F(Tasking, SleepHookReplacesTheRealSleep)
{
    static uint32_t slept = 0;
    Task_SetSleepHookForTest([](uint32_t ms) { slept += ms; });
    const auto start = std::chrono::steady_clock::now();
    Task_Sleep(60000);
    Task_Sleep(5);
    // The hook gets the 60000 ms and returns at once, so passing the bound shows that no real
    // sleep took place.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(slept, 60005u);
    Task_SetSleepHookForTest(nullptr);
}
