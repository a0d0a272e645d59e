#include "watchdog/TimingSequence.h"

#include "cards/CardTable.h"
#include "tests/CardLogs.h"
#include "tests/FakeCardLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// Three healthy cards, enumerated; the calls of the enumeration are dropped.
class TimingSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCardLogRefreshHook({});
        ASSERT_EQ(EnumerateCards(fake).size(), 3);
        fake.ClearCalls();
    }
    void TearDown() override { ReleaseCardData(); }

    void ScriptStatus(int32_t card, std::deque<uint32_t> cells)
    {
        fake.Card(card).statusCells = std::move(cells);
    }

    FakeCardLibrary fake{3};
};

TEST_F(TimingSequence, UndisturbedTestPetsThreeTimesThenWaitsForTheTimeOut)
{
    ScriptStatus(1, {1, 1, 1, 1, 1, 1, 0});
    CardData[1].PetCount = 9; // left over from an earlier test

    StartTimingTest(fake, 1);
    EXPECT_EQ(CardData[1].PetCount, 0u);
    EXPECT_EQ(PetTick(fake, 1), PetTickOutcome::Petted);
    EXPECT_EQ(PetTick(fake, 1), PetTickOutcome::Petted);
    EXPECT_EQ(PetTick(fake, 1), PetTickOutcome::Petted);
    EXPECT_EQ(PetTick(fake, 1), PetTickOutcome::StartWaiting);
    EXPECT_EQ(CardData[1].PetCount, 4u);
    EXPECT_FALSE(WaitTick(fake, 1));
    EXPECT_FALSE(WaitTick(fake, 1));
    EXPECT_TRUE(WaitTick(fake, 1));

    // The status cell goes in as 0 every time.
    const FakeCall read = Call("WDGReadStatus", {1, 0});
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
    EXPECT_EQ(Messages(1), (std::vector<std::string>{
                               "Watchdog timing started...",
                               "Petting watchdog, pet 1 of 3...",
                               "Petting watchdog, pet 2 of 3...",
                               "Petting watchdog, pet 3 of 3...",
                               "Waiting for timeout...",
                               "Watchdog timed out.",
                           }));
    EXPECT_TRUE(Messages(0).empty());
    EXPECT_TRUE(Messages(2).empty());
    EXPECT_EQ(CardData[1].PetCount, 4u);
}

TEST_F(TimingSequence, TimeOutAtTheFirstTickEndsTheTestWithoutAPet)
{
    ScriptStatus(0, {0});
    StartTimingTest(fake, 0);
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::TimedOutEarly);

    EXPECT_TRUE(fake.CallsTo("WDGPet").empty());
    EXPECT_EQ(Messages(0),
              (std::vector<std::string>{"Watchdog timing started...", "Watchdog timed out early!"}));
    EXPECT_EQ(CardData[0].PetCount, 0u);
}

TEST_F(TimingSequence, TimeOutAtTheFourthTickIsStillEarly)
{
    ScriptStatus(0, {1, 1, 1, 0});
    StartTimingTest(fake, 0);
    for (int tick = 1; tick <= 3; ++tick)
        ASSERT_EQ(PetTick(fake, 0), PetTickOutcome::Petted) << "tick " << tick;
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::TimedOutEarly);

    EXPECT_EQ(fake.CallsTo("WDGPet").size(), 3u);
    EXPECT_EQ(Messages(0).back(), "Watchdog timed out early!");
    EXPECT_EQ(std::ranges::count(Messages(0), "Waiting for timeout..."), 0);
    EXPECT_EQ(CardData[0].PetCount, 3u);
}

TEST_F(TimingSequence, OnlyBitZeroOfTheStatusCellTellsWhetherTheWatchdogCounts)
{
    struct Case {
        uint32_t cell;
        bool counting;
    };
    for (const Case &c : {Case{0x00, false}, Case{0x01, true}, Case{0x02, false}, Case{0xFE, false},
                          Case{0x03, true}, Case{0xFFFFFFFE, false}, Case{0xFFFFFFFF, true}}) {
        ScriptStatus(2, {c.cell});
        EXPECT_EQ(WatchdogCounting(fake, 2), c.counting) << "cell " << c.cell;
    }
}

