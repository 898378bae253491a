#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

namespace plat {

struct Thread {
    ThreadEntry entry = nullptr;
    std::string name;
    std::thread handle;
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> suspended{true};
    std::atomic<bool> stopRequested{false};
    bool parked = false;
    // A wake not yet taken by Thread_SleepUntilWoken.
    bool woken = false;
    // The blocking call the thread is in, if any, and whether a waker is running against it.
    void (*wake)(void*) = nullptr;
    void* wakeContext = nullptr;
    int wakesInProgress = 0;
};

namespace {

thread_local Thread* tlsCurrent = nullptr;

// Caller holds thread->mutex.
void ParkLocked(Thread* thread, std::unique_lock<std::mutex>& lock)
{
    while (thread->suspended.load() && !thread->stopRequested.load()) {
        thread->parked = true;
        thread->cv.notify_all();
        thread->cv.wait(lock);
    }
    thread->parked = false;
}

void Run(Thread* thread)
{
    tlsCurrent = thread;
    if (!thread->name.empty()) {
        pthread_setname_np(pthread_self(), thread->name.substr(0, 15).c_str());
    }
    {
        std::unique_lock lock(thread->mutex);
        ParkLocked(thread, lock);
    }
    if (!thread->stopRequested.load()) {
        thread->entry();
    }
}

}  // namespace

Thread* Thread_Create(ThreadEntry entry, const char* name)
{
    if (entry == nullptr) {
        return nullptr;
    }
    auto* thread = new Thread;
    thread->entry = entry;
    thread->name = name != nullptr ? name : "";
    try {
        thread->handle = std::thread(Run, thread);
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void Thread_Resume(Thread* thread)
{
    std::lock_guard lock(thread->mutex);
    thread->suspended = false;
    thread->cv.notify_all();
}

void Thread_Suspend(Thread* thread)
{
    std::lock_guard lock(thread->mutex);
    thread->suspended = true;
    thread->cv.notify_all();
}

void Thread_Stop(Thread* thread)
{
    if (thread == nullptr) {
        return;
    }
    void (*wake)(void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(thread->mutex);
        thread->stopRequested = true;
        thread->cv.notify_all();
        if (thread->wake != nullptr) {
            wake = thread->wake;
            context = thread->wakeContext;
            ++thread->wakesInProgress;
        }
    }
    if (wake != nullptr) {
        wake(context);
        std::lock_guard lock(thread->mutex);
        --thread->wakesInProgress;
        thread->cv.notify_all();
    }
    if (thread == tlsCurrent) {
        // A task that stops the kernel from inside (the console's exit) cannot join itself;
        // its record stays with it until the process ends.
        thread->handle.detach();
        return;
    }
    if (thread->handle.joinable()) {
        thread->handle.join();
    }
    delete thread;
}

bool Thread_IsParked(const Thread* thread)
{
    auto* t = const_cast<Thread*>(thread);
    std::lock_guard lock(t->mutex);
    return t->parked;
}

Thread* Thread_Current() { return tlsCurrent; }

bool Thread_StopRequested() { return tlsCurrent != nullptr && tlsCurrent->stopRequested.load(); }

void Thread_SafePoint()
{
    Thread* thread = tlsCurrent;
    if (thread == nullptr || !thread->suspended.load()) {
        return;
    }
    std::unique_lock lock(thread->mutex);
    ParkLocked(thread, lock);
}

void Thread_SleepMs(uint32_t ms)
{
    Thread* thread = tlsCurrent;
    if (thread == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    std::unique_lock lock(thread->mutex);
    if (ms == 0) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    } else {
        thread->cv.wait_for(lock, std::chrono::milliseconds(ms), [thread] { return thread->stopRequested.load(); });
    }
    ParkLocked(thread, lock);
}

void Thread_SleepUntilWoken(uint32_t ms)
{
    Thread* thread = tlsCurrent;
    if (thread == nullptr) {
        if (ms != THREAD_WAIT_FOREVER) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        return;
    }
    std::unique_lock lock(thread->mutex);
    // A suspension ends the sleep too, so the thread parks now rather than at its next wake.
    auto ends = [thread] { return thread->woken || thread->suspended.load() || thread->stopRequested.load(); };
    if (ms == THREAD_WAIT_FOREVER) {
        thread->cv.wait(lock, ends);
    } else {
        thread->cv.wait_for(lock, std::chrono::milliseconds(ms), ends);
    }
    thread->woken = false;
    ParkLocked(thread, lock);
}

void Thread_Wake(Thread* thread)
{
    if (thread == nullptr) {
        return;
    }
    {
        std::lock_guard lock(thread->mutex);
        thread->woken = true;
    }
    // Told after the lock is let go: the woken thread runs at once (often on this very core),
    // and would otherwise find the lock still held and sleep again until the waker lets go.
    thread->cv.notify_all();
}

BlockingScope::BlockingScope(void (*wake)(void*), void* context) : thread_(tlsCurrent)
{
    if (thread_ == nullptr) {
        return;
    }
    std::lock_guard lock(thread_->mutex);
    thread_->wake = wake;
    thread_->wakeContext = context;
    // Inside a blocking call the thread runs no code of ours, so a suspension may count it
    // as parked.
    thread_->parked = true;
    thread_->cv.notify_all();
}

BlockingScope::~BlockingScope()
{
    if (thread_ == nullptr) {
        return;
    }
    std::unique_lock lock(thread_->mutex);
    thread_->cv.wait(lock, [this] { return thread_->wakesInProgress == 0; });
    thread_->wake = nullptr;
    thread_->wakeContext = nullptr;
    thread_->parked = false;
    ParkLocked(thread_, lock);
}

}  // namespace plat
