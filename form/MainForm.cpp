#include "form/MainForm.h"

#include "cards/CardEnumeration.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "io/DigitalOutputs.h"
#include "io/InputTexts.h"
#include "io/VendorCommands.h"
#include "watchdog/IrqAction.h"
#include "watchdog/Readings.h"
#include "watchdog/TimingSequence.h"

#include <array>
#include <cwctype>
#include <exception>
#include <utility>

static_assert(QuotesCaption(kIrqHandlerStartedMessage, "AbortButton"));

namespace {

constexpr size_t kCardCombo = FormControlIndex("CardCombo");
constexpr size_t kSoftRestartRadio = FormControlIndex("SoftRestartRadio");
constexpr size_t kMostlySoftRestartRadio = FormControlIndex("MostlySoftRestartRadio");
constexpr size_t kDisableWDGCheck = FormControlIndex("DisableWDGCheck");
constexpr size_t kTempLabel = FormControlIndex("TempLabel");
constexpr size_t kStatusLabel = FormControlIndex("StatusLabel");
constexpr size_t kDICheck = FormControlIndex("DICheck");
constexpr size_t kCbADC = FormControlIndex("cbADC");
constexpr size_t kFirstDigitalLabel = FormControlIndex("DILabel0");
// In the order of the readings from AI_ReadAll.
constexpr size_t kFirstAnalogLabel = FormControlIndex("lblTemp0");
constexpr size_t kFirstOutputBox = FormControlIndex("DOCheck0");
constexpr size_t kInputLabels = 6;

// Which handler each control's use runs.
struct ControlHandler {
    size_t row;
    void (TMainForm::*handler)();
};
constexpr ControlHandler kControlHandlers[] = {
    {kCardCombo, &TMainForm::CardComboChange},
    {FormControlIndex("GoWDGButton"), &TMainForm::GoWDGButtonClick},
    {FormControlIndex("CancelWDGButton"), &TMainForm::CancelWDGButtonClick},
    {FormControlIndex("WDGIRQButton"), &TMainForm::WDGIRQButtonClick},
    {FormControlIndex("AbortButton"), &TMainForm::AbortButtonClick},
    {FormControlIndex("TempButton"), &TMainForm::TempButtonClick},
    {FormControlIndex("StatusButton"), &TMainForm::StatusButtonClick},
    {kDICheck, &TMainForm::PollCheckClick},
    {kCbADC, &TMainForm::PollCheckClick},
    {FormControlIndex("DOWriteButton"), &TMainForm::DOWriteButtonClick},
    {FormControlIndex("Button2"), &TMainForm::butBuzzerClick},
    {FormControlIndex("butEnableBattery"), &TMainForm::butEnableBatteryClick},
    {FormControlIndex("butDisableBattery"), &TMainForm::butDisableBatteryClick},
};

// The character after "&" in a caption, or 0.
char32_t AccessKeyOf(std::string_view caption)
{
    const size_t amp = caption.find('&');
    if (amp == std::string_view::npos || amp + 1 >= caption.size())
        return 0;
    return static_cast<unsigned char>(caption[amp + 1]);
}

bool SameKey(char32_t a, char32_t b)
{
    return std::towlower(wint_t(a)) == std::towlower(wint_t(b));
}

} // namespace

TMainForm::TMainForm(CardLibrary &cards, MainFormView &view, TimerRules &wdgTime, TimerRules &pollTime,
                     ExceptionPresenter showException)
    : showException_(std::move(showException)), library_(cards), view_(view), wdgTime_(wdgTime),
      pollTime_(pollTime)
{
    if (!showException_)
        showException_ = [this](const std::string &message) { PostError(message); };
    wdgTime_.setOnTimer(Guarded(&TMainForm::WDGPetTimer));
    pollTime_.setOnTimer(Guarded(&TMainForm::PollTimeTimer));
    RunGuarded([this] { FormCreate(); });
}

// ----------------------------------------------------------------- events

std::function<void()> TMainForm::Guarded(void (TMainForm::*handler)())
{
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
}

void TMainForm::RunGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showException_(error.what());
    } catch (...) {
        showException_("Unknown error");
    }
}

void TMainForm::ControlActivated(size_t row)
{
    for (const ControlHandler &entry : kControlHandlers)
        if (entry.row == row)
            RunGuarded([this, handler = entry.handler] { (this->*handler)(); });
}

void TMainForm::Closing()
{
    RunGuarded([this] { FormCloseQuery(); });
}

void TMainForm::LogTextChanged()
{
    if (!writingLog_)
        logState_.OperatorEdited();
}

// ------------------------------------------------------------ error boxes

// Each box opens once the failed handler has returned, from the event loop:
// a box opened inside a tick would run the loop inside the tick, and the
// timer would tick into its own handler or stop while the box is open. One
// box is open at a time; the next waits for it, and a message already
// waiting last is not queued twice (a timer that fails at every tick). One
// call is posted at a time, whatever the queue's length.
void TMainForm::PostError(const std::string &message)
{
    if (!waitingErrors_.empty() && waitingErrors_.back() == message)
        return;
    waitingErrors_.push_back(message);
    if (!errorBoxOpen_ && !errorPosted_) {
        errorPosted_ = true;
        view_.PostShowNextError();
    }
}

