// The end of the process.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// How long the end waits for a stalled reader to take what output is held back.
inline constexpr uint32_t PROCESS_EXIT_DRAIN_MS = 1000;

// Lets held-back output go (waiting at most PROCESS_EXIT_DRAIN_MS) and ends the process with
// this status, without running static destructors, which could destroy what a thread that is
// still about to end uses.
[[noreturn]] void Process_Exit(int status);

// The path of the running program's file, or empty when the system does not tell it.
std::string Process_ExecutablePath();

}  // namespace plat
