// The main form's behaviour, once for both windows: the handlers, the error
// boxes, the log view's updates and the access keys, on a view that keeps
// its controls' states in plain fields and on timers that tick when told.
#include "cards/CardEnumeration.h"
#include "cards/DeviceStatus.h"
#include "cards/travosk.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "form/MainForm.h"
#include "form/MainFormView.h"
#include "reset/RecordFile.h"
#include "reset/ResetRecord.h"
#include "tests/CardLogs.h"
#include "tests/FakeCardLibrary.h"
#include "tests/FormScenarios.h"
#include "tests/TempDirectory.h"
#include "tests/TestEnvironment.h"
#include "tests/TimingMessages.h"
#include "tests/cardcheck/RefusingFake.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Drives TMainForm without a window: a test plays the operator through ControlActivated and lets
// time pass through two fake timers, then compares the calls that reached the fake card library,
// the fields kept by FakeView and the cards' logs. MainFormTest owns these fakes and builds the
// form on them; TimingTest adds a check of the watchdog timer, and ResetTestFormTest a record
// directory and a clock moved by hand. The cards are read while the form is built, so a test that
// changes their number or names has to create the form again.
consteval size_t Row(std::string_view name)
{
    return FormControlIndex(name);
}

// The arrays are indexed by a control's row in kFormControls. Setting a field tells the form
// nothing: as with a real window, the state changes first and the event follows through
// ControlActivated, which is what Select and Toggle do.
class FakeView : public MainFormView {
public:
    std::vector<std::string> cards;
    int32_t selected = -1;
    char32_t separator = U'.';
    std::array<bool, kFormControlCount> checked{};
    std::array<bool, kFormControlCount> shown;
    std::array<std::string, kFormControlCount> labels;
    std::string log;
    // Becomes true only through ShowLogEnd, and both ReplaceLog and AppendLog drop it again. A
    // true value after a message therefore means that the form moved to the end after its last
    // write, not before it.
    bool caretAtEnd = false;
    // Counts whole rewrites and leaves appends out. When the text is right and this number has not
    // moved, the form only added the new part.
    int logReplacements = 0;
    bool panelHidden = false;
    // The form's requests are only counted. A test plays the event loop itself by calling
    // ShowNextError, so it decides when a box opens.
    int postedErrorCalls = 0;
    std::vector<std::string> errorBoxes;
    // Runs once, inside ShowErrorBox, and so stands for what happens while a box is still open,
    // such as a timer that fails meanwhile.
    std::function<void()> whileErrorBoxOpen;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    // Set once the form stands: the view then reports every change of the
    // log view's text, as a toolkit's signal would.
    TMainForm *form = nullptr;

    FakeView()
    {
        shown.fill(true);
        // The windows' start state.
        for (size_t row = 0; row < kFormControlCount; ++row)
            checked[row] = StartState(row) == CheckState::Checked;
    }

