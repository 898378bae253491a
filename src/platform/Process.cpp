#include "platform/Process.h"

#include "platform/Output.h"

#include <cstdio>
#include <unistd.h>

namespace plat {

void Process_Exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    Output_DrainAll(PROCESS_EXIT_DRAIN_MS);
    ::_exit(status);
}

}  // namespace plat
