/*
 * Shows modal message boxes captioned with a title worked out from the running executable's file
 * name, converting UTF-8 text to wide text for Windows.
 */
#include "win32/ErrorBox.h"

#include "form/FormTexts.h"
#include "winapi/WideText.h"

#include <string_view>

std::wstring ApplicationTitleW()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring_view name(path, length);
    // Keeps what follows the last separator: C:\Apps\card.exe gives card.exe, and a name without
    // one stays whole.
    if (const size_t slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    return WideFromUtf8(ApplicationTitle(Utf8FromWide(name)));
}

void ShowErrorBox(HWND owner, const std::string &text)
{
    MessageBoxW(owner, WideFromUtf8(text).c_str(), ApplicationTitleW().c_str(), MB_OK | MB_ICONERROR);
}

bool AskYesNo(HWND owner, const std::string &text)
{
    return MessageBoxW(owner, WideFromUtf8(text).c_str(), ApplicationTitleW().c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}
