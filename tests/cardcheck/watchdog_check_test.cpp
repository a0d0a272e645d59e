/*
 * Tests the watchdog and IRQ checks from single runs up to the whole card check, in simulated
 * time. A WatchdogRun places its steps on the shared scheduler, the calls reach the fake library,
 * and the watchdog model behind it counts down on the same clock and sets what the status reads
 * show. Runs are started first and then carried through together by one Run of the scheduler;
 * their results are read after that. The later tests go through RunChecks, where the guard has to
 * leave no watchdog running and no wait armed, also after a stop or an exception.
 */
#include "cardcheck/CheckRun.h"
#include "cardcheck/TimedChecks.h"
#include "tests/FakeCardLibrary.h"
#include "tests/cardcheck/FakeWatchdogs.h"
#include "tests/cardcheck/ManualClock.h"
#include "tests/cardcheck/RefusingFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// The watchdog check of one or more cards on the hand-moved clock, against
// the fake with a watchdog model behind it.
class CardCheckWatchdog : public ::testing::Test {
protected:
    // The test framework creates fixtures without arguments, so the card count needs its default.
    explicit CardCheckWatchdog(int32_t cards = 1) : fake(cards) {}

    // Runs the watchdog check of `cards` cards to its end.
    std::vector<std::unique_ptr<WatchdogRun>> RunCards(int32_t cards, const WatchdogPlan &plan = {})
    {
        std::vector<std::unique_ptr<WatchdogRun>> runs;
        for (int32_t card = 0; card < cards; ++card) {
            // All runs are started before the scheduler runs, so their steps interleave. They work
            // on the fixture's fake, guard and scheduler and must not be used after it.
            runs.push_back(std::make_unique<WatchdogRun>(fake, guard, scheduler, card, plan));
            runs.back()->Start();
        }
        EXPECT_TRUE(scheduler.Run({}));
        // An empty queue alone does not prove a result: a run that forgot to schedule its next
        // step would also leave the scheduler idle.
        for (const auto &run : runs)
            EXPECT_TRUE(run->Finished());
        return runs;
    }

    // Returns null if the figure is absent. Otherwise the pointer leads into result.figures, so
    // the caller has to keep the result in a variable for as long as it uses the pointer.
    static const Figure *FindFigure(const CheckResult &result, std::string_view name)
    {
        const auto found = std::find_if(result.figures.begin(), result.figures.end(),
                                        [name](const Figure &figure) { return figure.name == name; });
        return found == result.figures.end() ? nullptr : &*found;
    }

    RefusingFake fake;
    ManualClock clock;
    FakeWatchdogs dogs{fake, clock};
    // Declared after fake, clock and dogs, so it is destroyed before them and whatever it still
    // has to undo reaches a living fake and model.
    CardGuard guard{fake};
    DeadlineScheduler scheduler{clock};
};

TEST_F(CardCheckWatchdog, HealthyCardCallsInTheWindowsOrderAndEndsStoppedWithNoWaitLeft)
{
    const auto runs = RunCards(1);
    EXPECT_EQ(runs[0]->WatchdogResult().verdict, Verdict::Pass);
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Pass);

    const std::vector<std::string> names = fake.CallNames();
    // Ten calls cover the set-up, the arming, the first status read and two beats of read, then
    // pet. The read before a pet matters: a pet sent to a watchdog that has already timed out
    // would cover up the early time-out.
    const std::vector<std::string> start(names.begin(), names.begin() + 10);
    EXPECT_EQ(start, (std::vector<std::string>{"WDGSetTimeout", "WDGSetResetDuration", "WDGStart",
                                               "WDGHandleIRQ", "WDGReadStatus", "WDGReadStatus", "WDGPet",
                                               "WDGReadStatus", "WDGPet", "WDGReadStatus"}));
    EXPECT_EQ(fake.calls[0], (FakeCall{"WDGSetTimeout", {0, 2000.0}}));
    EXPECT_EQ(fake.calls[1], (FakeCall{"WDGSetResetDuration", {0, 1.0}}));
    // Action 0: no restart; the others restart a real machine.
    EXPECT_EQ(fake.calls[3], (FakeCall{"WDGHandleIRQ", {0, 0}}));
    // After a seen time-out the wait is aborted before the stop, since the abort's answer is what
    // judges the IRQ.
    const std::vector<std::string> end(names.end() - 2, names.end());
    EXPECT_EQ(end, (std::vector<std::string>{"AbortRequest", "WDGStop"}));
    EXPECT_FALSE(dogs.Card(0).counting);
    EXPECT_FALSE(dogs.Card(0).armed);
}

