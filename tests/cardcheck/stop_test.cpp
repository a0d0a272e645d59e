// What ends the card check: stop signals, what they tell about the cards,
// and undos that fail.
#include "cardcheck/CallTrackingLibrary.h"
#include "cardcheck/CardGuard.h"
#include "cardcheck/CheckRun.h"
#include "cardcheck/Outstanding.h"
#include "cardcheck/StopRequest.h"
#include "cardcheck/StopSignals.h"
#include "cardcheck/SystemLayer.h"
#include "reset/RecordFile.h"
#include "reset/RecordWriter.h"
#include "tests/FakeCardLibrary.h"
#include "tests/TempDirectory.h"
#include "tests/cardcheck/FakeWatchdogs.h"
#include "tests/cardcheck/ManualClock.h"
#include "tests/cardcheck/RefusingFake.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::string Text(const FixedText &text)
{
    return std::string(text.View());
}

TEST(CardCheckFixedText, NumbersSecondsAndACutThatSaysSo)
{
    FixedText text;
    text.AppendNumber(0);
    text.Append(" ");
    text.AppendNumber(-42);
    text.Append(" ");
    // The smallest value has no positive counterpart in 64 bits, so its digits cannot be had by
    // negating it first.
    text.AppendNumber(INT64_MIN);
    text.Append(" ");
    text.AppendSeconds(12'345ms);
    text.Append(" ");
    // Tenths are cut, not rounded: 99 ms gives 0.0 s, where rounding would give 0.1 s.
    text.AppendSeconds(99ms);
    EXPECT_EQ(Text(text), "0 -42 -9223372036854775808 12.3 s 0.0 s");

    FixedText full;
    // Fills the text to its last character. The next Append finds no room, so the size stays at
    // kCapacity and the last three characters give way to the dots that mark the cut.
    for (size_t i = 0; i < FixedText::kCapacity; ++i)
        full.Append("x");
    full.Append("more");
    EXPECT_EQ(full.View().size(), FixedText::kCapacity);
    EXPECT_TRUE(full.View().ends_with("x..."));
}

TEST(CardCheckOutstandingWork, HeldEffectsAreToldByEffectThenCard)
{
    OutstandingWork work;
    FixedText nothing;
    work.DescribeHeld(nothing);
    EXPECT_EQ(Text(nothing), "nothing it started");

    work.Hold(2, CardEffect::WatchdogRunning);
    // Card 0 enters through its IRQ wait, yet the text below names the watchdogs first: effects
    // are grouped in their own order, whatever was held first.
    work.Hold(0, CardEffect::IrqWaitArmed);
    work.Hold(0, CardEffect::WatchdogRunning);
    // Held and released again before the text is made, so card 5 must not show up in it.
    work.Hold(5, CardEffect::OutputsSet);
    work.Release(5, CardEffect::OutputsSet);
    work.Release(7, CardEffect::SoundOn); // never held: nothing happens
    EXPECT_TRUE(work.Holds(0, CardEffect::IrqWaitArmed));
    EXPECT_FALSE(work.Holds(5, CardEffect::OutputsSet));
    FixedText text;
    work.DescribeHeld(text);
    // Cards in the order their first effect was held.
    EXPECT_EQ(Text(text), "the watchdog of cards 2, 0; the IRQ wait of card 0");
}

TEST(CardCheckOutstandingWork, CardsBeyondItsSlotsAreStillSaidToExist)
{
    OutstandingWork work;
    // The bound is inclusive, so one card more than there are slots is held. The last one cannot
    // be named, and the closing words of the text stand for it.
    for (int32_t card = 0; card <= int32_t(OutstandingWork::kCardSlots); ++card)
        work.Hold(card, CardEffect::WatchdogRunning);
    FixedText text;
    work.DescribeHeld(text);
    EXPECT_TRUE(Text(text).starts_with("the watchdog of cards 0, 1, 2, ")) << Text(text);
    EXPECT_TRUE(Text(text).ends_with("; and what it started on further cards")) << Text(text);
}

TEST(CardCheckOutstandingWork, TheTrackingLibraryNamesTheCallWhileItRuns)
{
    FakeCardLibrary fake(2);
    OutstandingWork work;
    CallTrackingLibrary cards(fake, work);
    std::vector<OutstandingWork::Call> seen;
    // The hook runs inside the library call, so it sees the call as a signal handler would that
    // interrupts it. Once the call has returned, nothing may be outstanding.
    fake.onCall = [&](const FakeCall &) { seen.push_back(work.CurrentCall()); };
    cards.WDGPet(1);
    cards.GetNumCards();
    EXPECT_FALSE(work.CurrentCall().outstanding);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].outstanding);
    EXPECT_EQ(seen[0].operation, CardOperation::WDGPet);
    EXPECT_EQ(seen[0].card, 1);
    EXPECT_EQ(seen[1].operation, CardOperation::GetNumCards);
    // A call that concerns no single card is tracked with card -1.
    EXPECT_EQ(seen[1].card, -1);
    // The number tells two calls apart even where operation and card are the same.
    EXPECT_NE(seen[0].number, seen[1].number);
}

