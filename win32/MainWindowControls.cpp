// Creating the window's controls from the table, their font at the
// monitor's DPI and their places.
#include "win32/ControlIds.h"
#include "win32/Layout.h"
#include "win32/MainWindow.h"

#include "form/FormTexts.h"
#include "winapi/WideText.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace {

constexpr wchar_t kFormClass[] = L"TMainForm";
constexpr wchar_t kPanelClass[] = L"HalvoricPanel";

// The system's DPI functions of Windows 10, where there are any; older
// systems and wine without them run at the system DPI.
UINT WindowDpi(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow)
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

struct WindowKind {
    const wchar_t *className;
    DWORD style;
    DWORD exStyle;
};

WindowKind KindOf(ControlKind kind)
{
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    switch (kind) {
    case ControlKind::Panel: return {kPanelClass, child | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT};
    case ControlKind::DropDownList:
        return {WC_COMBOBOXW, child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0};
    case ControlKind::Memo:
        return {WC_EDITW,
                child | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN |
                    ES_NOHIDESEL,
                WS_EX_CLIENTEDGE};
    case ControlKind::PushButton: return {WC_BUTTONW, child | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::RadioButton: return {WC_BUTTONW, child | BS_AUTORADIOBUTTON, 0};
    case ControlKind::CheckBox: return {WC_BUTTONW, child | WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ControlKind::ThreeStateCheckBox: return {WC_BUTTONW, child | WS_TABSTOP | BS_3STATE, 0};
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup: return {WC_BUTTONW, child | BS_GROUPBOX | WS_GROUP | WS_CLIPSIBLINGS, 0};
    case ControlKind::Label:
    case ControlKind::BottomLabel: return {WC_STATICW, child | SS_LEFT | SS_NOPREFIX, 0};
    }
    return {WC_STATICW, child, 0};
}

// Sends a container's control messages on to the window, which handles them all.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return SendMessageW(GetAncestor(panel, GA_ROOT), message, wParam, lParam);
    default: return DefWindowProcW(panel, message, wParam, lParam);
    }
}

} // namespace

void RegisterMainWindowClasses(HINSTANCE instance)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &Win32MainWindow::WindowProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = kPanelClass;
    RegisterClassExW(&panel);
}

void Win32MainWindow::CreateWindowAndControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, WideFromUtf8(kMainFormCaption).c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    dpi_ = WindowDpi(Handle);
    // Sized, and given its font and caption widths, before the controls
    // exist, so that each is created in its place: each pass that moves the
    // controls afterwards is a round trip per control under wine.
    PlaceOnMonitor();
    ApplyDpi(dpi_);
    CreateControls();
}

void Win32MainWindow::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    arrangedSize_ = ClientSize();
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &control = kFormControls[row];
        const Placement placement = PlaceOnContainer(row);
        HWND container = Handle;
        if (placement.container)
            container = Controls[size_t(placement.container - kFormControls.data())];
        const WindowKind kind = KindOf(control.kind);
        DWORD style = kind.style;
        // A set of radio buttons starts a group for the arrow keys; so does
        // the first control after it.
        if (FirstOfRadioSet(row) || (row > 0 && LastOfRadioSet(row - 1)))
            style |= WS_GROUP;
        // A group whose title is a check box shows no caption of its own.
        const std::string_view caption = GroupTitle(row) ? std::string_view() : control.caption;
        const FormPlace place = PlaceOf(row, arrangedSize_);
        Controls[row] =
            CreateWindowExW(kind.exStyle, kind.className, WideFromUtf8(caption).c_str(), style, place.left,
                            place.top, place.width, place.height, container,
                            reinterpret_cast<HMENU>(INT_PTR(kFirstControlId + int(row))), instance, nullptr);
        SendMessageW(Controls[row], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // Checking an automatic radio button visits the rest of its set to
        // uncheck them, a round trip per sibling under wine; checked as it
        // is created, it has only the siblings before it to visit.
        if (HasCaptionBox(control.kind) && StartState(row) != CheckState::Unchecked)
            Button_SetCheck(Controls[row], ButtonState(StartState(row)));
    }
    NameControls();
    UpdateRadioTabStops();
    // The log has no length limit; an edit control's default is 32 K characters.
    SendMessageW(LogMemo, EM_SETLIMITTEXT, 0, 0);
}