TEST_F(CardCheckWatchdog, PetsOnTheSecondBeatAfterStartAndPollsEveryFiveMillisecondsAfterTheLast)
{
    RunCards(1);
    const ModelWatchdog &dog = dogs.Card(0);
    ASSERT_EQ(dog.starts.size(), 1u);
    ASSERT_EQ(dog.pets.size(), 3u);
    // Measured from the start and not from the pet before, so a beat that drifts by even a little
    // fails: the pets are due at exactly 1, 2 and 3 s.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(dog.pets[k] - dog.starts[0], std::chrono::seconds(k + 1)) << "pet " << k + 1;

    // Every read after the last pet comes at most one poll after the one before.
    Clock::time_point previous = dog.pets.back();
    size_t waits = 0;
    for (const Clock::time_point read : dog.reads) {
        // Leaves out the reads up to and including the moment of the last pet; the ones that
        // remain are the polls for the time-out.
        if (read <= dog.pets.back())
            continue;
        EXPECT_LE(read - previous, 5ms);
        previous = read;
        ++waits;
    }
    // Fails if polling stops early or is done in coarser steps; 2000 / 5 gives about 400 reads,
    // and the bound leaves a few to spare.
    EXPECT_GT(waits, 390u); // 2000 ms at 5 ms
}

struct DelayCase {
    const char *what;
    // How long the model counts after a start or pet before it times out. The check plans for 2000
    // ms whatever stands here.
    Clock::duration countdown;
    double tolerancePercent;
    Verdict verdict;
    const char *reason; // a piece of it; empty for a pass
};

class CardCheckWatchdogDelay : public CardCheckWatchdog, public ::testing::WithParamInterface<DelayCase> {};

// The time-out lies somewhere between the last read that shows counting and the first that does
// not. With reads 2000 and 2005 ms after the pet, a time-out at 2003 ms is at most 2.5 ms from
// their middle, which is the error allowed below.
TEST_P(CardCheckWatchdogDelay, MeasuresTheDelayAfterTheLastPetWithinHalfAPoll)
{
    const DelayCase &c = GetParam();
    dogs.Card(0).countdown = c.countdown;
    WatchdogPlan plan;
    plan.tolerancePercent = c.tolerancePercent;
    const CheckResult result = RunCards(1, plan)[0]->WatchdogResult();

    EXPECT_EQ(result.verdict, c.verdict) << result.reason;
    // An empty piece is found in any text, so for passing rows this line checks nothing.
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    const Figure *delay = FindFigure(result, "delay");
    ASSERT_NE(delay, nullptr);
    ASSERT_TRUE(delay->value);
    EXPECT_LE(std::abs(*delay->value - Ms(c.countdown)), 2.5) << delay->text;
    EXPECT_EQ(delay->unit, "ms");
    // Stopped once the time-out was seen.
    ASSERT_EQ(dogs.Card(0).stops.size(), 1u);
    // The stop may wait for the IRQ's grace period after the time-out, plus one poll for noticing
    // it, but no longer.
    EXPECT_LE(dogs.Card(0).stops[0] - *dogs.Card(0).timedOutAt, WatchdogPlan{}.irqGrace + 5ms);
}