void TMainForm::ShowNextError()
{
    errorPosted_ = false;
    if (errorBoxOpen_ || waitingErrors_.empty())
        return;
    errorBoxOpen_ = true;
    const std::string message = waitingErrors_.front();
    waitingErrors_.pop_front();
    view_.ShowErrorBox(ErrorBoxText(message));
    errorBoxOpen_ = false;
    if (!waitingErrors_.empty()) {
        errorPosted_ = true;
        view_.PostShowNextError();
    }
}

// ------------------------------------------------------------ access keys

std::optional<TMainForm::AccessKeyUse> TMainForm::AccessKey(char32_t key) const
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &control = kFormControls[row];
        const char32_t own = AccessKeyOf(control.caption);
        if (own == 0 || !SameKey(own, key) || !view_.IsShown(row))
            continue;
        if (control.kind != ControlKind::RadioGroup)
            return AccessKeyUse{row, false};
        // A group's key focuses its item that is on, or with none on, its
        // first item, where the arrow keys can then choose one.
        std::optional<AccessKeyUse> first;
        for (size_t item = row + 1; item < kFormControlCount && kFormControls[item].parent == control.name;
             ++item) {
            if (!view_.IsShown(item))
                continue;
            if (view_.IsChecked(item))
                return AccessKeyUse{item, true};
            if (!first)
                first = AccessKeyUse{item, true};
        }
        return first;
    }
    return std::nullopt;
}

bool TMainForm::TakesBareAccessKeys(size_t focusedRow)
{
    switch (kFormControls[focusedRow].kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::ThreeStateCheckBox: return true;
    default: return false;
    }
}

// --------------------------------------------------------------- log view

template <typename Write>
void TMainForm::WriteLog(Write write)
{
    writingLog_ = true;
    try {
        write();
    } catch (...) {
        writingLog_ = false;
        throw;
    }
    writingLog_ = false;
}

void TMainForm::ShowLog(int32_t card, const std::string &log)
{
    WriteLog([&] {
        const LogViewState::Update update = logState_.Show(card, log);
        if (update.replaceAll)
            view_.ReplaceLog(update.text);
        else
            view_.AppendLog(update.text);
        view_.ShowLogEnd();
    });
}

void TMainForm::AppendCardLog(int32_t card, std::string_view message)
{
    if (card < 0 || size_t(card) >= cardData_.size())
        return;
    std::string &log = cardData_[size_t(card)].LogText;
    log += message;
    log += kLogMessageEnd;
    // The refresh is a selection's: it also clears the temperature and status
    // labels, so a reading shows only until the next message on its card.
    if (card == SelectedCard())
        CardComboChange();
}

void TMainForm::ShowOtherText(std::string_view text)
{
    WriteLog([&] { view_.ReplaceLog(text); });
    logState_.ShowOther();
}

// --------------------------------------------------------------- handlers

void TMainForm::FormCreate()
{
    view_.SetCardList({});
    cardData_.clear();
    // New cards: whatever the view showed belongs to the old ones.
    ShowOtherText("");
    const FoundCards found = EnumerateCards(library_);
    if (found.cards.empty()) {
        view_.HideControlPanel();
        ShowOtherText(kNoCardsMessage);
        return;
    }
    std::vector<std::string> entries;
    cardData_.resize(found.cards.size());
    for (size_t card = 0; card < found.cards.size(); ++card) {
        entries.push_back(found.cards[card].entry);
        if (found.cards[card].named)
            cardData_[card].LogText = kCardHelpText;
    }
    if (found.LeftSomeOut()) {
        cardData_.front().LogText += CardsLeftOutLine(found.reported, int32_t(found.cards.size()));
        cardData_.front().LogText += kLogMessageEnd;
    }
    view_.SetCardList(entries);
    view_.SelectCard(0);
    CardComboChange();
}

void TMainForm::CardComboChange()
{
    const int32_t card = SelectedCard();
    if (card >= 0 && size_t(card) < cardData_.size())
        ShowLog(card, cardData_[size_t(card)].LogText);
    view_.SetLabel(kTempLabel, "");
    view_.SetLabel(kStatusLabel, "");
}

void TMainForm::FormCloseQuery()
{
    AbortEveryIrqWait(library_);
}

// The test's card and count are the form's: ticks act on the test card,
// whichever card is selected meanwhile, and a new test takes the timer over
// from any running one. The timer's handler and interval follow the test's
// phase: pets every kPetInterval until PetTick says to wait, then a status
// poll every kWaitInterval until WaitTick sees the time-out.
void TMainForm::GoWDGButtonClick()
{
    const int32_t card = SelectedCard();
    const std::string_view started = StartTimingTest(library_, card);
    AppendCardLog(card, started);
    timingTest_ = {card, 0};
    // Each of these restarts the period of a running timer, so the first pet
    // tick comes one full interval after the click.
    wdgTime_.setOnTimer(Guarded(&TMainForm::WDGPetTimer));
    wdgTime_.setInterval(kPetInterval);
    wdgTime_.setEnabled(true);
}

