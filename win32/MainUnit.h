#pragma once

#include "cards/CardLibrary.h"
#include "form/FormLayout.h"
#include "form/LogViewState.h"
#include "win32/WinTimer.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// The program's only window on the Windows API: the card selector, the
// selected card's log and the control panel with the watchdog and I/O
// functions, built from the table of controls in form/FormLayout.h. Controls
// are public so that a test can drive them as an operator would.
class TMainForm {
public:
    using ExceptionPresenter = std::function<void(const std::string &message)>;

    // Creates the window (not yet shown) and runs FormCreate. `showException`
    // replaces the error boxes (tests record instead).
    explicit TMainForm(CardLibrary &cards, ExceptionPresenter showException = {});
    ~TMainForm();
    TMainForm(const TMainForm &) = delete;
    TMainForm &operator=(const TMainForm &) = delete;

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

    // The card every button and poll tick acts on; -1 with no card.
    int32_t SelectedCard() const;
    char32_t DecimalSeparator() const { return decimalSeparator_; }

    // Handlers, named as in the Linux window.
    void FormCreate();
    void CardComboChange();
    void FormCloseQuery();
    void GoWDGButtonClick();
    void CancelWDGButtonClick();
    void WDGPetTimer();
    void WDGWaitTimer();
    void WDGIRQButtonClick();
    void AbortButtonClick();
    void TempButtonClick();
    void StatusButtonClick();
    void PollCheckClick();
    void PollTimeTimer();
    void DOWriteButtonClick();
    void butBuzzerClick();
    void butEnableBatteryClick();
    void butDisableBatteryClick();

    ExceptionPresenter ShowException;

    // Runs `handler` so that an exception escaping it ends the handler and is
    // shown by ShowException; the message loop goes on.
    void RunGuarded(const std::function<void()> &handler);

    // Keys the window handles before IsDialogMessageW: Tab leaves the log view.
    bool PreTranslateMessage(const MSG &message);

    // The window class's procedure (RegisterMainFormClasses).
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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

    void CreateControls();
    void ApplyDpi(UINT dpi);
    void Arrange();
    // A control's place in its container for a client area of this size.
    RECT PlaceOf(size_t row, SIZE client) const;
    SIZE ClientSize() const;
    int Scale(int pixels) const { return MulDiv(pixels, int(dpi_), 96); }
    void SetText(HWND control, const std::string &utf8);
    void ShowLog(int32_t card, const std::string &log);
    void ShowOtherText(const std::string &utf8);
    void SetPollBox(HWND box, bool checked);
    void ChooseRadio(HWND radio);
    void UpdateRadioTabStops();
    void ReadDecimalSeparator();
    // The item that is on of the radio group whose access key is `key`.
    HWND RadioGroupItemFor(wchar_t key) const;
    void PostException(const std::string &message);
    void ShowNextException();

    CardLibrary &cards_;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    int fontLineHeight_ = 13;
    bool controlPanelShown_ = true;
    SIZE arrangedSize_{}; // the client size the controls were last placed for
    char32_t decimalSeparator_ = U'.';
    LogViewState logState_;
    bool programEditing_ = false;
    std::deque<std::string> waitingErrors_;
    bool errorBoxOpen_ = false;
    bool errorPosted_ = false;
    HWND lastFocus_ = nullptr;
};

// The title of the running program: its file name up to the first period.
std::wstring ApplicationTitleW();

// Registers the window classes; once per process, before the first TMainForm.
void RegisterMainFormClasses(HINSTANCE instance);
