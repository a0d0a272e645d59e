// The simulated card library: its scenario parser and card model, driven with
// a hand-moved clock, and the exported operations of libtravosk.so itself.
#include "cards/travosk.h"
#include "sim/Scenario.h"
#include "sim/SimulatedCards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = SimulatedCards::Clock;

namespace {

// Reports a parse error without stopping the test. An ASSERT cannot be used because this function
// returns a value, so on failure the caller goes on with a default-constructed Scenario instead of
// reading an empty optional.
Scenario ParseOrFail(std::string_view text)
{
    std::string error;
    std::optional<Scenario> scenario = ParseScenario(text, error);
    EXPECT_TRUE(scenario) << text << ": " << error;
    return scenario.value_or(Scenario{});
}

// What a hanging call throws in these tests, to get out of it.
struct Hung {};

// Simulated cards on a clock that moves only when the test says so, with
// every trace line kept. A slow call moves the clock by its delay; a hanging
// call throws Hung.
class SimulatorTest : public testing::Test {
protected:
    // A test that needs another scenario calls Build again, which replaces these default cards
    // before they have been used.
    SimulatorTest() { Build(DefaultScenario()); }

    // Replaces the cards and empties the trace but leaves the clock where it stands. Times in
    // trace lines count from the building of the cards, so a time-out 100 ms after a start at one
    // second reads 1.100 s although the clock itself began at one hour.
    void Build(Scenario scenario)
    {
        trace.clear();
        // The functions passed here reach the fixture through this, so the cards must not outlive
        // it. The second waiting function has to leave by an exception: it stands for a wait
        // without end, and returning from it would let the call go on.
        cards = std::make_unique<SimulatedCards>(
            std::move(scenario), [this](const std::string &line) { trace.push_back(line); },
            [this] { return now; },
            SimulatedCards::Waiting{[this](Clock::duration delay) { now += delay; }, [] { throw Hung{}; }});
    }
    void Build(std::string_view scenarioText) { Build(ParseOrFail(scenarioText)); }

    void Advance(Clock::duration step) { now += step; }

    // The card takes its time-out through a pointer to a double. The ASSERT leaves only this
    // helper when it fails; the calling test is marked as failed but runs on.
    void SetTimeout(double milliseconds, int card = 0)
    {
        ASSERT_EQ(cards->WDGSetTimeout(card, &milliseconds), 0u);
    }

    // Reading the status also makes the cards notice a time-out that is due, so tests call this
    // after moving the clock. It gives 1 while the watchdog counts and 0 once it has timed out or
    // been stopped.
    uint32_t Status(int card = 0)
    {
        // Neither 0 nor 1, so a call that reports success without writing the status fails the
        // test instead of passing by chance.
        uint32_t status = 0xDEAD;
        EXPECT_EQ(cards->WDGReadStatus(card, &status), 0u);
        return status;
    }