// A tolerance of 5 percent of 2000 ms allows 1900 to 2100 ms. The rows at 1905 and 2095 stay 5 ms
// inside, more than the 2.5 ms the polling leaves open. At 30 percent the range is 1400 to 2600
// ms, so 2500 passes. The 1500 ms row outlasts the 1 s between pets, so it times out only after
// the last one and fails on its delay.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardCheckWatchdogDelay,
    ::testing::Values(DelayCase{"on time", 2000ms, 5.0, Verdict::Pass, ""},
                      DelayCase{"off the poll beat", 2003ms, 5.0, Verdict::Pass, ""},
                      DelayCase{"just within late", 2095ms, 5.0, Verdict::Pass, ""},
                      DelayCase{"just within early", 1905ms, 5.0, Verdict::Pass, ""},
                      DelayCase{"too late", 2110ms, 5.0, Verdict::Fail, "allowed up to 2100 ms"},
                      DelayCase{"too early", 1890ms, 5.0, Verdict::Fail, "allowed from 1900 ms"},
                      DelayCase{"500 ms late", 2500ms, 5.0, Verdict::Fail, "timed out 2500"},
                      DelayCase{"500 ms late, wide tolerance", 2500ms, 30.0, Verdict::Pass, ""},
                      DelayCase{"early but after a pet interval", 1500ms, 5.0, Verdict::Fail,
                                "allowed from 1900 ms"}),
    [](const ::testing::TestParamInfo<DelayCase> &info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "on time" becomes on_time.
        // The rows need descriptions that still differ after this.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST_F(CardCheckWatchdog, ATimeOutBeforeAPetFailsAsEarlyAndStillJudgesTheIrq)
{
    // Shorter than the 1 s to the first pet, so the watchdog runs out at 900 ms and the read just
    // before pet 1 finds it no longer counting.
    dogs.Card(0).countdown = 900ms;
    const auto runs = RunCards(1);
    const CheckResult watchdog = runs[0]->WatchdogResult();
    EXPECT_EQ(watchdog.verdict, Verdict::Fail);
    EXPECT_NE(watchdog.reason.find("timed out early: not counting before pet 1 of 3"), std::string::npos)
        << watchdog.reason;
    // It was never petted after its time-out, and it raised the IRQ all the same.
    EXPECT_TRUE(dogs.Card(0).pets.empty());
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Pass);
    EXPECT_EQ(dogs.Card(0).stops.size(), 1u);
}

TEST_F(CardCheckWatchdog, AWatchdogThatNeverTimesOutFailsAfterTwiceItsTimeOutAndIsStopped)
{
    dogs.Card(0).neverTimesOut = true;
    const auto runs = RunCards(1);
    const CheckResult watchdog = runs[0]->WatchdogResult();
    EXPECT_EQ(watchdog.verdict, Verdict::Fail);
    EXPECT_NE(watchdog.reason.find("did not time out within 4000 ms"), std::string::npos) << watchdog.reason;

    const ModelWatchdog &dog = dogs.Card(0);
    ASSERT_EQ(dog.stops.size(), 1u);
    // Twice the 2000 ms time-out is waited after the last pet, and the stop follows within one 5
    // ms poll.
    EXPECT_GE(dog.stops[0] - dog.pets.back(), 4000ms);
    EXPECT_LE(dog.stops[0] - dog.pets.back(), 4005ms);
    EXPECT_FALSE(dog.running);
    // No time-out, nothing to judge the IRQ by; the wait is aborted all the same.
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Skip);
    EXPECT_FALSE(dog.armed);
    ASSERT_EQ(dog.aborts.size(), 1u);
    const std::vector<std::string> names = fake.CallNames();
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"WDGStop", "AbortRequest"})); // stopped first
}

struct SlowCallCase {
    const char *what;
    // How long a status read takes in the model; the clock moves on by this during the call. The
    // pet takes half as long.
    Clock::duration readLength;
    Clock::duration countdown;
    Verdict verdict;
    const char *reason; // a piece of it; empty for a pass
};

class CardCheckWatchdogSlowCalls : public CardCheckWatchdog,
                                   public ::testing::WithParamInterface<SlowCallCase> {};

// A read of 200 ms cannot place a time-out within the ±100 ms allowed: such
// a card neither passes when late nor fails when perfect.
TEST_P(CardCheckWatchdogSlowCalls, TheVerdictHoldsForTheWholeIntervalTheReadsLeaveOpen)
{
    const SlowCallCase &c = GetParam();
    dogs.Card(0).readLength = c.readLength;
    dogs.Card(0).petLength = c.readLength / 2;
    dogs.Card(0).countdown = c.countdown;
    const CheckResult result = RunCards(1)[0]->WatchdogResult();
    EXPECT_EQ(result.verdict, c.verdict) << result.reason;
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    const Figure *delay = FindFigure(result, "delay");
    const Figure *uncertainty = FindFigure(result, "uncertainty");
    ASSERT_TRUE(delay && uncertainty);
    // The true delay lies within the reported one and its uncertainty.
    EXPECT_LE(std::abs(*delay->value - Ms(c.countdown)), *uncertainty->value + 0.1)
        << delay->text << " " << uncertainty->text;
    // A read of 200 ms leaves at least 100 ms open to either side, which alone uses up the whole
    // tolerance of 5 percent.
    EXPECT_GE(*uncertainty->value, Ms(c.readLength) / 2);
}

