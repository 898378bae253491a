// Runs the kernel and the console task on standard input, so the console tools can be tried
// by hand and driven by tests. "exit" stops the tasks and ends the process with code 0.
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"

#include <unistd.h>

namespace {

uint32_t StopTasks()
{
    return Task_StopAll();
}

} // namespace

int main()
{
    Task_InitTable();
    Cli_SetStopHook(&StopTasks);
    uint32_t result = Cli_Init();
    if (result == NO_ERROR) {
        result = Debug_Init();
    }
    if (result == NO_ERROR) {
        result = Cli_CreateTask();
    }
    if (result == NO_ERROR) {
        result = Cli_StartTask();
    }
    if (result != NO_ERROR) {
        return 1;
    }
    Task_StartAll();
    // This thread has nothing more to do; the process ends through "exit" or a signal.
    for (;;) {
        ::pause();
    }
}
