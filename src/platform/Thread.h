// Cooperative threads for the kernel's tasks.
//
// POSIX can neither start a thread suspended nor freeze one that runs, and freezing a thread
// at an arbitrary point could leave a lock held for good. So a thread parks itself: it waits
// at a gate before it first runs and whenever a suspension is pending at a safe point (a
// kernel sleep, yield or semaphore wait, or the end of a declared blocking call). A stop
// wakes the thread wherever it waits and lets its entry function return.
#pragma once

#include <cstdint>

namespace plat {

struct Thread;
using ThreadEntry = void (*)();

// Starts a thread that waits at its gate until Thread_Resume. Null when no thread could start.
Thread* Thread_Create(ThreadEntry entry, const char* name);

// Opens the gate.
void Thread_Resume(Thread* thread);

// Asks the thread to park at its next safe point. Does not wait.
void Thread_Suspend(Thread* thread);

// Asks the thread to stop, wakes it wherever it waits, and joins it (unless it is the calling
// thread, which then only learns of the stop at its next safe point). Frees the record.
void Thread_Stop(Thread* thread);

// True while the thread waits at its gate (for tests and diagnostics).
bool Thread_IsParked(const Thread* thread);

// The calling thread's record, or null for threads not made here (the window thread, tests).
Thread* Thread_Current();

// True when the calling thread has been asked to stop; its loops end then.
bool Thread_StopRequested();

// Parks the calling thread while a suspension is pending.
void Thread_SafePoint();

// Sleeps on the monotonic clock; a stop ends the sleep early. Parks when suspended.
void Thread_SleepMs(uint32_t ms);

// Sleeps until Thread_Wake is called for the calling thread, ms pass (THREAD_WAIT_FOREVER: no
// limit), or a stop comes. A wake that came since the last such sleep ends the next one at once.
// Parks when suspended.
inline constexpr uint32_t THREAD_WAIT_FOREVER = 0xFFFFFFFFu;
void Thread_SleepUntilWoken(uint32_t ms);

// Ends the thread's current or next Thread_SleepUntilWoken. Any thread may call it.
void Thread_Wake(Thread* thread);

// Marks the calling thread as inside a blocking call that Thread_Stop can interrupt by calling
// wake(context). While inside, the thread counts as parked for a suspension; it parks when the
// scope ends. The waker is never called after the scope has ended.
class BlockingScope {
public:
    BlockingScope(void (*wake)(void*), void* context);
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

private:
    Thread* thread_;
};

}  // namespace plat
