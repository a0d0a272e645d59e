/*
 * Exercises the deadline scheduler and the card guard without real time or real cards. Tasks note
 * their label and the clock's elapsed milliseconds in a shared list; since the clock moves by the
 * scheduler's sleeps and by a task's own Advance, the expected moments are exact. The guard tests
 * record effects in an inner scope and read the fake's call log once the guard's destructor has
 * run.
 */
#include "cardcheck/CardGuard.h"
#include "cardcheck/Scheduler.h"
#include "tests/FakeCardLibrary.h"
#include "tests/cardcheck/ManualClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class CardCheckScheduler : public ::testing::Test {
protected:
    ManualClock clock;
    // Built on the clock, so clock has to be declared before it.
    DeadlineScheduler scheduler{clock};
    std::vector<std::string> ran;

    // The time is read when the task runs, not when it is made, so an entry such as a@10 shows the
    // moment of running. The task keeps this and must not outlive the fixture.
    DeadlineScheduler::Task Note(std::string what)
    {
        return [this, what] { ran.push_back(what + "@" + std::to_string(int(Ms(clock.Elapsed())))); };
    }
};

TEST_F(CardCheckScheduler, RunsByDeadlineAndEqualDeadlinesInTheOrderAdded)
{
    const Clock::time_point t0 = clock.now();
    scheduler.At(t0 + 30ms, Note("c"));
    scheduler.At(t0 + 10ms, Note("a"));
    scheduler.At(t0 + 30ms, Note("d"));
    scheduler.At(t0 + 20ms, Note("b"));

    EXPECT_TRUE(scheduler.Run({}));
    EXPECT_EQ(ran, (std::vector<std::string>{"a@10", "b@20", "c@30", "d@30"}));
    EXPECT_TRUE(scheduler.Idle());
}

TEST_F(CardCheckScheduler, ATaskMaySchedulePastItsOwnAndLateTasksRunWithoutSleeping)
{
    const Clock::time_point t0 = clock.now();
    scheduler.At(t0 + 5ms, [&] {
        Note("first")();
        // Due before now: runs next, at once.
        scheduler.At(t0, Note("overdue"));
        scheduler.At(t0 + 8ms, Note("later"));
    });
    EXPECT_TRUE(scheduler.Run({}));
    EXPECT_EQ(ran, (std::vector<std::string>{"first@5", "overdue@5", "later@8"}));
}

TEST_F(CardCheckScheduler, ASlowCardsTaskWaitsForAnotherCardsUrgentTaskDueWhileItWouldRun)
{
    using Urgency = DeadlineScheduler::Urgency;
    const Clock::time_point t0 = clock.now();
    const auto slow = [&](std::string what) {
        return [this, what] {
            Note(what)();
            clock.Advance(300ms);
        };
    };
    // Slow 1 runs from 0 to 300 ms and shows how long card 0's tasks take. Slow 2, due at 300,
    // would end at 600, past the pet due at 500, so the pet goes first. Slow urgent, due at 1000,
    // likewise lets quick urgent at 1100 pass, but slow urgent 2 runs from 1500 to 1800 although a
    // normal task falls due at 1600.
    scheduler.At(t0, slow("slow 1"), 0);
    scheduler.At(t0 + 300ms, slow("slow 2"), 0);
    scheduler.At(t0 + 500ms, Note("pet"), 1, Urgency::Urgent);
    scheduler.At(t0 + 1000ms, slow("slow urgent"), 0, Urgency::Urgent);
    scheduler.At(t0 + 1100ms, Note("quick urgent"), 1, Urgency::Urgent);
    scheduler.At(t0 + 1500ms, slow("slow urgent 2"), 0, Urgency::Urgent);
    scheduler.At(t0 + 1600ms, Note("normal"), 1);
    EXPECT_TRUE(scheduler.Run({}));
    // An urgent task of the quicker card goes first; a normal one does not.
    EXPECT_EQ(ran, (std::vector<std::string>{"slow 1@0", "pet@500", "slow 2@500", "quick urgent@1100",
                                             "slow urgent@1100", "slow urgent 2@1500", "normal@1800"}));
}

