/*
 * Blocks SIGINT, SIGTERM and SIGHUP so no thread is interrupted by them, then takes one
 * synchronously, calling spoil after each quiet interval when asked.
 */
#include "sim/StopSignals.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <ctime>

namespace sim {
namespace {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockStopSignals()
{
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ServeUntilStopped(long everySeconds, const std::function<void(std::size_t)>& spoil)
{
    const sigset_t set = StopSignals();
    if (everySeconds <= 0) {
        int signal = 0;
        sigwait(&set, &signal);
        return;
    }
    const timespec wait{everySeconds, 0};
    // sigtimedwait gives the signal number on arrival and -1 on timeout, so each empty interval is
    // one fault and only a signal ends the loop.
    for (std::size_t n = 1; sigtimedwait(&set, nullptr, &wait) <= 0; ++n) {
        spoil(n);
        std::printf("fault %zu\n", n);
        std::fflush(stdout);
    }
}

}  // namespace sim
