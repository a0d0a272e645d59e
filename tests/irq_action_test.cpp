#include "watchdog/IrqAction.h"

#include "cards/CardTable.h"
#include "tests/CardLogs.h"
#include "tests/FakeCardLibrary.h"

#include <gtest/gtest.h>

namespace {

struct ActionCase {
    bool soft;
    bool mostlySoft;
    bool disable;
    uint32_t action;
};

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
    static_assert(IrqAction(false, true, true) == 5);
}

TEST(IrqAction, AbortMessageTellsWhetherAWaitWasPending)
{
    EXPECT_EQ(AbortMessage(0), "Aborting IRQ detection.");
    EXPECT_EQ(AbortMessage(1), "No IRQ request to abort.");
    EXPECT_EQ(AbortMessage(0xFFFFFFFF), "No IRQ request to abort.");
}

class IrqHandlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCardLogRefreshHook({});
        EnumerateCards(fake);
        fake.ClearCalls();
    }
    void TearDown() override { ReleaseCardData(); }

    FakeCardLibrary fake{2};
};

TEST_F(IrqHandlingTest, StartingTheHandlerPassesTheActionAndLogs)
{
    StartIrqHandler(fake, 1, 5);
    StartIrqHandler(fake, 1, 5);

    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"WDGHandleIRQ", {1, 5}}, {"WDGHandleIRQ", {1, 5}}}));
    const std::string started = "Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.\r\n\r\n";
    EXPECT_EQ(LogAfterHelp(1), started + started);
    EXPECT_EQ(LogAfterHelp(0), "");
}

TEST_F(IrqHandlingTest, AbortGoesToTheGivenCardAndLogsByItsStatus)
{
    fake.Card(1).abortStatus = 7;
    StartIrqHandler(fake, 0, 0);
    fake.ClearCalls();

    AbortIrqDetection(fake, 1);
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{{"AbortRequest", {1}}}));
    EXPECT_EQ(LogAfterHelp(1), "No IRQ request to abort.\r\n\r\n");

    AbortIrqDetection(fake, 0);
    EXPECT_TRUE(LogAfterHelp(0).ends_with("\r\n\r\nAborting IRQ detection.\r\n\r\n"));
}

} // namespace