    // A new list drops the selection, so the form has to select a card after filling the list, not
    // before.
    void SetCardList(const std::vector<std::string> &entries) override
    {
        cards = entries;
        selected = -1;
    }
    void SelectCard(int32_t index) override { selected = index; }
    int32_t SelectedCard() const override { return selected; }
    char32_t DecimalSeparator() const override { return separator; }
    bool IsChecked(size_t row) const override { return checked[row]; }
    void SetChecked(size_t row, bool on) override { checked[row] = on; }
    // Hiding the panel hides every control inside it, while each control's own flag in `shown`
    // stays as it was.
    bool IsShown(size_t row) const override
    {
        return shown[row] && !(panelHidden && IsInside(row, Row("ControlPanel")));
    }
    void SetLabel(size_t row, std::string_view text) override { labels[row] = text; }
    void ReplaceLog(std::string_view text) override
    {
        log = text;
        caretAtEnd = false;
        ++logReplacements;
        // The program's own writes are reported just like typing. The form has to tell the two
        // apart itself, or every write of its own would count as an edit by the operator.
        LogChanged();
    }
    void AppendLog(std::string_view text) override
    {
        log += text;
        caretAtEnd = false;
        LogChanged();
    }
    void ShowLogEnd() override { caretAtEnd = true; }
    void HideControlPanel() override { panelHidden = true; }
    void PostShowNextError() override { ++postedErrorCalls; }
    void ShowErrorBox(const std::string &text) override
    {
        errorBoxes.push_back(text);
        // The hook is emptied before it is called, so a box opened from inside it would not run it
        // a second time.
        if (whileErrorBoxOpen)
            std::exchange(whileErrorBoxOpen, nullptr)();
    }
    // The scripted answers, in turn; with none left the question is answered No.
    bool AskYesNo(const std::string &text) override
    {
        questions.push_back(text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // The operator types at the end of the log view.
    void Type(std::string_view text)
    {
        // The caret mark is left alone here; only the text changes and the form hears of it.
        log += text;
        LogChanged();
    }

private:
    void LogChanged()
    {
        // The pointer is null until CreateForm has finished building the form, so what is written
        // during construction is not reported.
        if (form)
            form->LogTextChanged();
    }
};

// A timer that ticks when the test says so; `available` false: the system
// has no timer left.
class FakeTimer : public TimerRules {
public:
    bool available = true;
    void Tick() { tick(); }

protected:
    // The interval is ignored, since nothing ticks by itself. A test that cares about the pace
    // compares interval() instead of waiting.
    bool startSystemTimer(std::chrono::milliseconds) override { return available; }
    void stopSystemTimer() override {}
};

// The form works on the fake, the view and the timers by reference. It is declared last so that it
// is destroyed first, while all of them still exist.
class MainFormTest : public ::testing::Test {
protected:
    RefusingFake fake{3};
    FakeView view;
    FakeTimer wdgTime, pollTime;
    std::vector<std::string> shownErrors;
    std::unique_ptr<TMainForm> form;

    void SetUp() override { CreateForm(); }

    // `ownErrorBoxes`: failures go to the form's error boxes on the view
    // rather than to the test's record.
    void CreateForm(bool ownErrorBoxes = false)
    {
        // The old form goes before its view is overwritten and before a second form takes the same
        // two timers. What a test has set on the fake cards stays, which is how it prepares the
        // next creation.
        form.reset();
        view = FakeView();
        TMainForm::ExceptionPresenter record;
        // With an empty presenter the form falls back on its own queue of error boxes. Otherwise
        // each message lands in shownErrors at once, and no box has to be opened to see it.
        if (!ownErrorBoxes)
            record = [this](const std::string &message) { shownErrors.push_back(message); };
        form = std::make_unique<TMainForm>(fake, view, wdgTime, pollTime, std::move(record));
        view.form = form.get();
        // Forgets the calls made while the cards were listed, so that a test compares only what
        // its own actions cause.
        fake.ClearCalls();
    }

    // The card's record and its log's messages after the help text.
    const TCardData &Card(int32_t card) const { return form->CardData().at(size_t(card)); }
    // Card uses at(), so a number outside the list throws and fails the test instead of reading
    // past the records.
    std::vector<std::string> Messages(int32_t card) const { return MessagesAfterHelp(Card(card).LogText); }

    // The operator picks a card.
    void Select(int32_t card)
    {
        // The selection is changed before the event, because the form asks the view which card is
        // selected.
        view.selected = card;
        form->ControlActivated(Row("CardCombo"));
    }

    // The operator switches a check box, as the windows pass it on.
    void Toggle(size_t row)
    {
        // The box has its new state by the time the handler runs, as the form reads the state from
        // the view.
        view.checked[row] = !view.checked[row];
        form->ControlActivated(row);
    }

    // The operator chooses a radio button of a set.
    void Choose(size_t row)
    {
        // Switches off the other buttons of the same set and sends no event: the form reads the
        // choice when a command button is pressed. The chosen row is set after the loop, so it
        // ends on even if the loop has cleared it.
        for (size_t other = 0; other < kFormControlCount; ++other)
            if (InSameRadioSet(other, row))
                view.checked[other] = false;
        view.checked[row] = true;
    }

    void Click(std::string_view name) { form->ControlActivated(RowNamed(name)); }

    static size_t RowNamed(std::string_view name)
    {
        const std::optional<size_t> row = FindFormControl(name);
        // A wrong name is recorded as a failure and row 0 is used, so the test carries on rather
        // than crashing. This serves names that come from tables at run time; Row does the same
        // for fixed names while compiling.
        EXPECT_TRUE(row) << "no control " << name;
        return row.value_or(0);
    }

    // Relies on the six labels of a group standing in consecutive rows, starting with the one
    // given.
    std::vector<std::string> Labels(size_t first) const
    {
        return {view.labels.begin() + ptrdiff_t(first), view.labels.begin() + ptrdiff_t(first + 6)};
    }
    std::vector<std::string> DigitalTexts() const { return Labels(Row("DILabel0")); }
    std::vector<std::string> AnalogTexts() const { return Labels(Row("lblTemp0")); }
    void FillInputLabels()
    {
        // Puts a visible text into all twelve labels, so that clearing them can be told from never
        // having written them.
        for (size_t k = 0; k < 6; ++k)
            view.labels[Row("DILabel0") + k] = view.labels[Row("lblTemp0") + k] = "old";
    }
};

const std::vector<std::string> kNoTexts(6);

// --------------------------------------------------- cards and the log view

TEST_F(MainFormTest, ListsTheCardsSelectsTheFirstAndShowsItsLogAtTheEnd)
{
    // The status must be set before the form is created again, since the form made by SetUp has
    // already read the names.
    fake.Card(1).idStatus = 5;
    CreateForm();

    // The failing card keeps its place in the list, so the position in the list remains the card
    // number: the entry at 2 is still card 2.
    EXPECT_EQ(view.cards, (std::vector<std::string>{"Card 0", "Error 5 getting data: Card 1", "Card 2"}));
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.log, kCardHelpText);
    EXPECT_TRUE(view.caretAtEnd);
    EXPECT_FALSE(view.panelHidden);
    // One record per card: a card whose name was read starts its log with the
    // help text, the failing card with an empty log.
    ASSERT_EQ(form->CardData().size(), 3u);
    EXPECT_EQ(Card(0).LogText, kCardHelpText);
    EXPECT_EQ(Card(1).LogText, "");
    EXPECT_EQ(Card(2).LogText, kCardHelpText);
}

// Cards left out of a huge count are told once, in the first card's log,
// whether or not its name could be read.
TEST_F(MainFormTest, CardsLeftOutAreToldInTheFirstCardsLog)
{
    for (const bool firstNamed : {true, false}) {
        // One more than the limit is the smallest count that leaves a card out.
        fake.count = kMaxCardCount + 1;
        fake.Card(0).idStatus = firstNamed ? 0 : 5;
        CreateForm();
        ASSERT_EQ(form->CardData().size(), size_t(kMaxCardCount));
        const std::string leftOut = CardsLeftOutLine(kMaxCardCount + 1, kMaxCardCount) + "\r\n\r\n";
        // With a readable name the first log is the help text followed by the line; without one
        // the line stands alone. The second card shows that the line is not repeated.
        EXPECT_EQ(Card(0).LogText, (firstNamed ? std::string(kCardHelpText) : "") + leftOut);
        EXPECT_EQ(Card(1).LogText, kCardHelpText);
        EXPECT_EQ(view.log, Card(0).LogText);
    }
}

TEST_F(MainFormTest, AppendedMessagesEachEndWithABlankLineAndOnlyListedCardsHaveLogs)
{
    form->AppendCardLog(1, "first");
    form->AppendCardLog(1, "second");
    EXPECT_EQ(Card(1).LogText, std::string(kCardHelpText) + "first\r\n\r\nsecond\r\n\r\n");
    EXPECT_EQ(Card(0).LogText, kCardHelpText);

    const std::string onView = view.log;
    // With three cards the last valid number is 2, so 3 is the first one beyond the list, and -1
    // is what the view gives when nothing is selected. Neither may add a record or touch the view.
    form->AppendCardLog(3, "beyond the list is ignored");
    form->AppendCardLog(-1, "and so is no card");
    EXPECT_EQ(form->CardData().size(), 3u);
    EXPECT_EQ(view.log, onView);
}

TEST_F(MainFormTest, WithoutCardsOnlyTheMessageShowsAndClosingAbortsNothing)
{
    fake.count = 0;
    CreateForm();

    EXPECT_TRUE(view.panelHidden);
    EXPECT_TRUE(view.cards.empty());
    EXPECT_EQ(view.selected, -1);
    EXPECT_EQ(view.log, kNoCardsMessage);
    // The calls of the creation are already forgotten; clearing again leaves only what closing
    // does. The count is still 0, so there is no card to abort.
    fake.ClearCalls();
    form->Closing();
    EXPECT_TRUE(fake.CallsTo("AbortRequest").empty());
}

TEST_F(MainFormTest, SelectingACardShowsItsLogAtTheEndAndClearsTheReadings)
{
    for (int i = 0; i < 200; ++i)
        form->AppendCardLog(2, "line " + std::to_string(i));
    // The readings are put in by hand, so the test can see them cleared without reading the card.
    view.labels[Row("TempLabel")] = "25.5";
    view.labels[Row("StatusLabel")] = "01";

    Select(2);

    EXPECT_EQ(view.log, Card(2).LogText);
    EXPECT_TRUE(view.caretAtEnd);
    EXPECT_EQ(view.labels[Row("TempLabel")], "");
    EXPECT_EQ(view.labels[Row("StatusLabel")], "");
}

TEST_F(MainFormTest, AMessageToTheCardOnViewIsAppendedAndOneToAnotherCardLeavesTheViewAlone)
{
    // Card 0 is on view after creation. The message to card 1 must leave the view's text alone,
    // and the one to card 0 must not raise this count, because a rewrite would show the same text
    // and go unnoticed.
    const int replacements = view.logReplacements;
    form->AppendCardLog(1, "for card 1");
    EXPECT_EQ(view.log, kCardHelpText);

    view.labels[Row("TempLabel")] = "25.5";
    form->AppendCardLog(0, "for card 0");
    EXPECT_EQ(view.log, Card(0).LogText);
    EXPECT_EQ(view.logReplacements, replacements) << "only the new text was added";
    EXPECT_TRUE(view.caretAtEnd);
    EXPECT_EQ(view.labels[Row("TempLabel")], "");
}

TEST_F(MainFormTest, TypedTextIsReplacedByTheLogOnTheNextRefreshAndProgramWritesAreNotTyping)
{
    form->AppendCardLog(0, "first");
    // From here the view no longer matches the log. Appending "second" to it would keep "note" in
    // the middle, so the form has to write the whole log anew.
    view.Type("note");
    form->AppendCardLog(0, "second");
    EXPECT_EQ(view.log, Card(0).LogText);

    // The rewrite above is the program's: the next message appends again.
    const int replacements = view.logReplacements;
    form->AppendCardLog(0, "third");
    EXPECT_EQ(view.log, Card(0).LogText);
    EXPECT_EQ(view.logReplacements, replacements);
}

TEST_F(MainFormTest, SwitchingBackAndForthShowsEachLogWhole)
{
    // Card 1 gets its message while card 0 is on view. It can only be seen after the switch, when
    // the text is taken from the card's record and not from what was on screen.
    form->AppendCardLog(1, "for card 1");
    Select(1);
    EXPECT_EQ(view.log, Card(1).LogText);
    form->AppendCardLog(0, "for card 0");
    Select(0);
    EXPECT_EQ(view.log, Card(0).LogText);
    Select(1);
    EXPECT_EQ(view.log, Card(1).LogText);
}

TEST_F(MainFormTest, ClosingAsksTheCountAgainAndAbortsEveryCardInOrder)
{
    form->Closing();
    // The count comes first because the aborts follow the library's present answer, not the list
    // made at creation.
    EXPECT_EQ(fake.calls,
              (std::vector<FakeCall>{
                  {"GetNumCards", {}}, {"AbortRequest", {0}}, {"AbortRequest", {1}}, {"AbortRequest", {2}}}));
}

TEST_F(MainFormTest, ClosingShowsAFailedAbortAndWithAWildCountAbortsOnlyAsManyCardsAsCanBeListed)
{
    // The library now reports four cards although the form listed three. Only card 1 throws, and
    // its message must reach the operator during closing.
    fake.count = 4;
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "AbortRequest" && call.args[0] == 1)
            throw std::runtime_error("driver gone");
    };
    form->Closing();
    EXPECT_EQ(shownErrors, std::vector<std::string>{"driver gone"});

    fake.onCall = nullptr;
    // A count this large would otherwise mean some two thousand million calls. Closing is held to
    // the same limit as the list, so the last card aborted is kMaxCardCount - 1.
    fake.count = INT32_MAX;
    fake.ClearCalls();
    form->Closing();
    const std::vector<FakeCall> aborts = fake.CallsTo("AbortRequest");
    ASSERT_EQ(aborts.size(), size_t(kMaxCardCount));
    EXPECT_EQ(aborts.back().args.at(0), kMaxCardCount - 1);
}

