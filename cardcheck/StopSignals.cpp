#include "cardcheck/StopSignals.h"

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal)
{
    // Only what is safe in a signal handler: a sig_atomic_t, std::_Exit.
    if (stopSignal != 0)
        std::_Exit(128 + signal);
    stopSignal = signal;
    // Where a handler is reset to the default once called, set it again.
    std::signal(signal, OnStopSignal);
}

} // namespace

void InstallStopSignals()
{
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, OnStopSignal);
#endif
}

int StopSignal()
{
    return stopSignal;
}