// The decisions on stop signals, at moments given by hand.
class CardCheckStopRequest : public ::testing::Test {
protected:
    // Signal `signal` at `at` after the start; the message it gave.
    StopRequest::Action Signal(int signal, SteadyNanoseconds at)
    {
        // Starts from an empty text, since an Append adds to what is there and the message of an
        // earlier signal would stay in front.
        message = FixedText();
        return request.OnSignal(signal, start + at, "prog", message);
    }
    // Puts a call on card 1 in progress from the given moment. It stays outstanding until the test
    // calls CallEnds, so its age grows with the time of the next signal.
    void CallOutstandingSince(SteadyNanoseconds at)
    {
        work.CallBegins(CardOperation::WDGReadStatus, 1, start + at);
    }

    // Well above zero, so that a table row can place a call before the first signal: -10 s becomes
    // 990 s and stays positive.
    const SteadyNanoseconds start = 1000s;
    OutstandingWork work;
    // Refers to work, which therefore has to be declared before it.
    StopRequest request{work};
    FixedText message;
};

TEST_F(CardCheckStopRequest, ARepeatEndsTheProgramOnlyLaterAndOnlyWhenWaitingWouldNotHelp)
{
    using Action = StopRequest::Action;
    // To end the program, a repeat must come at least this long after the first signal, and either
    // the clean-up has begun or a call has been out for long. In the young call's row the repeat
    // comes after five gaps, but the call is just half a gap old, so the program goes on. In the
    // last row the call is exactly one gap old, which is enough.
    const SteadyNanoseconds gap = StopRequest::kRepeatGap;
    const struct {
        const char *what;
        bool cleanUpStarted;
        std::optional<SteadyNanoseconds> callSince; // a call outstanding from then
        SteadyNanoseconds repeat;                   // after the first signal, at 0
        Action action;
    } cases[] = {
        {"a hang-up's pair during the clean-up", true, std::nullopt, 1us, Action::Continue},
        {"a hang-up's pair while a call hangs", false, -10s, 1us, Action::Continue},
        {"a later repeat between calls before the clean-up", false, std::nullopt, gap * 5, Action::Continue},
        {"a later repeat while a young call runs", false, gap * 5 - gap / 2, gap * 5, Action::Continue},
        {"a later repeat during the clean-up", true, std::nullopt, gap, Action::EndNow},
        {"a later repeat while a call hangs", false, 0s, gap, Action::EndNow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A request remembers its first signal and the work remembers that the clean-up began, so
        // sharing them would carry one row's state into the next.
        OutstandingWork caseWork;
        StopRequest caseRequest(caseWork);
        if (c.cleanUpStarted)
            caseWork.CleanUpStarting();
        if (c.callSince)
            caseWork.CallBegins(CardOperation::WDGPet, 0, start + *c.callSince);
        FixedText first, repeat;
        EXPECT_EQ(caseRequest.OnSignal(SIGTERM, start, "prog", first), Action::Continue);
        EXPECT_EQ(caseRequest.OnSignal(SIGTERM, start + c.repeat, "prog", repeat), c.action);
        // The signal kept is the first one, also when the repeat ends the program.
        EXPECT_EQ(caseRequest.Signal(), SIGTERM);
    }
}

TEST_F(CardCheckStopRequest, TheFirstSignalIsQuietBetweenCallsAndIsKept)
{
    EXPECT_EQ(Signal(SIGTERM, 0s), StopRequest::Action::Continue);
    // With no call outstanding the program gets to its next stop check soon, so there is nothing
    // to explain to the user.
    EXPECT_EQ(Text(message), "");
    EXPECT_EQ(Signal(SIGINT, 1us), StopRequest::Action::Continue);
    EXPECT_EQ(request.Signal(), SIGTERM);
}

TEST_F(CardCheckStopRequest, ASignalDuringACallTellsTheCallAndWhatIsLeftOnce)
{
    work.Hold(0, CardEffect::WatchdogRunning);
    work.Hold(1, CardEffect::WatchdogRunning);
    work.Hold(1, CardEffect::IrqWaitArmed);
    CallOutstandingSince(0s);
    // The call began at 0 s and the signal comes at 12.345 s, hence the 12.3 s in the text. The
    // effects are listed as they stand when the signal arrives.
    Signal(SIGINT, 12'345ms);
    EXPECT_EQ(Text(message),
              "prog: signal 2: waiting for WDGReadStatus on card 1, called 12.3 s ago, to return; the card "
              "library takes no other call meanwhile\n"
              "prog: started and not yet undone: the watchdog of cards 0, 1; the IRQ wait of card 1\n"
              "prog: a second signal ends the program at once and leaves these as they are\n");
    Signal(SIGINT, 12'345ms + 1us); // the same call: told already
    EXPECT_EQ(Text(message), "");
}

TEST_F(CardCheckStopRequest, EndingAtOnceTellsWhatMayStillRun)
{
    Signal(SIGINT, 0s);
    work.Hold(3, CardEffect::WatchdogRunning);
    work.CleanUpStarting();
    CallOutstandingSince(1s);
    // Two conditions meet here: the first signal is 5 s old and the clean-up has started. The call
    // began at 1 s, so the message gives its age as 4.0 s.
    EXPECT_EQ(Signal(SIGINT, 5s), StopRequest::Action::EndNow);
    EXPECT_EQ(Text(message),
              "prog: ended by signal 2 while waiting for WDGReadStatus on card 1, called 4.0 s ago\n"
              "prog: may still be running: the watchdog of card 3\n");

    // With the effect released and the call over, the clean-up is still marked as started. Another
    // signal therefore ends the program too, but its message has no call and no effect to name.
    work.Release(3, CardEffect::WatchdogRunning);
    work.CallEnds();
    EXPECT_EQ(Signal(SIGTERM, 6s), StopRequest::Action::EndNow);
    EXPECT_EQ(Text(message), "prog: ended by signal 15 while ending\n"
                             "prog: nothing it started is left running\n");
}

// Failed undos: kept, told, and in the check's result.
class CardCheckUndo : public ::testing::Test {
protected:
    RefusingFake fake{3};
    ManualClock clock;
    FakeWatchdogs dogs{fake, clock};
    OutstandingWork work;
};

TEST_F(CardCheckUndo, AStatusThatMayLeaveTheEffectIsAFailureAndStaysHeld)
{
    // The same kind of answer means different things per operation: 7 from WDGStop leaves the
    // watchdog in doubt, while 4 from AbortRequest counts as undone.
    fake.refusals = {{"WDGStop", 7}, {"AbortRequest", 4}};
    CardGuard guard(fake, &work);
    guard.Record(1, CardEffect::WatchdogRunning);
    guard.Record(1, CardEffect::IrqWaitArmed);
    EXPECT_EQ(guard.Undo(1, CardEffect::WatchdogRunning), 7u);
    // "No wait pending" leaves no wait either.
    EXPECT_EQ(guard.Undo(1, CardEffect::IrqWaitArmed), 4u);
    ASSERT_EQ(guard.Failures().size(), 1u);
    EXPECT_EQ(guard.Failures()[0].card, 1);
    EXPECT_EQ(guard.Failures()[0].Text(), "WDGStop answered status 7; its watchdog may still be running");
    // Staying held is what lets a later stop message still name this watchdog; a release here
    // would make it claim that nothing is left.
    EXPECT_TRUE(work.Holds(1, CardEffect::WatchdogRunning));
    EXPECT_FALSE(work.Holds(1, CardEffect::IrqWaitArmed));
}

TEST_F(CardCheckUndo, AThrowingUndoIsAFailureAndTheOthersStillRun)
{
    dogs.then = [](const FakeCall &call) {
        if (call.name == "DO_WriteAll" && call.args[0] == 0)
            throw std::runtime_error("library gone");
    };
    {
        CardGuard guard(fake, &work);
        guard.Record(0, CardEffect::OutputsSet);
        guard.Record(2, CardEffect::SoundOn);
        // Called by hand and not left to the destructor, because the failures have to be read
        // while the guard still exists.
        guard.UndoAll();
        ASSERT_EQ(guard.Failures().size(), 1u);
        EXPECT_EQ(guard.Failures()[0].Text(),
                  "DO_WriteAll failed: library gone; its outputs may still be set");
    }
    // UndoAll marks the clean-up in the shared work, which from then on allows a repeated signal
    // to end the program.
    EXPECT_TRUE(work.CleanUpStarted());
    EXPECT_TRUE(work.Holds(0, CardEffect::OutputsSet));
    EXPECT_FALSE(work.Holds(2, CardEffect::SoundOn));
}

TEST_F(CardCheckUndo, AStopAnsweringNotStartedLeavesNothingRunning)
{
    // A refused start leaves nothing to stop: the stop's answer says so and
    // is no failure.
    fake.refusals = {{"WDGStop", StatusCode(DeviceStatus::NotStarted)}};
    CardGuard guard(fake, &work);
    guard.Record(0, CardEffect::WatchdogRunning);
    guard.UndoAll();
    EXPECT_TRUE(guard.Failures().empty());
    // Released like any undone effect, so no later message lists this watchdog.
    EXPECT_FALSE(work.Holds(0, CardEffect::WatchdogRunning));
}

TEST_F(CardCheckUndo, AFailedStopFailsTheWatchdogCheckAndIsToldAtOnce)
{
    // Refuses the stop on both cards, while starting, petting and reading go on as usual. The
    // measurement itself is good and the verdict turns on the stop alone.
    fake.refusals = {{"WDGStop", 7}};
    CheckSettings settings;
    settings.selected[size_t(CheckId::Watchdog)] = true;
    settings.selected[size_t(CheckId::Irq)] = true;
    std::vector<std::string> told;
    RunHooks hooks;
    hooks.work = &work;
    hooks.undoFailed = [&](const UndoFailure &failure) {
        told.push_back("card " + std::to_string(failure.card) + ": " + failure.Text());
    };
    // Cards 0 and 2 are read, so a report's position and its card number differ: the second report
    // belongs to card 2. That is why the loop below asks the work about report.index.
    const std::vector<CardReport> reports = RunChecks(fake, clock, ReadCards(fake, {0, 2}), settings, hooks);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "card 0: WDGStop answered status 7; its watchdog may still be running",
                        "card 2: WDGStop answered status 7; its watchdog may still be running"}));
    ASSERT_EQ(reports.size(), 2u);
    for (const CardReport &report : reports) {
        const CheckResult &watchdog = report.results[0];
        EXPECT_EQ(watchdog.check, CheckId::Watchdog);
        EXPECT_EQ(watchdog.verdict, Verdict::Fail);
        EXPECT_EQ(watchdog.reason, "WDGStop answered status 7; its watchdog may still be running");
        EXPECT_FALSE(watchdog.figures.empty()); // the measurement stays
        // The IRQ was judged on the time-out, before the stop failed, so its verdict is not drawn
        // down with the watchdog's.
        EXPECT_EQ(report.results[1].verdict, Verdict::Pass) << report.results[1].reason;
        EXPECT_TRUE(work.Holds(report.index, CardEffect::WatchdogRunning));
    }
}

