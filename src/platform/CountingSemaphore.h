#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

// A counting semaphore with a maximum count and millisecond time-outs on the monotonic clock.
// A wait counts as a safe point of the calling task: a stop ends it, a suspension parks the
// task once the wait is over.
class CountingSemaphore {
public:
    CountingSemaphore(int32_t initial, int32_t maximum) : count_(initial), maximum_(maximum) {}

    // False (and no change) when the count is already at its maximum. *waiting (when given) tells
    // whether a thread was waiting for the semaphore then, which the release lets go on.
    bool Release(bool* waiting = nullptr);

    enum class WaitResult { Taken, TimedOut, Stopped };
    // timeoutMs < 0 waits without limit.
    WaitResult Wait(int64_t timeoutMs);

    int32_t Count();

private:
    static void Wake(void* context);

    std::mutex mutex_;
    std::condition_variable cv_;
    int32_t count_;
    int32_t maximum_;
    int32_t waiters_ = 0;
};

}  // namespace plat