// ------------------------------------------------ the guard and error boxes

TEST_F(MainFormTest, FailureDuringCreationIsShownAndTheListStaysEmpty)
{
    // The hook is set after SetUp has built its form, so it strikes during the second creation.
    // The exception must be shown and must not leave the constructor.
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "QueryCardName")
            throw std::runtime_error("Access violation at address 0000");
    };
    CreateForm();
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Access violation at address 0000"});
    EXPECT_TRUE(view.cards.empty());
}

TEST_F(MainFormTest, AnExceptionEndsItsHandlerAndIsShownByItsTextOrAsUnknown)
{
    // The first handler throws before it can count and the last one counts once. A final value of
    // 1 thus proves both that the exception ended its handler and that the guard still works
    // afterwards.
    int after = 0;
    form->RunGuarded([&] {
        throw std::runtime_error("Card not responding");
        ++after;
    });
    // A thrown int has no text to show, so the form falls back on a fixed message.
    form->RunGuarded([] { throw 42; });
    form->RunGuarded([&] { ++after; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(shownErrors, (std::vector<std::string>{"Card not responding", "Unknown error"}));
}

// One box at a time, each opened from the event loop after the handler; a
// message already waiting last is not queued again.
TEST_F(MainFormTest, ErrorBoxesComeOneAtATimeWithoutRepeatsFromPostedCalls)
{
    CreateForm(true);
    const auto fail = [this](const char *message) {
        form->RunGuarded([message] { throw std::runtime_error(message); });
    };
    // The second "first" equals the last message waiting and is dropped, so two messages wait. One
    // posted call is enough for both, since the next is posted only after a box has been shown.
    fail("first");
    fail("first");
    fail("second");
    EXPECT_TRUE(view.errorBoxes.empty()) << "no box inside the handler";
    EXPECT_EQ(view.postedErrorCalls, 1);

    // While the first box is open, a timer fails twice more and once anew.
    view.whileErrorBoxOpen = [&] {
        // "second" is already the last one waiting and is dropped, while "third" is added. The
        // queue then holds "second" and "third", which is the order the later boxes must have.
        fail("second");
        fail("third");
        form->ShowNextError(); // a stray posted call does not open a second box
    };
    form->ShowNextError();
    // The box adds a full stop to the message, and the call made inside the hook opened no second
    // box.
    EXPECT_EQ(view.errorBoxes, (std::vector<std::string>{"first."}));
    // Two messages still wait, so one more call was posted. After "second" the count goes to 3 for
    // "third", and after "third" it stays there, because nothing waits any more.
    EXPECT_EQ(view.postedErrorCalls, 2);

    form->ShowNextError();
    EXPECT_EQ(view.postedErrorCalls, 3);
    form->ShowNextError();
    EXPECT_EQ(view.errorBoxes, (std::vector<std::string>{"first.", "second.", "third."}));
    EXPECT_EQ(view.postedErrorCalls, 3);
    // A call with an empty queue shows nothing.
    form->ShowNextError();
    EXPECT_EQ(view.errorBoxes.size(), 3u);

    // The queue starts again from empty.
    fail("first");
    EXPECT_EQ(view.postedErrorCalls, 4);
}

// ------------------------------------------------------- watchdog timing test

class TimingTest : public MainFormTest {
protected:
    void ExpectTimer(bool enabled, std::chrono::milliseconds interval, int32_t testCard)
    {
        // Checks the timer together with the card the test belongs to, since the one timer serves
        // whichever card was started last.
        EXPECT_EQ(wdgTime.enabled(), enabled);
        EXPECT_EQ(wdgTime.interval(), interval);
        EXPECT_EQ(form->TimingTest().Card, testCard);
    }
};

TEST_F(TimingTest, UndisturbedTestPetsThreeTimesThenWaitsAndReportsTheTimeOut)
{
    // Each tick reads one cell, and 1 means that the watchdog is still counting. Ticks one to
    // three pet, the fourth goes over to waiting, the fifth still reads 1, and the sixth reads 0
    // and ends the test.
    fake.Card(0).statusCells = {1, 1, 1, 1, 1, 0};
    Click("GoWDGButton");

    EXPECT_EQ(fake.calls,
              (std::vector<FakeCall>{Call("WDGQueryDevice", {0, 0}), Call("WDGSetTimeout", {0, 2000.0}),
                                     Call("WDGSetResetDuration", {0, 1.0}), Call("WDGStart", {0})}));
    EXPECT_EQ(Messages(0), std::vector<std::string>{kStarted});
    EXPECT_EQ(view.log, Card(0).LogText);
    ExpectTimer(true, 1000ms, 0);

    for (int tick = 0; tick < 3; ++tick)
        wdgTime.Tick();
    // Three pets have been given, but the pace changes only with the next tick. That tick gives no
    // pet and turns to 100 ms, so that the time-out is noticed soon after it happens.
    ExpectTimer(true, 1000ms, 0);
    wdgTime.Tick();
    // The count is of ticks in the petting phase, so it stands at 4 although only three pets were
    // sent.
    EXPECT_EQ(form->TimingTest().PetCount, 4u);
    ExpectTimer(true, 100ms, 0);
    EXPECT_EQ(fake.CallsTo("WDGPet").size(), 3u);

    wdgTime.Tick();
    ExpectTimer(true, 100ms, 0);
    wdgTime.Tick();
    EXPECT_FALSE(wdgTime.enabled());

    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3, kWaiting, kTimedOut}));
    EXPECT_EQ(view.log, Card(0).LogText);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(TimingTest, TimeOutAtTheFirstTickEndsTheTestWithoutAPet)
{
    // The very first reading already says timed out. The status is read before the pet, so no pet
    // is sent, and the message differs from the one given after the waiting phase.
    fake.Card(0).statusCells = {0};
    Click("GoWDGButton");
    wdgTime.Tick();

    EXPECT_FALSE(wdgTime.enabled());
    EXPECT_TRUE(fake.CallsTo("WDGPet").empty());
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kTimedOutEarly}));
}

TEST_F(TimingTest, RestartingStartsTheCountAgainAndReturnsToPetting)
{
    Click("GoWDGButton");
    wdgTime.Tick();
    wdgTime.Tick();
    // The click comes while the test is running. It sets the count to 0, and the log starts over
    // at the first pet instead of going on with the third.
    Click("GoWDGButton");
    EXPECT_EQ(form->TimingTest().PetCount, 0u);
    wdgTime.Tick();
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kStarted, kPet1}));

    // Also from the waiting phase: back to one-second pet ticks.
    for (int tick = 0; tick < 3; ++tick)
        wdgTime.Tick();
    ExpectTimer(true, 100ms, 0);
    Click("GoWDGButton");
    ExpectTimer(true, 1000ms, 0);
    wdgTime.Tick();
    EXPECT_EQ(Messages(0).back(), kPet1);
}

