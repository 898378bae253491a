// Checked access to this process's own memory at a raw address, for the console's memory
// tools: an address that is not mapped (or not writable) gives false instead of a fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

bool ProcessMemory_Read(uintptr_t address, void* out, size_t length);
bool ProcessMemory_Write(uintptr_t address, const void* data, size_t length);

}  // namespace plat
