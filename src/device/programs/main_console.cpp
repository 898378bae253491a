// Runs the kernel, the middleware tree with the sample client, servers and test handler, and
// the console task on standard input, so the console tools can be tried by hand and driven by
// tests. The UDP and serial devices are not part of it: their slots stay not ready. "exit"
// runs the application's stop and ends the process with code 0.
#include "RORiv/Sample/Client.h"
#include "RORiv/Sample/Server.h"
#include "RORiv/Sample/TestHandler.h"
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/AppHost.h"
#include "device/VqmCli.h"

#include <unistd.h>

namespace {

uint32_t StopApplication()
{
    AppHost_Stop();
    return NO_ERROR;
}

constexpr int32_t kMainPriority = 0;
// The tree has been initialised and PathFind's first round of node-list requests has gone
// (and its answers from the DSP slot are in) after this many ticks.
constexpr uint32_t kSettledTicks = 5;

} // namespace

int main()
{
    Task_InitTable();
    AppHost_TreeParts parts;
    parts.testHandler = &TestHandler_Node()->head;
    parts.client = &Client_Node()->head;
    parts.server1 = &Server_Server1()->head;
    parts.server2 = &Server_Server2()->head;
    AppHost_AssembleTree(parts);

    Cli_SetStopHook(&StopApplication);
    uint32_t result = Cli_Init();
    if (result == NO_ERROR) {
        result = Debug_Init();
    }
    if (result == NO_ERROR) {
        result = VqmCli_Install();
    }
    if (result == NO_ERROR) {
        result = Client_InstallCli();
    }
    uint32_t mainTask = 0;
    if (result == NO_ERROR) {
        result = Task_Create(&mainTask, &AppHost_MainTask, kMainPriority, 0);
    }
    if (result == NO_ERROR) {
        AppHost_SetMainTaskHandle(mainTask);
        result = Task_Resume(mainTask);
    }
    if (result != NO_ERROR) {
        return 1;
    }
    Task_StartAll();
    // The console starts once the tree has settled, so the start-up lines come before the
    // banner and the first prompt, not in the middle of a command's output.
    for (int i = 0; i < 500 && AppHost_TickCount() < kSettledTicks; ++i) {
        ::usleep(10 * 1000);
    }
    if (Cli_CreateTask() != NO_ERROR || Cli_StartTask() != NO_ERROR) {
        return 1;
    }
    // This thread has nothing more to do; the process ends through "exit" or a signal.
    for (;;) {
        ::pause();
    }
}