TEST_F(TimingTest, ATestOnAnotherCardTakesTheTimerOverAndTicksFollowTheTestCard)
{
    Click("GoWDGButton");
    wdgTime.Tick();
    const std::vector<std::string> firstCardLog = Messages(0);

    Select(1);
    fake.ClearCalls();
    Click("GoWDGButton");
    // There is a single timer and a single test state, so the start on card 1 ends the ticking for
    // card 0.
    ExpectTimer(true, 1000ms, 1);
    // A third card goes on view, so that the card on view, the test's card and the earlier test's
    // card are all different.
    Select(2);
    const std::string cardTwoView = view.log;
    wdgTime.Tick();
    wdgTime.Tick();

    EXPECT_EQ(Messages(0), firstCardLog);
    EXPECT_EQ(Messages(1), (std::vector<std::string>{kStarted, kPet1, kPet2}));
    EXPECT_EQ(form->TimingTest().PetCount, 2u);
    EXPECT_TRUE(Messages(2).empty());
    EXPECT_EQ(view.log, cardTwoView);
    // Every call must name card 1. Card 0 gets no further pet and no stop either: its watchdog is
    // simply left as it was when the timer was taken over.
    for (const FakeCall &call : fake.calls)
        EXPECT_EQ(call.args.at(0), 1.0) << call;
}

TEST_F(TimingTest, CancelStopsTheSelectedCardAndLogsThereEvenIfTheTestRunsElsewhereOrNowhere)
{
    // The watchdog stops first, then the timer, then the log says so.
    bool timerRanAtStop = false;
    size_t messagesAtStop = 0;
    // The hook takes down the timer's state and the length of the log at the moment of the stop,
    // which the final state could not show. Each stop overwrites the figures, so the checks below
    // concern the second cancel.
    fake.onCall = [&](const FakeCall &call) {
        if (call.name == "WDGStop") {
            timerRanAtStop = wdgTime.enabled();
            messagesAtStop = Messages(int32_t(call.args.at(0))).size();
        }
    };
    // No test is running here. The stop still goes to the card, because its watchdog may be
    // counting from elsewhere.
    Click("CancelWDGButton");
    EXPECT_FALSE(wdgTime.enabled());
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {0})});
    EXPECT_EQ(Messages(0), std::vector<std::string>{kCancelled});

    Click("GoWDGButton");
    wdgTime.Tick();
    Select(1);
    fake.ClearCalls();
    Click("CancelWDGButton");

    EXPECT_FALSE(wdgTime.enabled());
    // The timer was still on when the stop was sent and card 1 had no message yet, which proves
    // the order stop, timer, log.
    EXPECT_TRUE(timerRanAtStop);
    EXPECT_EQ(messagesAtStop, 0u);
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {1})});
    EXPECT_EQ(Messages(1), std::vector<std::string>{kCancelled});
    EXPECT_EQ(view.log, Card(1).LogText);
    // Cancelling on card 1 adds nothing to card 0's log, although it was card 0's test that lost
    // its timer. The leading message is from the first cancel.
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kCancelled, kStarted, kPet1}));
}

TEST_F(TimingTest, AFailingStartIsShownAndLeavesTheTimerOff)
{
    // The start line and the timer come after WDGStart, so when that call throws neither of them
    // happens.
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "WDGStart")
            throw std::runtime_error("Card not responding");
    };
    Click("GoWDGButton");

    EXPECT_EQ(shownErrors, std::vector<std::string>{"Card not responding"});
    EXPECT_FALSE(wdgTime.enabled());
    EXPECT_TRUE(Messages(0).empty());
}

TEST_F(TimingTest, AFailingTickIsShownAndTheNextTickGoesOn)
{
    // Four ticks use up the four ones. The fifth tick throws before the fake hands out a cell, so
    // the 0 is kept for the sixth tick, which ends the test.
    fake.Card(0).statusCells = {1, 1, 1, 1, 0};
    Click("GoWDGButton");
    for (int tick = 0; tick < 4; ++tick)
        wdgTime.Tick();
    bool failed = false;
    fake.onCall = [&](const FakeCall &call) {
        // The exchange returns the old value and sets the flag, so only the first reading after
        // this point throws.
        if (call.name == "WDGReadStatus" && !std::exchange(failed, true))
            throw std::runtime_error("Card not responding");
    };
    wdgTime.Tick();
    EXPECT_TRUE(wdgTime.enabled());
    wdgTime.Tick();

    EXPECT_FALSE(wdgTime.enabled());
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Card not responding"});
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3, kWaiting, kTimedOut}));
}

TEST_F(TimingTest, StartingTheTestOnTheSelectedCardClearsTheReadings)
{
    Click("TempButton");
    Click("StatusButton");
    // Makes sure that there is something to clear, as otherwise empty labels at the end would
    // prove nothing.
    ASSERT_EQ(view.labels[Row("TempLabel")], "25.5");
    ASSERT_EQ(view.labels[Row("StatusLabel")], "01");

    Click("GoWDGButton");
    EXPECT_EQ(view.labels[Row("TempLabel")], "");
    EXPECT_EQ(view.labels[Row("StatusLabel")], "");
}

// ------------------------------------- the reset test: a watchdog that restarts the machine

// Card 0 is one of the machine's own watchdogs; card 1 the card maker's. The
// records go to a directory of the test's own, on a clock the test moves.
class ResetTestFormTest : public TimingTest {
protected:
    TempDirectory state;
    // Moves only through Advance. It is atomic so that the clock handed to the form may be read on
    // another thread while a test moves it.
    std::atomic<int64_t> steadyNs{5'000'000'000};
    // Added to the steady time to give the wall time, so the two clocks move together and differ
    // by a fixed amount.
    static constexpr int64_t kWallOffset = 1'800'000'000'000'000'000;

    void SetUp() override
    {
        // The variable is set before the form is started, so that the record directory lies inside
        // the test's own and no record of the user's is touched.
        SetTestVariable("XDG_STATE_HOME", state.Path().string().c_str());
        fake.Card(0).deviceFlags = TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_REPORTS_OWN_RESET;
        fake.Card(0).timeoutsWrittenBack = {2000.0};
        StartForm();
    }
    void TearDown() override
    {
        // The form goes first, while the record directory it was given is still in force.
        form.reset();
        UnsetTestVariable("XDG_STATE_HOME");
    }

    void StartForm()
    {
        // The form is built with no reset setup and receives it right afterwards. A record left by
        // an earlier form is reported and cleared by the time this method returns, which the tests
        // use to play the next start of the program.
        CreateForm();
        form->SetResetTestSetup({RecordDirectory(),
                                 [this] {
                                     // One reading of the clock serves both times, so they belong
                                     // to the same moment even if it is moved meanwhile.
                                     const int64_t now = steadyNs.load();
                                     return RecordTime{kWallOffset + now, now};
                                 },
                                 false});
    }
    // From milliseconds to nanoseconds: 1000 ms adds 1,000,000,000.
    void Advance(std::chrono::milliseconds span) { steadyNs += int64_t(span.count()) * 1'000'000; }

    std::filesystem::path RecordPath() const { return RecordDirectory() / RecordFileName("/dev/watchdog0"); }
    std::optional<ResetRecord> Record() const
    {
        std::ifstream in(RecordPath());
        // No file gives an empty result, the same as a file that cannot be parsed; tests that need
        // to tell the two apart look for the file itself.
        if (!in)
            return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return ParseRecord(text.str()).record;
    }

    // Asked and accepted, then the three pets a second apart.
    void StartAndPet()
    {
        view.answers = {true};
        Click("GoWDGButton");
        for (int tick = 0; tick < 3; ++tick) {
            // The clock moves before the tick, so the pets are recorded 1, 2 and 3 seconds after
            // the start. Ticking alone would leave them all at the same time.
            Advance(1000ms);
            wdgTime.Tick();
        }
    }
};

TEST_F(ResetTestFormTest, DeclinedTheQuestionTouchesNoWatchdog)
{
    view.answers = {false};
    Click("GoWDGButton");

    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_NE(view.questions[0].find("/dev/watchdog0"), std::string::npos) << view.questions[0];
    // Three pets a second apart and a time-out of 2 seconds after the last make the 5 seconds
    // named.
    EXPECT_NE(view.questions[0].find("restarts the machine about 5 seconds from now"), std::string::npos)
        << view.questions[0];
    // This call tells the form that the watchdog restarts the machine and on which device, so it
    // has to come before the question. Nothing that could arm the watchdog may come before the
    // answer.
    EXPECT_EQ(fake.CallNames(), std::vector<std::string>{"WDGQueryDevice"});
    EXPECT_FALSE(wdgTime.enabled());
    EXPECT_TRUE(Messages(0).empty());
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(ResetTestFormTest, AcceptedRunsTheTimingTestAndRecordsTheDriversTimeOutAndEachPet)
{
    // The first value answers the setting, the second the reading after the start. The record's
    // header keeps 2000 as it was written before the start; the later armed line carries 3000.
    fake.Card(0).timeoutsWrittenBack = {2000.0, 3000.0}; // the driver's own, read back after the start
    StartAndPet();

    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3}));
    EXPECT_EQ(fake.CallNames(),
              (std::vector<std::string>{"WDGQueryDevice", "WDGSetTimeout", "WDGSetResetDuration", "WDGStart",
                                        "WDGSetTimeout", "WDGReadStatus", "WDGPet", "WDGReadStatus", "WDGPet",
                                        "WDGReadStatus", "WDGPet"}));
    const std::optional<ResetRecord> record = Record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->header.card, "Card 0");
    EXPECT_EQ(record->header.timeoutMs, 2000.0);
    EXPECT_EQ(record->armedTimeoutMs, 3000.0);
    ASSERT_EQ(record->pets.size(), 3u);
    EXPECT_EQ(record->pets[2].number, 3u);
    // The clock has not moved since the third tick, so the pet must have ended exactly now.
    EXPECT_EQ(record->pets[2].endNs, steadyNs.load());
    EXPECT_FALSE(record->ended);
    ASSERT_NE(Card(0).ResetTest, nullptr);
    // The running test goes by the time-out read after the start, and so would wait for 3000 ms
    // rather than for the 2000 ms first accepted.
    EXPECT_EQ(Card(0).ResetTest->timeoutMs, 3000.0);
}

