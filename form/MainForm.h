#pragma once

#include "cards/CardLibrary.h"
#include "form/LogViewState.h"
#include "form/MainFormView.h"
#include "form/TimerRules.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

// The main form's behaviour: every handler, the error boxes, the log view's
// updates and the access keys, on a window that implements MainFormView and
// hands over its two timers. The window creates the controls and passes the
// operator's clicks, key presses and the timers' ticks here.
class TMainForm {
public:
    using ExceptionPresenter = std::function<void(const std::string &message)>;

    // Runs FormCreate. `showException` replaces the error boxes (tests and
    // benchmarks record instead). The view and timers outlive the form.
    TMainForm(CardLibrary &cards, MainFormView &view, TimerRules &wdgTime, TimerRules &pollTime,
              ExceptionPresenter showException = {});
    ~TMainForm();
    TMainForm(const TMainForm &) = delete;
    TMainForm &operator=(const TMainForm &) = delete;

    int32_t SelectedCard() const { return view_.SelectedCard(); }
    char32_t DecimalSeparator() const { return view_.DecimalSeparator(); }

    // Handlers. Each runs inside the exception guard when an event calls it;
    // tests may also call them directly.
    void FormCreate();
    void CardComboChange();
    void FormCloseQuery();
    // WARNING: the timing test lets the card's watchdog time out, which
    // resets the machine where the card's reset output is wired to it.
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

    // Events from the window.
    // The operator picked a card, clicked a button or switched a poll box
    // (from code too): runs that control's handler, if it has one.
    void ControlActivated(size_t row);
    // The window closes, or the session ends: every card's IRQ wait is
    // aborted; closing is never refused.
    void Closing();
    // The log view's text changed; unless the form is writing it, the
    // operator typed, and the next refresh rewrites the view.
    void LogTextChanged();

    // What the access key `key` (either case) does: the row to click, or,
    // for a radio group, its item to focus. None when no shown control has it.
    struct AccessKeyUse {
        size_t row;
        bool focus; // false: click
    };
    std::optional<AccessKeyUse> AccessKey(char32_t key) const;
    // A key typed without Alt on a control of this kind, which takes no
    // typed text, counts as its access key.
    static bool TakesBareAccessKeys(size_t focusedRow);

    // Shows an exception's message the way every handler failure is shown.
    ExceptionPresenter ShowException;
    // Runs `handler` so that an exception escaping it ends the handler and is
    // shown by ShowException; the event loop goes on.
    void RunGuarded(const std::function<void()> &handler);

    // The error box queue's next message, when the view runs posted work.
    void ShowNextError();

private:
    std::function<void()> Guarded(void (TMainForm::*handler)());
    void PostError(const std::string &message);
    void ShowLog(int32_t card, const std::string &log);
    void ShowOtherText(std::string_view text);
    void UncheckPollBox(size_t row);
    template <typename Write>
    void WriteLog(Write write);

    CardLibrary &cards_;
    MainFormView &view_;
    TimerRules &wdgTime_;
    TimerRules &pollTime_;
    LogViewState logState_;
    bool writingLog_ = false;
    std::deque<std::string> waitingErrors_;
    bool errorBoxOpen_ = false;
    bool errorPosted_ = false;
};
