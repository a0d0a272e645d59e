#include "form/MainForm.h"

#include "cards/CardEnumeration.h"
#include "cards/DeviceQuery.h"
#include "cards/travosk.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "format/NumberFormat.h"
#include "io/DigitalOutputs.h"
#include "io/InputTexts.h"
#include "io/VendorCommands.h"
#include "reset/PendingRecords.h"
#include "reset/RecordFile.h"
#include "reset/TimeOutJudgement.h"
#include "watchdog/IrqAction.h"
#include "watchdog/Readings.h"
#include "watchdog/TimingSequence.h"

#include <array>
#include <chrono>
#include <cmath>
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
      pollTime_(pollTime), resetSetup_{RecordDirectory(), SystemRecordTime, true}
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
        cardData_[card].Name = found.cards[card].entry;
        if (found.cards[card].named)
            cardData_[card].LogText = kCardHelpText;
    }
    if (found.LeftSomeOut()) {
        cardData_.front().LogText += CardsLeftOutLine(found.reported, int32_t(found.cards.size()));
        cardData_.front().LogText += kLogMessageEnd;
    }
    view_.SetCardList(entries);
    view_.SelectCard(0);
    ReportPendingResetTests();
    CardComboChange();
}

namespace {

std::string ResetResultMessage(const PendingRecord &pending)
{
    const ResetVerdict &verdict = pending.verdict;
    std::string message = "Reset test of " + pending.device + " before the last restart: ";
    switch (verdict.outcome) {
    case ResetOutcome::Pass: message += "passed."; break;
    case ResetOutcome::Fail: message += "FAILED: " + verdict.reason + "."; break;
    case ResetOutcome::Inconclusive: message += "inconclusive: " + verdict.reason + "."; break;
    case ResetOutcome::NoResult: message += "no result: " + verdict.reason + "."; break;
    }
    if (verdict.span)
        message += " The machine restarted " + MeasuredText(*verdict.span) + " after " + verdict.after +
                   ", expected " + MillisecondsText(verdict.timeoutMs) + " ± " +
                   FormatGeneral(verdict.tolerancePercent, U'.') + " %.";
    if (!verdict.cause.empty())
        message += " Restart cause: " + verdict.cause + ".";
    return message;
}

} // namespace

// The records of reset tests a restart ended: each result goes to the log
// of the card that has the record's device now, and the record is cleared.
// A record no card has (its driver not loaded yet) or another program holds
// is left for later.
void TMainForm::ReportPendingResetTests()
{
    const std::vector<std::filesystem::path> files = RecordFiles(resetSetup_.directory);
    if (files.empty())
        return;
    for (PendingRecord &pending :
         JudgePendingRecords(library_, int32_t(cardData_.size()), files, CurrentBoot())) {
        std::string message;
        switch (pending.fate) {
        case PendingRecord::Fate::Judged: message = ResetResultMessage(pending); break;
        case PendingRecord::Fate::NoResult:
            if (pending.card >= 0) {
                message = ResetResultMessage(pending);
                break;
            }
            message = "The record of a reset test (" + pending.path.string() +
                      ") gives no result: " + pending.reason + ". It is deleted.";
            break;
        case PendingRecord::Fate::Kept:
        case PendingRecord::Fate::KeptForLater:
        case PendingRecord::Fate::LeftAlone: continue;
        }
        std::string error;
        if (pending.file.IsOpen() && !pending.file.Remove(error))
            message += " The record could not be deleted: " + error + ".";
        // An unreadable record names no device: its message goes to the first card.
        AppendCardLog(pending.card >= 0 ? pending.card : 0, message);
    }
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
    // WARNING: a watchdog left armed restarts the machine after the window
    // has gone. The user decides; left running, its record stays and says
    // so, and the next start-up reports it.
    for (size_t card = 0; card < cardData_.size(); ++card) {
        ArmedResetTest *test = cardData_[card].ResetTest.get();
        if (!test)
            continue;
        if (view_.AskYesNo(
                ClosingWhileArmedQuestion(cardData_[card].Name, test->device, test->timeoutMs / 1000.0))) {
            StopResetTest(int32_t(card), "the window was closed");
        } else {
            test->record->Leave("the window was closed with the watchdog running: a restart that followed "
                                "is not measured");
            cardData_[card].ResetTest.reset();
        }
    }
}