TEST_F(ResetTestFormTest, StillRunningPastTheTimeOutAndToleranceSaysSoStopsItAndClearsTheRecord)
{
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "stopped" : "nowayout");
        fake.refusals.clear();
        if (!stops)
            fake.refusals["WDGStop"] = StatusCode(DeviceStatus::CannotStop);
        StartForm();
        StartAndPet();
        // The clock stays where it was, so at the start of the waiting phase no time has passed
        // since the last pet.
        wdgTime.Tick(); // "Waiting for timeout..."
        EXPECT_EQ(wdgTime.interval(), 100ms);
        // This makes 2099 ms since the last pet. The limit is 2000 times 1.05, or 2100 ms, so the
        // test must neither stop the watchdog nor clear the record yet.
        Advance(2099ms); // 2000 ms and 5 %: up to 2100 ms the restart may still come
        wdgTime.Tick();
        EXPECT_TRUE(wdgTime.enabled());
        EXPECT_TRUE(fake.CallsTo("WDGStop").empty());
        EXPECT_TRUE(std::filesystem::exists(RecordPath()));

        // Now exactly 2100 ms have passed. The limit itself already counts as too late, and the
        // test ends.
        Advance(1ms);
        wdgTime.Tick();
        EXPECT_FALSE(wdgTime.enabled());
        // The stop is tried in both rounds. Where it is refused, the refusal adds a seventh
        // message, but the test is over and its record is cleared all the same.
        EXPECT_EQ(fake.CallsTo("WDGStop").size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
        EXPECT_EQ(Card(0).ResetTest, nullptr);
        std::vector<std::string> messages = Messages(0);
        ASSERT_GE(messages.size(), 6u);
        EXPECT_EQ(messages[4], kWaiting);
        EXPECT_EQ(messages[5],
                  "Watchdog did not restart the machine. Still running 2100 ms after the last pet, "
                  "allowed up to 2100 ms.");
        if (stops) {
            EXPECT_EQ(messages.size(), 6u);
        } else {
            ASSERT_EQ(messages.size(), 7u);
            EXPECT_NE(messages[6].find("cannot be stopped (nowayout)"), std::string::npos) << messages[6];
        }
    }
}

TEST_F(ResetTestFormTest, AFailingStartSaysWhyWithTheDeviceAndPetsNothing)
{
    // The first three messages end with the device's path. The last has none, because the path
    // comes from WDGQueryDevice, the very call that fails there.
    const struct {
        std::string operation;
        DeviceStatus status;
        std::string message;
    } cases[] = {
        {"WDGStart", DeviceStatus::NoAccess,
         "Watchdog not started: WDGStart: no write access to the watchdog device /dev/watchdog0: run "
         "halvoric-sample as root, or give access to the device with a udev rule (see linux-watchdogs.md in "
         "the documentation)."},
        {"WDGStart", DeviceStatus::Busy,
         "Watchdog not started: WDGStart: another program holds the watchdog device open /dev/watchdog0."},
        {"WDGSetTimeout", DeviceStatus::TimeoutOutOfRange,
         "Watchdog not started: WDGSetTimeout: the driver does not accept this time-out /dev/watchdog0."},
        {"WDGQueryDevice", DeviceStatus::DeviceError,
         "Watchdog not started: WDGQueryDevice: the watchdog driver reported an error, so this watchdog may "
         "restart the machine."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        fake.refusals = {{c.operation, StatusCode(c.status)}};
        StartForm();
        view.answers = {true};
        Click("GoWDGButton");
        EXPECT_EQ(Messages(0), std::vector<std::string>{c.message});
        EXPECT_TRUE(fake.CallsTo("WDGStop").empty()) << "nothing started, nothing to stop";
        EXPECT_FALSE(wdgTime.enabled());
        EXPECT_TRUE(fake.CallsTo("WDGPet").empty());
        // The two counts show how far the start went. A refused query reaches neither call, a
        // refused time-out reaches one setting and no start, and a refused start reaches one of
        // each.
        EXPECT_EQ(fake.CallsTo("WDGStart").size(), c.operation == "WDGStart" ? 1u : 0u);
        // Even when WDGStart is refused there is one setting only, since the second, which reads
        // the time-out back, follows a start that worked.
        EXPECT_EQ(fake.CallsTo("WDGSetTimeout").size(), c.operation == "WDGQueryDevice" ? 0u : 1u);
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
    }
}

TEST_F(ResetTestFormTest, CancelStopsTheWatchdogAndClearsTheRecordOrSaysItCannotBeStopped)
{
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "stopped" : "nowayout");
        fake.refusals.clear();
        if (!stops)
            fake.refusals["WDGStop"] = StatusCode(DeviceStatus::CannotStop);
        StartForm();
        StartAndPet();
        Click("CancelWDGButton");
        EXPECT_FALSE(wdgTime.enabled());
        EXPECT_EQ(fake.CallsTo("WDGStop").size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(RecordPath()));
        const std::vector<std::string> messages = Messages(0);
        // The start, three pets and the cancel line make five; a refused stop adds its reason as
        // the sixth. The cancel line is there in both cases.
        ASSERT_EQ(messages.size(), stops ? 5u : 6u);
        EXPECT_EQ(messages[4], kCancelled);
        if (!stops) {
            EXPECT_NE(messages[5].find("cannot be stopped (nowayout)"), std::string::npos) << messages[5];
        }
    }
}

