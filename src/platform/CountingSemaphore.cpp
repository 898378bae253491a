/*
 * Keeps a count under a mutex: Release raises it and wakes one waiter, Wait blocks until it can
 * lower it, is asked to stop or runs out of time. Wake is the callback Wait hands to its
 * BlockingScope, and it makes blocked waiters check for a stop again.
 */
#include "platform/CountingSemaphore.h"

#include "platform/Thread.h"

#include <chrono>

namespace plat {

bool CountingSemaphore::Release(bool* waiting)
{
    {
        std::lock_guard lock(mutex_);
        if (count_ >= maximum_) {
            return false;
        }
        ++count_;
        if (waiting != nullptr) {
            *waiting = waiters_ > 0;
        }
    }
    cv_.notify_one();
    return true;
}

void CountingSemaphore::Wake(void* context)
{
    auto* self = static_cast<CountingSemaphore*>(context);
    std::lock_guard lock(self->mutex_);
    self->cv_.notify_all();
}

CountingSemaphore::WaitResult CountingSemaphore::Wait(int64_t timeoutMs)
{
    WaitResult result = WaitResult::Taken;
    {
        BlockingScope scope(&CountingSemaphore::Wake, this);
        std::unique_lock lock(mutex_);
        auto ready = [this] { return count_ > 0 || Thread_StopRequested(); };
        bool ok = true;
        ++waiters_;
        if (timeoutMs < 0) {
            cv_.wait(lock, ready);
        } else {
            ok = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        --waiters_;
        // The count is checked before the reason the wait ended, so a unit that is there is taken
        // even when a stop or the time-out came at the same moment.
        if (count_ > 0) {
            --count_;
        } else {
            result = ok ? WaitResult::Stopped : WaitResult::TimedOut;
        }
    }
    return result;
}

int32_t CountingSemaphore::Count()
{
    std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace plat
