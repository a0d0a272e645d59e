/*
 * Writes to the log's edit control and filters its keys. Both writers end by emptying the undo
 * buffer, and neither scrolls, so ShowLogEnd is a separate call for when the end should be
 * visible.
 */
#include "win32/CardLogView.h"

#include "winapi/WideText.h"

void ReplaceLogText(HWND log, std::string_view text)
{
    SetWindowTextW(log, WideFromUtf8(text).c_str());
    SendMessageW(log, EM_EMPTYUNDOBUFFER, 0, 0);
}

void AppendLogText(HWND log, std::string_view text)
{
    const std::wstring wide = WideFromUtf8(text);
    const int end = GetWindowTextLengthW(log);
    // An empty selection at the end makes EM_REPLACESEL insert there instead of overwriting
    // selected text.
    SendMessageW(log, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(log, EM_EMPTYUNDOBUFFER, 0, 0);
}

void ShowLogEnd(HWND log)
{
    const int end = GetWindowTextLengthW(log);
    SendMessageW(log, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

bool HandleLogViewKey(HWND window, HWND log, const MSG &message)
{
    if (message.hwnd != log)
        return false;
    const bool control = GetKeyState(VK_CONTROL) & 0x8000;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !control) {
        const bool back = GetKeyState(VK_SHIFT) & 0x8000;
        if (const HWND next = GetNextDlgTabItem(window, log, back))
            SetFocus(next);
        // Used up even when no next control was found, so the edit never sees the key.
        return true;
    }
    if (message.message == WM_CHAR && message.wParam == L'\t' && !control)
        return true;
    return (message.message == WM_KEYDOWN || message.message == WM_CHAR) && message.wParam == VK_ESCAPE;
}
