// A table of at most 32 tasks, created suspended and released together when the kernel starts.
//
// Tasks are threads that park cooperatively: a suspension takes effect at the task's next
// kernel call (sleep, yield, semaphore wait) or inside a blocking call it has declared
// (see platform/Thread.h). Task_StopAll stops and joins every task; a task's loop ends when
// Task_StopRequested says so.
#pragma once

#include <cstdint>

inline constexpr int TASK_TABLE_SIZE = 32;

using TaskEntry = void (*)();

uint32_t Task_InitTable();
uint32_t Task_Create(uint32_t* handle, TaskEntry entry, int32_t priority, uint32_t stackSize);
uint32_t Task_Resume(uint32_t handle);
uint32_t Task_Suspend(uint32_t handle);
uint32_t Task_StartAll();
uint32_t Task_StopAll();
void Task_Yield();
void Task_Sleep(uint32_t milliseconds);

// Sleeps until Task_Wake names the calling task, ms pass (TASK_WAIT_FOREVER: no limit) or a stop
// comes; a wake given since the task's last such sleep ends this one at once. With a test's sleep
// hook installed, the hook sleeps instead, at most TASK_HOOKED_WAIT_MS at a time.
inline constexpr uint32_t TASK_WAIT_FOREVER = 0xFFFFFFFFu;
inline constexpr uint32_t TASK_HOOKED_WAIT_MS = 20;
void Task_SleepUntilWoken(uint32_t milliseconds);
// Ends the task's current or next Task_SleepUntilWoken; any thread may call it.
uint32_t Task_Wake(uint32_t handle);

// True on a task that has been asked to stop.
bool Task_StopRequested();
bool Task_IsKernelRunning();
// How many table entries hold a task.
int Task_Count();
// Counts the table's clearings (Task_InitTable, Task_StopAll): a handle kept from an earlier
// count may name another task or none.
uint32_t Task_TableGeneration();
// True while the task waits at its gate or inside a declared blocking call.
bool Task_IsParked(uint32_t handle);

// Tests replace sleeping (for a fake clock); null restores the real sleep.
using TaskSleepHook = void (*)(uint32_t milliseconds);
void Task_SetSleepHookForTest(TaskSleepHook hook);
