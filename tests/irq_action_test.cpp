/*
 * Checks how the restart choices become an action number, how an abort status becomes a message,
 * and how both reach the card library. The pure functions are tested on values alone; the handler
 * functions run against a fake with three cards, whose call log proves which card was addressed
 * and in what order.
 */
#include "watchdog/IrqAction.h"

#include "cards/CardEnumeration.h"
#include "tests/FakeCardLibrary.h"

#include <gtest/gtest.h>

namespace {

struct ActionCase {
    bool soft;
    bool mostlySoft;
    bool disable;
    uint32_t action;
};

// The kind counts 0, 2 or 4 and disabling adds 1: mostly soft with disable is 4 + 1 = 5.
TEST(IrqAction, RestartKindPlusOneWhenDisabling)
{
    // The radio group allows one restart choice; with both flags set the
    // soft restart wins.
    const ActionCase cases[] = {
        {false, false, false, 0}, {false, false, true, 1}, {true, false, false, 2}, {true, false, true, 3},
        {false, true, false, 4},  {false, true, true, 5},  {true, true, false, 2},  {true, true, true, 3},
    };
    for (const ActionCase &c : cases) {
        EXPECT_EQ(IrqAction(c.soft, c.mostlySoft, c.disable), c.action)
            << "soft " << c.soft << ", mostly soft " << c.mostlySoft << ", disable " << c.disable;
    }
    // Compiles only while the function can be evaluated at compile time.
    static_assert(IrqAction(false, true, true) == 5);
}

// Zero means a wait was pending; any other status means there was none.
TEST(IrqAction, AbortMessageTellsWhetherAWaitWasPending)
{
    EXPECT_EQ(AbortMessage(0), "Aborting IRQ detection.");
    EXPECT_EQ(AbortMessage(1), "No IRQ request to abort.");
    EXPECT_EQ(AbortMessage(0xFFFFFFFF), "No IRQ request to abort.");
}

class IrqHandlingTest : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
};

TEST_F(IrqHandlingTest, StartingTheHandlerPassesTheActionAndSaysSo)
{
    EXPECT_EQ(StartIrqHandler(fake, 1, 5),
              "Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.");
    // Checked against the literal and the constant, hence two recorded calls.
    EXPECT_EQ(StartIrqHandler(fake, 1, 5), kIrqHandlerStartedMessage);
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"WDGHandleIRQ", {1, 5}}, {"WDGHandleIRQ", {1, 5}}}));
}

TEST_F(IrqHandlingTest, AbortGoesToTheGivenCardAndItsStatusChoosesTheMessage)
{
    // Card 0 keeps its default status, so a mixed-up card would swap the messages.
    fake.Card(1).abortStatus = 7;
    EXPECT_EQ(AbortIrqDetection(fake, 1), "No IRQ request to abort.");
    EXPECT_EQ(AbortIrqDetection(fake, 0), "Aborting IRQ detection.");
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"AbortRequest", {1}}, {"AbortRequest", {0}}}));
}

TEST_F(IrqHandlingTest, EveryCardsWaitIsAbortedInOrderAndAWildCountIsBounded)
{
    AbortEveryIrqWait(fake);
    EXPECT_EQ(fake.calls,
              (std::vector<FakeCall>{
                  {"GetNumCards", {}}, {"AbortRequest", {0}}, {"AbortRequest", {1}}, {"AbortRequest", {2}}}));
    for (const int32_t count : {0, -1}) {
        fake.count = count;
        fake.ClearCalls();
        AbortEveryIrqWait(fake);
        EXPECT_EQ(fake.CallNames(), std::vector<std::string>{"GetNumCards"}) << count;
    }
    // Without the cap this would loop about two billion times.
    fake.count = INT32_MAX;
    fake.ClearCalls();
    AbortEveryIrqWait(fake);
    EXPECT_EQ(fake.CallsTo("AbortRequest").size(), size_t(kMaxCardCount));
}

} // namespace
