#pragma once

#include "cards/CardLibrary.h"
#include "form/LogViewState.h"
#include "form/MainFormView.h"
#include "form/TimerRules.h"
#include "reset/RecordWriter.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A watchdog that restarts the machine, armed by the timing test, and the
// record the next start-up judges should the machine restart.
struct ArmedResetTest {
    std::string device;       // e.g. "/dev/watchdog0"
    double timeoutMs = 0.0;   // the driver's, read back after the start
    int64_t lastPetEndNs = 0; // the record clock's steady time: the countdown last restarted by then
    std::unique_ptr<ResetRecordWriter> record;
};

// One card's record: what the form keeps for each card the library listed.
// A card's state beyond its log belongs here too.
struct TCardData {
    std::string LogText; // UTF-8, CR LF; the help text or empty at start-up, then only ever extended
    std::string Name;    // as the card list shows it
    // WARNING: while set, the card's watchdog runs and restarts the machine
    // unless petted or stopped.
    std::unique_ptr<ArmedResetTest> ResetTest;
};

// The watchdog timing test: the card it was started on, which its ticks act
// on whichever card is selected meanwhile, and its pet count (PetTick).
struct TimingTestState {
    int32_t Card = -1;
    uint32_t PetCount = 0;
};

// The main form's behaviour: every handler, the cards' records, the timing
// test, the error boxes, the log view's updates and the access keys, on a
// window that implements MainFormView and hands over its two timers. The
// window creates the controls and passes the operator's clicks, key presses
// and the timers' ticks here. The form owns every card's state; nothing
// below it keeps any, and nothing calls back up into it.
class TMainForm {
public:
    using ExceptionPresenter = std::function<void(const std::string &message)>;

    // Runs FormCreate. `showException` replaces the error boxes (tests and
    // benchmarks record instead). The view and timers outlive the form.
    TMainForm(CardLibrary &cards, MainFormView &view, TimerRules &wdgTime, TimerRules &pollTime,
              ExceptionPresenter showException = {});
    TMainForm(const TMainForm &) = delete;
    TMainForm &operator=(const TMainForm &) = delete;

    int32_t SelectedCard() const { return view_.SelectedCard(); }
    char32_t DecimalSeparator() const { return view_.DecimalSeparator(); }

    // The cards' records, by card index: one per listed card from FormCreate
    // on, none without cards.
    const std::vector<TCardData> &CardData() const { return cardData_; }
    const TimingTestState &TimingTest() const { return timingTest_; }

    // Where the reset test keeps its records and its clock: by default the
    // user's state directory, the system's clocks and the heartbeat thread.
    // Tests set it before the first timing test; the records pending at
    // start-up are read from RecordDirectory() then.
    void SetResetTestSetup(ResetTestSetup setup) { resetSetup_ = std::move(setup); }

    // Appends the message and a blank line to the card's log and, when the
    // card is the selected one, refreshes the view as a selection does
    // (CardComboChange), which also clears the temperature and status
    // labels: a reading shows until the next message on its card. An index
    // the form holds no record for is ignored. Every handler writes its
    // messages through here.
    void AppendCardLog(int32_t card, std::string_view message);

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
    // aborted, and for each armed watchdog that restarts the machine the
    // user is asked whether to stop it; closing is never refused.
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

    // Runs `handler` so that an exception escaping it ends the handler and is
    // shown as every handler failure is (an error box, or the presenter the
    // constructor was given); the event loop goes on.
    void RunGuarded(const std::function<void()> &handler);

    // The error box queue's next message, when the view runs posted work.
    void ShowNextError();

private:
    std::function<void()> Guarded(void (TMainForm::*handler)());
    void PostError(const std::string &message);
    void ShowLog(int32_t card, const std::string &log);
    void ShowOtherText(std::string_view text);
    void ReportPendingResetTests();
    void StartResetTest(int32_t card, const std::string &device, uint32_t flags);
    // Stops the reset test's watchdog and ends its record, then logs
    // `message` and, when the watchdog could not be stopped, what that means.
    void StopResetTest(int32_t card, std::string_view reason, std::string_view message = {});
    ArmedResetTest *ResetTestOf(int32_t card);
    void PetResetTest(int32_t card, uint32_t pet, const RecordTime &begin, const RecordTime &end);
    bool ResetTestDeadlinePassed(int32_t card);
    void UncheckPollBox(size_t row);
    template <typename Write>
    void WriteLog(Write write);

    ExceptionPresenter showException_;
    CardLibrary &library_;
    MainFormView &view_;
    TimerRules &wdgTime_;
    TimerRules &pollTime_;
    // The cards' state: one record per listed card, and the timing test.
    std::vector<TCardData> cardData_;
    TimingTestState timingTest_;
    ResetTestSetup resetSetup_;
    // What the log view shows, so that a message is appended, not redrawn.
    LogViewState logState_;
    bool writingLog_ = false;
    std::deque<std::string> waitingErrors_;
    bool errorBoxOpen_ = false;
    bool errorPosted_ = false;
};
