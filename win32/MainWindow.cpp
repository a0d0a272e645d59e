/*
 * Carries traffic both ways between the Windows message loop and the form. WindowProc finds the
 * window object in GWLP_USERDATA and hands each message to Handle_, which passes clicks, log
 * edits, timer ticks and closing on to form_. In the other direction the form calls the
 * MainFormView overrides, which read or change the controls directly and keep no copy of their
 * state. Timers and form are built on a window that already exists, and handlers that can run
 * before form_ is set test it first.
 */
#include "win32/MainWindow.h"

#include "form/FormTexts.h"
#include "win32/AccessKeys.h"
#include "win32/CardLogView.h"
#include "win32/ControlIds.h"
#include "win32/ErrorBox.h"
#include "win32/Layout.h"
#include "winapi/WideText.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace {

constexpr UINT kShowNextErrorMessage = WM_APP + 1;
// Timer ids on the main window: OnTimer compares WM_TIMER's id with them and OnDestroy kills the
// timers by them, so the two must differ.
constexpr UINT_PTR kWDGTimeId = 1;
constexpr UINT_PTR kPollTimeId = 2;

} // namespace

Win32MainWindow::Win32MainWindow(CardLibrary &cards, ExceptionPresenter showException)
{
    // The window comes first because the timers need its Handle. The form comes last because it
    // works through this view and the timers as soon as it is built; until form_ is assigned,
    // OnCommand drops whatever the controls report.
    CreateWindowAndControls();
    WDGTime = std::make_unique<WinTimer>(Handle, kWDGTimeId);
    PollTime = std::make_unique<WinTimer>(Handle, kPollTimeId);
    ReadDecimalSeparator();
    form_ = std::make_unique<TMainForm>(cards, *this, *WDGTime, *PollTime, std::move(showException));
}

// WARNING: the order matters. The form goes first: it holds this view and
// the timers. The timers next, while the window they were set on still
// stands (KillTimer needs it). Then the window: its procedure is cut off from
// this object before DestroyWindow, whose WM_DESTROY would otherwise reach a
// half-destroyed window.
Win32MainWindow::~Win32MainWindow()
{
    form_.reset();
    WDGTime.reset();
    PollTime.reset();
    if (Handle) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    // Deleted only after the window, since the controls use this font for as long as they exist.
    if (font_)
        DeleteObject(font_);
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // CreateWindowExW was given `this` as its parameter. Storing Handle here, before that call
    // returns, lets messages sent during creation use it already. Anything arriving before
    // WM_NCCREATE finds no object and gets the default handling.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        reinterpret_cast<Win32MainWindow *>(create->lpCreateParams)->Handle = window;
    }
    auto *form = reinterpret_cast<Win32MainWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->Handle_(message, wParam, lParam);
}

LRESULT Win32MainWindow::Handle_(UINT message, WPARAM wParam, LPARAM lParam)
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
        // The new font, caption widths and DPI must be in place before the resize, because the
        // WM_SIZE it causes arranges the controls with them.
        ApplyDpi(HIWORD(wParam));
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    // Not passed to DefWindowProcW, which would put the focus on the window itself instead of on a
    // control.
    case WM_ACTIVATE: OnActivate(LOWORD(wParam) != WA_INACTIVE); return 0;
    case kShowNextErrorMessage:
        if (form_)
            form_->ShowNextError();
        return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The focus leaves with the window and comes back to the same control, at
// first the first in the focus order, as in a dialog.
void Win32MainWindow::OnActivate(bool active)
{
    if (!active) {
        const HWND focus = GetFocus();
        if (focus && IsChild(Handle, focus))
            lastFocus_ = focus;
        return;
    }
    // IsWindowVisible also looks at the parents, so a remembered control inside a hidden control
    // panel is passed over for the first tab stop.
    const HWND focus =
        lastFocus_ && IsWindowVisible(lastFocus_) ? lastFocus_ : GetNextDlgTabItem(Handle, nullptr, FALSE);
    if (focus)
        SetFocus(focus);
}

void Win32MainWindow::OnCommand(HWND, int id, HWND, UINT code)
{
    // Reverses the id given in CreateControls, kFirstControlId + row: the control of row 3 has the
    // id kFirstControlId + 3 and yields 3 again. Ids outside the table are ignored.
    const int row = id - kFirstControlId;
    if (row < 0 || row >= int(kFormControlCount) || !form_)
        return;
    const HWND control = Controls[size_t(row)];
    if (control == LogMemo) {
        if (code == EN_CHANGE)
            form_->LogTextChanged();
        return;
    }
    if (control == CardCombo) {
        if (code == CBN_SELCHANGE)
            form_->ControlActivated(size_t(row));
        return;
    }
    if (code != BN_CLICKED)
        return;
    const ControlKind kind = kFormControls[size_t(row)].kind;
    // Choosing a radio button only moves the mark and the tab stop; the form is not told and can
    // read the choice through IsChecked.
    if (kind == ControlKind::RadioButton) {
        ChooseRadio(control);
        return;
    }
    if (kind == ControlKind::ThreeStateCheckBox) {
        // BS_3STATE does not change its state itself: the form's click cycle.
        Button_SetCheck(control, ButtonState(ClickedState(kind, CheckStateOf(Button_GetCheck(control)))));
        return;
    }
    form_->ControlActivated(size_t(row));
}

