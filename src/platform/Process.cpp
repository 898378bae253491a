/*
 * Pushes out buffered output before ending the process, and finds the program's path through
 * /proc.
 */
#include "platform/Process.h"

#include "platform/Output.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace plat {

void Process_Exit(int status)
{
    // _exit skips stdio's buffers, so they are flushed here.
    std::fflush(stdout);
    std::fflush(stderr);
    Output_DrainAll(PROCESS_EXIT_DRAIN_MS);
    ::_exit(status);
}

std::string Process_ExecutablePath()
{
    // With this argument a failed lookup does not throw filesystem_error.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

}  // namespace plat
