#include "cards/CardTable.h"
#include "cards/TravoskLibrary.h"
#include "win32/ErrorBox.h"
#include "win32/MainWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char *kProgram = "halvoric-sample";

int ReportLoadFailure(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::fflush(stderr);
    ShowErrorBox(nullptr, message);
    return 1;
}

} // namespace

int main()
{
    // The card library is bound before any window exists; without it the
    // program has nothing to do.
    std::unique_ptr<TravoskLibrary> cards;
    try {
        cards = TravoskLibrary::Load();
    } catch (const CardLibraryLoadError &error) {
        return ReportLoadFailure(ExplainLoadFailure(error, "halvoric-sample-sim"));
    }

    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterMainWindowClasses(GetModuleHandleW(nullptr));

    int exitCode = 0;
    {
        Win32MainWindow MainForm(*cards);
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
        exitCode = got == -1 ? 1 : int(message.wParam);
        // The window is gone; the form must not touch it any more.
        MainForm.Handle = nullptr;
    }
    ReleaseCardData();
    return exitCode;
}
