// Whether a release found a task waiting decides whether the kernel's signal hands over the
// core: a yield with nobody waiting gives a busy process on the same core a whole time slice.
#include "platform/CountingSemaphore.h"
#include "support/Eventually.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(CountingSemaphore, AReleaseTellsWhetherATaskWasWaiting)
{
    plat::CountingSemaphore semaphore(0, 10);
    bool waiter = true;
    ASSERT_TRUE(semaphore.Release(&waiter));
    EXPECT_FALSE(waiter) << "nobody waits";
    ASSERT_EQ(semaphore.Wait(0), plat::CountingSemaphore::WaitResult::Taken);
    // A wait that timed out is no longer waiting.
    ASSERT_EQ(semaphore.Wait(1), plat::CountingSemaphore::WaitResult::TimedOut);
    waiter = true;
    ASSERT_TRUE(semaphore.Release(&waiter));
    EXPECT_FALSE(waiter);
    ASSERT_EQ(semaphore.Wait(0), plat::CountingSemaphore::WaitResult::Taken);

    std::atomic<pid_t> waiterId{0};
    std::atomic<bool> taken{false};
    std::thread task([&] {
        waiterId = ThisThreadId();
        taken = semaphore.Wait(-1) == plat::CountingSemaphore::WaitResult::Taken;
    });
    // Once it has named itself, the only place the task can sleep is the wait.
    ASSERT_TRUE(Eventually([&] { return ThreadAsleep(waiterId); }));
    waiter = false;
    ASSERT_TRUE(semaphore.Release(&waiter));
    EXPECT_TRUE(waiter);
    task.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(semaphore.Count(), 0);
}