void TMainForm::WDGPetTimer()
{
    const PetTickStep step = PetTick(library_, timingTest_.Card, timingTest_.PetCount);
    AppendCardLog(timingTest_.Card, step.message);
    switch (step.outcome) {
    case PetTickOutcome::TimedOutEarly: wdgTime_.setEnabled(false); break;
    case PetTickOutcome::Petted: break;
    case PetTickOutcome::StartWaiting:
        wdgTime_.setOnTimer(Guarded(&TMainForm::WDGWaitTimer));
        wdgTime_.setInterval(kWaitInterval);
        break;
    }
}

void TMainForm::WDGWaitTimer()
{
    if (const std::optional<std::string_view> timedOut = WaitTick(library_, timingTest_.Card)) {
        AppendCardLog(timingTest_.Card, *timedOut);
        wdgTime_.setEnabled(false);
    }
}

// The watchdog of the selected card stops first, then the timer, then the
// selected card's log says so.
void TMainForm::CancelWDGButtonClick()
{
    const int32_t card = SelectedCard();
    const std::string_view cancelled = CancelTimingTest(library_, card);
    wdgTime_.setEnabled(false);
    AppendCardLog(card, cancelled);
}

void TMainForm::WDGIRQButtonClick()
{
    const uint32_t action =
        IrqAction(view_.IsChecked(kSoftRestartRadio), view_.IsChecked(kMostlySoftRestartRadio),
                  view_.IsChecked(kDisableWDGCheck));
    const int32_t card = SelectedCard();
    AppendCardLog(card, StartIrqHandler(library_, card, action));
}

void TMainForm::AbortButtonClick()
{
    const int32_t card = SelectedCard();
    AppendCardLog(card, AbortIrqDetection(library_, card));
}

void TMainForm::TempButtonClick()
{
    view_.SetLabel(kTempLabel, ReadTemperatureText(library_, SelectedCard(), DecimalSeparator()));
}

void TMainForm::StatusButtonClick()
{
    view_.SetLabel(kStatusLabel, ReadStatusText(library_, SelectedCard()));
}

void TMainForm::PollCheckClick()
{
    pollTime_.setEnabled(view_.IsChecked(kDICheck) || view_.IsChecked(kCbADC));
    for (size_t k = 0; k < kInputLabels; ++k) {
        view_.SetLabel(kFirstDigitalLabel + k, "");
        view_.SetLabel(kFirstAnalogLabel + k, "");
    }
}

// The view's SetChecked runs no handler: the form runs the box's handler
// itself, as the operator's click would.
void TMainForm::UncheckPollBox(size_t row)
{
    if (!view_.IsChecked(row))
        return;
    view_.SetChecked(row, false);
    PollCheckClick();
}

void TMainForm::PollTimeTimer()
{
    const int32_t card = SelectedCard();
    // A failing read unchecks its box (which stops the monitor unless the
    // other box is checked) and goes on to the guard.
    const auto readOrUncheck = [this](size_t box, const auto &read) {
        try {
            read();
        } catch (...) {
            UncheckPollBox(box);
            throw;
        }
    };
    if (view_.IsChecked(kDICheck)) {
        readOrUncheck(kDICheck, [&] {
            const std::array<std::string, kInputLabels> texts = ReadDigitalInputTexts(library_, card);
            for (size_t bit = 0; bit < kInputLabels; ++bit)
                view_.SetLabel(kFirstDigitalLabel + bit, texts[bit]);
        });
    }
    if (view_.IsChecked(kCbADC)) {
        readOrUncheck(kCbADC, [&] {
            const std::array<std::string, kInputLabels> texts =
                ReadAnalogInputTexts(library_, card, DecimalSeparator());
            for (size_t index = 0; index < kInputLabels; ++index)
                view_.SetLabel(kFirstAnalogLabel + index, texts[index]);
        });
    }
}

void TMainForm::DOWriteButtonClick()
{
    // The boxes run top to bottom; each row's bit is in kDigitalOutputBoxes.
    // An indeterminate box counts as off.
    std::array<bool, kDigitalOutputCount> on{};
    for (size_t row = 0; row < size_t(kDigitalOutputCount); ++row)
        on[size_t(kDigitalOutputBoxes[row].bit)] = view_.IsChecked(kFirstOutputBox + row);
    library_.DO_WriteAll(SelectedCard(), DigitalOutputValue(on));
}

void TMainForm::butBuzzerClick()
{
    int item = -1;
    for (size_t id = 0; id < kVolumeCommands.size(); ++id)
        if (view_.IsChecked(kFirstVolumeItem + id))
            item = int(id);
    SendVolumeCommand(library_, SelectedCard(), item);
}

void TMainForm::butEnableBatteryClick()
{
    SendVendorCommand(library_, SelectedCard(), kEnableBatteryCommand);
}

void TMainForm::butDisableBatteryClick()
{
    SendVendorCommand(library_, SelectedCard(), kDisableBatteryCommand);
}
