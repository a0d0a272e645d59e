#include "cardcheck/StopSignals.h"

#include "cardcheck/Options.h"

namespace {

OutstandingWork work;
StopRequest request(work);

} // namespace

OutstandingWork &ProgramWork()
{
    return work;
}

int StopSignal()
{
    return request.Signal();
}

#if !defined(_WIN32)

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

// The handler below may only use what is async-signal-safe: atomics,
// clock_gettime, write, _exit.
SteadyNanoseconds SignalSafeNow()
{
    // The clock std::chrono::steady_clock reads.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void WriteToStderr(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(size_t(written));
    }
}

extern "C" void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    FixedText message;
    const StopRequest::Action action = request.OnSignal(signal, SignalSafeNow(), kProgramName, message);
    WriteToStderr(message.View());
    if (action == StopRequest::Action::EndNow)
        _exit(128 + signal);
    errno = savedErrno;
}

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

} // namespace

void InstallStopSignals()
{
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    // One stop signal handled at a time on a thread; restarted system calls
    // keep a signal from failing a write of the report or a card library's
    // own I/O.
    sigemptyset(&stop.sa_mask);
    for (const int signal : kStopSignals)
        sigaddset(&stop.sa_mask, signal);
    stop.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        // nohup's "ignore" is kept: the program then outlives the terminal.
        if (signal == SIGHUP && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &stop, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

#else

#include <csignal>
#include <cstdlib>
#include <io.h>

// Until the console's own control handler takes over: the C runtime's
// signals for Ctrl+C, Ctrl+Break and SIGTERM. It resets a handler before
// calling it, so the handler sets itself again, and calls it for Ctrl+C on
// a thread of its own.
namespace {

extern "C" void OnStopSignal(int signal)
{
    std::signal(signal, OnStopSignal);
    FixedText message;
    const StopRequest::Action action = request.OnSignal(signal, SteadyNow(), kProgramName, message);
    _write(2, message.View().data(), unsigned(message.View().size()));
    if (action == StopRequest::Action::EndNow)
        std::_Exit(128 + signal);
}

} // namespace

void InstallStopSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGBREAK})
        std::signal(signal, OnStopSignal);
}

#endif
