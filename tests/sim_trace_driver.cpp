// A program that calls the simulated card library with its trace on, for
// sim_trace_pipe_test: it makes `rounds` calls (default 2000), each tracing
// "card 0: watchdog time-out set to K ms" with K = 1, 2, ..., then prints one
// line on stdout and exits 0 if SIGPIPE is still as the program had it:
// default action, not blocked, not pending.
#include "cards/travosk.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <pthread.h>

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    for (int round = 1; round <= rounds; ++round) {
        double timeout = round;
        if (const uint32_t status = WDGSetTimeout(0, &timeout); status != 0) {
            std::printf("sim_trace_driver: WDGSetTimeout(0, %d) answered %u\n", round, status);
            return 2;
        }
    }

    struct sigaction action {};
    sigset_t blocked, pending;
    sigaction(SIGPIPE, nullptr, &action);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigpending(&pending);
    const char *fault = action.sa_handler != SIG_DFL     ? "SIGPIPE's action was changed"
                        : sigismember(&blocked, SIGPIPE) ? "SIGPIPE was left blocked"
                        : sigismember(&pending, SIGPIPE) ? "SIGPIPE was left pending"
                                                         : nullptr;
    if (fault) {
        std::printf("sim_trace_driver: %s\n", fault);
        return 3;
    }
    std::printf("sim_trace_driver: %d calls, SIGPIPE as it was\n", rounds);
    return 0;
}