// The test's card and count are the form's: ticks act on the test card,
// whichever card is selected meanwhile, and a new test takes the timer over
// from any running one. The timer's handler and interval follow the test's
// phase: pets every kPetInterval until PetTick says to wait, then a status
// poll every kWaitInterval until WaitTick sees the time-out.
void TMainForm::GoWDGButtonClick()
{
    const int32_t card = SelectedCard();
    const DeviceQuery device = QueryDevice(library_, card);
    if (device.status == 0 && (device.flags & TRAVOSK_DEVICE_RESTARTS_MACHINE) != 0)
        return StartResetTest(card, device.path, device.flags);
    // WARNING: a library that cannot say what device this is may have a
    // watchdog that restarts the machine: it is not started unasked.
    if (device.RestartsMachine())
        return AppendCardLog(card, "Watchdog not started: " + StatusReason("WDGQueryDevice", device.status) +
                                       ", so this watchdog may restart the machine.");
    const std::string_view started = StartTimingTest(library_, card);
    AppendCardLog(card, started);
    timingTest_ = {card, 0};
    // Each of these restarts the period of a running timer, so the first pet
    // tick comes one full interval after the click.
    wdgTime_.setOnTimer(Guarded(&TMainForm::WDGPetTimer));
    wdgTime_.setInterval(kPetInterval);
    wdgTime_.setEnabled(true);
}

// WARNING: restarts the machine. The timing test on a watchdog whose
// time-out restarts the machine: asked first, then run as on any card, with
// the driver's own time-out read back after the start and a record of the
// start, each pet and a heartbeat on the disk, which the next start-up
// judges. A card call that fails before petting begins ends the test.
void TMainForm::StartResetTest(int32_t card, const std::string &device, uint32_t flags)
{
    if (card < 0 || size_t(card) >= cardData_.size())
        return;
    TCardData &data = cardData_[size_t(card)];
    const double seconds =
        std::chrono::duration<double>(kPetInterval * kPetsPerTest).count() + kTimingTestTimeout / 1000.0;
    if (!view_.AskYesNo(ResetTestQuestion(data.Name, device, seconds)))
        return;
    // A test running on this card already is over: its watchdog is stopped
    // before it is started anew, so that none runs unpetted should the start fail.
    if (data.ResetTest) {
        if (timingTest_.Card == card)
            wdgTime_.setEnabled(false);
        StopResetTest(card, "a new timing test started");
    }

    double timeout = kTimingTestTimeout;
    if (const uint32_t status = library_.WDGSetTimeout(card, &timeout); status != 0)
        return AppendCardLog(card, WatchdogNotStartedMessage("WDGSetTimeout", status, device));
    double resetDuration = kTimingTestResetDuration;
    library_.WDGSetResetDuration(card, &resetDuration); // a kernel watchdog has none

    RecordHeader header;
    header.device = device;
    header.card = data.Name;
    header.flags = flags;
    header.boot = CurrentBoot();
    header.timeoutMs = timeout;
    header.tolerancePercent = kDefaultTolerancePercent;
    header.heartbeat = kHeartbeatPeriod;
    ResetRecordWriter::Opening opening = ResetRecordWriter::Opening::Failed;
    std::string error;
    std::unique_ptr<ResetRecordWriter> record =
        ResetRecordWriter::Create(resetSetup_.directory, header, resetSetup_.clock, opening, error);
    const std::string path = (resetSetup_.directory / RecordFileName(device)).string();
    switch (opening) {
    case ResetRecordWriter::Opening::Opened: break;
    case ResetRecordWriter::Opening::Pending:
        return AppendCardLog(card, "Watchdog not started: the record of an earlier reset test of " + device +
                                       " waits to be reported (" + path +
                                       "); restart this program to report it.");
    case ResetRecordWriter::Opening::InUse:
        return AppendCardLog(card, "Watchdog not started: another program runs a reset test of " + device +
                                       " (" + path + ").");
    case ResetRecordWriter::Opening::Failed:
        return AppendCardLog(
            card, "Watchdog not started: the reset test's record cannot be written: " + error + ".");
    }
    if (resetSetup_.heartbeat)
        record->StartHeartbeat();
    record->Starting();
    if (const uint32_t status = library_.WDGStart(card); status != 0) {
        record->End("WDGStart failed");
        return AppendCardLog(card, WatchdogNotStartedMessage("WDGStart", status, device));
    }
    record->Started();
    auto test = std::make_unique<ArmedResetTest>();
    test->device = device;
    test->timeoutMs = timeout;
    test->record = std::move(record);
    data.ResetTest = std::move(test);
    // Asked again once the watchdog runs, the library answers with the
    // driver's own time-out. The call may pet the watchdog: the countdown is
    // taken to restart within it.
    double real = timeout;
    const uint32_t status = library_.WDGSetTimeout(card, &real);
    const RecordTime end = resetSetup_.clock();
    if (status != 0) {
        StopResetTest(card, "WDGSetTimeout failed after the start",
                      WatchdogNotStartedMessage("WDGSetTimeout", status, device));
        return;
    }
    if (std::isfinite(real) && real > 0.0)
        data.ResetTest->timeoutMs = real;
    data.ResetTest->lastPetEndNs = end.steadyNs;
    data.ResetTest->record->Armed(data.ResetTest->timeoutMs);
    if (const std::optional<std::string> failure = data.ResetTest->record->Failure()) {
        StopResetTest(card, "the record could not be written",
                      "Watchdog stopped: the reset test's record cannot be written: " + *failure + ".");
        return;
    }
    AppendCardLog(card, "Watchdog timing started...");
    timingTest_ = {card, 0};
    wdgTime_.setOnTimer(Guarded(&TMainForm::WDGPetTimer));
    wdgTime_.setInterval(kPetInterval);
    wdgTime_.setEnabled(true);
}