// With slow reads the verdict depends on whether the whole interval lies on one side of a limit.
// At 2150 ms it reaches across 2100 ms and stays open; at 2600 and 1500 ms it lies wholly outside
// 1900 to 2100 ms, so the card fails in spite of the uncertainty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardCheckWatchdogSlowCalls,
    ::testing::Values(
        SlowCallCase{"quick reads, on time", 1ms, 2000ms, Verdict::Pass, ""},
        SlowCallCase{"slow reads, on time", 200ms, 2000ms, Verdict::Inconclusive,
                     "status reads took 200 ms, the last pet took 100 ms; the time-out lies between "},
        SlowCallCase{"slow reads, 7.5 percent late", 200ms, 2150ms, Verdict::Inconclusive,
                     "allowed from 1900 ms to 2100 ms"},
        SlowCallCase{"slow reads, far too late", 200ms, 2600ms, Verdict::Fail, "too late: timed out"},
        SlowCallCase{"slow reads, far too early", 200ms, 1500ms, Verdict::Fail, "too early: timed out"}),
    [](const ::testing::TestParamInfo<SlowCallCase> &info) {
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST_F(CardCheckWatchdog, AStallOfTheProgramDuringThePetsIsInconclusiveNotAnEarlyTimeOut)
{
    // 1.5 s without a turn from just before pet 2 is due: the card times
    // out, rightly, 2 s after pet 1.
    const Clock::time_point started = clock.now();
    // The task holds the scheduler from 1900 to 3400 ms. Pet 2 was due at 2000, hence the 1400 ms
    // in the reason. The time-out at 3000 ms falls inside the stall, so it is the program's delay
    // and not the card that explains it.
    scheduler.At(started + 1900ms, [this] { clock.Advance(1500ms); });
    const auto runs = RunCards(1);
    const CheckResult watchdog = runs[0]->WatchdogResult();
    EXPECT_EQ(watchdog.verdict, Verdict::Inconclusive) << watchdog.reason;
    EXPECT_NE(watchdog.reason.find("pet 2 went out 1400 ms late: the watchdog timed out between"),
              std::string::npos)
        << watchdog.reason;
    // The time-out was seen: the IRQ is judged.
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Pass);
    EXPECT_FALSE(dogs.Card(0).running);
}

TEST_F(CardCheckWatchdog, APetLateEnoughToHideATimeOutMakesAnOnTimeMeasurementInconclusive)
{
    const Clock::time_point started = clock.now();
    // The stall lasts from 1900 to 2900 ms, so pet 2 is 900 ms late and follows pet 1 by 1900 ms.
    // That is under the model's 2000 ms, so nothing timed out here, but it is as long as the
    // shortest delay the tolerance allows.
    scheduler.At(started + 1900ms, [this] { clock.Advance(1000ms); }); // pet 2 at 2.9 s
    dogs.Card(0).raisesIrq = false; // a wait still pending is no proof of an IRQ that may have come
    const auto runs = RunCards(1);
    const CheckResult watchdog = runs[0]->WatchdogResult();
    EXPECT_EQ(watchdog.verdict, Verdict::Inconclusive) << watchdog.reason;
    EXPECT_NE(watchdog.reason.find("pet 2 went out 900 ms late"), std::string::npos) << watchdog.reason;
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Fail);
    const Figure *late = FindFigure(watchdog, "latest pet late by");
    ASSERT_NE(late, nullptr);
    // The reason and this figure give the same lateness, so a reader can see how far the beat was
    // off.
    EXPECT_EQ(late->text, "900 ms");
}

TEST_F(CardCheckWatchdog, AStatusBitThatNeverRisesFailsTheWatchdogAndLeavesTheIrqUnjudged)
{
    // Overrides the status the model has just set, so every read shows a watchdog that is not
    // counting although it runs.
    dogs.then = [this](const FakeCall &call) {
        if (call.name == "WDGReadStatus")
            fake.Card(0).statusCells = {0u};
    };
    const auto runs = RunCards(1);
    EXPECT_EQ(runs[0]->WatchdogResult().verdict, Verdict::Fail);
    // The first read after the start already settles the check, before a pet is sent. The watchdog
    // was started all the same, so it still has to be stopped and its wait aborted.
    EXPECT_EQ(runs[0]->WatchdogResult().reason, "the status shows the watchdog not counting after WDGStart");
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Skip);
    EXPECT_EQ(runs[0]->IrqResult().reason, "the watchdog check saw no time-out to raise the IRQ");
    EXPECT_FALSE(dogs.Card(0).running);
    EXPECT_FALSE(dogs.Card(0).armed);
}

