/*
 * Blocks the stop signals in one thread and later takes them synchronously with sigwait, both from
 * the same set, so the signals waited for are the ones blocked.
 */
#include "platform/Signals.h"

#include <csignal>
#include <pthread.h>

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

}  // namespace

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
    // sigwait reports failure as its return value; the wait is then simply repeated.
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

}  // namespace plat