TEST_F(CardCheckUndo, AFailureTheCheckAlreadyGaveIsNotRepeated)
{
    fake.refusals = {{"DO_WriteAll", 3}};
    CheckSettings settings;
    settings.selected[size_t(CheckId::Loopback)] = true;
    const std::vector<CardReport> reports = RunChecks(fake, clock, ReadCards(fake, {1}), settings, {});
    ASSERT_EQ(reports.size(), 1u);
    // The whole reason is compared: it is the check's own, with the value it tried to write. A
    // second sentence from the guard about the same outputs would make this fail.
    EXPECT_EQ(reports[0].results[0].reason,
              "DO_WriteAll answered status 3 for 0x00; its outputs may still be set");
}

TEST(CardCheckReadCards, AStopEndsTheReadingAndTheIdentitiesReadStand)
{
    FakeCardLibrary fake(4);
    bool stop = false;
    // The stop comes in the middle of card 1's reading. That card is still finished and listed,
    // which makes two, and cards 2 and 3 are not touched.
    fake.onCall = [&](const FakeCall &call) {
        if (call.name == "QueryCardName" && call.args[0] == 1)
            stop = true;
    };
    const std::vector<ListedCard> listed = ReadCards(fake, {0, 1, 2, 3}, [&] { return stop; });
    ASSERT_EQ(listed.size(), 2u);
    // Taking the first argument with at() also fails the test for a call that has none.
    for (const FakeCall &call : fake.calls)
        EXPECT_LE(call.args.at(0), 1.0) << call;

    CheckSettings settings;
    settings.selected.fill(true);
    ManualClock clock;
    RunHooks hooks;
    // Stopped before the first check. Identity still passes because its answer was already
    // gathered by ReadCards; the other selected checks are reported as interrupted and not left
    // out.
    hooks.stopRequested = [] { return true; };
    const std::vector<CardReport> reports = RunChecks(fake, clock, listed, settings, hooks);
    ASSERT_EQ(reports.size(), 2u);
    for (const CardReport &report : reports)
        for (const CheckResult &result : report.results) {
            SCOPED_TRACE(std::string(Check(result.check).name));
            if (result.check == CheckId::Identity) {
                EXPECT_EQ(result.verdict, Verdict::Pass);
            } else {
                EXPECT_EQ(result.verdict, Verdict::Fail);
                EXPECT_EQ(result.reason, kInterruptedReason);
            }
        }
}

