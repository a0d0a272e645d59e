// Starts like halvoric-sample.exe (card library, main window on the cards)
// and ends once the window has painted for the first time; with --bare, a
// window of the same client size without controls does the same. Prints
// milliseconds from process creation to the end of the first paint, and the
// peak working set in KiB.
#include "cards/CardTable.h"
#include "cards/TravoskLibrary.h"
#include "form/FormLayout.h"
#include "win32/MainWindow.h"

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND BareWindow()
{
    WNDCLASSEXW bare{};
    bare.cbSize = sizeof bare;
    bare.lpfnWndProc = BareProc;
    bare.hInstance = GetModuleHandleW(nullptr);
    bare.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    bare.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    bare.lpszClassName = L"Bare";
    RegisterClassExW(&bare);
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return CreateWindowExW(0, L"Bare", L"Bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, bare.hInstance,
                           nullptr);
}

double MillisecondsSinceStart()
{
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME &time) {
        return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return double(ticks(now) - ticks(created)) / 10000.0;
}

// Shows the window and paints it at once (UpdateWindow paints before it
// returns), then reports.
int ShowPaintReport(HWND window)
{
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    // The children paint through their own WM_PAINT: let the queue drain.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    const double elapsed = MillisecondsSinceStart();
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("%.1f %llu\n", elapsed, static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return ShowPaintReport(BareWindow());

    const std::unique_ptr<TravoskLibrary> cards = TravoskLibrary::Load();
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterMainWindowClasses(GetModuleHandleW(nullptr));
    Win32MainWindow form(*cards);
    const int status = ShowPaintReport(form.Handle);
    ReleaseCardData();
    return status;
}
