#pragma once

#include "cards/CardLibrary.h"
#include "form/FormLayout.h"
#include "form/MainForm.h"
#include "form/MainFormView.h"
#include "win32/WinTimer.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The program's only window on the Windows API: the card selector, the
// selected card's log and the control panel with the watchdog and I/O
// functions, built from the table of controls, row by row, as the Qt window
// does. It draws the form (TMainForm) and passes it the operator's clicks,
// keys and the timers' ticks. Controls are public so that a test can drive
// them as an operator would.
class Win32MainWindow : public MainFormView {
public:
    using ExceptionPresenter = TMainForm::ExceptionPresenter;

    // Creates the window (not yet shown) and runs the form's FormCreate.
    // `showException` replaces the error boxes (tests record instead).
    explicit Win32MainWindow(CardLibrary &cards, ExceptionPresenter showException = {});
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow &) = delete;
    Win32MainWindow &operator=(const Win32MainWindow &) = delete;

    TMainForm &Form() { return *form_; }

    HWND Handle = nullptr;

    // The table's controls, by row.
    std::array<HWND, kFormControlCount> Controls{};

    HWND Panel2, CardCombo, ControlPanel, LogMemo;
    HWND WDGIRQButton, MostlySoftRestartRadio, SoftRestartRadio, NoRestartRadio, DisableWDGCheck, AbortButton;
    HWND GoWDGButton, CancelWDGButton;
    HWND TempButton, StatusButton, TempLabel, StatusLabel;
    HWND DIGroup, DICheck, DILabel0, DILabel1, DILabel2, DILabel3, DILabel4, DILabel5;
    HWND AIGroupBox, cbADC, lblTemp0, lblRH, lblADC0, lblADC1, lblADC2, lblADC3;
    HWND DOGroup, DOCheck0, DOCheck1, DOCheck2, DOCheck3, DOCheck4, DOWriteButton;
    HWND rgVolume, Button2, GroupBox1, butEnableBattery, butDisableBattery;

    std::unique_ptr<WinTimer> WDGTime;
    std::unique_ptr<WinTimer> PollTime;

    // The dialog font's face; another face (a test's) takes effect at the
    // next ApplyDpi.
    std::wstring FontFace = L"MS Shell Dlg 2";
    // The controls' font and places at `dpi` (WM_DPICHANGED).
    void ApplyDpi(UINT dpi);

    // Keys the window handles before IsDialogMessageW.
    bool PreTranslateMessage(const MSG &message);

    // The window class's procedure (RegisterMainWindowClasses).
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // MainFormView
    void SetCardList(const std::vector<std::string> &entries) override;
    void SelectCard(int32_t index) override;
    int32_t SelectedCard() const override;
    char32_t DecimalSeparator() const override { return decimalSeparator_; }
    bool IsChecked(size_t row) const override;
    void SetChecked(size_t row, bool checked) override;
    bool IsShown(size_t row) const override;
    void SetLabel(size_t row, std::string_view text) override;
    void ReplaceLog(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void ShowLogEnd() override;
    void HideControlPanel() override;
    void PostShowNextError() override;
    void ShowErrorBox(const std::string &text) override;
    bool AskYesNo(const std::string &text) override;

private:
    LRESULT Handle_(UINT message, WPARAM wParam, LPARAM lParam);

    // Message handlers (windowsx.h crackers).
    void OnCommand(HWND window, int id, HWND control, UINT code);
    void OnTimer(HWND window, UINT id);
    void OnSize(HWND window, UINT state, int width, int height);
    void OnClose(HWND window);
    void OnDestroy(HWND window);
    BOOL OnQueryEndSession(HWND window);
    void OnSettingChange(HWND window, UINT flag, LPCWSTR section);
    void OnActivate(bool active);

    // MainWindowControls.cpp: creating, fonts and places.
    void CreateWindowAndControls();
    void CreateControls();
    void NameControls();
    // Places the controls for the present client size; until they all
    // exist, nothing (they are created in their places).
    void Arrange();
    // A control's place on its container for a client area of this size,
    // in the font and at the DPI in use.
    FormPlace PlaceOf(size_t row, SIZE client) const;
    SIZE ClientSize() const;
    void PlaceOnMonitor();
    void ChooseRadio(HWND radio);
    void UpdateRadioTabStops();

    void ReadDecimalSeparator();

    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    int fontLineHeight_ = 13;
    // Each check box's and radio button's caption with its box, in font_.
    std::array<int, kFormControlCount> captionWidths_{};
    bool controlPanelShown_ = true;
    SIZE arrangedSize_{}; // the client size the controls were last placed for
    char32_t decimalSeparator_ = U'.';
    HWND lastFocus_ = nullptr;
    std::unique_ptr<TMainForm> form_;
};

// Registers the window classes; once per process, before the first window.
void RegisterMainWindowClasses(HINSTANCE instance);

// A button's check state as BM_SETCHECK takes it, and back.
constexpr WPARAM ButtonState(CheckState state)
{
    return state == CheckState::Checked         ? BST_CHECKED
           : state == CheckState::Indeterminate ? BST_INDETERMINATE
                                                : BST_UNCHECKED;
}
constexpr CheckState CheckStateOf(LRESULT buttonState)
{
    return buttonState == BST_CHECKED         ? CheckState::Checked
           : buttonState == BST_INDETERMINATE ? CheckState::Indeterminate
                                              : CheckState::Unchecked;
}