TEST_F(CardCheckWatchdog, ACardWithSlowCallsDelaysOnlyItself)
{
    // Every read and pet of card 0 holds the one shared clock for 200 ms. Card 1 keeps its beat
    // only because the scheduler lets its pets and polls go ahead of slow calls that would run
    // over them.
    dogs.Card(0).readLength = 200ms;
    dogs.Card(0).petLength = 200ms;
    const auto runs = RunCards(2);
    const CheckResult quick = runs[1]->WatchdogResult(), slow = runs[0]->WatchdogResult();
    EXPECT_EQ(quick.verdict, Verdict::Pass) << quick.reason << " / card 0: " << slow.reason;
    // The figure appears only when a pet went out late, so its absence shows that card 1's pets
    // were on time.
    EXPECT_EQ(FindFigure(quick, "latest pet late by"), nullptr);
    const Figure *uncertainty = FindFigure(quick, "uncertainty");
    ASSERT_NE(uncertainty, nullptr);
    EXPECT_LE(*uncertainty->value, 2.5);
    // A pass or an open verdict are both acceptable for the slow card; what must not happen is a
    // failure caused by its slow calls.
    EXPECT_NE(slow.verdict, Verdict::Fail) << slow.reason;
}

struct IrqCase {
    const char *what;
    bool raisesIrq;
    // Time from the time-out until the model raises the IRQ and thereby takes the armed wait.
    Clock::duration irqDelay;
    Verdict verdict;
};

class CardCheckIrq : public CardCheckWatchdog, public ::testing::WithParamInterface<IrqCase> {};

// The check cannot observe the IRQ directly. It waits out the grace period after the time-out and
// then aborts the wait: if the library finds none pending, the IRQ has taken it; if one is still
// there, no IRQ came in time.
TEST_P(CardCheckIrq, AbortRequestAfterTheTimeOutTellsWhetherTheIrqWasTaken)
{
    const IrqCase &c = GetParam();
    dogs.Card(0).raisesIrq = c.raisesIrq;
    dogs.Card(0).irqDelay = c.irqDelay;
    const auto runs = RunCards(1);
    EXPECT_EQ(runs[0]->WatchdogResult().verdict, Verdict::Pass);
    const CheckResult irq = runs[0]->IrqResult();
    EXPECT_EQ(irq.verdict, c.verdict) << irq.reason;
    // Aborted once, the time it was judged; no wait is left armed.
    EXPECT_EQ(dogs.Card(0).aborts.size(), 1u);
    EXPECT_FALSE(dogs.Card(0).armed);
}

// The grace period lies between the rows: an IRQ after 200 ms still counts, one after 400 ms finds
// its wait already aborted.
INSTANTIATE_TEST_SUITE_P(Cases, CardCheckIrq,
                         ::testing::Values(IrqCase{"taken", true, 0ms, Verdict::Pass},
                                           IrqCase{"taken a little late", true, 200ms, Verdict::Pass},
                                           IrqCase{"taken too late", true, 400ms, Verdict::Fail},
                                           IrqCase{"never raised", false, 0ms, Verdict::Fail}));

TEST_F(CardCheckWatchdog, WithoutTheIrqCheckNoWaitIsArmedOrAborted)
{
    WatchdogPlan plan;
    // The watchdog is judged as before, and the abort is left out together with the arming: a wait
    // that was not armed needs no undoing.
    plan.armIrq = false;
    const auto runs = RunCards(1, plan);
    EXPECT_EQ(runs[0]->WatchdogResult().verdict, Verdict::Pass);
    EXPECT_TRUE(fake.CallsTo("WDGHandleIRQ").empty());
    EXPECT_TRUE(fake.CallsTo("AbortRequest").empty());
    EXPECT_EQ(fake.CallsTo("WDGStop").size(), 1u);
}

TEST_F(CardCheckWatchdog, AFailedStatusReadEndsTheCheckWithTheStatusAndStopsTheWatchdog)
{
    dogs.then = [this](const FakeCall &call) {
        // Strikes once pet 2 has gone out, so the failing read is the one before pet 3, as the
        // reason says. Pets 1 and 2 run undisturbed.
        if (call.name == "WDGPet" && dogs.Card(0).pets.size() == 2)
            fake.Card(0).statusReadStatus = 6;
    };
    const auto runs = RunCards(1);
    const CheckResult watchdog = runs[0]->WatchdogResult();
    EXPECT_EQ(watchdog.verdict, Verdict::Fail);
    EXPECT_EQ(watchdog.reason, "WDGReadStatus answered status 6 before pet 3 of 3");
    EXPECT_EQ(runs[0]->IrqResult().verdict, Verdict::Skip);
    EXPECT_EQ(fake.CallsTo("WDGStop").size(), 1u);
    // A check that ends early still undoes both the start and the wait armed along with it.
    EXPECT_EQ(fake.CallsTo("AbortRequest").size(), 1u);
}

