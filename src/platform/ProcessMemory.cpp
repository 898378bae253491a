#include "platform/ProcessMemory.h"

#include <sys/uio.h>
#include <unistd.h>

namespace plat {

// The kernel copies through the page tables on our behalf and answers EFAULT for an address
// that is unmapped or lacks the permission, so a mistyped address cannot crash the station.
bool ProcessMemory_Read(uintptr_t address, void* out, size_t length)
{
    if (length == 0) {
        return true;
    }
    iovec local{out, length};
    iovec remote{reinterpret_cast<void*>(address), length};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool ProcessMemory_Write(uintptr_t address, const void* data, size_t length)
{
    if (length == 0) {
        return true;
    }
    iovec local{const_cast<void*>(data), length};
    iovec remote{reinterpret_cast<void*>(address), length};
    return ::process_vm_writev(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

}  // namespace plat
