/*
 * Keeps a fixed table of platform threads and starts, suspends, wakes and stops them through small
 * handles. A handle is the table index plus one, so 0 never names a task. Tasks are created
 * suspended; a resume before the kernel runs is only noted in the table, and Task_StartAll then
 * acts on it. The expected order is Task_InitTable, Task_Create, Task_Resume, Task_StartAll and
 * finally Task_StopAll.
 */
#include "VQKernel/VQTasking.h"

#include "VQKernel/VQDebug.h"
#include "platform/Thread.h"

#include <atomic>
#include <mutex>

namespace {

struct TaskEntryRecord {
    plat::Thread* thread = nullptr;  // null: free entry
    // The wanted state, kept even while the kernel is not running; Task_StartAll reads it to
    // choose which threads to let go.
    bool suspended = true;
};

// Written during start-up and stop; the lock keeps a console or test call from racing them.
std::mutex& TableMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

TaskEntryRecord taskTable[TASK_TABLE_SIZE];
std::atomic<bool> kernelRunning{false};
std::atomic<TaskSleepHook> sleepHook{nullptr};
// Counts how often the table was emptied. Handles are reused, so a remembered one still means the
// same task only while this number is unchanged.
std::atomic<uint32_t> tableGeneration{0};

// The caller holds the table lock, and the pointer is good only while it does.
TaskEntryRecord* EntryOf(uint32_t handle)
{
    if (handle == 0 || handle > TASK_TABLE_SIZE || taskTable[handle - 1].thread == nullptr) {
        return nullptr;
    }
    return &taskTable[handle - 1];
}

}  // namespace

uint32_t Task_InitTable()
{
    // Entries are cleared without stopping their threads, so this belongs before the first
    // Task_Create or after Task_StopAll.
    std::lock_guard lock(TableMutex());
    for (auto& entry : taskTable) {
        entry = TaskEntryRecord{};
    }
    tableGeneration.fetch_add(1);
    return NO_ERROR;
}

uint32_t Task_Create(uint32_t* handle, TaskEntry entry, int32_t /*priority*/, uint32_t /*stackSize*/)
{
    std::lock_guard lock(TableMutex());
    int freeIndex = -1;
    for (int i = 0; i < TASK_TABLE_SIZE; ++i) {
        if (taskTable[i].thread == nullptr) {
            freeIndex = i;
            break;
        }
    }
    // A thread outside the table could never be started or stopped, so none is made.
    plat::Thread* thread = (freeIndex >= 0 && handle != nullptr) ? plat::Thread_Create(entry, "task") : nullptr;
    // A full table, a null handle and a failed thread creation all end here. The report is written
    // with the table lock held, so a trace writer must not call functions that take it.
    if (thread == nullptr) {
        DEBUG_REPORT(E_FAIL);
        if (handle != nullptr) {
            *handle = 0;
        }
        return E_FAIL;
    }
    taskTable[freeIndex] = TaskEntryRecord{thread, true};
    *handle = static_cast<uint32_t>(freeIndex + 1);
    return NO_ERROR;
}

uint32_t Task_Resume(uint32_t handle)
{
    std::lock_guard lock(TableMutex());
    TaskEntryRecord* entry = EntryOf(handle);
    if (entry == nullptr) {
        DEBUG_REPORT(E_TASK_RESUME_ERROR);
        return E_TASK_RESUME_ERROR;
    }
    entry->suspended = false;
    // Before the start only the flag changes; afterwards the thread is resumed at once.
    if (kernelRunning) {
        plat::Thread_Resume(entry->thread);
    }
    return NO_ERROR;
}

uint32_t Task_Suspend(uint32_t handle)
{
    std::lock_guard lock(TableMutex());
    TaskEntryRecord* entry = EntryOf(handle);
    if (entry == nullptr) {
        DEBUG_REPORT(E_TASK_SUSPEND_ERROR);
        return E_TASK_SUSPEND_ERROR;
    }
    entry->suspended = true;
    if (kernelRunning) {
        plat::Thread_Suspend(entry->thread);
    }
    return NO_ERROR;
}