struct RefusalCase {
    const char *operation;
    uint32_t status;
    Verdict watchdog;
    const char *watchdogReason;
    Verdict irq;
    const char *irqReason;
    // Whether WDGStart is called at all, not whether it succeeds. The row that refuses it has true
    // here too: a refused start may still have left something running, so one stop is expected.
    bool started;
};

TEST_F(CardCheckWatchdog, ARefusedCallEndsTheCheckWithItsStatusAndLeavesNothingRunning)
{
    const char *const kNoTimeOut = "the watchdog check saw no time-out to raise the IRQ";
    const RefusalCase cases[] = {
        {"WDGSetTimeout", 3, Verdict::Fail, "WDGSetTimeout answered status 3 for 2000 ms", Verdict::Skip,
         kNoTimeOut, false},
        {"WDGSetResetDuration", 3, Verdict::Fail, "WDGSetResetDuration answered status 3 for 1 s",
         Verdict::Skip, kNoTimeOut, false},
        {"WDGStart", 5, Verdict::Fail, "WDGStart answered status 5", Verdict::Skip, kNoTimeOut, true},
        {"WDGPet", 6, Verdict::Fail, "WDGPet answered status 6 for pet 1", Verdict::Skip, kNoTimeOut, true},
        {"WDGHandleIRQ", 3, Verdict::Pass, "", Verdict::Fail, "WDGHandleIRQ answered status 3", true},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.operation);
        // All rows share one fake, model, guard and scheduler. The call log and the model are
        // reset so that the counts below belong to one row; a leftover effect or task from one row
        // would disturb the next.
        fake.ClearCalls();
        fake.refusals = {{c.operation, c.status}};
        dogs.Card(0) = {};
        const auto runs = RunCards(1);
        // A refused WDGHandleIRQ is the one row where the watchdog passes, since the measurement
        // goes on without the wait; the refusals before or during the measurement end it.
        EXPECT_EQ(runs[0]->WatchdogResult().verdict, c.watchdog);
        EXPECT_EQ(runs[0]->WatchdogResult().reason, c.watchdogReason);
        EXPECT_EQ(runs[0]->IrqResult().verdict, c.irq);
        EXPECT_EQ(runs[0]->IrqResult().reason, c.irqReason);
        // What was started is stopped; a wait is aborted whether or not arming failed.
        EXPECT_EQ(fake.CallsTo("WDGStart").size(), c.started ? 1u : 0u);
        EXPECT_EQ(fake.CallsTo("WDGStop").size(), c.started ? 1u : 0u);
        // Compares counts instead of expecting one: when WDGSetTimeout is refused the run ends
        // before arming, and both counts are 0.
        EXPECT_EQ(fake.CallsTo("AbortRequest").size(), fake.CallsTo("WDGHandleIRQ").size());
        EXPECT_FALSE(dogs.Card(0).counting);
    }
}

TEST_F(CardCheckWatchdog, EightCardsTakeAsLongAsOneAndEachKeepsItsOwnBeat)
{
    RunCards(1);
    // The single run on the fixture's clock sets the measure; the eight cards get a clock of their
    // own that starts afresh.
    const Clock::duration one = clock.Elapsed();

    FakeCardLibrary eightFake(8);
    ManualClock eightClock;
    FakeWatchdogs eightDogs(eightFake, eightClock);
    DeadlineScheduler eightScheduler(eightClock);
    std::vector<std::unique_ptr<WatchdogRun>> runs;
    {
        // The scope ends the guard before the results are examined. The runs live on outside it,
        // but from then on they are only asked for results.
        CardGuard eightGuard(eightFake);
        for (int32_t card = 0; card < 8; ++card) {
            // Gives each card its own delay, so a result that ends up with the wrong card shows:
            // card 7 has to report about 2007 ms. The extra 7 ms fit within the 10 ms allowed on
            // the total time.
            eightDogs.Card(card).countdown = 2000ms + card * 1ms;
            runs.push_back(
                std::make_unique<WatchdogRun>(eightFake, eightGuard, eightScheduler, card, WatchdogPlan{}));
            runs.back()->Start();
        }
        ASSERT_TRUE(eightScheduler.Run({}));
    }
    EXPECT_LE(eightClock.Elapsed(), one + 10ms);
    for (int32_t card = 0; card < 8; ++card) {
        SCOPED_TRACE("card " + std::to_string(card));
        EXPECT_EQ(runs[size_t(card)]->WatchdogResult().verdict, Verdict::Pass);
        EXPECT_EQ(runs[size_t(card)]->IrqResult().verdict, Verdict::Pass);
        const ModelWatchdog &dog = eightDogs.Card(card);
        ASSERT_EQ(dog.pets.size(), 3u);
        EXPECT_EQ(dog.pets.back() - dog.starts[0], 3s);
        EXPECT_EQ(dog.stops.size(), 1u);
        const CheckResult result = runs[size_t(card)]->WatchdogResult();
        const double delay = *FindFigure(result, "delay")->value;
        EXPECT_LE(std::abs(delay - (2000.0 + card)), 2.5);
    }
    // Interleaved: every card started before the first pet of any.
    const std::vector<std::string> names = eightFake.CallNames();
    const auto firstPet = std::find(names.begin(), names.end(), "WDGPet");
    // One run after the other would put card 0's pets before the start of card 1, and the count
    // would be 1 and not 8.
    EXPECT_EQ(std::count(names.begin(), firstPet, "WDGStart"), 8);
}

