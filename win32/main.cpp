#include "form/MainProgram.h"
#include "win32/ErrorBox.h"
#include "win32/MainWindow.h"

#include <windows.h>

#include <commctrl.h>

namespace {

int RunWindow(CardLibrary &cards)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterMainWindowClasses(GetModuleHandleW(nullptr));

    Win32MainWindow MainForm(cards);
    ShowWindow(MainForm.Handle, SW_SHOWNORMAL);
    UpdateWindow(MainForm.Handle);
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
        if (MainForm.PreTranslateMessage(message))
            continue;
        // Tab, the arrow keys within a set of radio buttons and the
        // access keys, with Alt and bare on a control that takes no text.
        if (IsDialogMessageW(MainForm.Handle, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window is gone; the form must not touch it any more.
    MainForm.Handle = nullptr;
    return got == -1 ? 1 : int(message.wParam);
}

} // namespace

int main()
{
    return RunMainProgram([](const std::string &message) { ShowErrorBox(nullptr, message); }, RunWindow);
}