TEST_F(ResetTestFormTest, ClosingWhileArmedAsksWhetherToStopIt)
{
    // Yes: stopped, the record cleared.
    StartAndPet();
    // The first answer was used up by the question at the start, so closing needs an answer of its
    // own; without one the view would say No.
    view.answers = {true};
    form->Closing();
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_NE(view.questions[1].find("The watchdog on Card 0 (/dev/watchdog0) is running and restarts the "
                                     "machine about 2 s after its last pet unless stopped."),
              std::string::npos)
        << view.questions[1];
    EXPECT_EQ(fake.CallsTo("WDGStop").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));

    // No: left running; the record stays and says so, and the next start
    // reports it without a result and clears it.
    StartForm();
    StartAndPet();
    view.answers = {false};
    form->Closing();
    // Creating the new form forgot the earlier stop, so an empty list means that this closing sent
    // none.
    EXPECT_TRUE(fake.CallsTo("WDGStop").empty());
    const std::optional<ResetRecord> record = Record();
    ASSERT_TRUE(record);
    // The reason is written into the record because the machine may restart after the window is
    // gone. The next start can then tell this from a test that was cut off by the restart.
    ASSERT_TRUE(record->ended);
    EXPECT_NE(record->ended->find("the window was closed with the watchdog running"), std::string::npos);

    StartForm();
    const std::vector<std::string> messages = Messages(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(
        messages[0].find("Reset test of /dev/watchdog0 before the last restart: no result: the reset test "
                         "ended without a restart: the window was closed"),
        std::string::npos)
        << messages[0];
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(ResetTestFormTest, APendingRecordsResultGoesToItsCardsLogAtStartAndTheRecordIsCleared)
{
    // Written by another boot: pets a second apart, the last heartbeat 2 s
    // after the last pet, then the restart, which the driver reports.
    constexpr int64_t kSecond = 1'000'000'000;
    RecordHeader header;
    header.device = "/dev/watchdog0";
    header.card = "Card 0";
    header.flags = TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_REPORTS_OWN_RESET;
    // The boot named here is not the running one, which is what lets the record count as left from
    // before a restart.
    header.boot = {"an-earlier-boot", kWallOffset - 100 * kSecond};
    header.timeoutMs = 2000.0;
    header.tolerancePercent = 5.0;
    header.created = {kWallOffset, 0};
    std::string text = HeaderText(header) + StartingLine({kWallOffset, 1}) + StartedLine({kWallOffset, 2}) +
                       ArmedLine(2000.0, {kWallOffset, 3});
    const int64_t lastPet = 3 * kSecond;
    text += PetLine({1, kWallOffset + lastPet, lastPet - 1'000'000, lastPet});
    // A beat every 25 ms, 80 in all, from 3.025 s to 5 s on the steady clock. The last one is 2000
    // ms after the pet at 3 s and is the last sign that the machine was still running.
    for (int64_t beat = lastPet + 25'000'000; beat <= lastPet + 2 * kSecond; beat += 25'000'000)
        text += BeatLine({kWallOffset + beat, beat}, std::chrono::nanoseconds(0));
    std::filesystem::create_directories(RecordDirectory());
    std::ofstream(RecordPath(), std::ios::binary) << text;

    // The cell must be set before the form starts, since the record is judged then. Card 0 carries
    // the flag for reporting its own restarts, so its status can confirm who caused this one.
    fake.Card(0).statusCells = {kCellBootCardReset};
    StartForm();
    std::vector<std::string> messages = Messages(0);
    ASSERT_EQ(messages.size(), 1u);
    // Looking backwards from position 0 finds the text only at the very beginning. The measured
    // time follows it and is left open.
    EXPECT_EQ(messages[0].rfind("Reset test of /dev/watchdog0 before the last restart: passed. The machine "
                                "restarted ",
                                0),
              0u)
        << messages[0];
    EXPECT_NE(messages[0].find("after the last pet, expected 2000 ms ± 5 %."), std::string::npos)
        << messages[0];
    EXPECT_TRUE(Messages(1).empty());
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));

    // A record that does not read: said, and cleared.
    std::ofstream(RecordPath(), std::ios::binary) << "not a record\n";
    StartForm();
    messages = Messages(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0].rfind("The record of a reset test (" + RecordPath().string() + ") gives no result: ", 0),
        0u)
        << messages[0];
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(ResetTestFormTest, ReadingsTheWatchdogHasNotShowTheStatusCodeAsOnAnyCard)
{
    const uint32_t notSupported = StatusCode(DeviceStatus::NotSupported);
    fake.refusals = {{"WDGReadTemp", notSupported}, {"WDGReadStatus", StatusCode(DeviceStatus::NoDevice)}};
    Click("TempButton");
    Click("StatusButton");
    // A reading shows the bare number and the name of the operation. The longer explanations with
    // the device's path belong to starting and stopping a watchdog.
    EXPECT_EQ(view.labels[Row("TempLabel")], "Error " + std::to_string(notSupported) + " from WDGReadTemp.");
    EXPECT_EQ(view.labels[Row("StatusLabel")],
              "Error " + std::to_string(StatusCode(DeviceStatus::NoDevice)) + " from WDGReadStatus.");
    EXPECT_TRUE(view.questions.empty());
}

TEST_F(ResetTestFormTest, TheCardMakersCardIsNotAskedAndRunsAsEver)
{
    Select(1);
    fake.ClearCalls();
    Click("GoWDGButton");
    EXPECT_TRUE(view.questions.empty());
    // Card 1 reports no flag for restarting the machine. The query is still made, but there is no
    // question and no second WDGSetTimeout to read the time-out back.
    EXPECT_EQ(fake.CallNames(), (std::vector<std::string>{"WDGQueryDevice", "WDGSetTimeout",
                                                          "WDGSetResetDuration", "WDGStart"}));
    EXPECT_EQ(Messages(1), std::vector<std::string>{kStarted});
    EXPECT_TRUE(wdgTime.enabled());
    // Not even the directory may appear, as a card of this kind leaves no record.
    EXPECT_FALSE(std::filesystem::exists(RecordDirectory()));
    // And closing asks nothing.
    form->Closing();
    EXPECT_TRUE(view.questions.empty());
}

// --------------------------------------------------- IRQ handling, readings

TEST_F(MainFormTest, IrqActionFollowsTheRestartChoiceAndTheDisableBox)
{
    Click("WDGIRQButton");
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGHandleIRQ", {0, 0})}) << "the start state";
    for (const IrqActionCase &c : kIrqActionCases) {
        SCOPED_TRACE(std::string(c.restart) + (c.disable ? " + disable" : ""));
        // Choosing and ticking send nothing to the form; the action is put together from the
        // view's state when the button is pressed.
        Choose(RowNamed(c.restart));
        view.checked[Row("DisableWDGCheck")] = c.disable;
        fake.ClearCalls();
        Click("WDGIRQButton");
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGHandleIRQ", {0, double(c.action)})});
        EXPECT_EQ(Messages(0).back(), "Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.");
    }
}

TEST_F(MainFormTest, AbortGoesToTheSelectedCardAndItsStatusChoosesTheMessage)
{
    // Gives card 0 a message of its own, so the last check can show that the aborts on the other
    // two cards added nothing to it.
    Click("WDGIRQButton");
    Select(1);
    fake.Card(1).abortStatus = 0;
    // Any status other than 0 is taken to mean that no request was waiting, and its number is not
    // shown.
    fake.Card(2).abortStatus = 4;
    fake.ClearCalls();

    Click("AbortButton");
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("AbortRequest", {1})});
    EXPECT_EQ(Messages(1), std::vector<std::string>{"Aborting IRQ detection."});
    EXPECT_EQ(view.log, Card(1).LogText);

    Select(2);
    Click("AbortButton");
    EXPECT_EQ(Messages(2), std::vector<std::string>{"No IRQ request to abort."});
    EXPECT_EQ(Messages(0).size(), 1u);
}

TEST_F(MainFormTest, StatusReadingShowsTheCellOrTheError)
{
    struct Case {
        uint32_t cell;
        uint32_t readStatus;
        std::string shown;
    };
    // The cell is shown in hexadecimal with at least two digits and is not cut off, so 0x1A5 gives
    // "1A5". An error status is shown in decimal and without a sign, and then the cell's value is
    // not used.
    const Case cases[] = {
        {0x00, 0, "00"},
        {0x01, 0, "01"},
        {0x3F, 0, "3F"},
        {0x1A5, 0, "1A5"},
        {0x01, 5, "Error 5 from WDGReadStatus."},
        {0x01, 4294967295u, "Error 4294967295 from WDGReadStatus."},
    };
    Select(2);
    for (const Case &c : cases) {
        fake.Card(2).statusCells = {c.cell};
        fake.Card(2).statusReadStatus = c.readStatus;
        fake.ClearCalls();
        Click("StatusButton");
        // The cell goes in as 0.
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGReadStatus", {2, 0})});
        EXPECT_EQ(view.labels[Row("StatusLabel")], c.shown);
    }
    EXPECT_TRUE(Messages(2).empty());
}

