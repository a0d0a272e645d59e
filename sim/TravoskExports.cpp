// The exported operations of libtravosk.so (TRAVOSK.dll on Windows), each
// handed to one process-wide SimulatedCards built from TRAVOSK_SIM at the
// first call.
#include "cards/CardLibraryExports.h"

#include "sim/SimulatedCards.h"

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
// One line to the standard error handle, in one WriteFile where it fits. A
// write that fails (no console, a reader that went away) drops the line:
// tracing must not end or stop the program.
void WriteTraceLine(const std::string &line)
{
    const DWORD savedError = GetLastError();
    const std::string text = line + '\n';
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    for (size_t written = 0; stream && stream != INVALID_HANDLE_VALUE && written < text.size();) {
        DWORD n = 0;
        if (!WriteFile(stream, text.data() + written, DWORD(text.size() - written), &n, nullptr) || n == 0)
            break;
        written += n;
    }
    SetLastError(savedError);
}
#else

// One line to stderr. A write that fails (a reader that went away, as with
// `| head -n1`) drops the line: tracing must not end or stop the program.
// SIGPIPE is blocked in this thread only, around the write, and the one our
// write raised is taken back; the program's own SIGPIPE handling stays as it is.
void WriteTraceLine(const std::string &line)
{
    const int savedErrno = errno;
    const std::string text = line + '\n';

    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    bool brokenPipe = false;
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n >= 0) {
            written += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            brokenPipe = errno == EPIPE;
            break;
        }
    }
    if (brokenPipe && !pendingBefore) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = savedErrno;
}
#endif

SimulatedCards MakeCardsFromEnvironment()
{
    const char *scenarioText = std::getenv("TRAVOSK_SIM");
    std::string error;
    std::optional<Scenario> scenario = ParseScenario(scenarioText ? scenarioText : "", error);
    if (!scenario) {
        WriteTraceLine("travosk-sim: TRAVOSK_SIM " + error + "; using the default two cards");
        scenario = DefaultScenario();
    }
    const char *traceSetting = std::getenv("TRAVOSK_SIM_TRACE");
    const bool trace = traceSetting && std::string(traceSetting) == "1";
    return SimulatedCards(std::move(*scenario), trace ? WriteTraceLine : SimulatedCards::TraceSink());
}

SimulatedCards &Cards()
{
    static SimulatedCards cards = MakeCardsFromEnvironment();
    return cards;
}

} // namespace

CardLibrary &ExportedCardLibrary()
{
    return Cards();
}

extern "C" {
TRAVOSK_OPERATIONS(TRAVOSK_DEFINE_EXPORT)
} // extern "C"
