#pragma once

// The card check's system-specific half, one file per system
// (SystemLayerPosix.cpp, SystemLayerWindows.cpp). Everything else in the
// card check is the same on every system.

#include <cstdio>
#include <string_view>
#include <vector>

class OutstandingWork;
class StopRequest;

// Which of the standard descriptors 0, 1 and 2 were closed when the program
// started (POSIX; none on Windows).
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Readies the process, first thing in main(), and returns which standard
// streams were closed.
// - POSIX: each closed standard descriptor is opened on the null device, so
//   that no file the program or the card library opens later takes its
//   number: the report must never land in the library's files, nor its
//   messages in the report.
// - Windows: stdout and stderr in binary mode (reports byte for byte as
//   elsewhere, no CR before each LF); UTF-8 on the console (° and ± in the
//   reports), its code page given back at exit, since it belongs to the
//   console; the system timer at 1 ms (timeBeginPeriod), since by default
//   Windows wakes a sleeping thread on a 15.6 ms tick, too coarse for the
//   watchdog's 5 ms reads.
ClosedStandardStreams PrepareProcess();

// Hands each stop signal to `request` as a signal number, writes what it
// answers on stderr, and ends the process with kExitSignalBase + the number
// when it says so. Installed once.
// - POSIX: SIGINT, SIGQUIT, SIGTERM, and SIGHUP unless it is inherited as
//   ignored (nohup); system calls restarted. SIGPIPE is ignored: a write to
//   a closed pipe fails instead, and the program reports that.
// - Windows: a console control handler for Ctrl+C, Ctrl+Break and a closing
//   console (or logging off, shutting down). A close ends the process once
//   the handler returns: it returns when `work`'s clean-up has begun and
//   holds nothing, or shortly before Windows would end the process anyway.
void InstallStopHandler(StopRequest &request, const OutstandingWork &work);

// Calls `onCrash`, which must be async-signal-safe, when the program
// crashes, then lets the crash end it as it would have.
// - POSIX: the fatal signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
// - Windows: an unhandled exception, and SIGABRT.
void InstallCrashHandler(void (*onCrash)() noexcept);

// The stop signals as a user sends them, as the help names them.
std::vector<std::string_view> StopSignalNames();

// Whether the stream is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

// Whether the terminal behind `stream` shows colour escape sequences. A
// Windows console is asked to take them (Windows 10 and later); an older one
// would show them as text.
bool TerminalShowsColour(std::FILE *stream);

// Whether the reports may write UTF-8 for the user to read: the character
// set of the user's locale (LC_ALL, LC_CTYPE, LANG) on POSIX, the console's
// code page on Windows (a file or a pipe gets UTF-8 as it is). The program's
// own locale is left as it is.
bool LocaleIsUtf8();
