/*
 * Runs the timing test's steps one call at a time, with neither timer nor window. The fixture
 * plays the caller: it keeps the log and the pet count, and passes both card and count to the
 * steps. A fake card library plays back scripted status cells and records each call. A test
 * scripts the cells, starts, then ticks, and compares the outcomes, the messages and the library
 * calls in their exact order.
 */
#include "watchdog/TimingSequence.h"

#include "tests/FakeCardLibrary.h"
#include "tests/TimingMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// Three healthy cards. A test's messages and pet count are kept here, as
// the form keeps them.
class TimingSequence : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
    std::vector<std::string> log;
    uint32_t petCount = 9; // left over from an earlier test

    void ScriptStatus(int32_t card, std::deque<uint32_t> cells)
    {
        fake.Card(card).statusCells = std::move(cells);
    }

    // StartTimingTest is not given the count, so zeroing it here is the caller's part of a start;
    // without it the first tick would go on from the old value.
    void Start(int32_t card)
    {
        log.emplace_back(StartTimingTest(fake, card));
        petCount = 0;
    }
    // PetTick takes the count by reference and raises it itself, which is why nothing is assigned
    // here.
    PetTickOutcome Pet(int32_t card)
    {
        const PetTickStep step = PetTick(fake, card, petCount);
        log.push_back(step.message);
        return step.outcome;
    }
    bool Wait(int32_t card)
    {
        const std::optional<std::string_view> timedOut = WaitTick(fake, card);
        // A tick that finds the watchdog still counting returns no message, so the log stays as it
        // was.
        if (timedOut)
            log.emplace_back(*timedOut);
        return timedOut.has_value();
    }
};

// Seven cells feed seven reads: four pet ticks, then three waiting ticks, the last of which sees
// the 0.
TEST_F(TimingSequence, UndisturbedTestPetsThreeTimesThenWaitsForTheTimeOut)
{
    ScriptStatus(1, {1, 1, 1, 1, 1, 1, 0});

    Start(1);
    EXPECT_EQ(Pet(1), PetTickOutcome::Petted);
    EXPECT_EQ(Pet(1), PetTickOutcome::Petted);
    EXPECT_EQ(Pet(1), PetTickOutcome::Petted);
    EXPECT_EQ(Pet(1), PetTickOutcome::StartWaiting);
    // Four, although only three pets went out: the tick that switches to waiting is counted too.
    EXPECT_EQ(petCount, 4u);
    EXPECT_FALSE(Wait(1));
    EXPECT_FALSE(Wait(1));
    EXPECT_TRUE(Wait(1));

    // The status cell goes in as 0 every time.
    const FakeCall read = Call("WDGReadStatus", {1, 0});
    // Each tick reads the status before it pets, so a watchdog that has run out is not petted
    // again.
    const FakeCall pet = Call("WDGPet", {1});
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{
                              Call("WDGSetTimeout", {1, 2000.0}),
                              Call("WDGSetResetDuration", {1, 1.0}),
                              Call("WDGStart", {1}),
                              read,
                              pet,
                              read,
                              pet,
                              read,
                              pet,
                              read,
                              read,
                              read,
                              read,
                          }));
    EXPECT_EQ(log, (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3, kWaiting, kTimedOut}));
    EXPECT_EQ(petCount, 4u);
}

TEST_F(TimingSequence, TimeOutAtTheFirstTickEndsTheTestWithoutAPet)
{
    ScriptStatus(0, {0});
    Start(0);
    EXPECT_EQ(Pet(0), PetTickOutcome::TimedOutEarly);

    EXPECT_TRUE(fake.CallsTo("WDGPet").empty());
    EXPECT_EQ(log, (std::vector<std::string>{kStarted, kTimedOutEarly}));
    EXPECT_EQ(petCount, 0u);
}

// The fourth tick would have switched to waiting on a 1. The status is judged first, so a 0 here
// is still early, and the count stays at 3.
TEST_F(TimingSequence, TimeOutAtTheFourthTickIsStillEarly)
{
    ScriptStatus(0, {1, 1, 1, 0});
    Start(0);
    for (int tick = 1; tick <= 3; ++tick)
        ASSERT_EQ(Pet(0), PetTickOutcome::Petted) << "tick " << tick;
    EXPECT_EQ(Pet(0), PetTickOutcome::TimedOutEarly);

    EXPECT_EQ(fake.CallsTo("WDGPet").size(), 3u);
    EXPECT_EQ(log.back(), kTimedOutEarly);
    EXPECT_EQ(std::ranges::count(log, kWaiting), 0);
    EXPECT_EQ(petCount, 3u);
}

TEST_F(TimingSequence, OnlyBitZeroOfTheStatusCellTellsWhetherTheWatchdogCounts)
{
    struct Case {
        uint32_t cell;
        bool counting;
    };
    // 0x02 and 0xFE are not zero yet mean "not counting", so a plain test against zero would fail
    // here.
    for (const Case &c : {Case{0x00, false}, Case{0x01, true}, Case{0x02, false}, Case{0xFE, false},
                          Case{0x03, true}, Case{0xFFFFFFFE, false}, Case{0xFFFFFFFF, true}}) {
        ScriptStatus(2, {c.cell});
        EXPECT_EQ(WatchdogCounting(fake, 2), c.counting) << "cell " << c.cell;
    }
}

TEST_F(TimingSequence, AFailedStatusReadThatWritesNothingCountsAsTimedOut)
{
    // The cell goes in as 0, and a read that leaves it alone leaves bit 0 clear, which both kinds
    // of tick take for a time-out.
    fake.Card(0).statusReadStatus = 5;
    Start(0);
    EXPECT_EQ(Pet(0), PetTickOutcome::TimedOutEarly);
    EXPECT_TRUE(Wait(0));
}

// The count is the caller's: a new test starts it again at 0, and the steps
// act on whichever card they are given, any index passed through as it is.
TEST_F(TimingSequence, TheCountIsTheCallersAndTheCardIsPassedThrough)
{
    // With three cards, 3 is just past the last and -1 below the first.
    for (const int32_t card : {0, 3, -1}) {
        SCOPED_TRACE(card);
        // Only three of the five cells are used, two before the second start and one after it, so
        // the closing 0 is not reached.
        ScriptStatus(card, {1, 1, 1, 1, 0});
        fake.ClearCalls();
        log.clear();

        Start(card);
        EXPECT_EQ(Pet(card), PetTickOutcome::Petted);
        EXPECT_EQ(Pet(card), PetTickOutcome::Petted);
        // Starting again after two pets must bring back the first pet's message, not the third's.
        Start(card);
        EXPECT_EQ(petCount, 0u);
        EXPECT_EQ(Pet(card), PetTickOutcome::Petted);
        EXPECT_EQ(log, (std::vector<std::string>{kStarted, kPet1, kPet2, kStarted, kPet1}));
        EXPECT_EQ(fake.CallsTo("WDGStart").size(), 2u);
        for (const FakeCall &call : fake.calls)
            EXPECT_EQ(call.args.at(0), double(card)) << call;
    }
}

TEST_F(TimingSequence, CancelStopsTheGivenCardAndSaysSo)
{
    for (const int32_t card : {1, 2}) {
        fake.ClearCalls();
        EXPECT_EQ(CancelTimingTest(fake, card), kCancelled);
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {double(card)})});
    }
}

} // namespace