// The whole run: quick checks card by card, then the timed ones, with the
// guard around it.
class CardCheckRun : public ::testing::Test {
protected:
    CardCheckRun()
    {
        // With these readings the selected quick checks pass, so a failing verdict in a test below
        // comes from what that test changes.
        for (int32_t card = 0; card < 3; ++card)
            fake.Card(card).analogReadings = {35, 45, 12000, 3300, 650, 1500};
        settings.selected.fill(true);
        settings.selected[size_t(CheckId::Loopback)] = false;
    }

    std::vector<CardReport> Run(const RunHooks &hooks = {})
    {
        // The cards are read before the hooks come into play, so a stop given in hooks cannot
        // shorten the list.
        return RunChecks(fake, clock, ReadCards(fake, {0, 1, 2}), settings, hooks);
    }

    // Each WDGStart and WDGHandleIRQ of a card is followed by a WDGStop and
    // an AbortRequest of the same card.
    void ExpectEverythingUndone()
    {
        for (int32_t card = 0; card < 3; ++card) {
            SCOPED_TRACE("card " + std::to_string(card));
            const ModelWatchdog &dog = dogs.Card(card);
            if (!dog.starts.empty()) {
                ASSERT_FALSE(dog.stops.empty());
                // Compares the last stop with the last start: a stop before a restart would not
                // count.
                EXPECT_GE(dog.stops.back(), dog.starts.back());
            }
            EXPECT_FALSE(dog.running);
            EXPECT_FALSE(dog.armed);
        }
        size_t sirens = 0, offs = 0;
        // A vendor write with 0x8000 as its fourth argument turns the sound off, as in the guard's
        // undo; any other is counted as turning it on. Equal counts mean that no siren is left on.
        for (const FakeCall &call : fake.CallsTo("GenericVendorWrite"))
            ++(call.args[3] == 0x8000 ? offs : sirens);
        EXPECT_EQ(sirens, offs);
    }

    FakeCardLibrary fake{3};
    ManualClock clock;
    FakeWatchdogs dogs{fake, clock};
    CheckSettings settings;
};

TEST_F(CardCheckRun, ReportsEverySelectedCheckInTableOrderForEveryCard)
{
    const std::vector<CardReport> reports = Run();
    ASSERT_EQ(reports.size(), 3u);
    for (const CardReport &report : reports) {
        std::vector<std::string_view> names;
        for (const CheckResult &result : report.results) {
            names.push_back(Check(result.check).name);
            EXPECT_EQ(result.verdict, Verdict::Pass) << Check(result.check).name << ": " << result.reason;
        }
        // The reporting order is not the running order: inputs stands after watchdog and irq here,
        // though the quick checks run before the first watchdog starts.
        EXPECT_EQ(names, (std::vector<std::string_view>{"identity", "temperature", "status", "watchdog",
                                                        "irq", "inputs", "sound"}));
    }
    ExpectEverythingUndone();
    // The quick checks come before any watchdog starts.
    const std::vector<std::string> calls = fake.CallNames();
    const auto firstStart = std::find(calls.begin(), calls.end(), "WDGStart");
    EXPECT_EQ(std::find(firstStart, calls.end(), "WDGReadTemp"), calls.end());
}