ArmedResetTest *TMainForm::ResetTestOf(int32_t card)
{
    if (card < 0 || size_t(card) >= cardData_.size())
        return nullptr;
    return cardData_[size_t(card)].ResetTest.get();
}

void TMainForm::StopResetTest(int32_t card, std::string_view reason, std::string_view message)
{
    ArmedResetTest *test = ResetTestOf(card);
    if (!test)
        return;
    const uint32_t status = library_.WDGStop(card);
    const std::string device = test->device;
    const std::optional<std::string> error = test->record->End(reason);
    cardData_[size_t(card)].ResetTest.reset();
    if (!message.empty())
        AppendCardLog(card, message);
    if (status != 0)
        AppendCardLog(card, WatchdogNotStoppedMessage(status, device));
    if (error)
        AppendCardLog(card, "The reset test's record could not be deleted: " + *error + ".");
}

void TMainForm::WDGPetTimer()
{
    const int32_t card = timingTest_.Card;
    ArmedResetTest *test = ResetTestOf(card);
    const RecordTime begin = test ? resetSetup_.clock() : RecordTime{};
    const PetTickStep step = PetTick(library_, card, timingTest_.PetCount);
    AppendCardLog(card, step.message);
    switch (step.outcome) {
    case PetTickOutcome::TimedOutEarly:
        wdgTime_.setEnabled(false);
        // WARNING: on a watchdog that restarts the machine this is a status
        // read that failed; the watchdog may still run.
        StopResetTest(card, "the status read showed the watchdog stopped");
        break;
    case PetTickOutcome::Petted:
        if (test) {
            const RecordTime end = resetSetup_.clock();
            test->record->Pet(timingTest_.PetCount, std::chrono::nanoseconds(begin.steadyNs),
                              std::chrono::nanoseconds(end.steadyNs));
            test->lastPetEndNs = end.steadyNs;
            if (const std::optional<std::string> failure = test->record->Failure()) {
                wdgTime_.setEnabled(false);
                StopResetTest(card, "the record could not be written",
                              "Watchdog stopped: the reset test's record cannot be written: " + *failure +
                                  ".");
            }
        }
        break;
    case PetTickOutcome::StartWaiting:
        wdgTime_.setOnTimer(Guarded(&TMainForm::WDGWaitTimer));
        wdgTime_.setInterval(kWaitInterval);
        break;
    }
}

// A watchdog that restarts the machine never shows its time-out: the
// machine restarts. Still running when the time-out and its tolerance have
// passed since the last pet, it failed, and is stopped at once.
void TMainForm::WDGWaitTimer()
{
    const int32_t card = timingTest_.Card;
    if (const std::optional<std::string_view> timedOut = WaitTick(library_, card)) {
        AppendCardLog(card, *timedOut);
        wdgTime_.setEnabled(false);
        StopResetTest(card, "the status read showed the watchdog stopped");
        return;
    }
    ArmedResetTest *test = ResetTestOf(card);
    if (!test)
        return;
    const double allowedMs = AllowedTimeOuts::Around(test->timeoutMs, kDefaultTolerancePercent).highMs;
    const double sinceMs = double(resetSetup_.clock().steadyNs - test->lastPetEndNs) / 1e6;
    if (const std::optional<std::string> failure = test->record->Failure()) {
        wdgTime_.setEnabled(false);
        StopResetTest(card, "the record could not be written",
                      "Watchdog stopped: the reset test's record cannot be written: " + *failure + ".");
        return;
    }
    if (sinceMs < allowedMs)
        return;
    // WARNING: a watchdog that restarts late may still restart the machine:
    // it is stopped first.
    wdgTime_.setEnabled(false);
    StopResetTest(card, "did not restart the machine",
                  std::string(kDidNotRestartMessage) + " Still running " + MillisecondsText(sinceMs) +
                      " after the last pet, allowed up to " + MillisecondsText(allowedMs) + ".");
}

// The watchdog of the selected card stops first, then the timer, then the
// selected card's log says so.
void TMainForm::CancelWDGButtonClick()
{
    const int32_t card = SelectedCard();
    if (ResetTestOf(card)) {
        StopResetTest(card, "cancelled", "Watchdog timing cancelled.");
        wdgTime_.setEnabled(false);
        return;
    }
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
