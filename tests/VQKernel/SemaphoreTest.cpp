#include "VQKernel/VQSemaphore.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "support/Eventually.h"
#include "support/ThreadState.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

TEST(Semaphore, WaitWithCountTakesOneAtOnce)
{
    uint32_t sem = 0;
    ASSERT_EQ(Semaphore_Create(&sem, 2), NO_ERROR);
    EXPECT_NE(sem, 0u);
    EXPECT_EQ(Semaphore_WaitTimeout(sem, 0), NO_ERROR);
    EXPECT_EQ(Semaphore_WaitTimeout(sem, 0), NO_ERROR);
    EXPECT_EQ(Semaphore_WaitTimeout(sem, 0), E_SEMAPHORE_TIMEOUT);
}

TEST(Semaphore, TimeoutIsReturnedWithoutReportAfterTheTime)
{
    TraceCapture capture;
    uint32_t sem = 0;
    ASSERT_EQ(Semaphore_Create(&sem, 0), NO_ERROR);
    const uint32_t start = Time_GetMs();
    EXPECT_EQ(Semaphore_WaitTimeout(sem, 50), E_SEMAPHORE_TIMEOUT);
    EXPECT_GE(Time_GetMs() - start, 50u);
    EXPECT_EQ(capture.Take(), "");
}

TEST(Semaphore, SignalBeyondTheMaximumFailsWithReport)
{
    TraceCapture capture;
    uint32_t sem = 0;
    ASSERT_EQ(Semaphore_Create(&sem, 0), NO_ERROR);
    for (int i = 0; i < SEMAPHORE_MAX_COUNT; ++i) {
        ASSERT_EQ(Semaphore_Signal(sem), NO_ERROR) << i;
    }
    EXPECT_EQ(capture.Take(), "");
    EXPECT_EQ(Semaphore_Signal(sem), E_FAIL);
    EXPECT_NE(capture.Take().find("ERROR 0xb0000007 E_FAIL L"), std::string::npos);
}

TEST(Semaphore, SignalWakesAWaitingThread)
{
    uint32_t sem = 0;
    ASSERT_EQ(Semaphore_Create(&sem, 0), NO_ERROR);
    std::atomic<uint32_t> result{1};
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = ThisThreadId();
        result = Semaphore_Wait(sem);
    });
    // The signal must find the thread asleep in the wait, not on its way there: once it has
    // named itself, the only place it can sleep is the wait.
    EXPECT_TRUE(Eventually([&] { return ThreadAsleep(waiterId); }));
    EXPECT_EQ(result.load(), 1u);  // still waiting
    EXPECT_EQ(Semaphore_Signal(sem), NO_ERROR);
    waiter.join();
    EXPECT_EQ(result.load(), NO_ERROR);
}

TEST(Semaphore, UnknownHandleIsReported)
{
    TraceCapture capture;
    EXPECT_EQ(Semaphore_WaitTimeout(0, 0), E_SEMAPHORE_ID_NOT_VALID);
    EXPECT_EQ(Semaphore_Signal(9999), E_FAIL);
    EXPECT_EQ(Semaphore_Create(nullptr, 0), E_SEMAPHORE_OPEN_ERROR);
    const std::string out = capture.Take();
    EXPECT_NE(out.find("E_SEMAPHORE_ID_NOT_VALID"), std::string::npos);
    EXPECT_NE(out.find("E_SEMAPHORE_OPEN_ERROR"), std::string::npos);
}

namespace {

// A task (a signal yields only there) on one core beside a thread that spins there.
cpu_set_t sharedCore;
std::atomic<long> signalSwitches{-1};
constexpr int kSignals = 200;

void SignallingTask()
{
    pthread_setaffinity_np(pthread_self(), sizeof sharedCore, &sharedCore);
    uint32_t sem = 0;
    if (Semaphore_Create(&sem, 0) != NO_ERROR) {
        return;
    }
    const long before = ThreadSwitches(ThisThreadId());
    for (int i = 0; i < kSignals; ++i) {
        Semaphore_Signal(sem);
    }
    signalSwitches = ThreadSwitches(ThisThreadId()) - before;
}

}  // namespace

// With nobody waiting a signal keeps the core: a yield would hand it to any other thread ready
// there for a whole slice, and a console line signals twice for every descriptor it looks at.
// Every yield here would be a switch to the spinner.
TEST(Semaphore, SignalWithNobodyWaitingKeepsTheCore)
{
    CPU_ZERO(&sharedCore);
    CPU_SET(sched_getcpu(), &sharedCore);
    std::atomic<bool> spinning{false};
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        pthread_setaffinity_np(pthread_self(), sizeof sharedCore, &sharedCore);
        spinning = true;
        while (!stop.load()) {
        }
    });
    ASSERT_TRUE(Eventually([&] { return spinning.load(); }));
    Task_InitTable();
    signalSwitches = -1;
    uint32_t task = 0;
    ASSERT_EQ(Task_Create(&task, SignallingTask, 0, 0), NO_ERROR);
    ASSERT_EQ(Task_Resume(task), NO_ERROR);
    ASSERT_EQ(Task_StartAll(), NO_ERROR);
    EXPECT_TRUE(Eventually([] { return signalSwitches.load() >= 0; }, 60000));
    Task_StopAll();
    stop = true;
    spinner.join();
    // A few may come from the scheduler's own ticks.
    EXPECT_LT(signalSwitches.load(), kSignals / 4);
}
