// Starts like halvoric-sample.exe (card library, main window on the cards)
// and ends once the window has painted for the first time. Two floors do the
// same: with --table, a window with the same controls created plainly from
// the control table in the same font, without the card library; with --bare,
// a window of the same client size without controls. Prints milliseconds
// from process creation to the end of the first paint, milliseconds from
// entering main to the same point (without the process start, which is the
// same for all three and under wine a large part of the whole), and the peak
// working set in KiB.
#include "cards/TravoskLibrary.h"
#include "form/FormLayout.h"
#include "win32/MainWindow.h"
#include "winapi/WideText.h"

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           bare.hInstance, nullptr);
}

// Each control of the table as a child of the window at its place (the
// parents' offsets added up), with its caption and the form's font.
HWND TableWindow()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const HWND window = BareWindow();
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const HFONT font = CreateFontW(-MulDiv(kFormFontPoints, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &control = kFormControls[row];
        const wchar_t *className = WC_BUTTONW;
        DWORD style = child;
        switch (control.kind) {
        case ControlKind::Panel: className = WC_STATICW; break;
        case ControlKind::DropDownList:
            className = WC_COMBOBOXW;
            style |= CBS_DROPDOWNLIST;
            break;
        case ControlKind::Memo:
            className = WC_EDITW;
            style |= WS_VSCROLL | ES_MULTILINE;
            break;
        case ControlKind::PushButton: style |= BS_PUSHBUTTON; break;
        case ControlKind::RadioButton: style |= BS_AUTORADIOBUTTON; break;
        case ControlKind::CheckBox: style |= BS_AUTOCHECKBOX; break;
        case ControlKind::ThreeStateCheckBox: style |= BS_3STATE; break;
        case ControlKind::GroupBox:
        case ControlKind::RadioGroup: style |= BS_GROUPBOX; break;
        case ControlKind::Label:
        case ControlKind::BottomLabel: className = WC_STATICW; break;
        }
        FormPlace place = control.place;
        for (std::optional<size_t> parent = ParentRow(row); parent; parent = ParentRow(*parent)) {
            place.left += kFormControls[*parent].place.left;
            place.top += kFormControls[*parent].place.top;
        }
        const std::wstring caption = WideFromUtf8(control.caption);
        const HWND created = CreateWindowExW(0, className, caption.c_str(), style,
                                             MulDiv(place.left, dpi, 96), MulDiv(place.top, dpi, 96),
                                             MulDiv(place.width, dpi, 96), MulDiv(place.height, dpi, 96),
                                             window, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return window;
}

// When main was entered, in milliseconds since process creation.
double mainEntered = 0;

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
    std::printf("%.1f %.1f %llu\n", elapsed, elapsed - mainEntered,
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    mainEntered = MillisecondsSinceStart();
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return ShowPaintReport(BareWindow());
    if (argc > 1 && std::strcmp(argv[1], "--table") == 0)
        return ShowPaintReport(TableWindow());

    const std::unique_ptr<TravoskLibrary> cards = TravoskLibrary::Load();
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterMainWindowClasses(GetModuleHandleW(nullptr));
    Win32MainWindow form(*cards);
    const int status = ShowPaintReport(form.Handle);
    return status;
}