TEST_F(TimingSequence, AFailedStatusReadThatWritesNothingCountsAsTimedOut)
{
    fake.Card(0).statusReadStatus = 5;
    StartTimingTest(fake, 0);
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::TimedOutEarly);
    EXPECT_TRUE(WaitTick(fake, 0));
}

TEST_F(TimingSequence, RestartingDuringATestStartsTheCountAgain)
{
    StartTimingTest(fake, 0);
    PetTick(fake, 0);
    PetTick(fake, 0);
    StartTimingTest(fake, 0);
    EXPECT_EQ(CardData[0].PetCount, 0u);
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::Petted);

    EXPECT_EQ(Messages(0), (std::vector<std::string>{
                               "Watchdog timing started...",
                               "Petting watchdog, pet 1 of 3...",
                               "Petting watchdog, pet 2 of 3...",
                               "Watchdog timing started...",
                               "Petting watchdog, pet 1 of 3...",
                           }));
    EXPECT_EQ(fake.CallsTo("WDGStart").size(), 2u);
}

TEST_F(TimingSequence, ATestOnAnotherCardKeepsItsOwnLogAndCount)
{
    StartTimingTest(fake, 0);
    PetTick(fake, 0);
    const std::vector<std::string> firstCardLog = Messages(0);

    fake.ClearCalls();
    StartTimingTest(fake, 2);
    PetTick(fake, 2);
    PetTick(fake, 2);

    EXPECT_EQ(Messages(0), firstCardLog);
    EXPECT_EQ(CardData[0].PetCount, 1u);
    EXPECT_EQ(CardData[2].PetCount, 2u);
    EXPECT_EQ(Messages(2).back(), "Petting watchdog, pet 2 of 3...");
    for (const FakeCall &call : fake.calls)
        EXPECT_EQ(call.args.at(0), 2.0) << call;
}

TEST_F(TimingSequence, CancelStopsTheSelectedCardThenTheTimerThenLogsToTheSelectedCard)
{
    StartTimingTest(fake, 0);
    PetTick(fake, 0);
    const std::vector<std::string> testCardLog = Messages(0);
    fake.ClearCalls();

    std::vector<std::string> callsWhenTimerStopped;
    std::vector<std::string> logWhenTimerStopped;
    int timerStops = 0;
    CancelTimingTest(fake, 1, [&] {
        ++timerStops;
        callsWhenTimerStopped = fake.CallNames();
        logWhenTimerStopped = Messages(1);
    });

    EXPECT_EQ(timerStops, 1);
    EXPECT_EQ(callsWhenTimerStopped, std::vector<std::string>{"WDGStop"});
    EXPECT_TRUE(logWhenTimerStopped.empty());
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {1})});
    EXPECT_EQ(Messages(1), std::vector<std::string>{"Watchdog timing cancelled."});
    EXPECT_EQ(Messages(0), testCardLog);
}

TEST_F(TimingSequence, CancelWithoutARunningTestStillStopsAndLogs)
{
    int timerStops = 0;
    CancelTimingTest(fake, 2, [&] { ++timerStops; });

    EXPECT_EQ(timerStops, 1);
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {2})});
    EXPECT_EQ(Messages(2), std::vector<std::string>{"Watchdog timing cancelled."});
}

TEST_F(TimingSequence, ACardTheTableDoesNotHoldIsDrivenWithoutCountingOrLogging)
{
    for (const int32_t card : {3, -1}) {
        SCOPED_TRACE(card);
        ScriptStatus(card, {1, 1, 0});
        fake.ClearCalls();

        StartTimingTest(fake, card);
        // Nothing to count the pets in: no pet, straight to waiting.
        EXPECT_EQ(PetTick(fake, card), PetTickOutcome::StartWaiting);
        EXPECT_FALSE(WaitTick(fake, card));
        EXPECT_TRUE(WaitTick(fake, card));
        CancelTimingTest(fake, card, {});

        EXPECT_EQ(fake.CallNames(),
                  (std::vector<std::string>{"WDGSetTimeout", "WDGSetResetDuration", "WDGStart",
                                            "WDGReadStatus", "WDGReadStatus", "WDGReadStatus", "WDGStop"}));
        for (int32_t held = 0; held < 3; ++held) {
            EXPECT_TRUE(Messages(held).empty());
            EXPECT_EQ(CardData[size_t(held)].PetCount, 0u);
        }
    }
}

} // namespace
