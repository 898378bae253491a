// Counting semaphores for hand-overs between tasks. A handle is a small number kept in a u32;
// semaphores live as long as the process.
#pragma once

#include <cstdint>

inline constexpr int32_t SEMAPHORE_MAX_COUNT = 1000;
inline constexpr uint32_t SEMAPHORE_INFINITE = 0xFFFFFFFF;

uint32_t Semaphore_Create(uint32_t* handle, int32_t initialCount);
// Releases by 1; when a task waits for the semaphore, the caller then gives it the rest of its
// time slice.
uint32_t Semaphore_Signal(uint32_t handle);
uint32_t Semaphore_Wait(uint32_t handle);
// A time-out gives E_SEMAPHORE_TIMEOUT without a report (callers print their own message); so
// does a wait that the task's stop cut short.
uint32_t Semaphore_WaitTimeout(uint32_t handle, uint32_t timeoutMs);
