#include "cardcheck/SystemLayer.h"

#include "cardcheck/Program.h"
#include "cardcheck/StopRequest.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <timeapi.h>

namespace {

UINT consoleCodePage = 0;

void RestoreConsole()
{
    if (consoleCodePage != 0)
        SetConsoleOutputCP(consoleCodePage);
    timeEndPeriod(1);
}

// Windows ends the process once the handler returns from a close, or about
// five seconds after the close at the latest: the clean-up gets most of them.
constexpr DWORD kCloseGraceMs = 4500;
constexpr DWORD kCloseWatchMs = 10;

// The console's events, each as a signal number for the StopRequest.
struct StopEvent {
    DWORD event;
    int signal;
    std::string_view name; // as a user sends it
};

constexpr StopEvent kStopEvents[] = {
    {CTRL_C_EVENT, SIGINT, "Ctrl+C"},
    {CTRL_BREAK_EVENT, SIGBREAK, "Ctrl+Break"},
    {CTRL_CLOSE_EVENT, SIGTERM, "console close"},
    {CTRL_LOGOFF_EVENT, SIGTERM, {}},
    {CTRL_SHUTDOWN_EVENT, SIGTERM, {}},
};

StopRequest *stopRequest = nullptr;
const OutstandingWork *stopWork = nullptr;

int SignalOf(DWORD event)
{
    for (const StopEvent &stop : kStopEvents)
        if (stop.event == event)
            return stop.signal;
    return SIGTERM;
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

// Called by Windows on a thread of its own.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    const int signal = SignalOf(event);
    FixedText message;
    const StopRequest::Action action = stopRequest->OnSignal(signal, SteadyNow(), kProgramName, message);
    WriteToStderr(message.View());
    if (action == StopRequest::Action::EndNow)
        ExitProcess(UINT(kExitSignalBase + signal));
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // WARNING: once this returns, Windows ends the process, and a watchdog
    // still running resets the machine where its card is wired to do so:
    // wait for the clean-up to be over.
    for (DWORD waited = 0; waited < kCloseGraceMs; waited += kCloseWatchMs) {
        if (stopWork->CleanUpStarted() && !stopWork->HoldsAny())
            break;
        Sleep(kCloseWatchMs);
    }
    return TRUE;
}

void (*crashAction)() noexcept = nullptr;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS *)
{
    if (crashAction)
        crashAction();
    return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void OnAbort(int signal)
{
    if (crashAction)
        crashAction();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

ClosedStandardStreams PrepareProcess()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    consoleCodePage = GetConsoleOutputCP(); // 0 without a console
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8)
        SetConsoleOutputCP(CP_UTF8);
    else
        consoleCodePage = 0;
    timeBeginPeriod(1);
    std::atexit(RestoreConsole);
    return {};
}

void InstallStopHandler(StopRequest &request, const OutstandingWork &work)
{
    stopRequest = &request;
    stopWork = &work;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void InstallCrashHandler(void (*onCrash)() noexcept)
{
    crashAction = onCrash;
    SetUnhandledExceptionFilter(OnUnhandledException);
    std::signal(SIGABRT, OnAbort);
}

std::vector<std::string_view> StopSignalNames()
{
    std::vector<std::string_view> names;
    for (const StopEvent &stop : kStopEvents)
        if (!stop.name.empty())
            names.push_back(stop.name);
    return names;
}

bool IsTerminal(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

bool TerminalShowsColour(std::FILE *stream)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))
        return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool LocaleIsUtf8()
{
    return !IsTerminal(stdout) || GetConsoleOutputCP() == CP_UTF8;
}
