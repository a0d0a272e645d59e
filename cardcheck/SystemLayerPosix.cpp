#include "cardcheck/SystemLayer.h"

#include "cardcheck/Program.h"
#include "cardcheck/StopRequest.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

namespace {

bool OpenIfClosed(int descriptor)
{
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int opened = open("/dev/null", O_RDWR);
    // The lowest free number: this one, as the lower ones are open by now.
    if (opened >= 0 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
    return true;
}

struct StopSignal {
    int number;
    std::string_view name; // as a user sends it
};

constexpr StopSignal kStopSignals[] = {
    {SIGINT, "Ctrl+C"},
    {SIGQUIT, "Ctrl+\\"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
};

StopRequest *stopRequest = nullptr;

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
    const StopRequest::Action action = stopRequest->OnSignal(signal, SignalSafeNow(), kProgramName, message);
    WriteToStderr(message.View());
    if (action == StopRequest::Action::EndNow)
        _exit(kExitSignalBase + signal);
    errno = savedErrno;
}

void (*crashAction)() noexcept = nullptr;

extern "C" void OnCrash(int signal)
{
    if (crashAction)
        crashAction();
    // The default action is back (SA_RESETHAND): the crash takes its course.
    raise(signal);
}

} // namespace

ClosedStandardStreams PrepareProcess()
{
    ClosedStandardStreams closed;
    closed.input = OpenIfClosed(STDIN_FILENO);
    closed.output = OpenIfClosed(STDOUT_FILENO);
    closed.error = OpenIfClosed(STDERR_FILENO);
    return closed;
}

void InstallStopHandler(StopRequest &request, const OutstandingWork &)
{
    stopRequest = &request;
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    // One stop signal handled at a time on a thread; restarted system calls
    // keep a signal from failing a write of the report or a card library's
    // own I/O.
    sigemptyset(&stop.sa_mask);
    for (const StopSignal &signal : kStopSignals)
        sigaddset(&stop.sa_mask, signal.number);
    stop.sa_flags = SA_RESTART;
    for (const StopSignal &signal : kStopSignals) {
        struct sigaction before {};
        sigaction(signal.number, nullptr, &before);
        // nohup's "ignore" is kept: the program then outlives the terminal.
        if (signal.number == SIGHUP && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal.number, &stop, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void InstallCrashHandler(void (*onCrash)() noexcept)
{
    crashAction = onCrash;
    struct sigaction crash {};
    crash.sa_handler = OnCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &crash, nullptr);
}

std::vector<std::string_view> StopSignalNames()
{
    std::vector<std::string_view> names;
    for (const StopSignal &signal : kStopSignals)
        names.push_back(signal.name);
    return names;
}

bool IsTerminal(std::FILE *stream)
{
    return isatty(fileno(stream)) != 0;
}

bool TerminalShowsColour(std::FILE *)
{
    return true;
}

bool LocaleIsUtf8()
{
    // A locale of its own, so that the program's (the C locale, whose
    // number formats the reports rely on nowhere) stays as it is.
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        return false; // an unknown locale: the C locale, ASCII
    const char *codeset = nl_langinfo_l(CODESET, user);
    const bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    freelocale(user);
    return utf8;
}