TEST_F(MainFormTest, TemperatureReadingShowsTheValueOrTheErrorInTheLocalesFormat)
{
    struct Case {
        double temperature;
        bool written;
        uint32_t readStatus;
        char32_t separator;
        std::string shown;
    };
    // The value is shown rounded, so the sum 0.1 + 0.2, which is a little over 0.3 in a double,
    // gives "0.3". When the library reports success but writes nothing, the -1 passed in is what
    // appears. An error hides the value whatever was written.
    const Case cases[] = {
        {25.5, true, 0, U'.', "25.5"},
        {25.5, true, 0, U',', "25,5"},
        {37.125, true, 0, U'.', "37.125"},
        {-1.0, true, 0, U'.', "-1"},
        {0.1 + 0.2, true, 0, U'.', "0.3"},
        {99.0, false, 0, U'.', "-1"}, // success without writing the value
        {25.5, true, 7, U'.', "Error 7 from WDGReadTemp."},
        {25.5, true, 4294967295u, U'.', "Error 4294967295 from WDGReadTemp."},
    };
    Select(1);
    for (const Case &c : cases) {
        fake.Card(1).temperature = c.temperature;
        fake.Card(1).writeTemperature = c.written;
        fake.Card(1).tempStatus = c.readStatus;
        view.separator = c.separator;
        fake.ClearCalls();
        Click("TempButton");
        // The value goes in as -1.
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGReadTemp", {1, -1.0})});
        EXPECT_EQ(view.labels[Row("TempLabel")], c.shown);
    }
    EXPECT_TRUE(Messages(1).empty());
}

TEST_F(MainFormTest, AFailedTemperatureReadLeavesTheStatusLabelAlone)
{
    fake.Card(0).statusCells = {0x21};
    Click("StatusButton");
    fake.Card(0).tempStatus = 7;
    Click("TempButton");

    EXPECT_EQ(view.labels[Row("TempLabel")], "Error 7 from WDGReadTemp.");
    EXPECT_EQ(view.labels[Row("StatusLabel")], "21");
}

// ------------------------------------------------------------- input monitor

TEST_F(MainFormTest, TheTimerRunsExactlyWhileABoxIsCheckedAndEveryClickClearsAllLabels)
{
    EXPECT_FALSE(pollTime.enabled());
    for (const PollStep &step : kPollSteps) {
        // The labels are filled again before every click, because the click before has emptied
        // them.
        FillInputLabels();
        Toggle(RowNamed(step.box));
        EXPECT_EQ(pollTime.enabled(), step.timerRuns) << step.box;
        EXPECT_EQ(DigitalTexts(), kNoTexts);
        EXPECT_EQ(AnalogTexts(), kNoTexts);
    }
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(MainFormTest, WhenTheTimerCannotStartTheErrorShowsAndTheLabelsStay)
{
    pollTime.available = false;
    FillInputLabels();
    Toggle(Row("DICheck"));
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Not enough timers available"});
    EXPECT_FALSE(pollTime.enabled());
    // Starting the timer comes before clearing the labels, so when it fails the old readings
    // remain.
    EXPECT_EQ(DigitalTexts(), std::vector<std::string>(6, "old"));
}

TEST_F(MainFormTest, DigitalByteShowsEachOfTheSixInputsLevelFromAZeroByte)
{
    // 0xD5 is 1101 0101 in binary. Counted from the lowest bit, inputs 0, 2 and 4 are high and 1,
    // 3 and 5 are low.
    fake.Card(0).digitalInputs = 0xD5; // bits 6 and 7 are not shown
    Toggle(Row("DICheck"));
    pollTime.Tick();
    pollTime.Tick();

    EXPECT_EQ(DigitalTexts(),
              (std::vector<std::string>{"Isolated In 0: HIGH", "Isolated In 1: low", "Isolated In 2: HIGH",
                                        "Isolated In 3: low", "TTL In 0: HIGH", "TTL In 1: low"}));
    EXPECT_EQ(AnalogTexts(), kNoTexts);
    // The second tick passes 0 again and not the 0xD5 read before, so a library that writes
    // nothing would not repeat an old reading.
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"DI_ReadAll", {0, 0}}, {"DI_ReadAll", {0, 0}}}));
}

TEST_F(MainFormTest, AllZeroAnalogReadingsWithOnlyTheAnalogBoxChecked)
{
    Toggle(Row("cbADC"));
    pollTime.Tick();

    // Five readings are shown as they come, but the external temperature is converted: the
    // expected values fit (reading - 460) times 0.21875, which gives -100.625 for 0.
    EXPECT_EQ(AnalogTexts(), (std::vector<std::string>{
                                 "Internal Temp:     0.0000\u00B0C",
                                 "Humidity:     0.0000 %RH",
                                 "12V Power:     0.0000 mV",
                                 "3.3V Power:     0.0000 mV",
                                 "External Temp:  -100.6250 \u00B0C",
                                 "Light Sensor:     0.0000 mV",
                             }));
    EXPECT_EQ(DigitalTexts(), kNoTexts);
    EXPECT_EQ(fake.CallNames(), std::vector<std::string>{"AI_ReadAll"});
}

