#include "watchdog/TimingSequence.h"

#include "cards/CardTable.h"
#include "tests/FakeCardLibrary.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Three healthy cards, enumerated; the calls of the enumeration are dropped.
class TimingTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCardLogRefreshHook({});
        ASSERT_EQ(EnumerateCards(fake).size(), 3);
        fake.ClearCalls();
    }
    void TearDown() override { ReleaseCardData(); }

    // The card's log after the help text, split into its messages.
    static QStringList Messages(int32_t card)
    {
        QString log = CardData[size_t(card)].LogText;
        EXPECT_TRUE(log.startsWith(kCardHelpText));
        log.remove(0, kCardHelpText.size());
        EXPECT_TRUE(log.isEmpty() || log.endsWith("\r\n\r\n")) << log.toStdString();
        QStringList messages = log.split("\r\n\r\n");
        messages.removeLast();
        return messages;
    }

    void ScriptStatus(int32_t card, std::deque<uint32_t> cells)
    {
        fake.Card(card).statusCells = std::move(cells);
    }

    FakeCardLibrary fake{3};
};

FakeCall Call(std::string name, std::vector<double> args)
{
    return {std::move(name), std::move(args)};
}

TEST_F(TimingTestTest, UndisturbedTestPetsThreeTimesThenWaitsForTheTimeOut)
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
                              read, pet, read, pet, read, pet, read,
                              read, read, read,
                          }));
    EXPECT_EQ(Messages(1), (QStringList{
                               "Watchdog timing started...",
                               "Petting watchdog, pet 1 of 3...",
                               "Petting watchdog, pet 2 of 3...",
                               "Petting watchdog, pet 3 of 3...",
                               "Waiting for timeout...",
                               "Watchdog timed out.",
                           }));
    EXPECT_TRUE(Messages(0).isEmpty());
    EXPECT_TRUE(Messages(2).isEmpty());
    EXPECT_EQ(CardData[1].PetCount, 4u);
}

TEST_F(TimingTestTest, TimeOutAtTheFirstTickEndsTheTestWithoutAPet)
{
    ScriptStatus(0, {0});
    StartTimingTest(fake, 0);
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::TimedOutEarly);

    EXPECT_TRUE(fake.CallsTo("WDGPet").empty());
    EXPECT_EQ(Messages(0),
              (QStringList{"Watchdog timing started...", "Watchdog timed out early!"}));
    EXPECT_EQ(CardData[0].PetCount, 0u);
}

TEST_F(TimingTestTest, TimeOutAtTheFourthTickIsStillEarly)
{
    ScriptStatus(0, {1, 1, 1, 0});
    StartTimingTest(fake, 0);
    for (int tick = 1; tick <= 3; ++tick)
        ASSERT_EQ(PetTick(fake, 0), PetTickOutcome::Petted) << "tick " << tick;
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::TimedOutEarly);

    EXPECT_EQ(fake.CallsTo("WDGPet").size(), 3u);
    EXPECT_EQ(Messages(0).last(), "Watchdog timed out early!");
    EXPECT_FALSE(Messages(0).contains("Waiting for timeout..."));
    EXPECT_EQ(CardData[0].PetCount, 3u);
}

TEST_F(TimingTestTest, OnlyBitZeroOfTheStatusCellTellsWhetherTheWatchdogCounts)
{
    struct Case {
        uint32_t cell;
        bool counting;
    };
    for (const Case &c : {Case{0x00, false}, Case{0x01, true}, Case{0x02, false},
                          Case{0xFE, false}, Case{0x03, true}, Case{0xFFFFFFFE, false},
                          Case{0xFFFFFFFF, true}}) {
        ScriptStatus(2, {c.cell});
        EXPECT_EQ(WatchdogCounting(fake, 2), c.counting) << "cell " << c.cell;
    }
}

TEST_F(TimingTestTest, AFailedStatusReadThatWritesNothingCountsAsTimedOut)
{
    fake.Card(0).statusReadStatus = 5;
    StartTimingTest(fake, 0);
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::TimedOutEarly);
    EXPECT_TRUE(WaitTick(fake, 0));
}

TEST_F(TimingTestTest, RestartingDuringATestStartsTheCountAgain)
{
    StartTimingTest(fake, 0);
    PetTick(fake, 0);
    PetTick(fake, 0);
    StartTimingTest(fake, 0);
    EXPECT_EQ(CardData[0].PetCount, 0u);
    EXPECT_EQ(PetTick(fake, 0), PetTickOutcome::Petted);

    EXPECT_EQ(Messages(0), (QStringList{
                               "Watchdog timing started...",
                               "Petting watchdog, pet 1 of 3...",
                               "Petting watchdog, pet 2 of 3...",
                               "Watchdog timing started...",
                               "Petting watchdog, pet 1 of 3...",
                           }));
    EXPECT_EQ(fake.CallsTo("WDGStart").size(), 2u);
}

TEST_F(TimingTestTest, ATestOnAnotherCardKeepsItsOwnLogAndCount)
{
    StartTimingTest(fake, 0);
    PetTick(fake, 0);
    const QStringList firstCardLog = Messages(0);

    fake.ClearCalls();
    StartTimingTest(fake, 2);
    PetTick(fake, 2);
    PetTick(fake, 2);

    EXPECT_EQ(Messages(0), firstCardLog);
    EXPECT_EQ(CardData[0].PetCount, 1u);
    EXPECT_EQ(CardData[2].PetCount, 2u);
    EXPECT_EQ(Messages(2).last(), "Petting watchdog, pet 2 of 3...");
    for (const FakeCall &call : fake.calls)
        EXPECT_EQ(call.args.at(0), 2.0) << call;
}

TEST_F(TimingTestTest, CancelStopsTheSelectedCardThenTheTimerThenLogsToTheSelectedCard)
{
    StartTimingTest(fake, 0);
    PetTick(fake, 0);
    const QStringList testCardLog = Messages(0);
    fake.ClearCalls();

    std::vector<std::string> callsWhenTimerStopped;
    QStringList logWhenTimerStopped;
    int timerStops = 0;
    CancelTimingTest(fake, 1, [&] {
        ++timerStops;
        callsWhenTimerStopped = fake.CallNames();
        logWhenTimerStopped = Messages(1);
    });

    EXPECT_EQ(timerStops, 1);
    EXPECT_EQ(callsWhenTimerStopped, std::vector<std::string>{"WDGStop"});
    EXPECT_TRUE(logWhenTimerStopped.isEmpty());
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {1})});
    EXPECT_EQ(Messages(1), QStringList{"Watchdog timing cancelled."});
    EXPECT_EQ(Messages(0), testCardLog);
}

TEST_F(TimingTestTest, CancelWithoutARunningTestStillStopsAndLogs)
{
    int timerStops = 0;
    CancelTimingTest(fake, 2, [&] { ++timerStops; });

    EXPECT_EQ(timerStops, 1);
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {2})});
    EXPECT_EQ(Messages(2), QStringList{"Watchdog timing cancelled."});
}

TEST_F(TimingTestTest, ACardTheTableDoesNotHoldIsDrivenWithoutCountingOrLogging)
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
                                            "WDGReadStatus", "WDGReadStatus", "WDGReadStatus",
                                            "WDGStop"}));
        for (int32_t held = 0; held < 3; ++held) {
            EXPECT_TRUE(Messages(held).isEmpty());
            EXPECT_EQ(CardData[size_t(held)].PetCount, 0u);
        }
    }
}

} // namespace
