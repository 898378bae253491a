#include "VQKernel/VQSemaphore.h"

#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "platform/CountingSemaphore.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

constexpr size_t kMaxSemaphores = 256;

// Never destroyed: a task may still wait on a semaphore while the process exits.
struct SemaphoreTable {
    std::mutex mutex;
    std::array<std::atomic<plat::CountingSemaphore*>, kMaxSemaphores> slots{};
    size_t used = 0;
};

SemaphoreTable& Table()
{
    static auto* table = new SemaphoreTable;
    return *table;
}

plat::CountingSemaphore* Lookup(uint32_t handle)
{
    if (handle == 0 || handle > kMaxSemaphores) {
        return nullptr;
    }
    return Table().slots[handle - 1].load();
}

}  // namespace

uint32_t Semaphore_Create(uint32_t* handle, int32_t initialCount)
{
    SemaphoreTable& table = Table();
    std::lock_guard lock(table.mutex);
    if (handle == nullptr || initialCount < 0 || initialCount > SEMAPHORE_MAX_COUNT || table.used >= kMaxSemaphores) {
        DEBUG_REPORT(E_SEMAPHORE_OPEN_ERROR);
        return E_SEMAPHORE_OPEN_ERROR;
    }
    table.slots[table.used] = new plat::CountingSemaphore(initialCount, SEMAPHORE_MAX_COUNT);
    ++table.used;
    *handle = static_cast<uint32_t>(table.used);
    return NO_ERROR;
}

uint32_t Semaphore_Signal(uint32_t handle)
{
    plat::CountingSemaphore* semaphore = Lookup(handle);
    bool waiting = false;
    if (semaphore == nullptr || !semaphore->Release(&waiting)) {
        DEBUG_REPORT(E_FAIL);
        return E_FAIL;
    }
    // The rest of the time slice goes to the task the release lets go on. With nobody waiting
    // there is no one to hand it to: on a busy core a yield would give it to whatever else runs
    // there, and a console line, which takes and releases a list's semaphore twice for every
    // descriptor it looks at, would wait a slice of the other programs' for each.
    if (waiting) {
        Task_Yield();
    }
    return NO_ERROR;
}

uint32_t Semaphore_Wait(uint32_t handle)
{
    const uint32_t result = Semaphore_WaitTimeout(handle, SEMAPHORE_INFINITE);
    if (result == E_SEMAPHORE_TIMEOUT && !Task_StopRequested()) {
        DEBUG_REPORT(result);
    }
    return result;
}

uint32_t Semaphore_WaitTimeout(uint32_t handle, uint32_t timeoutMs)
{
    plat::CountingSemaphore* semaphore = Lookup(handle);
    if (semaphore == nullptr) {
        DEBUG_REPORT(E_SEMAPHORE_ID_NOT_VALID);
        return E_SEMAPHORE_ID_NOT_VALID;
    }
    const int64_t timeout = timeoutMs == SEMAPHORE_INFINITE ? -1 : static_cast<int64_t>(timeoutMs);
    switch (semaphore->Wait(timeout)) {
    case plat::CountingSemaphore::WaitResult::Taken: return NO_ERROR;
    case plat::CountingSemaphore::WaitResult::TimedOut:
    case plat::CountingSemaphore::WaitResult::Stopped: return E_SEMAPHORE_TIMEOUT;
    }
    return E_SEMAPHORE_ID_NOT_VALID;
}