TEST(CardCheckRunStop, AStopBetweenQuickChecksEndsThemThere)
{
    FakeCardLibrary fake(2);
    bool stop = false;
    // Raises the stop while card 0's temperature is being read. The reading is complete when the
    // call returns, so its result counts, and the check after it is the first to be interrupted.
    fake.onCall = [&](const FakeCall &call) {
        if (call.name == "WDGReadTemp" && call.args[0] == 0)
            stop = true;
    };
    CheckSettings settings;
    settings.selected.fill(true);
    ManualClock clock;
    RunHooks hooks;
    hooks.stopRequested = [&] { return stop; };
    const std::vector<CardReport> reports = RunChecks(fake, clock, ReadCards(fake, {0, 1}), settings, hooks);
    // Nothing after the call during which the stop came: nothing was started.
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls.back().name, "WDGReadTemp");
    // Card 0 again: card 1's quick checks do not begin, though card 1 still gets a report.
    EXPECT_EQ(fake.calls.back().args.at(0), 0.0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].results[1].check, CheckId::Temperature);
    EXPECT_EQ(reports[0].results[1].verdict, Verdict::Pass);
    EXPECT_EQ(reports[0].results[2].reason, kInterruptedReason);
}

#if !defined(_WIN32)
// Death tests: each runs in a child, so the handlers stay out of this process.
TEST(CardCheckSignalsDeathTest, EveryStopSignalOnlyAsksToStop)
{
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The child exits with 3 if the handler kept the signal and with 4 if it kept something
        // else. Without a handler the default action would kill it, which is not an exit with 3.
        EXPECT_EXIT(
            {
                InstallStopSignals();
                std::raise(signal);
                std::exit(StopSignal() == signal ? 3 : 4);
            },
            ::testing::ExitedWithCode(3), "");
    }
}

