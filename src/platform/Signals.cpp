#include "platform/Signals.h"

#include "platform/Output.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace plat {

namespace {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

constexpr uint32_t kExitDrainMs = 1000;

} // namespace

void Signals_BlockStop()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Signals_WaitStop()
{
    const sigset_t set = StopSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

void Process_Exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    Output_DrainAll(kExitDrainMs);
    ::_exit(status);
}

} // namespace plat
