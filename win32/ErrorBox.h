#pragma once

#include <windows.h>

#include <string>

// The title of the running program (ApplicationTitle of form/FormTexts.h).
std::wstring ApplicationTitleW();

// A modal error box (error icon, one OK button) captioned with the
// application title. MessageBoxW shows its text as it is: no markup, no
// access keys.
void ShowErrorBox(HWND owner, const std::string &text);

// A modal question (question icon, Yes and No, No the default) captioned
// with the application title. True for Yes.
bool AskYesNo(HWND owner, const std::string &text);