TEST_F(CardCheckScheduler, SleepsInSlicesShortEnoughToSeeAStopRequest)
{
    scheduler.At(clock.now() + 1s, Note("after a second"));
    EXPECT_TRUE(scheduler.Run([] { return false; }));
    // Without a recorded sleep the loop below would check nothing.
    ASSERT_FALSE(clock.sleeps.empty());
    for (const Clock::duration sleep : clock.sleeps)
        EXPECT_LE(sleep, DeadlineScheduler::kStopCheckInterval);
    EXPECT_EQ(ran, (std::vector<std::string>{"after a second@1000"}));
}

TEST_F(CardCheckScheduler, AStopRequestDropsTheRestWithinOneSlice)
{
    const Clock::time_point t0 = clock.now();
    scheduler.At(t0 + 100ms, Note("before"));
    scheduler.At(t0 + 1s, Note("after"));
    const Clock::time_point requested = t0 + 500ms;

    EXPECT_FALSE(scheduler.Run([&] { return clock.now() >= requested; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"before@100"}));
    // Idle although the task due at 1 s did not run: the stop empties the queue.
    EXPECT_TRUE(scheduler.Idle());
    EXPECT_LE(clock.now() - requested, DeadlineScheduler::kStopCheckInterval);
}

// The guard undoes what is recorded, running watchdogs first.
class CardCheckGuard : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
};

TEST_F(CardCheckGuard, UndoesEverythingRecordedWatchdogsFirstThenWaitsSoundOutputs)
{
    {
        CardGuard guard(fake);
        guard.Record(2, CardEffect::OutputsSet);
        guard.Record(1, CardEffect::SoundOn);
        guard.Record(1, CardEffect::IrqWaitArmed);
        guard.Record(2, CardEffect::WatchdogRunning);
        guard.Record(0, CardEffect::WatchdogRunning);
        guard.Record(0, CardEffect::WatchdogRunning); // once is enough
        EXPECT_TRUE(fake.calls.empty());
    }
    // Ordered by effect, not by recording: both watchdogs stop before card 1's wait ends, and card
    // 0 goes before card 2 though it was recorded later.
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{
                              {"WDGStop", {0}},
                              {"WDGStop", {2}},
                              {"AbortRequest", {1}},
                              {"GenericVendorWrite", {1, 0x40, 0, 0x8000, 0, 0}},
                              {"DO_WriteAll", {2, 0}},
                          }));
}

TEST_F(CardCheckGuard, AnEffectUndoneByTheCheckIsNotUndoneAgain)
{
    fake.Card(1).abortStatus = 4;
    {
        CardGuard guard(fake);
        guard.Record(1, CardEffect::IrqWaitArmed);
        EXPECT_TRUE(guard.Holds(1, CardEffect::IrqWaitArmed));
        // Undo hands back the library's status and drops the effect, so the destructor has nothing
        // left to abort.
        EXPECT_EQ(guard.Undo(1, CardEffect::IrqWaitArmed), 4u);
        EXPECT_FALSE(guard.Holds(1, CardEffect::IrqWaitArmed));
    }
    EXPECT_EQ(fake.CallsTo("AbortRequest").size(), 1u);
}

TEST_F(CardCheckGuard, AFailingUndoDoesNotKeepTheOthersFromRunning)
{
    // An exception leaving the guard's destructor would end the program, so it has to be caught
    // undo by undo: card 1's stop throws, yet all three stops and all three aborts are still
    // called.
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "WDGStop" && call.args[0] == 1)
            throw std::runtime_error("library gone");
    };
    {
        CardGuard guard(fake);
        for (int32_t card = 0; card < 3; ++card) {
            guard.Record(card, CardEffect::WatchdogRunning);
            guard.Record(card, CardEffect::IrqWaitArmed);
        }
    }
    EXPECT_EQ(fake.CallsTo("WDGStop").size(), 3u);
    EXPECT_EQ(fake.CallsTo("AbortRequest").size(), 3u);
}

} // namespace