TEST_F(MainFormTest, EachAnalogReadingGoesToItsLabelInTheLocalesFormat)
{
    struct Case {
        int index;
        double reading;
        char32_t separator;
        std::string shown;
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // For 463 the converted value is 3 times 0.21875, or 0.65625, exactly halfway between two
    // figures of four decimals. It must become 0.6563 and, below zero, -0.6563, where rounding
    // halves to the even digit would give 0.6562. Numbers are set right in ten places; 123456.5000
    // needs eleven and is shown whole.
    const Case cases[] = {
        {4, 463, U'.', "External Temp:     0.6563 \u00B0C"},
        {4, 463, U',', "External Temp:     0,6563 \u00B0C"},
        {4, 457, U'.', "External Temp:    -0.6563 \u00B0C"},
        {4, 780, U'.', "External Temp:    70.0000 \u00B0C"},
        {2, 123456.5, U'.', "12V Power: 123456.5000 mV"},
        {0, 41.25, U'.', "Internal Temp:    41.2500\u00B0C"},
        {1, kInf, U'.', "Humidity:        INF %RH"},
        {3, -kInf, U'.', "3.3V Power:       -INF mV"},
        {5, std::nan(""), U'.', "Light Sensor:        NAN mV"},
    };
    Toggle(Row("cbADC"));
    for (const Case &c : cases) {
        // All six are set back to 0 first, so the reading under test is the only other value on
        // the card.
        fake.Card(0).analogReadings = {};
        fake.Card(0).analogReadings[size_t(c.index)] = c.reading;
        view.separator = c.separator;
        pollTime.Tick();
        EXPECT_EQ(AnalogTexts()[size_t(c.index)], c.shown) << "reading " << c.reading;
    }
}

TEST_F(MainFormTest, BothBoxesReadDigitalThenAnalogFromTheCardSelectedAtEachTick)
{
    fake.Card(0).digitalInputs = 0x01;
    // 0x20 is bit 5, the last of the six inputs, while card 0 has only bit 0. After the switch the
    // first label must go low and the last one high.
    fake.Card(2).digitalInputs = 0x20;
    Toggle(Row("DICheck"));
    Toggle(Row("cbADC"));
    pollTime.Tick();
    EXPECT_EQ(DigitalTexts()[0], "Isolated In 0: HIGH");

    // The timer keeps running and the switch reads nothing by itself; the next tick asks the view
    // again which card to read.
    Select(2);
    EXPECT_EQ(DigitalTexts()[0], "Isolated In 0: HIGH") << "a new card clears no reading";
    pollTime.Tick();
    EXPECT_EQ(DigitalTexts()[0], "Isolated In 0: low");
    EXPECT_EQ(DigitalTexts()[5], "TTL In 1: HIGH");
    EXPECT_EQ(
        fake.calls,
        (std::vector<FakeCall>{
            {"DI_ReadAll", {0, 0}}, {"AI_ReadAll", {0, 0}}, {"DI_ReadAll", {2, 0}}, {"AI_ReadAll", {2, 0}}}));
}

// A failing read unchecks its own box, clears the labels as a click does,
// skips what comes after it in the tick, and is shown once; the other box
// keeps the monitor running.
TEST_F(MainFormTest, AFailingReadUnchecksItsBoxAndTheOtherBoxKeepsTheTimer)
{
    struct Case {
        const char *failing;
        bool digitalOn, analogOn;
        std::vector<std::string> calls;
        bool timerRuns;
    };
    // In the second case both boxes are on and the digital read fails: the analog read is skipped
    // in that tick, only the digital box goes off, and the timer stays on. With a single box the
    // failure leaves none checked, so the timer stops.
    const Case cases[] = {
        {"DI_ReadAll", true, false, {"DI_ReadAll"}, false},
        {"DI_ReadAll", true, true, {"DI_ReadAll"}, true},
        {"AI_ReadAll", true, true, {"DI_ReadAll", "AI_ReadAll"}, true},
        {"AI_ReadAll", false, true, {"AI_ReadAll"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.digitalOn && c.analogOn ? " with both boxes" : ""));
        CreateForm();
        fake.Card(0).digitalInputs = 0x3F;
        if (c.digitalOn)
            Toggle(Row("DICheck"));
        if (c.analogOn)
            Toggle(Row("cbADC"));
        fake.ClearCalls();
        shownErrors.clear();
        fake.onCall = [&c](const FakeCall &call) {
            if (call.name == c.failing)
                throw std::runtime_error("card gone");
        };
        pollTime.Tick();

        const bool digitalFailed = std::string_view(c.failing) == "DI_ReadAll";
        EXPECT_EQ(shownErrors, std::vector<std::string>{"card gone"});
        EXPECT_EQ(fake.CallNames(), c.calls);
        EXPECT_EQ(view.checked[Row("DICheck")], c.digitalOn && !digitalFailed);
        // The analog box stays on only if it was on and the other read was the one that failed.
        EXPECT_EQ(view.checked[Row("cbADC")], c.analogOn && digitalFailed);
        EXPECT_EQ(pollTime.enabled(), c.timerRuns);
        EXPECT_EQ(DigitalTexts(), kNoTexts);
        EXPECT_EQ(AnalogTexts(), kNoTexts);
        fake.onCall = nullptr;
    }
}

// ------------------------------------------------------------------- outputs

TEST_F(MainFormTest, WriteSetsTheBitOfEachCheckedBoxAndIndeterminateCountsAsOff)
{
    struct Case {
        const char *name;
        std::vector<std::string_view> checked; // the others unchecked or indeterminate
        uint32_t written;
    };
    // Box n stands for bit n of the byte. DOCheck1 and DOCheck4 give 0x02 + 0x10 = 0x12, and all
    // five give 0x1F.
    const Case cases[] = {
        {"none", {}, 0x00},
        {"TTL Out 1 and FET Out 0", {"DOCheck4", "DOCheck1"}, 0x12},
        {"TTL Out 0", {"DOCheck0"}, 0x01},
        {"FET Out 1", {"DOCheck2"}, 0x04},
        {"Relay Out 0", {"DOCheck3"}, 0x08},
        {"all five", {"DOCheck0", "DOCheck1", "DOCheck2", "DOCheck3", "DOCheck4"}, 0x1F},
    };
    Select(1);
    for (const Case &c : cases) {
        // Relies on the five boxes filling the rows from DOCheck0 up to the write button. They are
        // all switched off first, because some may be on from the case before.
        for (size_t row = Row("DOCheck0"); row < Row("DOWriteButton"); ++row)
            view.checked[row] = false;
        for (std::string_view box : c.checked)
            view.checked[RowNamed(box)] = true;
        fake.ClearCalls();
        Click("DOWriteButton");
        EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"DO_WriteAll", {1, double(c.written)}}})) << c.name;
    }
}

TEST_F(MainFormTest, EachVolumeItemSendsItsCommandOnlyWhenTheButtonIsPressed)
{
    Select(2);
    for (size_t id = 0; id < kVolumeCases.size(); ++id) {
        const VolumeCase &c = kVolumeCases[id];
        EXPECT_EQ(kFormControls[kFirstVolumeItem + id].caption, c.item);
        Choose(kFirstVolumeItem + id);
        fake.ClearCalls();
        Click("Button2");
        // The request 0x40 is the same for every item; value and index choose the command. The
        // fake keeps its arguments as doubles, hence the casts.
        const FakeCall sent{"GenericVendorWrite", {2, 0x40, double(c.value), double(c.index), 0, 0}};
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{sent}) << c.item;
    }

    // The loop ended with this item on, so switching it off leaves the set with no choice and the
    // button has nothing to send.
    view.checked[kFirstVolumeItem + 6] = false;
    fake.ClearCalls();
    Click("Button2");
    EXPECT_TRUE(fake.calls.empty()) << "no item chosen";
}

TEST_F(MainFormTest, BatteryButtonsSendEnableAndDisable)
{
    Click("butEnableBattery");
    Click("butDisableBattery");
    // Both buttons use index 0x8002 and differ only in the value, 0x8000 to enable and 0 to
    // disable.
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"GenericVendorWrite", {0, 0x40, 0x8000, 0x8002, 0, 0}},
                                                 {"GenericVendorWrite", {0, 0x40, 0x0000, 0x8002, 0, 0}}}));
}

// --------------------------------------------------------------- access keys

TEST_F(MainFormTest, AccessKeysClickTheSirenButtonAndFocusTheVolumeItemThatIsOn)
{
    struct Case {
        char32_t key;
        std::optional<size_t> row;
        bool focus;
    };
    // The siren key is to click its button, so `focus` is false, while the volume key only moves
    // the focus and changes no choice. Capital and small letters are alike, and a key that belongs
    // to no control, or the ampersand itself, gives nothing.
    const Case cases[] = {
        {U's', Row("Button2"), false},      {U'S', Row("Button2"), false}, {U'v', kFirstVolumeItem + 3, true},
        {U'V', kFirstVolumeItem + 3, true}, {U'x', std::nullopt, false},   {U'&', std::nullopt, false},
    };
    Choose(kFirstVolumeItem + 3);
    for (const Case &c : cases) {
        // The call only says which control is meant and what to do with it; carrying that out is
        // left to the window, so asking has no effect on the form.
        const std::optional<TMainForm::AccessKeyUse> use = form->AccessKey(c.key);
        ASSERT_EQ(use.has_value(), c.row.has_value()) << char(c.key);
        if (use) {
            EXPECT_EQ(use->row, *c.row) << char(c.key);
            EXPECT_EQ(use->focus, c.focus) << char(c.key);
        }
    }
}

TEST_F(MainFormTest, AVolumeKeyWithNoItemOnFocusesTheFirstShownItem)
{
    for (size_t id = 0; id < kVolumeCommands.size(); ++id)
        view.checked[kFirstVolumeItem + id] = false;
    ASSERT_TRUE(form->AccessKey(U'v'));
    EXPECT_EQ(form->AccessKey(U'v')->row, kFirstVolumeItem);

    // With its first item hidden the set must offer the next one, as the focus cannot go to a
    // control that is not shown.
    view.shown[kFirstVolumeItem] = false;
    EXPECT_EQ(form->AccessKey(U'v')->row, kFirstVolumeItem + 1);
}

TEST_F(MainFormTest, HiddenControlsHaveNoAccessKeys)
{
    // Only the panel is hidden and each control's own flag stays true, so the form has to ask
    // IsShown for every control it offers.
    view.panelHidden = true;
    EXPECT_FALSE(form->AccessKey(U's'));
    EXPECT_FALSE(form->AccessKey(U'v'));
}

TEST_F(MainFormTest, ABareKeyIsAnAccessKeyOnlyOnControlsThatTakeNoText)
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const ControlKind kind = kFormControls[row].kind;
        // In these two kinds a plain letter is input, either text or a search in the list, so it
        // must not be taken as an access key.
        const bool takesText = kind == ControlKind::Memo || kind == ControlKind::DropDownList;
        // Controls that cannot have the focus are left out, since no key is ever typed into them.
        if (TakesFocus(kind)) {
            EXPECT_EQ(TMainForm::TakesBareAccessKeys(row), !takesText) << kFormControls[row].name;
        }
    }
}

} // namespace
