#include "VQKernel/VQWake.h"

#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The task handle, and the lock that lets Wake_SetTask(0) know no wake is still on its way.
std::mutex taskMutex;
uint32_t task = 0;
// Set by the first signal since the pass began; later signals of the same pass need no wake.
std::atomic<bool> pending{false};
// The pass's start and its earliest due time as an offset from it (WAKE_NEVER: none).
std::atomic<uint32_t> passStart{0};
std::atomic<uint32_t> earliest{WAKE_NEVER};
// The main task signals itself in its passes (a node raising a flag for the next pass). It is
// awake: its signal only has the next pass follow at once, without the lock and the wake, which
// another thread's signal may be holding just then (the task would sleep again until it lets go).
// The task is known by its thread, so that a reset makes every thread an other thread again.
std::atomic<std::thread::id> mainThread{};
std::atomic<bool> passAgain{false};

}  // namespace

void Wake_SetTask(uint32_t handle)
{
    std::lock_guard lock(taskMutex);
    task = handle;
}

void Wake_Signal()
{
    if (mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        passAgain.store(true, std::memory_order_relaxed);
        pending.store(true);
        return;
    }
    if (pending.load(std::memory_order_relaxed) || pending.exchange(true)) {
        return;
    }
    std::lock_guard lock(taskMutex);
    if (task != 0) {
        Task_Wake(task);
    }
}

void Wake_DueAt(uint32_t atMs)
{
    const uint32_t offset = atMs - passStart.load(std::memory_order_relaxed);
    // A time before the pass's start (the offset wrapped) was due in this pass already.
    const uint32_t clamped = static_cast<int32_t>(offset) < 0 ? 0 : offset;
    uint32_t seen = earliest.load(std::memory_order_relaxed);
    while (clamped < seen && !earliest.compare_exchange_weak(seen, clamped)) {
    }
}

void Wake_DueIn(uint32_t ms) { Wake_DueAt(Time_GetMs() + ms); }

void Wake_BeginPass(uint32_t nowMs)
{
    mainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    passAgain.store(false, std::memory_order_relaxed);
    pending.store(false);
    passStart.store(nowMs);
    earliest.store(WAKE_NEVER);
}

uint32_t Wake_SleepAfterPass(uint32_t nowMs)
{
    if (passAgain.load(std::memory_order_relaxed)) {
        return 0;
    }
    uint32_t offset = earliest.load();
    if (offset == WAKE_NEVER) {
        return WAKE_NEVER;
    }
    if (offset == 0) {
        offset = WAKE_TICK_MS;
    }
    const uint32_t left = passStart.load() + offset - nowMs;
    return static_cast<int32_t>(left) <= 0 ? 0 : left;
}

bool Wake_AnyDue() { return earliest.load() != WAKE_NEVER; }

uint32_t Wake_EarliestDue() { return passStart.load() + earliest.load(); }

void Wake_Reset()
{
    Wake_SetTask(0);
    mainThread.store(std::thread::id{});
    passAgain.store(false);
    pending.store(false);
    passStart.store(0);
    earliest.store(WAKE_NEVER);
}
