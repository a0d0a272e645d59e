/*
 * Sets up the console and timer, then registers an exit handler that finds the code page in a
 * file-level variable, since atexit handlers take no arguments.
 */
#include "cardcheck/WindowsConsole.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <timeapi.h>

namespace {

// Zero means nothing to restore: a console at 850 leaves 850 here, one already at UTF-8 leaves 0.
UINT consoleCodePage = 0;

void RestoreConsole()
{
    if (consoleCodePage != 0)
        SetConsoleOutputCP(consoleCodePage);
    timeEndPeriod(1);
}

} // namespace

void PrepareWindowsConsole()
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
}

bool EnableConsoleColour(void *streamHandle)
{
    const HANDLE handle = static_cast<HANDLE>(streamHandle);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))
        return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    // Adds the flag to the mode just read, so the other mode bits survive.
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