uint32_t Task_StartAll()
{
    // Set before the walk, so a Task_Resume racing with it reaches the thread directly. Set
    // afterwards, a resume of an entry already passed would be noted but never carried out.
    kernelRunning = true;
    for (uint32_t handle = 1; handle <= TASK_TABLE_SIZE; ++handle) {
        bool runnable = false;
        {
            std::lock_guard lock(TableMutex());
            runnable = taskTable[handle - 1].thread != nullptr && !taskTable[handle - 1].suspended;
        }
        // Called after the lock's scope has ended, because Task_Resume takes the same
        // non-recursive lock.
        if (runnable) {
            Task_Resume(handle);
        }
    }
    return NO_ERROR;
}

uint32_t Task_StopAll()
{
    for (uint32_t handle = 1; handle <= TASK_TABLE_SIZE; ++handle) {
        plat::Thread* thread = nullptr;
        {
            std::lock_guard lock(TableMutex());
            thread = taskTable[handle - 1].thread;
        }
        if (thread == nullptr) {
            continue;
        }
        Task_Suspend(handle);
        // Joined outside the table lock: the stopping task may still touch the table.
        plat::Thread_Stop(thread);
        // The entry is freed only after the thread has stopped, so Task_Create cannot hand its
        // handle to a new task before then.
        std::lock_guard lock(TableMutex());
        taskTable[handle - 1] = TaskEntryRecord{};
    }
    // Cleared last: during the loop Task_Suspend still has to pass the suspension on to the
    // threads.
    kernelRunning = false;
    tableGeneration.fetch_add(1);
    return NO_ERROR;
}

void Task_Yield() { plat::Thread_SleepMs(0); }

void Task_Sleep(uint32_t milliseconds)
{
    if (TaskSleepHook hook = sleepHook.load()) {
        hook(milliseconds);
        // The hook replaces the platform sleep, so the safe point is called separately to keep one
        // in each sleep.
        plat::Thread_SafePoint();
        return;
    }
    plat::Thread_SleepMs(milliseconds);
}

void Task_SleepUntilWoken(uint32_t milliseconds)
{
    if (TaskSleepHook hook = sleepHook.load()) {
        // A test's hook stands for time itself: the task goes on in steps no longer than the
        // main task's tick, as if every wait ended there.
        hook(milliseconds < TASK_HOOKED_WAIT_MS ? milliseconds : TASK_HOOKED_WAIT_MS);
        plat::Thread_SafePoint();
        return;
    }
    // The task layer's "forever" value is translated to the platform's own; other times pass
    // unchanged.
    plat::Thread_SleepUntilWoken(milliseconds == TASK_WAIT_FOREVER ? plat::THREAD_WAIT_FOREVER : milliseconds);
}

// An unknown handle gives E_FAIL without a report, unlike resume and suspend. Lookup and wake
// share one lock, so the entry cannot be cleared between them.
uint32_t Task_Wake(uint32_t handle)
{
    std::lock_guard lock(TableMutex());
    TaskEntryRecord* entry = EntryOf(handle);
    if (entry == nullptr) {
        return E_FAIL;
    }
    plat::Thread_Wake(entry->thread);
    return NO_ERROR;
}

bool Task_StopRequested() { return plat::Thread_StopRequested(); }

bool Task_IsKernelRunning() { return kernelRunning.load(); }

// Counts occupied entries, suspended tasks included.
int Task_Count()
{
    std::lock_guard lock(TableMutex());
    int count = 0;
    for (const auto& entry : taskTable) {
        count += entry.thread != nullptr ? 1 : 0;
    }
    return count;
}

uint32_t Task_TableGeneration() { return tableGeneration.load(); }

bool Task_IsParked(uint32_t handle)
{
    std::lock_guard lock(TableMutex());
    TaskEntryRecord* entry = EntryOf(handle);
    // An unknown or freed handle answers false, the same as a task that is not parked.
    return entry != nullptr && plat::Thread_IsParked(entry->thread);
}

void Task_SetSleepHookForTest(TaskSleepHook hook) { sleepHook = hook; }