TEST_F(CardCheckRun, TheIrqCheckAloneStillRunsTheWatchdogsSequenceButReportsOnlyItself)
{
    settings.selected.fill(false);
    settings.selected[size_t(CheckId::Irq)] = true;
    const std::vector<CardReport> reports = Run();
    ASSERT_EQ(reports[0].results.size(), 1u);
    EXPECT_EQ(reports[0].results[0].check, CheckId::Irq);
    EXPECT_EQ(reports[0].results[0].verdict, Verdict::Pass);
    // Three pets on each of three cards: the sequence runs in full even though the watchdog's own
    // result is not asked for.
    EXPECT_EQ(fake.CallsTo("WDGPet").size(), 9u);
}

TEST_F(CardCheckRun, AStopRequestStopsEveryWatchdogAndAbortsEveryWaitWithinOneSlice)
{
    // Leaves quick checks, which are done before the stop, and the two timed ones, which it
    // interrupts, so the loop at the end can tell the verdict from the check alone.
    settings.selected[size_t(CheckId::Sound)] = false;
    // Long before the last pet, due 3 s after the start, so no watchdog has come to its time-out
    // when the stop arrives.
    const Clock::time_point requested = clock.now() + 1500ms;
    RunHooks hooks;
    hooks.stopRequested = [&] { return clock.now() >= requested; };
    const std::vector<CardReport> reports = Run(hooks);

    ExpectEverythingUndone();
    for (int32_t card = 0; card < 3; ++card) {
        const ModelWatchdog &dog = dogs.Card(card);
        ASSERT_EQ(dog.stops.size(), 1u);
        EXPECT_LE(dog.stops[0] - requested, DeadlineScheduler::kStopCheckInterval);
        EXPECT_EQ(dog.aborts.size(), 1u);
    }
    for (const CardReport &report : reports)
        for (const CheckResult &result : report.results) {
            const bool timed = result.check == CheckId::Watchdog || result.check == CheckId::Irq;
            EXPECT_EQ(result.verdict, timed ? Verdict::Fail : Verdict::Pass);
            if (timed) {
                EXPECT_EQ(result.reason, kInterruptedReason);
            }
        }
}

TEST_F(CardCheckRun, AnExceptionFromTheLibraryLeavesNoWatchdogRunningNoWaitArmedNoSirenOn)
{
    dogs.then = [this](const FakeCall &call) {
        // Throws in the second pet of card 1, while the watchdogs and waits of all three cards are
        // active. The exception has to reach the caller, and on its way out the guard undoes the
        // other cards as well.
        if (call.name == "WDGPet" && call.args[0] == 1 && dogs.Card(1).pets.size() == 2)
            throw std::runtime_error("card library crashed");
    };
    EXPECT_THROW(Run(), std::runtime_error);
    ExpectEverythingUndone();
    // Exactly one stop and one abort per card: nothing is missed and nothing undone twice.
    EXPECT_EQ(fake.CallsTo("WDGStop").size(), 3u);
    EXPECT_EQ(fake.CallsTo("AbortRequest").size(), 3u);
}

TEST_F(CardCheckRun, ReadCardsTouchesOnlyTheCardsAskedFor)
{
    fake.Card(0).id = fake.Card(1).id = fake.Card(2).id = 0x8081;
    const std::vector<ListedCard> listed = ReadCards(fake, {2});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].index, 2);
    // The at() throws for a call without arguments, so the reading may not fall back on a call
    // that concerns no card.
    for (const FakeCall &call : fake.calls)
        EXPECT_EQ(call.args.at(0), 2.0) << call;
    EXPECT_EQ(fake.CallsTo("WDGInit").size(), 1u);
}

TEST(CardCheckCount, ListsNoneBelowOneAndAtMostTheCardListsLimit)
{
    FakeCardLibrary fake;
    // The listed count is held between 0 and kMaxCardCount, so -1 gives 0 and INT32_MAX gives the
    // limit. The reported count stays as the library gave it, which lets a caller notice the
    // difference.
    for (const auto &[reported, listed] : std::vector<std::pair<int32_t, int32_t>>{
             {-1, 0}, {0, 0}, {1, 1}, {kMaxCardCount, kMaxCardCount}, {INT32_MAX, kMaxCardCount}}) {
        fake.count = reported;
        const CardCount count = CountCards(fake);
        EXPECT_EQ(count.reported, reported);
        EXPECT_EQ(count.listed, listed) << reported;
    }
}

} // namespace
