#pragma once

#include <windows.h>

#include <string_view>

// The log view, a multi-line edit control. The program's writes are not on
// its undo buffer, so the operator cannot undo a logged message out of it.
// Texts keep CR LF line ends, as the edit control does.

void ReplaceLogText(HWND log, std::string_view text);
// Adds at the end: the cost does not grow with the log.
void AppendLogText(HWND log, std::string_view text);
// Caret at the end with nothing selected, scrolled into view.
void ShowLogEnd(HWND log);

// Keys the log view handles otherwise than a multi-line edit in a dialog
// would: Tab leaves it as from every other control (Ctrl+Tab still types
// one), and Escape does nothing, since the window closes only when asked
// to. True when `message` is used up.
bool HandleLogViewKey(HWND window, HWND log, const MSG &message);
