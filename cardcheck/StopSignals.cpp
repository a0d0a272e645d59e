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

#include <windows.h>

#include <csignal>

// The console's control handler, which Windows calls on a thread of its
// own: Ctrl+C and Ctrl+Break, and closing the console window (or logging
// off, shutting down), each as a signal number for StopRequest.
namespace {

// Windows ends the process once the handler returns from a close, or about
// five seconds after the close at the latest: the clean-up gets most of them.
constexpr DWORD kCloseGraceMs = 4500;
constexpr DWORD kCloseWatchMs = 10;

int SignalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
        return SIGTERM;
    }
}

void WriteToStderr(std::string_view text)
{
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    while (!text.empty() && stream && stream != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(stream, text.data(), DWORD(text.size()), &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    const int signal = SignalOf(event);
    FixedText message;
    const StopRequest::Action action = request.OnSignal(signal, SteadyNow(), kProgramName, message);
    WriteToStderr(message.View());
    if (action == StopRequest::Action::EndNow)
        ExitProcess(UINT(128 + signal));
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // WARNING: once this returns, Windows ends the process, and a watchdog
    // still running resets the machine where its card is wired to do so:
    // wait for the clean-up to be over.
    for (DWORD waited = 0; waited < kCloseGraceMs; waited += kCloseWatchMs) {
        if (ProgramWork().CleanUpStarted() && !ProgramWork().HoldsAny())
            break;
        Sleep(kCloseWatchMs);
    }
    return TRUE;
}

} // namespace

void InstallStopSignals()
{
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

#endif