    // Compares whole lines, prefix included. Use TracedContaining where only part of a line
    // matters or where a message must be absent in any form.
    bool Traced(const std::string &line) const
    {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }
    bool TracedContaining(std::string_view text) const
    {
        return std::any_of(trace.begin(), trace.end(),
                           [text](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    // Moved by Advance and by the delays of slow calls. The cards read it through a lambda, so a
    // change is seen at their next call.
    Clock::time_point now = Clock::time_point(1h);
    std::vector<std::string> trace;
    // Declared last and therefore destroyed first, while the trace and the clock that its
    // functions refer to still exist.
    std::unique_ptr<SimulatedCards> cards;
};

// ---- Watchdog --------------------------------------------------------------

using Watchdog = SimulatorTest;

// Fixes both the starting point and the boundary. The second that passes before the start does not
// count, the watchdog still runs at 99 ms, and it has timed out at exactly 100 ms, not just after
// it.
TEST_F(Watchdog, TimesOutWhenTheSetTimePassesWithoutPets)
{
    SetTimeout(100.0);
    Advance(1s);
    cards->WDGStart(0);
    EXPECT_EQ(Status(), 1u);
    Advance(99ms);
    EXPECT_EQ(Status(), 1u);
    Advance(1ms);
    EXPECT_EQ(Status(), 0u);
}

// Nothing is called during the five seconds, so the time-out is noticed at 6 s. The line must
// still carry the moment it was due: started at 1 s plus 100 ms gives 1.100 s.
TEST_F(Watchdog, TimeOutLineCarriesTheMomentEvenWhenNoticedLater)
{
    SetTimeout(100.0);
    Advance(1s);
    cards->WDGStart(0);
    Advance(5s);
    EXPECT_EQ(Status(), 0u);
    EXPECT_TRUE(
        Traced("travosk-sim: card 0: watchdog timed out at 1.100 s, 100 ms after the last start or pet"));
}

// GetNumCards takes no card number, yet it has to bring card 1 up to date. This shows that overdue
// time-outs are looked for on all cards, not just on the one that a call names.
TEST_F(Watchdog, AnyCallNoticesATimeOutOnAnyCard)
{
    SetTimeout(100.0, 1);
    cards->WDGStart(1);
    Advance(200ms);
    cards->GetNumCards();
    EXPECT_TRUE(TracedContaining("card 1: watchdog timed out"));
}

// The start alone would end at 100 ms. The pet at 80 ms moves the end to 180 ms, so the watchdog
// counts at 160 ms and has timed out at 180 ms.
TEST_F(Watchdog, PetRestartsTheCountdown)
{
    SetTimeout(100.0);
    cards->WDGStart(0);
    Advance(80ms);
    cards->WDGPet(0);
    Advance(80ms);
    EXPECT_EQ(Status(), 1u) << "160 ms after the start, 80 ms after the pet";
    Advance(20ms);
    EXPECT_EQ(Status(), 0u);
    EXPECT_TRUE(Traced("travosk-sim: card 0: watchdog petted"));
}

// Three pets at 1, 2 and 3 seconds each renew the 2000 ms countdown. The last one puts the
// time-out at 5 s, so 1999 ms later the watchdog still runs and one millisecond after that it does
// not.
TEST_F(Watchdog, TheProgramsTimingTestSeesItsTimeOutTwoSecondsAfterTheLastPet)
{
    double timeout = 2000.0, duration = 1.0;
    cards->WDGSetTimeout(0, &timeout);
    cards->WDGSetResetDuration(0, &duration);
    cards->WDGStart(0);
    for (int pet = 0; pet < 3; ++pet) {
        Advance(1s);
        ASSERT_EQ(Status(), 1u);
        cards->WDGPet(0);
    }
    Advance(1999ms);
    EXPECT_EQ(Status(), 1u);
    Advance(1ms);
    EXPECT_EQ(Status(), 0u);
}

// A stopped watchdog reads 0 just like one that timed out, so the status cannot tell them apart.
// The trace does: no time-out line may appear, and the pet must be reported as ignored.
TEST_F(Watchdog, StopEndsTheCountdownAndLaterPetsAreIgnored)
{
    SetTimeout(100.0);
    cards->WDGStart(0);
    cards->WDGStop(0);
    EXPECT_EQ(Status(), 0u);
    cards->WDGPet(0);
    EXPECT_EQ(Status(), 0u);
    Advance(1s);
    EXPECT_FALSE(TracedContaining("timed out"));
    EXPECT_TRUE(Traced("travosk-sim: card 0: watchdog stopped"));
    EXPECT_TRUE(Traced("travosk-sim: card 0: watchdog pet ignored, watchdog stopped"));
}

// A time-out differs from a stop here. Both read 0, but after a time-out a pet starts a new
// countdown, while after a stop it has no effect.
TEST_F(Watchdog, PetAfterATimeOutReloadsAWatchdogThatWasNotStopped)
{
    SetTimeout(100.0);
    cards->WDGStart(0);
    Advance(150ms);
    ASSERT_EQ(Status(), 0u);
    cards->WDGPet(0);
    EXPECT_EQ(Status(), 1u);
}

// Setting 500 ms while a countdown runs does not move its end, which stays at 100 ms. The second
// start is the first to use the new value, so the watchdog still counts 499 ms after it.
TEST_F(Watchdog, NewTimeOutAppliesFromTheNextStartOrPet)
{
    SetTimeout(100.0);
    cards->WDGStart(0);
    SetTimeout(500.0);
    Advance(100ms);
    EXPECT_EQ(Status(), 0u);
    cards->WDGStart(0);
    Advance(499ms);
    EXPECT_EQ(Status(), 1u);
}

// The bad values cover different checks: NaN fails every ordered comparison, infinity is positive
// but not finite, and 1e300 is finite but far beyond what the clock's duration can hold. The final
// countdown of 100 ms proves that none of them replaced the accepted value.
TEST_F(Watchdog, RefusesTimeOutsThatAreNotPositiveOrTooLargeAndKeepsTheOldOne)
{
    SetTimeout(100.0);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        double value = bad;
        EXPECT_EQ(cards->WDGSetTimeout(0, &value), sim_status::kInvalidArgument) << bad;
    }
    double badDuration = -1.0;
    EXPECT_EQ(cards->WDGSetResetDuration(0, &badDuration), sim_status::kInvalidArgument);
    cards->WDGStart(0);
    Advance(100ms);
    EXPECT_EQ(Status(), 0u);
}

// The scenario's 500 ms stands in for the 2000 ms that was set, after a start and again after a
// pet. The time-out line also gives the 500 ms that really passed.
TEST_F(Watchdog, EarlyScenarioEndsEveryCountdownAfterItsOwnTime)
{
    Build("card1.early=500");
    SetTimeout(2000.0, 1);
    cards->WDGStart(1);
    Advance(500ms);
    EXPECT_EQ(Status(1), 0u);
    EXPECT_TRUE(TracedContaining("card 1: watchdog timed out at 0.500 s, 500 ms after"));
    cards->WDGPet(1);
    Advance(499ms);
    EXPECT_EQ(Status(1), 1u);
}

// The lateness is added to the countdown, whether that comes from the time-out set or from the
// early value. With early=300 and late=200 the end comes after 500 ms and the 2000 ms set plays no
// part. The largest case is 86400000 + 86400000 = 172800000 ms, or 48 hours.
TEST_F(Watchdog, LateScenarioEndsEveryCountdownThatMuchAfterItsTime)
{
    const struct {
        std::string_view scenario;
        double timeoutMs;
        Clock::duration countdown;
        std::string_view traceEnd; // of the time-out line
    } cases[] = {
        {"card0.late=500", 2000.0, 2500ms, "2500 ms after the last start or pet, 500 ms late"},
        {"card0.late=0", 2000.0, 2000ms, "2000 ms after the last start or pet"},
        {"card0.late=86400000", 86'400'000.0, 48h,
         "172800000 ms after the last start or pet, 86400000 ms late"},
        {"card0.early=300;card0.late=200", 2000.0, 500ms, "500 ms after the last start or pet, 200 ms late"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        Build(c.scenario);
        SetTimeout(c.timeoutMs);
        SetTimeout(c.timeoutMs, 1);
        // The pet in the second round comes after the first round's time-out, so it reloads a
        // timed-out watchdog and shows that the lateness holds for later countdowns too.
        for (int round = 0; round < 2; ++round) { // after the start, then after a pet
            round == 0 ? cards->WDGStart(0) : cards->WDGPet(0);
            // Card 1 is started afresh in both rounds, so the two cards count from the same moment
            // and can be compared after the same span.
            cards->WDGStart(1);
            Advance(c.countdown - 1ms);
            EXPECT_EQ(Status(), 1u) << "round " << round;
            Advance(1ms);
            EXPECT_EQ(Status(), 0u) << "round " << round;
            // Searching from the back finds this round's line; the trace still holds the one from
            // the round before.
            const auto line = std::find_if(trace.rbegin(), trace.rend(), [](const std::string &l) {
                return l.starts_with("travosk-sim: card 0: watchdog timed out at ");
            });
            ASSERT_NE(line, trace.rend());
            EXPECT_TRUE(line->ends_with(c.traceEnd)) << *line;
            // Card 1 has no scenario settings and follows the time-out set. After 2500 ms its 2000
            // ms are over and it reads 0, but in the case that ends after 500 ms it must still
            // read 1.
            const bool card1Due = c.countdown >= std::chrono::duration<double, std::milli>(c.timeoutMs);
            EXPECT_EQ(Status(1), card1Due ? 0u : 1u) << "card 1 keeps the time-out that was set";
        }
    }
}

// ---- Slow and hanging calls ---------------------------------------------------

using SlowCall = SimulatorTest;

// A slow call looks at or changes the card in the middle of its delay, not at its beginning or
// end. The tests of time-outs during slow calls depend on that moment, so the instants here are
// chosen to hit it exactly.
TEST_F(SlowCall, TakesItsDelayAndDoesItsWorkHalfWay)
{
    // Delays are milliseconds, in decimal or hex: the pet's 0x64 is 100 ms. The status read takes
    // 200 ms.
    Build("card0.slow.WDGReadStatus=200;card0.slow.WDGPet=0x64");
    SetTimeout(100.0);
    SetTimeout(100.0, 1);
    cards->WDGStart(0);
    cards->WDGStart(1);
    const Clock::time_point before = now;
    // The read begins at 0 ms and looks at the card at 100 ms, which is just when the countdown
    // ends. It returns at 200 ms with the 0 that it found.
    EXPECT_EQ(Status(0), 0u) << "read 100 ms into the call, at the time-out";
    EXPECT_EQ(now - before, 200ms);

    cards->WDGPet(0);
    // The pet adds its own 100 ms to the 200 ms of the read.
    EXPECT_EQ(now - before, 300ms);
    EXPECT_TRUE(Traced("travosk-sim: card 0: watchdog petted"));
    Advance(49ms);
    uint32_t status = 0;
    // Card 1's calls and card 0's other calls take no time.
    ASSERT_EQ(cards->WDGReadStatus(1, &status), 0u);
    EXPECT_EQ(now - before, 349ms);
    ASSERT_EQ(cards->WDGPet(0) + cards->WDGStart(1), 0u) << "card 1 counts again";
    EXPECT_EQ(now - before, 449ms);
    EXPECT_EQ(Status(1), 1u);
    EXPECT_EQ(now - before, 449ms);
}

// The exception leaves the pet before it reaches the card, so the countdown from the start runs
// out as if there had been no pet. The stop that follows shows that the hang belongs to one
// operation and does not lock up the card, nor the other card.
TEST_F(SlowCall, HangingCallDoesNothingAndSaysSoInTheTrace)
{
    Build("card1.hang=WDGPet");
    SetTimeout(100.0, 1);
    cards->WDGStart(1);
    // Removes the lines of the set-up, so that the comparison below can demand that the hanging
    // call traced exactly one line.
    trace.clear();
    EXPECT_THROW(cards->WDGPet(1), Hung);
    EXPECT_EQ(trace, std::vector<std::string>{"travosk-sim: card 1: WDGPet called: this call never returns"});
    Advance(100ms);
    EXPECT_EQ(Status(1), 0u) << "the pet never reached the card";
    EXPECT_EQ(cards->WDGStop(1), 0u);
    EXPECT_EQ(cards->WDGStart(0) + cards->WDGPet(0), 0u);
    EXPECT_TRUE(Traced("travosk-sim: card 0: watchdog petted"));
}

// Card 0 is the control: it has the same time-out and must end as usual. Card 1 passes its
// time-out without changing state, so it still counts, its IRQ action is not performed and its IRQ
// wait stays pending.
TEST_F(Watchdog, NoTimeoutScenarioKeepsTheStartedWatchdogCountingUntilStopped)
{
    Build("card1.notimeout=1");
    SetTimeout(100.0, 0);
    SetTimeout(100.0, 1);
    cards->WDGHandleIRQ(1, 3);
    cards->WDGStart(0);
    cards->WDGStart(1);
    Advance(100ms);
    EXPECT_EQ(Status(0), 0u) << "card 0 times out as usual";
    // Several reads long after the missed time-out show that the watchdog goes on counting. They
    // also give the trace a chance to repeat its message, which the count below forbids.
    for (int check = 0; check < 3; ++check) {
        Advance(1h);
        EXPECT_EQ(Status(1), 1u);
    }
    // Exactly one line for one missed time-out, with the moment it was due: 0.100 s, not the hour
    // at which it was read.
    EXPECT_EQ(std::count(trace.begin(), trace.end(),
                         "travosk-sim: card 1: watchdog did not time out at 0.100 s, 100 ms after the last "
                         "start or pet: this card never times out"),
              1);
    EXPECT_FALSE(TracedContaining("card 1: watchdog timed out"));
    EXPECT_FALSE(TracedContaining("card 1: IRQ action performed"));

    cards->WDGPet(1);
    Advance(1h);
    EXPECT_EQ(Status(1), 1u) << "a pet after the missed time-out";
    cards->WDGStop(1);
    EXPECT_EQ(Status(1), 0u);
    // A zero answer means that a wait was still there to abort. Neither the missed time-out nor
    // the stop removed it.
    EXPECT_EQ(cards->AbortRequest(1), 0u) << "the IRQ wait was never ended";
}

// ---- IRQ wait --------------------------------------------------------------

using IrqWait = SimulatorTest;

// An abort uses up the wait, so a second one finds nothing and answers kNoIrqWaitPending, as does
// an abort before any arming. Waits are kept per card: the attempt on card 1 must fail and must
// leave card 0's wait in place.
TEST_F(IrqWait, AbortAnswersZeroOnlyWhenAWaitWasPending)
{
    EXPECT_EQ(cards->AbortRequest(0), sim_status::kNoIrqWaitPending);
    ASSERT_EQ(cards->WDGHandleIRQ(0, 2), 0u);
    EXPECT_NE(cards->AbortRequest(1), 0u) << "the wait belongs to card 0";
    EXPECT_EQ(cards->AbortRequest(0), 0u);
    EXPECT_EQ(cards->AbortRequest(0), sim_status::kNoIrqWaitPending);
    EXPECT_TRUE(Traced("travosk-sim: card 0: IRQ armed, action 2 (soft restart)"));
    EXPECT_TRUE(Traced("travosk-sim: card 0: IRQ wait aborted"));
    EXPECT_TRUE(Traced("travosk-sim: card 0: IRQ abort: no wait pending"));
}

// The odd actions 1, 3 and 5 also disable the watchdog, the even ones do not. The difference shows
// only afterwards, in whether a pet brings the watchdog back to 1.
TEST_F(IrqWait, TheTimeOutPerformsTheActionAndEndsTheWait)
{
    const struct {
        uint32_t action;
        const char *text;
        bool disables;
    } cases[] = {
        {0, "action 0 (no restart)", false},
        {1, "action 1 (no restart, disable watchdog)", true},
        {2, "action 2 (soft restart)", false},
        {3, "action 3 (soft restart, disable watchdog)", true},
        {4, "action 4 (mostly soft restart)", false},
        {5, "action 5 (mostly soft restart, disable watchdog)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh cards for each action, because a watchdog disabled by the case before and its
        // trace lines would otherwise carry over.
        Build(DefaultScenario());
        SetTimeout(100.0);
        cards->WDGHandleIRQ(0, c.action);
        cards->WDGStart(0);
        Advance(99ms);
        EXPECT_FALSE(TracedContaining("IRQ action performed"));
        Advance(1ms);
        EXPECT_EQ(Status(), 0u);
        // The action is traced after the time-out that caused it, so it must be the last line.
        // This has to be checked before the calls below, which trace lines of their own.
        EXPECT_EQ(trace.back(), std::string("travosk-sim: card 0: IRQ action performed, ") + c.text);
        // The time-out has ended the wait, so there is nothing left to abort.
        EXPECT_EQ(cards->AbortRequest(0), sim_status::kNoIrqWaitPending);

        // A disabled watchdog stays stopped; otherwise a pet reloads it.
        cards->WDGPet(0);
        EXPECT_EQ(Status(), c.disables ? 0u : 1u);
    }
}

// A stop ends the countdown but not the wait. The action armed before the first start is performed
// at the time-out of the second, without arming it again.
TEST_F(IrqWait, WaitOutlastsAStoppedWatchdogUntilTheNextTimeOut)
{
    SetTimeout(100.0);
    cards->WDGHandleIRQ(0, 3);
    cards->WDGStart(0);
    cards->WDGStop(0);
    Advance(1s);
    EXPECT_FALSE(TracedContaining("IRQ action performed"));
    cards->WDGStart(0);
    Advance(100ms);
    EXPECT_EQ(Status(), 0u);
    EXPECT_TRUE(TracedContaining("IRQ action performed, action 3"));
}

// One card holds one wait. Arming it a second time needs no abort first, and the action performed
// is the later one, 5, not 2.
TEST_F(IrqWait, ArmingAgainReplacesTheAction)
{
    SetTimeout(100.0);
    cards->WDGHandleIRQ(0, 2);
    cards->WDGHandleIRQ(0, 5);
    cards->WDGStart(0);
    Advance(100ms);
    // Called for its side effect alone: the time-out is noticed, and its lines traced, when the
    // next call comes in after the clock has moved.
    Status();
    EXPECT_EQ(trace.back(),
              "travosk-sim: card 0: IRQ action performed, action 5 (mostly soft restart, disable watchdog)");
}

// The time-out and the IRQ are separate in the model: card 0 times out but nothing ends its wait
// or performs its action. Card 1 gets the same calls without the fault, to show the usual course
// beside it.
TEST_F(IrqWait, NoIrqScenarioTimesOutButLeavesTheWaitPendingAndActsNot)
{
    Build("card0.noirq=1");
    for (int card : {0, 1}) {
        SetTimeout(100.0, card);
        cards->WDGHandleIRQ(card, 3);
        cards->WDGStart(card);
    }
    Advance(100ms);
    EXPECT_EQ(Status(0), 0u) << "the time-out itself happens";
    EXPECT_TRUE(TracedContaining("card 0: watchdog timed out at 0.100 s"));
    EXPECT_TRUE(Traced("travosk-sim: card 0: IRQ not raised: the wait for action 3 (soft restart, disable "
                       "watchdog) stays pending"));
    EXPECT_FALSE(TracedContaining("card 0: IRQ action performed"));
    EXPECT_TRUE(
        Traced("travosk-sim: card 1: IRQ action performed, action 3 (soft restart, disable watchdog)"));

    // The disable bit was not acted on: a pet reloads card 0 but not card 1.
    cards->WDGPet(0);
    cards->WDGPet(1);
    // Both cards were armed with action 3, which disables the watchdog. On card 0 it was not
    // performed, so the pet starts a new countdown; on card 1 it was, so the pet changes nothing.
    EXPECT_EQ(Status(0), 1u);
    EXPECT_EQ(Status(1), 0u);
    EXPECT_EQ(cards->AbortRequest(0), 0u) << "a wait was aborted";
    EXPECT_EQ(cards->AbortRequest(1), sim_status::kNoIrqWaitPending);
}

// Action 6 is the first one past the range, and 0xFFFFFFFF is the largest value the argument can
// hold. The abort shows that a refused call left no wait behind.
TEST_F(IrqWait, RefusesActionsBeyondFiveAndArmsNothing)
{
    for (uint32_t action : {6u, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(cards->WDGHandleIRQ(0, action), sim_status::kInvalidArgument) << action;
    EXPECT_EQ(cards->AbortRequest(0), sim_status::kNoIrqWaitPending);
}

// ---- Inputs, outputs, vendor commands ---------------------------------------

using CardIo = SimulatorTest;

// Output bit 0 comes back as input bit 4, and output bit 4 as input bit 5; output bits 1 to 3 have
// no input. So 0x12, bits 4 and 1, reads as 0x20, and 0x0E reads as 0. The low four bits are
// masked off since they hold the isolated inputs, which change by themselves.
TEST_F(CardIo, TtlInputsReadBackTtlOutputsZeroAndOne)
{
    const struct {
        uint32_t outputs;
        uint8_t ttlInputs; // bits 4 and 5 of the input byte
    } cases[] = {{0x00, 0x00}, {0x01, 0x10}, {0x10, 0x20}, {0x11, 0x30},
                 {0x0E, 0x00}, {0x12, 0x20}, {0x1F, 0x30}};
    for (const auto &c : cases) {
        ASSERT_EQ(cards->DO_WriteAll(0, c.outputs), 0u);
        // Starts with all bits set, so a call that writes nothing cannot look like inputs at zero.
        uint8_t inputs = 0xFF;
        ASSERT_EQ(cards->DI_ReadAll(0, &inputs), 0u);
        EXPECT_EQ(inputs & 0xF0, c.ttlInputs) << "outputs " << c.outputs;
    }
    uint8_t otherCard = 0xFF;
    cards->DI_ReadAll(1, &otherCard);
    EXPECT_EQ(otherCard & 0xF0, 0) << "card 1's outputs were never written";
    EXPECT_TRUE(Traced("travosk-sim: card 0: outputs written 0x12"));
}

// Both cards get the same outputs. With the loopback broken, the writes still succeed and are
// traced, but the TTL inputs stay 0. A value of 0 for noloopback behaves like leaving the field
// out.
TEST_F(CardIo, NoLoopbackScenarioKeepsTtlInputsAtZero)
{
    Build("card0.noloopback=1;card1.noloopback=0");
    for (uint32_t outputs : {0x01u, 0x10u, 0x1Fu}) {
        SCOPED_TRACE(outputs);
        // Each byte starts at the opposite of what is expected, so neither check can pass without
        // a real read.
        uint8_t broken = 0xFF, working = 0;
        ASSERT_EQ(cards->DO_WriteAll(0, outputs), 0u);
        ASSERT_EQ(cards->DO_WriteAll(1, outputs), 0u);
        ASSERT_EQ(cards->DI_ReadAll(0, &broken), 0u);
        ASSERT_EQ(cards->DI_ReadAll(1, &working), 0u);
        EXPECT_EQ(broken & 0xF0, 0);
        EXPECT_NE(working & 0x30, 0);
    }
    EXPECT_TRUE(Traced("travosk-sim: card 0: outputs written 0x1f, TTL inputs stay 0: loopback broken"));
    EXPECT_TRUE(Traced("travosk-sim: card 1: outputs written 0x1f"));
}

// 0x20 is the first bit above the five outputs, whose highest value is 0x1F. After the refusal the
// inputs still show both looped-back outputs of the earlier 0x11, so nothing was cleared or partly
// applied.
TEST_F(CardIo, OutputsAboveTheFiveBitsAreRefusedAndTheOldOnesKept)
{
    cards->DO_WriteAll(0, 0x11);
    EXPECT_EQ(cards->DO_WriteAll(0, 0x20), sim_status::kInvalidArgument);
    uint8_t inputs = 0;
    cards->DI_ReadAll(0, &inputs);
    EXPECT_EQ(inputs & 0x30, 0x30);
}

// Counts how often each of the four low input bits flips in a minute. The lower limit catches
// inputs that stand still, the upper one inputs that flicker.
TEST_F(CardIo, IsolatedInputsChangeNowAndThenButSlowly)
{
    std::array<int, 4> changes{};
    uint8_t previous = 0;
    cards->DI_ReadAll(0, &previous);
    for (int tick = 0; tick < 600; ++tick) { // one minute at the program's 100 ms poll
        Advance(100ms);
        uint8_t inputs = 0;
        cards->DI_ReadAll(0, &inputs);
        // The XOR leaves a 1 where this reading differs from the last. From 0x04 to 0x05 it gives
        // 0x01, so only the count of bit 0 goes up.
        for (int bit = 0; bit < 4; ++bit)
            changes[bit] += ((inputs ^ previous) >> bit) & 1;
        previous = inputs;
    }
    for (int bit = 0; bit < 4; ++bit) {
        EXPECT_GE(changes[bit], 2) << "isolated input " << bit;
        EXPECT_LE(changes[bit], 12) << "isolated input " << bit;
    }
}

// Three properties have to hold together over ten minutes: no step of more than 0.25 in a second,
// no value outside 30 to 45, and a spread of more than 1. The last one rules out a constant, which
// would pass the other two.
TEST_F(CardIo, TemperatureIsPlausibleAndVariesSlowly)
{
    double previous = 0.0;
    ASSERT_EQ(cards->WDGReadTemp(0, &previous), 0u);
    // The first reading belongs to the range too, so it sets both extremes before the loop widens
    // them.
    double lowest = previous, highest = previous;
    for (int second = 0; second < 600; ++second) {
        Advance(1s);
        double temperature = 0.0;
        ASSERT_EQ(cards->WDGReadTemp(0, &temperature), 0u);
        EXPECT_LE(std::abs(temperature - previous), 0.25) << "at " << second << " s";
        lowest = std::min(lowest, temperature);
        highest = std::max(highest, temperature);
        previous = temperature;
    }
    EXPECT_GE(lowest, 30.0);
    EXPECT_LE(highest, 45.0);
    EXPECT_GT(highest - lowest, 1.0) << "the temperature should move over ten minutes";
}

// The position in the array is the sole mark of what a reading is, so each place has its own
// limits. Two readings in swapped places would fall outside them, as the six ranges do not all
// overlap.
TEST_F(CardIo, AnalogReadingsArePlausibleInTheirOrder)
{
    const struct {
        const char *what;
        double low, high;
    } ranges[6] = {{"internal °C", 30, 40},    {"%RH", 35, 55},
                   {"12 V mV", 11900, 12100},  {"3.3 V mV", 3280, 3320},
                   {"external raw", 600, 700}, {"light mV", 900, 2100}};
    std::array<double, 6> first{};
    // The reads lie 7 s apart, so the limits are checked over more than eleven minutes of
    // simulated time.
    for (int read = 0; read < 100; ++read) {
        std::array<double, 6> readings{};
        ASSERT_EQ(cards->AI_ReadAll(1, readings.data()), 0u);
        for (int k = 0; k < 6; ++k) {
            EXPECT_GE(readings[k], ranges[k].low) << ranges[k].what;
            EXPECT_LE(readings[k], ranges[k].high) << ranges[k].what;
        }
        if (read == 0) {
            first = readings;
        } else if (read == 1) {
            // Compares all six values at once: one that differs is enough.
            EXPECT_NE(readings, first) << "a little noise between reads";
        }
        Advance(7s);
    }
}

// The index selects what a command sets: 0x8001 a sound, 0x8000 silence, 0x8002 the battery. Each
// refused row breaks one rule alone, so the status and the reason in the trace line can be tied to
// that rule.
TEST_F(CardIo, VendorCommandsSetSoundAndBatteryOrAreRefused)
{
    const struct {
        uint32_t request, value, index, zero1, zero2;
        uint32_t status;
        const char *traceLine; // after "travosk-sim: card 1: "
    } cases[] = {
        {0x40, 0xFFFF, 0x8001, 0, 0, 0, "vendor command value 0xffff index 0x8001: siren loudest"},
        {0x40, 0xFF80, 0x8001, 0, 0, 0, "vendor command value 0xff80 index 0x8001: siren loud"},
        {0x40, 0xFF20, 0x8001, 0, 0, 0, "vendor command value 0xff20 index 0x8001: siren quiet"},
        {0x40, 0xFEFF, 0x8001, 0, 0, 0, "vendor command value 0xfeff index 0x8001: speaker tone fastest"},
        {0x40, 2000, 0x8001, 0, 0, 0, "vendor command value 0x7d0 index 0x8001: speaker tone 2000 Hz"},
        {0x40, 100, 0x8001, 0, 0, 0, "vendor command value 0x64 index 0x8001: speaker tone 100 Hz"},
        {0x40, 0, 0x8000, 0, 0, 0, "vendor command value 0x0 index 0x8000: all sound off"},
        {0x40, 0x8000, 0x8002, 0, 0, 0, "vendor command value 0x8000 index 0x8002: battery power enabled"},
        {0x40, 0, 0x8002, 0, 0, 0, "vendor command value 0x0 index 0x8002: battery power disabled"},
        {0x40, 0xFFFFFFFF, 0x8001, 0, 0, sim_status::kInvalidArgument,
         "vendor command value 0xffffffff index 0x8001 refused: value above 0xffff"},
        {0x41, 0xFFFF, 0x8001, 0, 0, sim_status::kInvalidArgument,
         "vendor command value 0xffff index 0x8001 refused: request 0x41 is not 0x40"},
        {0x40, 0xFFFF, 0x8001, 0, 1, sim_status::kInvalidArgument,
         "vendor command value 0xffff index 0x8001 refused: the last two arguments must be 0"},
        {0x40, 1, 0x8002, 0, 0, sim_status::kInvalidArgument,
         "vendor command value 0x1 index 0x8002 refused: battery value must be 0x8000 or 0"},
        {0x40, 0, 0x8003, 0, 0, sim_status::kInvalidArgument,
         "vendor command value 0x0 index 0x8003 refused: unknown index"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cards->GenericVendorWrite(1, c.request, c.value, c.index, c.zero1, c.zero2), c.status)
            << c.traceLine;
        // Accepted and refused commands alike leave a line, and it must be the newest. For a
        // refusal it names the rule that was broken.
        EXPECT_EQ(trace.back(), std::string("travosk-sim: card 1: ") + c.traceLine);
    }
}

// Two accepted commands are followed by a refused one for each setting, so a refusal that reset or
// overwrote anything would show. Card 1 receives no command and must keep the initial state,
// silent and without battery power.
TEST_F(CardIo, SoundAndBatteryAreKeptPerCardAndNotChangedByARefusedCommand)
{
    cards->GenericVendorWrite(0, 0x40, 0xFF20, 0x8001, 0, 0);
    cards->GenericVendorWrite(0, 0x40, 0x8000, 0x8002, 0, 0);
    cards->GenericVendorWrite(0, 0x40, 0xFFFFFFFF, 0x8001, 0, 0);
    cards->GenericVendorWrite(0, 0x40, 5, 0x8002, 0, 0);
    EXPECT_EQ(cards->SoundSetting(0), "siren quiet");
    EXPECT_EQ(cards->BatteryEnabled(0), true);
    EXPECT_EQ(cards->SoundSetting(1), "all sound off");
    EXPECT_EQ(cards->BatteryEnabled(1), false);
}

// ---- Card identity and faults -------------------------------------------------

using CardIdentity = SimulatorTest;

// Identifiers count up from 0x8080 with the card number, and names end in that number.
TEST_F(CardIdentity, DefaultIsTwoCardsWithTheWatchdogIdentifiersAndReadableNames)
{
    ASSERT_EQ(cards->GetNumCards(), 2);
    for (int card = 0; card < 2; ++card) {
        uint32_t id = 0;
        EXPECT_EQ(cards->QueryCardID(card, &id), 0u);
        EXPECT_EQ(id, 0x8080u + card);
        // The extra byte is for the terminating zero, which the capacity does not include.
        char name[TRAVOSK_NAME_CAPACITY + 1] = {};
        // This argument works both ways: it goes in as the number of characters wanted and comes
        // back as the number reported.
        int32_t length = TRAVOSK_NAME_CAPACITY;
        EXPECT_EQ(cards->QueryCardName(card, &length, name), 0u);
        EXPECT_EQ(std::string(name), "Simulated watchdog card " + std::to_string(card));
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(name)));
    }
}

// The requested length limits what is copied: asking for 4 of "Left door" gives "Left" and reports
// 4. The scenario's namelen changes the reported number alone, even to a negative one, while the
// buffer keeps the true name.
TEST_F(CardIdentity, NameLengthIsTheCharacterCountOrTheScenariosValue)
{
    const std::string longName(300, 'n');
    const struct {
        std::string scenario;
        int32_t requested;
        std::string buffer; // what lies before the zero byte
        int32_t reported;
    } cases[] = {
        {"card0.name=Left door", 256, "Left door", 9},
        {"card0.name=Left door", 4, "Left", 4},
        {"card0.name=Left door", 0, "", 0},
        {"card0.name=" + longName, 256, std::string(256, 'n'), 256},
        {"card0.name=Left door;card0.namelen=0", 256, "Left door", 0},
        {"card0.name=Left door;card0.namelen=300", 256, "Left door", 300},
        {"card0.name=Left door;card0.namelen=-1", 256, "Left door", -1},
        {"card0.name=Left door;card0.namelen=-2147483648", 256, "Left door", INT32_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario + ", asked for " + std::to_string(c.requested));
        Build(c.scenario);
        // Two bytes more than the capacity: a name of 256 characters puts its zero byte at index
        // 256, and index 257 is left to show a write beyond it.
        std::array<char, TRAVOSK_NAME_CAPACITY + 2> name;
        name.fill('#');
        int32_t length = c.requested;
        ASSERT_EQ(cards->QueryCardName(0, &length, name.data()), 0u);
        EXPECT_EQ(std::string(name.data()), c.buffer);
        // The zero byte lies at the index equal to the length of the text, so the first byte that
        // must be unchanged is one further on.
        EXPECT_EQ(name[c.buffer.size() + 1], '#') << "nothing written after the zero byte";
        EXPECT_EQ(length, c.reported);
    }
}

// The scenario's status comes back unchanged, up to the largest 32-bit value, and the caller's
// variables keep what they held. A fault set for one query on one card does not spread: the same
// query succeeds on another card.
TEST_F(CardIdentity, ScenarioStatusesFailTheirQueryAndLeaveTheOutParameters)
{
    Build("cards=3;card1.idstatus=5;card2.namestatus=4294967295;card0.tempstatus=7");
    uint32_t id = 77;
    EXPECT_EQ(cards->QueryCardID(1, &id), 5u);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(cards->QueryCardID(2, &id), 0u);
    EXPECT_EQ(id, 0x8082u);

    char name[TRAVOSK_NAME_CAPACITY + 1] = "untouched";
    int32_t length = TRAVOSK_NAME_CAPACITY;
    EXPECT_EQ(cards->QueryCardName(2, &length, name), 4294967295u);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(length, TRAVOSK_NAME_CAPACITY);

    double temperature = -1.0;
    EXPECT_EQ(cards->WDGReadTemp(0, &temperature), 7u);
    EXPECT_EQ(temperature, -1.0);
    EXPECT_EQ(cards->WDGReadTemp(1, &temperature), 0u);
}

// With two cards, -1 and 2 lie just outside the range and the other two are the extremes of the
// type. The variables hold marks that a call would overwrite if it went ahead.
TEST_F(CardIdentity, CardsOutsideTheRangeAreRefusedWithoutTouchingAnything)
{
    for (int32_t card : {-1, 2, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(card);
        uint32_t word = 0xABCD;
        int32_t length = 256;
        char name[TRAVOSK_NAME_CAPACITY + 1] = "untouched";
        // Also an unacceptable time-out. The setters must nevertheless answer kNoSuchCard, so the
        // card number has to be checked before the argument.
        double number = -1.0;
        uint8_t byte = 0xAB;
        double readings[6] = {-1, -1, -1, -1, -1, -1};
        const uint32_t statuses[] = {
            cards->QueryCardID(card, &word),
            cards->QueryCardName(card, &length, name),
            cards->WDGInit(card),
            cards->WDGSetTimeout(card, &number),
            cards->WDGSetResetDuration(card, &number),
            cards->WDGStart(card),
            cards->WDGStop(card),
            cards->WDGPet(card),
            cards->WDGReadStatus(card, &word),
            cards->WDGReadTemp(card, &number),
            cards->WDGHandleIRQ(card, 0),
            cards->AbortRequest(card),
            cards->DI_ReadAll(card, &byte),
            cards->DO_WriteAll(card, 1),
            cards->AI_ReadAll(card, readings),
            cards->GenericVendorWrite(card, 0x40, 0, 0x8000, 0, 0),
        };
        for (uint32_t status : statuses)
            EXPECT_EQ(status, sim_status::kNoSuchCard);
        EXPECT_EQ(word, 0xABCDu);
        EXPECT_EQ(length, 256);
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(number, -1.0);
        EXPECT_EQ(byte, 0xAB);
        EXPECT_EQ(readings[5], -1.0);
    }
    // Calls for a card that does not exist leave no line, not even the vendor command, whose other
    // refusals are traced.
    EXPECT_TRUE(trace.empty());
}

// A machine without cards is a valid scenario. Card 0 then gets the same answer as any other
// number outside the range.
TEST_F(CardIdentity, NoCardsScenarioHasNoCardZero)
{
    Build("cards=0");
    EXPECT_EQ(cards->GetNumCards(), 0);
    uint32_t id = 0;
    EXPECT_EQ(cards->QueryCardID(0, &id), sim_status::kNoSuchCard);
}

// The name query takes two pointers and is tried with each of them null while the other is good,
// so both have to be checked.
TEST_F(CardIdentity, NullPointersAreRefused)
{
    int32_t length = 256;
    char name[TRAVOSK_NAME_CAPACITY + 1];
    EXPECT_EQ(cards->QueryCardID(0, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->QueryCardName(0, nullptr, name), sim_status::kNullPointer);
    EXPECT_EQ(cards->QueryCardName(0, &length, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->WDGSetTimeout(0, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->WDGSetResetDuration(0, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->WDGReadStatus(0, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->WDGReadTemp(0, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->DI_ReadAll(0, nullptr), sim_status::kNullPointer);
    EXPECT_EQ(cards->AI_ReadAll(0, nullptr), sim_status::kNullPointer);
}

// A negative length going in is refused before the buffer is written. This is a different matter
// from a scenario's namelen=-1, which lets the query succeed and then reports -1.
TEST_F(CardIdentity, NegativeRequestedNameLengthIsRefused)
{
    int32_t length = -1;
    char name[TRAVOSK_NAME_CAPACITY + 1] = "untouched";
    EXPECT_EQ(cards->QueryCardName(0, &length, name), sim_status::kInvalidArgument);
    EXPECT_STREQ(name, "untouched");
}

// ---- Trace output ----------------------------------------------------------
// The sink runs with the cards' lock released. A test that would hang on the
// lock runs its calls on a thread of its own and fails after a time limit;
// the thread is then left behind with the state it shares.

constexpr auto kHangLimit = 10s;

// True means that the work has returned, and what it wrote can then be read without a lock, since
// setting the promise comes before the wait's end. On false the thread may still be running, so
// the work must own what it uses, for instance by capturing a shared_ptr by value. An exception
// from the work would end the process.
bool FinishesInTime(std::function<void()> work)
{
    // Shared with the thread, because a late thread sets the promise after this function has
    // returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(kHangLimit) == std::future_status::ready;
}

// Time stands still, so no countdown can run out and add lines of its own. The function reads
// nothing that changes, so several threads may call it at once.
SimulatedCards::ClockSource StillClock()
{
    return [] { return Clock::time_point(1h); };
}

// Cards whose sink blocks on card 0's start line until released, as a full
// pipe or a paused terminal would, and keeps every line.
struct BlockingSink {
    static constexpr std::string_view kBlockingLine = "travosk-sim: card 0: watchdog started";

    // Set when the sink reaches the blocking line. A promise can be set just once, so a test must
    // not start card 0 a second time.
    std::promise<void> entered;
    std::promise<void> release;
    // Taken from the promise above it, so the order of these two members matters.
    std::shared_future<void> released = release.get_future().share();
    // Guards the lines, which are written on whichever thread is in the sink and read by the test.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    std::unique_ptr<SimulatedCards> cards;
    std::thread blocked; // the caller stuck in the sink

    // Returns with one thread already stuck in the sink, so whatever the test calls next meets
    // blocked output. The result is shared because threads given to FinishesInTime may outlive the
    // test.
    static std::shared_ptr<BlockingSink> Start()
    {
        auto sink = std::make_shared<BlockingSink>();
        sink->cards = std::make_unique<SimulatedCards>(
            DefaultScenario(),
            [raw = sink.get()](const std::string &line) {
                if (line == kBlockingLine) {
                    raw->entered.set_value();
                    // Waits before taking the mutex, so the test can look at the lines while the
                    // sink is blocked.
                    raw->released.wait();
                }
                std::lock_guard lock(raw->linesMutex);
                raw->lines.push_back(line);
            },
            StillClock());
        sink->blocked = std::thread([raw = sink.get()] { raw->cards->WDGStart(0); });
        // Without this wait the test could make its calls before the output is blocked, and would
        // prove nothing.
        EXPECT_EQ(sink->entered.get_future().wait_for(kHangLimit), std::future_status::ready);
        return sink;
    }
    // Lets the sink go on and waits for the stuck caller to return. Call it at most once: the
    // promise cannot be set again and the thread cannot be joined again.
    void Release()
    {
        release.set_value();
        blocked.join();
    }
    // Covers a test that leaves early on a failed ASSERT. Destroying a thread that has not been
    // joined would end the whole process; after an earlier Release it is no longer joinable and
    // nothing is left to do.
    ~BlockingSink()
    {
        if (blocked.joinable())
            Release();
    }
};

// The sink makes calls on the same cards while it handles a line. If the cards' lock were held at
// that point, the inner status read would wait for its own thread.
TEST(TraceOutput, SinkMayCallBackIntoTheCards)
{
    struct CallingBack {
        std::unique_ptr<SimulatedCards> cards;
        std::vector<std::string> lines;
        std::vector<uint32_t> statuses; // card 0's, read from inside the sink
    };
    // Shared with the worker thread, so that it still exists if the call hangs and the test has
    // moved on.
    auto state = std::make_shared<CallingBack>();
    state->cards = std::make_unique<SimulatedCards>(
        DefaultScenario(),
        [raw = state.get()](const std::string &line) {
            raw->lines.push_back(line);
            uint32_t status = 0xDEAD;
            raw->cards->WDGReadStatus(0, &status);
            raw->statuses.push_back(status);
            // Reacting to the start line alone ends the chain: the stop's own line comes back to
            // the sink but causes no further stop.
            if (line.ends_with("watchdog started"))
                raw->cards->WDGStop(0);
        },
        StillClock());

    ASSERT_TRUE(FinishesInTime([state] { state->cards->WDGStart(0); })) << "a call from the sink hangs";
    // The stop's line, queued from inside the sink, follows the start's.
    EXPECT_EQ(state->lines, (std::vector<std::string>{"travosk-sim: card 0: watchdog started",
                                                      "travosk-sim: card 0: watchdog stopped"}));
    // The start line is handled while the watchdog counts, giving 1; the stop line comes after the
    // inner stop, giving 0.
    EXPECT_EQ(state->statuses, (std::vector<uint32_t>{1, 0}));
}

// The three calls cover another card, the very card whose line is stuck, and a call that has a
// line of its own to write. None of them may wait for the sink.
TEST(TraceOutput, ABlockedSinkHoldsUpNoOtherCaller)
{
    const auto sink = BlockingSink::Start();
    // The result is kept and checked later, so that the blocked thread is released whatever it is.
    const bool othersFinished = FinishesInTime([sink] {
        uint8_t inputs = 0;
        uint32_t status = 0;
        sink->cards->DI_ReadAll(1, &inputs);
        sink->cards->WDGReadStatus(0, &status);
        sink->cards->WDGStart(1); // traces, and leaves its line to the blocked writer
    });
    // Has to come before the lines are compared: the queued line of card 1 is written only after
    // the sink is free, and the join makes sure that this has happened.
    sink->Release();
    EXPECT_TRUE(othersFinished) << "calls waited for the blocked trace output";
    // Written by the thread that was blocked, in the order of the calls.
    std::lock_guard lock(sink->linesMutex);
    EXPECT_EQ(sink->lines, (std::vector<std::string>{std::string(BlockingSink::kBlockingLine),
                                                     "travosk-sim: card 1: watchdog started"}));
}

// Sends five lines more than the queue can hold. The queue must stay at its limit without holding
// up the caller, and the number of lost lines must be reported once the output moves again.
TEST(TraceOutput, LinesQueuedWhileTheSinkIsBlockedAreBoundedAndTheRestCounted)
{
    const auto sink = BlockingSink::Start();
    constexpr size_t kExtra = 5;
    ASSERT_TRUE(FinishesInTime([sink] {
        for (size_t call = 0; call < SimulatedCards::kMaxQueuedTraceLines + kExtra; ++call)
            sink->cards->DO_WriteAll(1, 0x01);
    }));
    sink->Release();
    {
        std::lock_guard lock(sink->linesMutex);
        // The blocked line first, then a full queue, then one line that gives the number dropped.
        // The blocked line does not take up a place in the queue.
        ASSERT_EQ(sink->lines.size(), 1 + SimulatedCards::kMaxQueuedTraceLines + 1);
        EXPECT_EQ(sink->lines[1], "travosk-sim: card 1: outputs written 0x01");
        EXPECT_EQ(sink->lines.back(),
                  "travosk-sim: 5 trace lines dropped while the trace output was blocked");
    }
    // The lock above had to be given up first, since the sink takes the same mutex when this call
    // writes its line. The call shows that tracing goes on normally after lines were dropped.
    sink->cards->DO_WriteAll(1, 0x02);
    std::lock_guard lock(sink->linesMutex);
    EXPECT_EQ(sink->lines.back(), "travosk-sim: card 1: outputs written 0x02");
}

// Two threads each work on a card of their own and share one sink. The sink must be entered by one
// thread at a time, nothing may be lost, and the lines of a card must keep the order of its calls;
// how the two cards' lines mix is left open.
TEST(TraceOutput, ConcurrentCallersLinesAllArriveOneAtATimeInTheirOrder)
{
    std::atomic<int> inSink = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::string> lines;
    std::mutex linesMutex; // so that a fault shows as a failure, not a race
    SimulatedCards cards(
        DefaultScenario(),
        [&](const std::string &line) {
            // The counter held 0 if nobody was inside. Any other value means that a second thread
            // came in before the first had left.
            if (inSink.fetch_add(1) != 0)
                overlapped = true;
            {
                std::lock_guard lock(linesMutex);
                lines.push_back(line);
            }
            // Gives the other thread a chance to run while this one is still counted as inside,
            // which makes an overlap more likely to be seen.
            std::this_thread::yield();
            inSink.fetch_sub(1);
        },
        StillClock());

    constexpr int kCalls = 2000;
    std::vector<std::thread> callers;
    for (int card : {0, 1})
        callers.emplace_back([&cards, card] {
            for (int ms = 1; ms <= kCalls; ++ms) {
                // The time-out doubles as a serial number: call 1 sets 1 ms, call 2000 sets 2000
                // ms, and the trace line repeats it.
                double timeout = ms;
                cards.WDGSetTimeout(card, &timeout);
            }
        });
    // After the joins nobody writes any more, so the lines are read without the mutex. They must
    // all have arrived by now.
    for (std::thread &caller : callers)
        caller.join();

    EXPECT_FALSE(overlapped) << "two threads were in the sink at once";
    ASSERT_EQ(lines.size(), 2u * kCalls) << "lines were left behind";
    for (int card : {0, 1}) {
        const std::string prefix =
            "travosk-sim: card " + std::to_string(card) + ": watchdog time-out set to ";
        int expected = 1;
        // Picks out one card's lines and expects 1, 2, 3 and so on. A lost, doubled or swapped
        // line breaks the count at that point.
        for (const std::string &line : lines) {
            if (line.starts_with(prefix)) {
                EXPECT_EQ(line, prefix + std::to_string(expected++) + " ms");
            }
        }
        // The counter ends one past the last call, at 2001, which also proves that the loop found
        // lines to compare.
        EXPECT_EQ(expected, kCalls + 1);
    }
}

// ---- Scenario text ----------------------------------------------------------

TEST(ScenarioText, EmptyTextIsTheDefaultTwoCards)
{
    // Items without text between the semicolons are skipped, so blanks and stray separators do not
    // count as malformed.
    for (std::string_view text : {"", " ", ";", " ; ;"}) {
        const Scenario scenario = ParseOrFail(text);
        ASSERT_EQ(scenario.cards.size(), 2u) << '"' << text << '"';
        EXPECT_EQ(scenario.cards[0].id, 0x8080u);
        EXPECT_EQ(scenario.cards[1].id, 0x8081u);
    }
}

// Items come in mixed order, with blanks around some of them and both 0x and 0X. A field that is
// not given keeps its default, which is checked on a neighbouring card: an identifier built from
// the card number, no early time-out, a lateness of zero.
TEST(ScenarioText, EveryFieldIsReadInDecimalOrHex)
{
    const Scenario scenario = ParseOrFail(
        "cards=3; card1.idstatus=5;card2.name=Left door;card0.id=0x8082;card0.namelen=300;"
        "card1.tempstatus=0X7;card0.early=500;card2.namestatus=4294967295;card1.namelen=-0x10 ;"
        "card2.late=0x1F4;card0.notimeout=1;card1.noirq= 1;card2.noloopback=0x1;card1.notimeout=0;"
        "card1.slow.WDGReadStatus=200;card1.slow.GenericVendorWrite=0x10;card2.hang= AbortRequest ");
    ASSERT_EQ(scenario.cards.size(), 3u);
    const SimulatedCardSetup &card0 = scenario.cards[0], &card1 = scenario.cards[1],
                             &card2 = scenario.cards[2];
    EXPECT_EQ(card0.id, 0x8082u);
    EXPECT_EQ(card0.reportedNameLength, 300);
    EXPECT_EQ(card0.earlyTimeout, 500ms);
    EXPECT_EQ(card0.name, "Simulated watchdog card 0");
    EXPECT_EQ(card1.idStatus, 5u);
    EXPECT_EQ(card1.tempStatus, 7u);
    // The sign stands before the hex prefix: -0x10 is -16.
    EXPECT_EQ(card1.reportedNameLength, -16);
    EXPECT_EQ(card1.id, 0x8081u);
    EXPECT_EQ(card2.name, "Left door");
    EXPECT_EQ(card2.nameStatus, 4294967295u);
    EXPECT_EQ(card2.id, 0x8082u);
    EXPECT_FALSE(card2.earlyTimeout);
    // 0x1F4 is 500.
    EXPECT_EQ(card2.lateBy, 500ms);
    EXPECT_EQ(card0.lateBy, 0ms);
    EXPECT_TRUE(card0.neverTimesOut);
    EXPECT_FALSE(card1.neverTimesOut);
    EXPECT_FALSE(card2.neverTimesOut);
    EXPECT_TRUE(card1.noIrq);
    EXPECT_FALSE(card0.noIrq);
    EXPECT_TRUE(card2.noLoopback);
    EXPECT_FALSE(card1.noLoopback);
    // Delays are kept per operation, and one that was not mentioned is zero, even on a card with
    // other slow calls.
    EXPECT_EQ(card1.SlowBy(CardOperation::WDGReadStatus), 200ms);
    EXPECT_EQ(card1.SlowBy(CardOperation::GenericVendorWrite), 16ms);
    EXPECT_EQ(card1.SlowBy(CardOperation::WDGPet), 0ms);
    EXPECT_EQ(card0.SlowBy(CardOperation::WDGReadStatus), 0ms);
    EXPECT_EQ(card2.hangIn, CardOperation::AbortRequest);
    EXPECT_FALSE(card1.hangIn);
}

// Goes through the whole table of names, so a new operation is covered without a change here. It
// relies on the names standing in the order of the enumeration's values.
TEST(ScenarioText, EveryOperationOnACardCanBeSlowOrHang)
{
    for (size_t k = 0; k < kCardOperationNames.size(); ++k) {
        const auto operation = static_cast<CardOperation>(k);
        const std::string name(kCardOperationNames[k]);
        std::string error;
        const auto slow = ParseScenario("card1.slow." + name + "=5", error);
        const auto hang = ParseScenario("card1.hang=" + name, error);
        // It belongs to no card, so neither a delay nor a hang can be set for it through a card's
        // fields.
        if (operation == CardOperation::GetNumCards) {
            EXPECT_FALSE(slow);
            EXPECT_FALSE(hang);
            continue;
        }
        ASSERT_TRUE(slow && hang) << name << ": " << error;
        EXPECT_EQ(slow->cards[1].SlowBy(operation), 5ms) << name;
        EXPECT_EQ(hang->cards[1].hangIn, operation) << name;
    }
}

// Tries both ends of each range and the values one beyond them. For id that means 0 and 4294967295
// are accepted, -1 and 4294967296 are not.
TEST(ScenarioText, EveryNumberFieldTakesItsWholeRangeAndNothingBeyond)
{
    const struct {
        std::string_view field;
        // 64 bits wide, because the limits go up to the largest unsigned 32-bit value and the test
        // steps one past them.
        int64_t min, max;
    } fields[] = {
        {"id", 0, 4294967295},
        {"idstatus", 0, 4294967295},
        {"namestatus", 0, 4294967295},
        {"tempstatus", 0, 4294967295},
        {"namelen", INT32_MIN, INT32_MAX},
        {"early", 0, 4294967295},
        {"late", 0, 86400000},
        {"notimeout", 0, 1},
        {"noirq", 0, 1},
        {"noloopback", 0, 1},
        {"slow.WDGPet", 0, 86400000},
    };
    for (const auto &f : fields) {
        const std::string key = "card1." + std::string(f.field) + "=";
        for (int64_t value : {f.min, f.max}) {
            std::string error;
            EXPECT_TRUE(ParseScenario(key + std::to_string(value), error)) << key << value << ": " << error;
        }
        for (int64_t value : {f.min - 1, f.max + 1}) {
            std::string error;
            EXPECT_FALSE(ParseScenario(key + std::to_string(value), error)) << key << value;
        }
    }
}

// A semicolon separates items, so a name can hold one only as \x3b. The other escapes give the
// single byte 0xB0, one backslash and a blank at the end of a name; the blanks after the equals
// sign are kept as they are.
TEST(ScenarioText, NamesKeepInnerBlanksAndTakeByteEscapes)
{
    const Scenario scenario = ParseOrFail(R"(card0.name=Hot \xB0C \\ a\x3bb;card1.name=  padded\x20)");
    // The expected text is split in two because a C++ hex escape takes as many hex digits as
    // follow, and the C of the name would be read as a third one. The parser's own escape takes
    // exactly two.
    EXPECT_EQ(scenario.cards[0].name, "Hot \xB0"
                                      "C \\ a;b");
    EXPECT_EQ(scenario.cards[1].name, "  padded ");
}

// Each case expects a part of the message, so some check the item number and text and others just
// the reason. Blank items are counted: the fault in "cards=1; ;card0.id=zz" is in item 3. The
// number of cards holds for the whole text wherever it stands, so card 3 is refused even before a
// later cards=3.
TEST(ScenarioText, MalformedTextNamesTheItemAndTheReason)
{
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"cards", R"(item 1 "cards": expected key=value)"},
        {"cards=301", R"(item 1 "cards=301": the number of cards must be a number from 0 to 300)"},
        {"cards=-1", R"(item 1 "cards=-1": the number of cards must be a number from 0 to 300)"},
        {"cards=2;cards=3", R"(item 2 "cards=3": cards is given twice)"},
        {"card2.id=1", R"(item 1 "card2.id=1": there is no card 2 (cards=2))"},
        {"card3.id=1;cards=3", R"(item 1 "card3.id=1": there is no card 3 (cards=3))"},
        {"card0.id=1;card0.id=2", R"(item 2 "card0.id=2": card0.id is given twice)"},
        {"cards=1; ;card0.id=zz", R"(item 3 "card0.id=zz": "zz" is not a number from 0 to 4294967295)"},
        {"card0.idstatus=4294967296", R"("4294967296" is not a number from 0 to 4294967295)"},
        {"card0.id=", R"("" is not a number from 0 to 4294967295)"},
        {"card0.id=+5", R"("+5" is not a number)"},
        {"card0.id=0x", R"("0x" is not a number)"},
        {"card0.id=12abc", R"("12abc" is not a number)"},
        {"card0.id=-1", R"("-1" is not a number)"},
        {"card0.early=-5", R"("-5" is not a number)"},
        {"card0.namelen=2147483648", R"("2147483648" is not a number from -2147483648 to 2147483647)"},
        {"card0.late=86400001", R"("86400001" is not a number from 0 to 86400000)"},
        {"card0.late=-1", R"("-1" is not a number from 0 to 86400000)"},
        {"card2.late=5", R"(item 1 "card2.late=5": there is no card 2 (cards=2))"},
        {"card0.notimeout=2", R"(item 1 "card0.notimeout=2": "2" is not 0 or 1)"},
        {"card0.noirq=yes", R"("yes" is not 0 or 1)"},
        {"card0.noloopback=", R"("" is not 0 or 1)"},
        {"card1.noirq=1;card1.noirq=0", R"(item 2 "card1.noirq=0": card1.noirq is given twice)"},
        {"card0.colour=red",
         R"(unknown field "colour" (expected id, name, idstatus, namestatus, namelen, tempstatus, early, late, notimeout, noirq, noloopback, slow.OPERATION or hang))"},
        {"card0.slow=5", R"(unknown field "slow")"},
        {"card0.late.WDGPet=5", R"(unknown field "late.WDGPet")"},
        {"card0.slow.WDGPat=5",
         R"("WDGPat" is not an operation on a card (expected QueryCardID, QueryCardName, WDGInit, )"},
        {"card0.slow.GetNumCards=5", R"("GetNumCards" is not an operation on a card)"},
        {"card0.hang=GetNumCards", R"("GetNumCards" is not an operation on a card)"},
        {"card0.hang=", R"("" is not an operation on a card (expected QueryCardID, )"},
        {"card0.hang=wdgpet", R"("wdgpet" is not an operation on a card)"},
        {"card0.slow.WDGPet=-1", R"("-1" is not a number from 0 to 86400000)"},
        {"card0.slow.WDGPet=1;card0.slow.WDGPet=2",
         R"(item 2 "card0.slow.WDGPet=2": card0.slow.WDGPet is given twice)"},
        {"card0.hang=WDGPet;card0.hang=WDGStop", R"(card0.hang is given twice)"},
        {"colour=red", R"(unknown key "colour" (expected cards or cardN.FIELD))"},
        {"card.id=1", R"(unknown key "card.id")"},
        {"cardx.id=1", R"(unknown key "cardx.id")"},
        {"card0id=1", R"(unknown key "card0id")"},
        {R"(card0.name=bad\q)", R"(a backslash must start \xHH (two hex digits) or \\)"},
        {R"(card0.name=cut\x4)", R"(a backslash must start \xHH)"},
        {R"(card0.name=zero\x00)", "a name cannot hold a zero byte"},
        {std::string_view("card0.name=raw\0zero", 19), "a name cannot hold a zero byte"},
    };
    // One text contains a raw zero byte. It is passed with its length of 19, since a view made
    // from the plain literal would stop at that byte and the name would look complete.
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  error: " << error;
    }
}

// ---- The exported operations of libtravosk.so --------------------------------
// The test environment leaves TRAVOSK_SIM empty, so these see the default cards.

TEST(SharedLibrary, AnswersWithTheDefaultCards)
{
    ASSERT_EQ(::GetNumCards(), 2);
    uint32_t id = 0;
    EXPECT_EQ(::QueryCardID(1, &id), 0u);
    EXPECT_EQ(id, 0x8081u);
    char name[TRAVOSK_NAME_CAPACITY + 1] = {};
    int32_t length = TRAVOSK_NAME_CAPACITY;
    EXPECT_EQ(::QueryCardName(0, &length, name), 0u);
    EXPECT_STREQ(name, "Simulated watchdog card 0");
    // Card 2 is the first number beyond the two default cards.
    EXPECT_EQ(::QueryCardID(2, &id), sim_status::kNoSuchCard);
}

// Runs in real time, so a busy machine may delay any step. The checks are built to allow for that:
// delays can make the time-out be seen late, but not early.
TEST(SharedLibrary, WatchdogTimesOutOnTheRealClock)
{
    double timeout = 300.0;
    ASSERT_EQ(::WDGSetTimeout(1, &timeout), 0u);
    // Taken before the start, so the time measured can be longer than the real countdown but not
    // shorter. That is what makes the lower limit of 300 ms below exact.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(::WDGStart(1), 0u);
    uint32_t status = 0;
    ASSERT_EQ(::WDGReadStatus(1, &status), 0u);
    // If the machine was held up, the 300 ms may have passed before the read and 0 would be a
    // correct answer. The status is therefore judged only when less than 250 ms have gone by.
    if (std::chrono::steady_clock::now() - started < 250ms) {
        EXPECT_EQ(status, 1u);
    }
    // Polls until the watchdog has timed out. The limit of 10 s turns a watchdog that does not end
    // into a failed check instead of an endless loop.
    while (status != 0 && std::chrono::steady_clock::now() - started < 10s) {
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(::WDGReadStatus(1, &status), 0u);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status, 0u);
    // No upper limit is checked, since the sleep between two reads can take longer than asked.
    EXPECT_GE(elapsed, 300ms);
    ::WDGStop(1);
}

} // namespace