TEST(CardCheckSignalsDeathTest, ARepeatRightAfterTheFirstDoesNotSkipTheCleanUp)
{
    // The two signals are raised within far less than kRepeatGap, as when a closing terminal sends
    // a pair. Although the clean-up is marked as started, the child has to reach its own exit.
    EXPECT_EXIT(
        {
            InstallStopSignals();
            std::raise(SIGHUP);
            ProgramWork().CleanUpStarting();
            std::raise(SIGHUP);
            std::exit(StopSignal() == SIGHUP ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(CardCheckSignalsDeathTest, ALaterSignalDuringTheCleanUpEndsAtOnceSayingWhatMayRun)
{
    // Runs on real time, so the child sleeps 10 ms longer than the gap to make the second signal
    // count as a repeat. The exit with 0 is reached only if that signal fails to end the program;
    // the expected code is 128 + 15 = 143.
    EXPECT_EXIT(
        {
            InstallStopSignals();
            std::raise(SIGINT);
            ProgramWork().Hold(4, CardEffect::WatchdogRunning);
            ProgramWork().CleanUpStarting();
            std::this_thread::sleep_for(StopRequest::kRepeatGap + 10ms);
            std::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM),
        "halvoric-cardcheck: ended by signal 15 while ending\n"
        "halvoric-cardcheck: may still be running: the watchdog of card 4\n");
}

// A crash leaves a reset test's watchdog running: the restart that follows
// must not be judged.
TEST(CardCheckSignalsDeathTest, ACrashMarksTheResetTestsRecordAndStillEndsTheProgramAsACrash)
{
    // Made in the parent, so the file outlives the child that is killed and can be read
    // afterwards.
    TempDirectory directory;
    const std::filesystem::path path = directory.Path() / RecordFileName("/dev/watchdog0");
    // The record has to be held when the signal arrives, so writer stays alive up to the raise.
    // The child must then die of SIGSEGV itself: an ordinary exit from the handler would hide the
    // crash from whoever started the program.
    EXPECT_EXIT(
        {
            RecordHeader header;
            header.device = "/dev/watchdog0";
            header.timeoutMs = 2000.0;
            header.tolerancePercent = 5.0;
            ResetRecordWriter::Opening opening{};
            std::string error;
            auto writer =
                ResetRecordWriter::Create(directory.Path(), header, SystemRecordTime, opening, error);
            writer->Starting();
            InstallCrashHandler(MarkHeldRecordsCrashed);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The record must still parse as a whole, so marking it from the handler may not damage what
    // was written before.
    const RecordReading reading = ParseRecord(text.str());
    ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
    EXPECT_TRUE(reading.record->crashed);
}

TEST(CardCheckSignalsDeathTest, SigpipeIsIgnoredAndAnInheritedIgnoreOfSighupKept)
{
    // SIGHUP is ignored before the handlers are installed, as under nohup. Replacing that with a
    // handler would make the closing of the terminal stop the check after all; a StopSignal of 0
    // shows that neither signal was taken as a request.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            InstallStopSignals();
            std::raise(SIGPIPE);
            std::raise(SIGHUP);
            std::exit(StopSignal() == 0 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

#endif

} // namespace