void Win32MainWindow::OnTimer(HWND, UINT id)
{
    if (WDGTime && id == WDGTime->Id())
        WDGTime->Tick();
    else if (PollTime && id == PollTime->Id())
        PollTime->Tick();
}

void Win32MainWindow::OnSize(HWND, UINT, int width, int height)
{
    // The first show reports the size the controls were placed for.
    if (width != arrangedSize_.cx || height != arrangedSize_.cy)
        Arrange();
}

void Win32MainWindow::OnClose(HWND)
{
    // The form closes while the controls still exist, so it can still read them.
    form_->Closing();
    DestroyWindow(Handle);
}

void Win32MainWindow::OnDestroy(HWND)
{
    KillTimer(Handle, kWDGTimeId);
    KillTimer(Handle, kPollTimeId);
    PostQuitMessage(0);
}

BOOL Win32MainWindow::OnQueryEndSession(HWND)
{
    // Log-off and shut-down ask too, as closing does.
    form_->Closing();
    return TRUE;
}

void Win32MainWindow::OnSettingChange(HWND, UINT, LPCWSTR section)
{
    // Windows names "intl" when regional settings change; a null section says nothing about what
    // changed, so the separator is read again then too.
    if (!section || std::wstring_view(section) == L"intl")
        ReadDecimalSeparator();
}

bool Win32MainWindow::PreTranslateMessage(const MSG &message)
{
    return HandleLogViewKey(Handle, LogMemo, message) || HandleRadioGroupKey(*form_, Controls, message);
}

void Win32MainWindow::ReadDecimalSeparator()
{
    wchar_t setting[8] = {};
    // The length returned counts the terminating null: a comma gives 2, so one character is passed
    // on. A failure gives 0 and an empty setting 1, and both pass an empty string.
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, setting, 8);
    decimalSeparator_ = DecimalSeparatorFromSetting(
        length > 1 ? Utf8FromWide(std::wstring_view(setting, size_t(length - 1))) : "");
}

// ------------------------------------------------------------ MainFormView

void Win32MainWindow::SetCardList(const std::vector<std::string> &entries)
{
    ComboBox_ResetContent(CardCombo);
    if (entries.empty())
        return;
    // The closed selector cuts a long name short; its list is as wide as the
    // longest name, within the screen.
    const HDC dc = GetDC(CardCombo);
    // A fresh DC holds the system font, so the names would be measured in the wrong one. The old
    // font goes back before the DC is released.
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
    // For example, at 96 DPI a widest name of 200 pixels and a 17-pixel scroll bar give 200 + 8 +
    // 17 = 225.
    SendMessageW(CardCombo, CB_SETDROPPEDWIDTH,
                 WPARAM(std::min(widest + Scale(8, dpi_) + GetSystemMetrics(SM_CXVSCROLL), screenWidth)), 0);
}

void Win32MainWindow::SelectCard(int32_t index)
{
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the form does not hear of a selection it makes
    // itself. An index of -1 clears the selection.
    ComboBox_SetCurSel(CardCombo, index);
}

int32_t Win32MainWindow::SelectedCard() const
{
    // With nothing selected the combo box answers CB_ERR, which is -1.
    return int32_t(ComboBox_GetCurSel(CardCombo));
}

bool Win32MainWindow::IsChecked(size_t row) const
{
    // The indeterminate state of a three-state box counts as not checked.
    return Button_GetCheck(Controls[row]) == BST_CHECKED;
}

void Win32MainWindow::SetChecked(size_t row, bool checked)
{
    Button_SetCheck(Controls[row], checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32MainWindow::IsShown(size_t row) const
{
    // False for every control while the main window itself is hidden, and for those in a hidden
    // panel.
    return IsWindowVisible(Controls[row]) && IsWindowEnabled(Controls[row]);
}

void Win32MainWindow::SetLabel(size_t row, std::string_view text)
{
    SetWindowTextW(Controls[row], WideFromUtf8(text).c_str());
}

void Win32MainWindow::ReplaceLog(std::string_view text)
{
    ReplaceLogText(LogMemo, text);
}

void Win32MainWindow::AppendLog(std::string_view text)
{
    AppendLogText(LogMemo, text);
}

void Win32MainWindow::ShowLogEnd()
{
    ::ShowLogEnd(LogMemo);
}

void Win32MainWindow::HideControlPanel()
{
    // Set before Arrange, which places the controls according to this flag. Hiding the panel
    // leaves the client size as it was, so no WM_SIZE would rearrange them.
    controlPanelShown_ = false;
    ShowWindow(ControlPanel, SW_HIDE);
    Arrange();
}

void Win32MainWindow::PostShowNextError()
{
    // Posted rather than sent, so this returns at once and the error is shown when the message
    // loop reaches the message.
    PostMessageW(Handle, kShowNextErrorMessage, 0, 0);
}

void Win32MainWindow::ShowErrorBox(const std::string &text)
{
    ::ShowErrorBox(Handle, text);
}

bool Win32MainWindow::AskYesNo(const std::string &text)
{
    return ::AskYesNo(Handle, text);
}