void Win32MainWindow::NameControls()
{
    const auto named = [this](std::string_view name) { return Controls[FindFormControl(name).value()]; };
    Panel2 = named("Panel2");
    CardCombo = named("CardCombo");
    ControlPanel = named("ControlPanel");
    LogMemo = named("LogMemo");
    WDGIRQButton = named("WDGIRQButton");
    MostlySoftRestartRadio = named("MostlySoftRestartRadio");
    SoftRestartRadio = named("SoftRestartRadio");
    NoRestartRadio = named("NoRestartRadio");
    DisableWDGCheck = named("DisableWDGCheck");
    AbortButton = named("AbortButton");
    GoWDGButton = named("GoWDGButton");
    CancelWDGButton = named("CancelWDGButton");
    TempButton = named("TempButton");
    StatusButton = named("StatusButton");
    TempLabel = named("TempLabel");
    StatusLabel = named("StatusLabel");
    DIGroup = named("DIGroup");
    DICheck = named("DICheck");
    DILabel0 = named("DILabel0");
    DILabel1 = named("DILabel1");
    DILabel2 = named("DILabel2");
    DILabel3 = named("DILabel3");
    DILabel4 = named("DILabel4");
    DILabel5 = named("DILabel5");
    AIGroupBox = named("AIGroupBox");
    cbADC = named("cbADC");
    lblTemp0 = named("lblTemp0");
    lblRH = named("lblRH");
    lblADC0 = named("lblADC0");
    lblADC1 = named("lblADC1");
    lblADC2 = named("lblADC2");
    lblADC3 = named("lblADC3");
    DOGroup = named("DOGroup");
    DOCheck0 = named("DOCheck0");
    DOCheck1 = named("DOCheck1");
    DOCheck2 = named("DOCheck2");
    DOCheck3 = named("DOCheck3");
    DOCheck4 = named("DOCheck4");
    DOWriteButton = named("DOWriteButton");
    rgVolume = named("rgVolume");
    Button2 = named("Button2");
    GroupBox1 = named("GroupBox1");
    butEnableBattery = named("butEnableBattery");
    butDisableBattery = named("butDisableBattery");
}

// The stored client size at the monitor's DPI, centred on its work area and
// kept on it.
void Win32MainWindow::PlaceOnMonitor()
{
    RECT frame{0, 0, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Handle, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT &work = monitor.rcWork;
    const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
    const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
    SetWindowPos(Handle, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::ApplyDpi(UINT dpi)
{
    dpi_ = dpi;
    // The dialog font at 8 points: Tahoma, through the shell's dialog font name.
    const HFONT font = CreateFontW(-MulDiv(kFormFontPoints, int(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FontFace.c_str());
    for (HWND control : Controls)
        if (control) // at start-up the font comes before the controls
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (font_)
        DeleteObject(font_);
    font_ = font;
    const HDC dc = GetDC(Handle);
    const HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (!HasCaptionBox(kFormControls[row].kind))
            continue;
        std::wstring caption = WideFromUtf8(kFormControls[row].caption);
        std::erase(caption, L'&');
        SIZE text{};
        GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &text);
        captionWidths_[row] = int(text.cx) + Scale(kCaptionBoxWidth, dpi);
    }
    SelectObject(dc, old);
    ReleaseDC(Handle, dc);
    fontLineHeight_ = int(metrics.tmHeight);
    Arrange();
    InvalidateRect(Handle, nullptr, TRUE);
}

FormPlace Win32MainWindow::PlaceOf(size_t row, SIZE client) const
{
    const ClientState state{int(client.cx), int(client.cy), dpi_, fontLineHeight_, controlPanelShown_};
    return ArrangedPlace(row, state, captionWidths_[row]);
}

SIZE Win32MainWindow::ClientSize() const
{
    RECT client;
    GetClientRect(Handle, &client);
    return {client.right, client.bottom};
}

void Win32MainWindow::Arrange()
{
    if (!Controls.back())
        return; // the controls are created in their places
    arrangedSize_ = ClientSize();
    HDWP moves = BeginDeferWindowPos(int(kFormControlCount));
    for (size_t row = 0; row < kFormControlCount && moves; ++row) {
        const FormPlace place = PlaceOf(row, arrangedSize_);
        moves = DeferWindowPos(moves, Controls[row], nullptr, place.left, place.top, place.width,
                               place.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves)
        EndDeferWindowPos(moves);
}

void Win32MainWindow::ChooseRadio(HWND radio)
{
    // Auto radio buttons uncheck the others of their group themselves; the
    // one that is on becomes its set's tab stop.
    Button_SetCheck(radio, BST_CHECKED);
    UpdateRadioTabStops();
}

void Win32MainWindow::UpdateRadioTabStops()
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (kFormControls[row].kind != ControlKind::RadioButton)
            continue;
        const HWND radio = Controls[row];
        LONG_PTR style = GetWindowLongPtrW(radio, GWL_STYLE);
        style =
            Button_GetCheck(radio) == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
        SetWindowLongPtrW(radio, GWL_STYLE, style);
    }
}
