#include "win32/MainUnit.h"

#include "cards/CardTable.h"
#include "form/FormTexts.h"
#include "io/DigitalOutputs.h"
#include "io/InputTexts.h"
#include "io/VendorCommands.h"
#include "watchdog/IrqAction.h"
#include "watchdog/Readings.h"
#include "watchdog/TimingSequence.h"
#include "winapi/WideText.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>
#include <exception>
#include <utility>

namespace {

constexpr wchar_t kFormClass[] = L"TMainForm";
constexpr wchar_t kPanelClass[] = L"HalvoricPanel";
constexpr UINT kShowExceptionMessage = WM_APP + 1;
constexpr UINT_PTR kWDGTimeId = 1;
constexpr UINT_PTR kPollTimeId = 2;
// Control ids: the table row plus this, clear of IDOK and IDCANCEL, which
// IsDialogMessageW sends for Enter and Escape.
constexpr int kFirstControlId = 100;
// The drop-down list's height includes its open list.
constexpr int kCardListHeight = 200;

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

bool IsContainer(ControlKind kind)
{
    return kind == ControlKind::Panel;
}

// The row of the control's container on the window: a panel, or the window.
// Group boxes are drawn as siblings of their items, so an item's place adds
// its group's.
struct Placement {
    const FormControl *container = nullptr; // null: the window
    FormPlace place;
};

Placement PlaceOnContainer(size_t row)
{
    Placement placement{nullptr, kFormControls[row].place};
    for (std::string_view parent = kFormControls[row].parent; !parent.empty();) {
        const FormControl *parentRow = nullptr;
        for (const FormControl &candidate : kFormControls)
            if (candidate.name == parent)
                parentRow = &candidate;
        if (IsContainer(parentRow->kind)) {
            placement.container = parentRow;
            break;
        }
        placement.place.left += parentRow->place.left;
        placement.place.top += parentRow->place.top;
        parent = parentRow->parent;
    }
    return placement;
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

bool Checked(HWND button)
{
    return Button_GetCheck(button) == BST_CHECKED;
}

} // namespace

std::wstring ApplicationTitleW()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring_view name(path, length);
    if (const size_t slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    return WideFromUtf8(ApplicationTitle(Utf8FromWide(name)));
}

void RegisterMainFormClasses(HINSTANCE instance)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &TMainForm::WindowProc;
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

TMainForm::TMainForm(CardLibrary &cards, ExceptionPresenter showException)
    : ShowException(std::move(showException)), cards_(cards)
{
    if (!ShowException)
        ShowException = [this](const std::string &message) { PostException(message); };

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, WideFromUtf8(kMainFormCaption).c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    dpi_ = WindowDpi(Handle);

    // The stored client size at the monitor's DPI, centred on its work area
    // and kept on it. Sized, and given its font, before the controls exist,
    // so that each is created in its place.
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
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
    ApplyDpi(dpi_);
    CreateControls();

    WDGTime = std::make_unique<WinTimer>(Handle, kWDGTimeId);
    PollTime = std::make_unique<WinTimer>(Handle, kPollTimeId);
    WDGTime->setOnTimer([this] { RunGuarded([this] { WDGPetTimer(); }); });
    PollTime->setOnTimer([this] { RunGuarded([this] { PollTimeTimer(); }); });

    ReadDecimalSeparator();
    SetCardLogRefreshHook([this](int32_t card) {
        if (card == SelectedCard())
            CardComboChange();
    });
    RunGuarded([this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    SetCardLogRefreshHook({});
    WDGTime.reset();
    PollTime.reset();
    if (Handle) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    if (font_)
        DeleteObject(font_);
}

void TMainForm::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Each control is created in its place for the window's present size,
    // in the form's font, rather than moved there afterwards: under wine
    // every move is a round trip to the server.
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
        const bool firstOfRadioSet = control.name == "SoftRestartRadio" || control.name == "rgVolume0";
        const bool firstAfterRadioSet = control.name == "GoWDGButton" || control.name == "GroupBox1";
        if (firstOfRadioSet || firstAfterRadioSet)
            style |= WS_GROUP;
        const RECT place = PlaceOf(row, arrangedSize_);
        Controls[row] = CreateWindowExW(
            kind.exStyle, kind.className, WideFromUtf8(control.caption).c_str(), style, place.left, place.top,
            place.right - place.left, place.bottom - place.top, container,
            reinterpret_cast<HMENU>(INT_PTR(kFirstControlId + int(row))), instance, nullptr);
        SendMessageW(Controls[row], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // Checking an automatic radio button visits the rest of its set to
        // uncheck them, a round trip per sibling under wine; checked as it
        // is created, it has fewer siblings to visit.
        if (control.name == "NoRestartRadio" || row == kFirstVolumeItem)
            Button_SetCheck(Controls[row], BST_CHECKED);
    }

    const auto named = [this](std::string_view name) {
        for (size_t row = 0; row < kFormControlCount; ++row)
            if (kFormControls[row].name == name)
                return Controls[row];
        return HWND(nullptr);
    };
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

    // The two groups whose title is a check box show no caption of their own.
    SetWindowTextW(DIGroup, L"");
    SetWindowTextW(AIGroupBox, L"");
    for (HWND box : {DOCheck0, DOCheck1, DOCheck2, DOCheck3, DOCheck4})
        Button_SetCheck(box, BST_INDETERMINATE);
    UpdateRadioTabStops();
    // The log has no length limit; an edit control's default is 32 K characters.
    SendMessageW(LogMemo, EM_SETLIMITTEXT, 0, 0);
}

void TMainForm::ApplyDpi(UINT dpi)
{
    dpi_ = dpi;
    // The dialog font at 8 points: Tahoma, through the shell's dialog font name.
    const HFONT font = CreateFontW(-MulDiv(kFormFontPoints, int(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                   FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
    for (HWND control : Controls)
        if (control) // at start-up the controls come after the font
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (font_)
        DeleteObject(font_);
    font_ = font;
    const HDC dc = GetDC(Handle);
    const HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(Handle, dc);
    fontLineHeight_ = int(metrics.tmHeight);
    Arrange();
    InvalidateRect(Handle, nullptr, TRUE);
}

RECT TMainForm::PlaceOf(size_t row, SIZE client) const
{
    const FormControl &control = kFormControls[row];
    const Placement placement = PlaceOnContainer(row);
    const int width = int(client.cx), height = int(client.cy);
    const int strip = Scale(kStripHeight);
    const int panelWidth = Scale(kControlPanelWidth);
    int left = Scale(placement.place.left), top = Scale(placement.place.top);
    int w = Scale(placement.place.width), h = Scale(placement.place.height);
    // The strip keeps its height, the panel its width at the right edge, and
    // the log view takes the rest.
    if (control.name == "Panel2") {
        w = width;
    } else if (control.name == "CardCombo") {
        w = std::max(0, width - Scale(kCardComboLeft) - Scale(kCardComboRight));
        h = Scale(kCardListHeight);
    } else if (control.name == "ControlPanel") {
        left = width - panelWidth;
        h = std::max(0, height - strip);
    } else if (control.name == "LogMemo") {
        w = controlPanelShown_ ? std::max(0, width - panelWidth) : width;
        h = std::max(0, height - strip);
    } else if (control.kind == ControlKind::BottomLabel) {
        // A static draws its text at the top: a label of one line's
        // height at the bottom of the stored place.
        top += std::max(0, h - fontLineHeight_);
        h = std::min(h, fontLineHeight_);
    } else if (control.kind == ControlKind::Label) {
        h = std::max(h, fontLineHeight_);
    }
    return {left, top, left + w, top + h};
}

SIZE TMainForm::ClientSize() const
{
    RECT client;
    GetClientRect(Handle, &client);
    return {client.right, client.bottom};
}

void TMainForm::Arrange()
{
    if (!Controls.back())
        return; // the controls are created in their places
    arrangedSize_ = ClientSize();
    HDWP moves = BeginDeferWindowPos(int(kFormControlCount));
    for (size_t row = 0; row < kFormControlCount && moves; ++row) {
        const RECT place = PlaceOf(row, arrangedSize_);
        moves = DeferWindowPos(moves, Controls[row], nullptr, place.left, place.top, place.right - place.left,
                               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves)
        EndDeferWindowPos(moves);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        reinterpret_cast<TMainForm *>(create->lpCreateParams)->Handle = window;
    }
    auto *form = reinterpret_cast<TMainForm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->Handle_(message, wParam, lParam);
}

LRESULT TMainForm::Handle_(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND hwnd = Handle;
    switch (message) {
        HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
        HANDLE_MSG(hwnd, WM_TIMER, OnTimer);
        HANDLE_MSG(hwnd, WM_SIZE, OnSize);
        HANDLE_MSG(hwnd, WM_CLOSE, OnClose);
        HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
        HANDLE_MSG(hwnd, WM_QUERYENDSESSION, OnQueryEndSession);
    case WM_SETTINGCHANGE: OnSettingChange(hwnd, UINT(wParam), reinterpret_cast<LPCWSTR>(lParam)); return 0;
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        ApplyDpi(HIWORD(wParam));
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the same
        // control, at first the first in the focus order, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus))
                lastFocus_ = focus;
        } else {
            const HWND focus = lastFocus_ && IsWindowVisible(lastFocus_)
                                   ? lastFocus_
                                   : GetNextDlgTabItem(hwnd, nullptr, FALSE);
            if (focus)
                SetFocus(focus);
        }
        return 0;
    case kShowExceptionMessage: ShowNextException(); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void TMainForm::OnCommand(HWND, int id, HWND, UINT code)
{
    const int row = id - kFirstControlId;
    if (row < 0 || row >= int(kFormControlCount))
        return;
    const HWND control = Controls[size_t(row)];
    if (control == LogMemo) {
        if (code == EN_CHANGE && !programEditing_)
            logState_.OperatorEdited();
        return;
    }
    if (control == CardCombo) {
        if (code == CBN_SELCHANGE)
            RunGuarded([this] { CardComboChange(); });
        return;
    }
    if (code != BN_CLICKED)
        return;
    const ControlKind kind = kFormControls[size_t(row)].kind;
    if (kind == ControlKind::RadioButton) {
        ChooseRadio(control);
        return;
    }
    if (kind == ControlKind::ThreeStateCheckBox) {
        // Checked and unchecked in turn; the indeterminate start never comes back.
        Button_SetCheck(control, Checked(control) ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    using Handler = void (TMainForm::*)();
    const std::pair<HWND, Handler> clicks[] = {
        {GoWDGButton, &TMainForm::GoWDGButtonClick},
        {CancelWDGButton, &TMainForm::CancelWDGButtonClick},
        {WDGIRQButton, &TMainForm::WDGIRQButtonClick},
        {AbortButton, &TMainForm::AbortButtonClick},
        {TempButton, &TMainForm::TempButtonClick},
        {StatusButton, &TMainForm::StatusButtonClick},
        {DICheck, &TMainForm::PollCheckClick},
        {cbADC, &TMainForm::PollCheckClick},
        {DOWriteButton, &TMainForm::DOWriteButtonClick},
        {Button2, &TMainForm::butBuzzerClick},
        {butEnableBattery, &TMainForm::butEnableBatteryClick},
        {butDisableBattery, &TMainForm::butDisableBatteryClick},
    };
    for (const auto &[button, handler] : clicks)
        if (button == control)
            RunGuarded([this, handler = handler] { (this->*handler)(); });
}

void TMainForm::OnTimer(HWND, UINT id)
{
    if (WDGTime && id == WDGTime->Id())
        WDGTime->Tick();
    else if (PollTime && id == PollTime->Id())
        PollTime->Tick();
}

void TMainForm::OnSize(HWND, UINT, int width, int height)
{
    // The first show reports the size the controls were placed for.
    if (width != arrangedSize_.cx || height != arrangedSize_.cy)
        Arrange();
}

void TMainForm::OnClose(HWND)
{
    RunGuarded([this] { FormCloseQuery(); });
    DestroyWindow(Handle);
}

void TMainForm::OnDestroy(HWND)
{
    KillTimer(Handle, kWDGTimeId);
    KillTimer(Handle, kPollTimeId);
    PostQuitMessage(0);
}

BOOL TMainForm::OnQueryEndSession(HWND)
{
    // Log-off and shut-down ask too: every card's IRQ wait is aborted, and
    // the request is never refused.
    RunGuarded([this] { FormCloseQuery(); });
    return TRUE;
}

void TMainForm::OnSettingChange(HWND, UINT, LPCWSTR section)
{
    if (!section || std::wstring_view(section) == L"intl")
        ReadDecimalSeparator();
}

bool TMainForm::PreTranslateMessage(const MSG &message)
{
    // A multi-line edit keeps Tab for itself; here it leaves the log view as
    // from every other control (Ctrl+Tab still types one).
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && message.hwnd == LogMemo &&
        !(GetKeyState(VK_CONTROL) & 0x8000)) {
        const bool back = GetKeyState(VK_SHIFT) & 0x8000;
        if (const HWND next = GetNextDlgTabItem(Handle, LogMemo, back))
            SetFocus(next);
        return true;
    }
    if (message.message == WM_CHAR && message.wParam == L'\t' && message.hwnd == LogMemo &&
        !(GetKeyState(VK_CONTROL) & 0x8000))
        return true;
    // The access key of a radio group passes the focus to its item that is
    // on (IsDialogMessageW would take the group's next control), with Alt
    // and, on a control that takes no typed text, alone.
    if (message.message == WM_SYSCHAR || message.message == WM_CHAR) {
        const HWND focus = GetFocus();
        const bool bareKeyCounts = focus && !(SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS);
        if (message.message == WM_SYSCHAR || bareKeyCounts) {
            if (const HWND item = RadioGroupItemFor(wchar_t(message.wParam))) {
                SetFocus(item);
                return true;
            }
        }
    }
    // A multi-line edit in a dialog takes Escape for closing the dialog; this
    // window closes only when asked to.
    if ((message.message == WM_KEYDOWN || message.message == WM_CHAR) && message.wParam == VK_ESCAPE &&
        message.hwnd == LogMemo)
        return true;
    return false;
}

HWND TMainForm::RadioGroupItemFor(wchar_t key) const
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &group = kFormControls[row];
        const size_t amp = group.caption.find('&');
        if (group.kind != ControlKind::RadioGroup || amp == std::string_view::npos ||
            amp + 1 >= group.caption.size())
            continue;
        if (towlower(wint_t(key)) != towlower(wint_t(static_cast<unsigned char>(group.caption[amp + 1]))))
            continue;
        if (!IsWindowVisible(Controls[row]))
            return nullptr;
        for (size_t item = row + 1; item < kFormControlCount && kFormControls[item].parent == group.name;
             ++item)
            if (Checked(Controls[item]))
                return Controls[item];
    }
    return nullptr;
}

void TMainForm::RunGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}

// The box opens once the failed handler has returned, from the message
// loop: a box opened inside a tick would run the loop inside the tick, and
// the same timer's next tick would run its handler inside itself. One box is
// open at a time; the next waits for it, and a message already waiting last
// is not queued twice (a timer that fails at every tick). Timers go on
// ticking while a box is open: its loop delivers their WM_TIMER.
void TMainForm::PostException(const std::string &message)
{
    if (!waitingErrors_.empty() && waitingErrors_.back() == message)
        return;
    waitingErrors_.push_back(message);
    if (!errorBoxOpen_ && !errorPosted_) {
        errorPosted_ = true;
        PostMessageW(Handle, kShowExceptionMessage, 0, 0);
    }
}

void TMainForm::ShowNextException()
{
    errorPosted_ = false;
    if (errorBoxOpen_ || waitingErrors_.empty())
        return;
    errorBoxOpen_ = true;
    const std::string message = waitingErrors_.front();
    waitingErrors_.pop_front();
    // MessageBoxW shows its text as it is: no markup, no access keys.
    MessageBoxW(Handle, WideFromUtf8(ErrorBoxText(message)).c_str(), ApplicationTitleW().c_str(),
                MB_OK | MB_ICONERROR);
    errorBoxOpen_ = false;
    if (!waitingErrors_.empty()) {
        errorPosted_ = true;
        PostMessageW(Handle, kShowExceptionMessage, 0, 0);
    }
}

int32_t TMainForm::SelectedCard() const
{
    return int32_t(ComboBox_GetCurSel(CardCombo));
}

void TMainForm::ReadDecimalSeparator()
{
    wchar_t setting[8] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, setting, 8);
    decimalSeparator_ = DecimalSeparatorFromSetting(
        length > 1 ? Utf8FromWide(std::wstring_view(setting, size_t(length - 1))) : "");
}

void TMainForm::SetText(HWND control, const std::string &utf8)
{
    SetWindowTextW(control, WideFromUtf8(utf8).c_str());
}

void TMainForm::ShowLog(int32_t card, const std::string &log)
{
    programEditing_ = true;
    const LogViewState::Update update = logState_.Show(card, log);
    // The log keeps CR LF line ends, as the edit control does.
    const std::wstring text = WideFromUtf8(update.text);
    if (update.replaceAll) {
        SetWindowTextW(LogMemo, text.c_str());
    } else {
        // Appended at the end: the cost does not grow with the log.
        const int end = GetWindowTextLengthW(LogMemo);
        SendMessageW(LogMemo, EM_SETSEL, WPARAM(end), LPARAM(end));
        SendMessageW(LogMemo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The program's writes cannot be undone by the operator; caret at the
    // end with nothing selected, scrolled into view.
    SendMessageW(LogMemo, EM_EMPTYUNDOBUFFER, 0, 0);
    const int end = GetWindowTextLengthW(LogMemo);
    SendMessageW(LogMemo, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(LogMemo, EM_SCROLLCARET, 0, 0);
    programEditing_ = false;
}

void TMainForm::ShowOtherText(const std::string &utf8)
{
    programEditing_ = true;
    SetText(LogMemo, utf8);
    SendMessageW(LogMemo, EM_EMPTYUNDOBUFFER, 0, 0);
    logState_.ShowOther();
    programEditing_ = false;
}

// Checking or unchecking a poll box from code runs its handler, as a click does.
void TMainForm::SetPollBox(HWND box, bool checked)
{
    if (Checked(box) == checked)
        return;
    Button_SetCheck(box, checked ? BST_CHECKED : BST_UNCHECKED);
    PollCheckClick();
}

void TMainForm::ChooseRadio(HWND radio)
{
    // Auto radio buttons uncheck the others of their group themselves; the
    // one that is on becomes its set's tab stop.
    Button_SetCheck(radio, BST_CHECKED);
    UpdateRadioTabStops();
}

void TMainForm::UpdateRadioTabStops()
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        if (kFormControls[row].kind != ControlKind::RadioButton)
            continue;
        const HWND radio = Controls[row];
        LONG_PTR style = GetWindowLongPtrW(radio, GWL_STYLE);
        style = Checked(radio) ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
        SetWindowLongPtrW(radio, GWL_STYLE, style);
    }
}

// ----------------------------------------------------------------- handlers

void TMainForm::FormCreate()
{
    ComboBox_ResetContent(CardCombo);
    ShowOtherText("");
    const std::vector<std::string> entries = EnumerateCards(cards_);
    if (entries.empty()) {
        controlPanelShown_ = false;
        ShowWindow(ControlPanel, SW_HIDE);
        Arrange();
        ShowOtherText(std::string(kNoCardsMessage));
        return;
    }
    // The closed selector cuts a long name short; its list is as wide as the
    // longest name, within the screen.
    const HDC dc = GetDC(CardCombo);
    const HGDIOBJ old = SelectObject(dc, font_);
    int widest = 0;
    for (const std::string &entry : entries) {
        const std::wstring text = WideFromUtf8(entry);
        ComboBox_AddString(CardCombo, text.c_str());
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(CardCombo, dc);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    SendMessageW(CardCombo, CB_SETDROPPEDWIDTH,
                 WPARAM(std::min(widest + Scale(8) + GetSystemMetrics(SM_CXVSCROLL), screenWidth)), 0);
    ComboBox_SetCurSel(CardCombo, 0);
    CardComboChange();
}

void TMainForm::CardComboChange()
{
    if (const TCardData *record = CardRecord(SelectedCard()))
        ShowLog(SelectedCard(), record->LogText);
    SetWindowTextW(TempLabel, L"");
    SetWindowTextW(StatusLabel, L"");
}

void TMainForm::FormCloseQuery()
{
    AbortEveryIrqWait(cards_);
}

// The timer's tag holds the test card: ticks act on it, whichever card is
// selected meanwhile. A new test takes the timer over from any running one.
void TMainForm::GoWDGButtonClick()
{
    const int32_t card = SelectedCard();
    StartTimingTest(cards_, card);
    WDGTime->setTag(card);
    WDGTime->setOnTimer([this] { RunGuarded([this] { WDGPetTimer(); }); });
    WDGTime->setInterval(kPetInterval);
    WDGTime->setEnabled(true);
}

void TMainForm::WDGPetTimer()
{
    switch (PetTick(cards_, WDGTime->tag())) {
    case PetTickOutcome::TimedOutEarly: WDGTime->setEnabled(false); break;
    case PetTickOutcome::Petted: break;
    case PetTickOutcome::StartWaiting:
        WDGTime->setOnTimer([this] { RunGuarded([this] { WDGWaitTimer(); }); });
        WDGTime->setInterval(kWaitInterval);
        break;
    }
}

void TMainForm::WDGWaitTimer()
{
    if (WaitTick(cards_, WDGTime->tag()))
        WDGTime->setEnabled(false);
}

void TMainForm::CancelWDGButtonClick()
{
    CancelTimingTest(cards_, SelectedCard(), [this] { WDGTime->setEnabled(false); });
}

void TMainForm::WDGIRQButtonClick()
{
    const uint32_t action =
        IrqAction(Checked(SoftRestartRadio), Checked(MostlySoftRestartRadio), Checked(DisableWDGCheck));
    StartIrqHandler(cards_, SelectedCard(), action);
}

void TMainForm::AbortButtonClick()
{
    AbortIrqDetection(cards_, SelectedCard());
}

void TMainForm::TempButtonClick()
{
    SetText(TempLabel, ReadTemperatureText(cards_, SelectedCard(), DecimalSeparator()));
}

void TMainForm::StatusButtonClick()
{
    SetText(StatusLabel, ReadStatusText(cards_, SelectedCard()));
}

void TMainForm::PollCheckClick()
{
    PollTime->setEnabled(Checked(DICheck) || Checked(cbADC));
    for (HWND label : {DILabel0, DILabel1, DILabel2, DILabel3, DILabel4, DILabel5, lblTemp0, lblRH, lblADC0,
                       lblADC1, lblADC2, lblADC3})
        SetWindowTextW(label, L"");
}

void TMainForm::PollTimeTimer()
{
    const int32_t card = SelectedCard();
    // A failing read unchecks its box (which stops the monitor unless the
    // other box is checked) and goes on to the guard.
    const auto readOrUncheck = [this](HWND box, const auto &read) {
        try {
            read();
        } catch (...) {
            SetPollBox(box, false);
            throw;
        }
    };
    if (Checked(DICheck)) {
        readOrUncheck(DICheck, [&] {
            const std::array<std::string, 6> texts = ReadDigitalInputTexts(cards_, card);
            const HWND labels[] = {DILabel0, DILabel1, DILabel2, DILabel3, DILabel4, DILabel5};
            for (size_t bit = 0; bit < texts.size(); ++bit)
                SetText(labels[bit], texts[bit]);
        });
    }
    if (Checked(cbADC)) {
        readOrUncheck(cbADC, [&] {
            const std::array<std::string, 6> texts = ReadAnalogInputTexts(cards_, card, DecimalSeparator());
            const HWND labels[] = {lblTemp0, lblRH, lblADC0, lblADC1, lblADC2, lblADC3};
            for (size_t index = 0; index < texts.size(); ++index)
                SetText(labels[index], texts[index]);
        });
    }
}

void TMainForm::DOWriteButtonClick()
{
    // An indeterminate box counts as off.
    const HWND outputsByBit[] = {DOCheck0, DOCheck1, DOCheck2, DOCheck3, DOCheck4};
    std::array<bool, kDigitalOutputCount> on{};
    for (int bit = 0; bit < kDigitalOutputCount; ++bit)
        on[size_t(bit)] = Checked(outputsByBit[bit]);
    cards_.DO_WriteAll(SelectedCard(), DigitalOutputValue(on));
}

void TMainForm::butBuzzerClick()
{
    int item = -1;
    for (size_t id = 0; id < kVolumeCommands.size(); ++id)
        if (Checked(Controls[kFirstVolumeItem + id]))
            item = int(id);
    SendVolumeCommand(cards_, SelectedCard(), item);
}

void TMainForm::butEnableBatteryClick()
{
    SendVendorCommand(cards_, SelectedCard(), kEnableBatteryCommand);
}

void TMainForm::butDisableBatteryClick()
{
    SendVendorCommand(cards_, SelectedCard(), kDisableBatteryCommand);
}
