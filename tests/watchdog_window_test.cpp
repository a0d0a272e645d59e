// The watchdog functions as the operator reaches them in the main window:
// the timing test driven by WDGTime, IRQ handling and the two readings.
#include "tests/CardLogs.h"
#include "tests/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <stdexcept>
#include <utility>

using namespace std::chrono_literals;

namespace {

const std::string kStarted = "Watchdog timing started...";
const std::string kPet1 = "Petting watchdog, pet 1 of 3...";
const std::string kPet2 = "Petting watchdog, pet 2 of 3...";
const std::string kPet3 = "Petting watchdog, pet 3 of 3...";
const std::string kWaiting = "Waiting for timeout...";
const std::string kTimedOut = "Watchdog timed out.";
const std::string kTimedOutEarly = "Watchdog timed out early!";
const std::string kCancelled = "Watchdog timing cancelled.";

// The window over three fake cards, shown, with the start-up calls dropped.
class WatchdogWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        CreateForm();
        form->show();
        fake.ClearCalls();
    }

    void Click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Radio buttons and check boxes react only to clicks on their indicator
    // or text, so click near their left edge rather than in the middle.
    void ClickIndicator(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Selects a card as the operator does, which refreshes the view.
    void Select(int32_t card)
    {
        form->CardCombo->setCurrentIndex(card);
        form->Form().CardComboChange();
    }

    // The timer's state: enabled, interval and test card.
    void ExpectTimer(bool enabled, std::chrono::milliseconds interval, int32_t testCard)
    {
        EXPECT_EQ(form->WDGTime->enabled(), enabled);
        EXPECT_EQ(form->WDGTime->interval(), interval);
        EXPECT_EQ(form->WDGTime->tag(), testCard);
    }

    // Lets the event loop run, so the real timer ticks, until `done` or a
    // generous limit.
    static bool RunEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
    {
        return QTest::qWaitFor(done, int(limit.count()));
    }
};

TEST_F(WatchdogWindowTest, UndisturbedTestPetsThreeTimesThenWaitsAndReportsTheTimeOut)
{
    fake.Card(0).statusCells = {1, 1, 1, 1, 1, 0};
    Click(form->GoWDGButton);

    EXPECT_EQ(fake.calls,
              (std::vector<FakeCall>{Call("WDGSetTimeout", {0, 2000.0}),
                                     Call("WDGSetResetDuration", {0, 1.0}), Call("WDGStart", {0})}));
    EXPECT_EQ(Messages(0), std::vector<std::string>{kStarted});
    EXPECT_EQ(ViewText(), CardData[0].LogText);
    ExpectTimer(true, 1000ms, 0);

    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();
    ExpectTimer(true, 1000ms, 0);
    form->Form().WDGPetTimer();
    EXPECT_EQ(CardData[0].PetCount, 4u);
    ExpectTimer(true, 100ms, 0);
    EXPECT_EQ(fake.CallsTo("WDGPet").size(), 3u);

    form->Form().WDGWaitTimer();
    ExpectTimer(true, 100ms, 0);
    form->Form().WDGWaitTimer();
    EXPECT_FALSE(form->WDGTime->enabled());

    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3, kWaiting, kTimedOut}));
    EXPECT_EQ(ViewText(), CardData[0].LogText);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(WatchdogWindowTest, TimeOutAtTheFirstTickEndsTheTestWithoutAPet)
{
    fake.Card(0).statusCells = {0};
    Click(form->GoWDGButton);
    form->Form().WDGPetTimer();

    EXPECT_FALSE(form->WDGTime->enabled());
    EXPECT_TRUE(fake.CallsTo("WDGPet").empty());
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kTimedOutEarly}));
}

TEST_F(WatchdogWindowTest, RestartingStartsTheCountAgainAndReturnsToPetting)
{
    Click(form->GoWDGButton);
    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();
    Click(form->GoWDGButton);
    EXPECT_EQ(CardData[0].PetCount, 0u);
    form->Form().WDGPetTimer();
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kStarted, kPet1}));

    // Also from the waiting phase: back to one-second ticks.
    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();
    ExpectTimer(true, 100ms, 0);
    Click(form->GoWDGButton);
    ExpectTimer(true, 1000ms, 0);
    form->Form().WDGPetTimer();
    EXPECT_EQ(Messages(0).back(), kPet1);
}

TEST_F(WatchdogWindowTest, ATestOnAnotherCardTakesTheTimerOver)
{
    Click(form->GoWDGButton);
    form->Form().WDGPetTimer();
    const std::vector<std::string> firstCardLog = Messages(0);

    Select(1);
    fake.ClearCalls();
    Click(form->GoWDGButton);
    ExpectTimer(true, 1000ms, 1);
    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();

    EXPECT_EQ(Messages(0), firstCardLog);
    EXPECT_EQ(Messages(1), (std::vector<std::string>{kStarted, kPet1, kPet2}));
    for (const FakeCall &call : fake.calls)
        EXPECT_EQ(call.args.at(0), 1.0) << call;
}

TEST_F(WatchdogWindowTest, TicksKeepActingOnTheTestCardWhenAnotherIsSelected)
{
    Click(form->GoWDGButton);
    Select(2);
    const std::string cardTwoView = ViewText();
    fake.ClearCalls();

    form->Form().WDGPetTimer();
    form->Form().WDGPetTimer();

    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{Call("WDGReadStatus", {0, 0}), Call("WDGPet", {0}),
                                                 Call("WDGReadStatus", {0, 0}), Call("WDGPet", {0})}));
    EXPECT_EQ(ViewText(), cardTwoView);
    EXPECT_TRUE(Messages(2).empty());
    Select(0);
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2}));
    EXPECT_EQ(ViewText(), CardData[0].LogText);
}

TEST_F(WatchdogWindowTest, CancelStopsTheSelectedCardAndLogsThereEvenIfTheTestRunsElsewhere)
{
    Click(form->GoWDGButton);
    form->Form().WDGPetTimer();
    const std::vector<std::string> testCardLog = Messages(0);
    Select(1);
    fake.ClearCalls();

    Click(form->CancelWDGButton);

    EXPECT_FALSE(form->WDGTime->enabled());
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {1})});
    EXPECT_EQ(Messages(1), std::vector<std::string>{kCancelled});
    EXPECT_EQ(ViewText(), CardData[1].LogText);
    EXPECT_EQ(Messages(0), testCardLog);
}

TEST_F(WatchdogWindowTest, CancelWhileIdleStillStopsAndLogs)
{
    Click(form->CancelWDGButton);

    EXPECT_FALSE(form->WDGTime->enabled());
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGStop", {0})});
    EXPECT_EQ(Messages(0), std::vector<std::string>{kCancelled});
}

TEST_F(WatchdogWindowTest, AFailingStartIsShownAndLeavesTheTimerOff)
{
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "WDGStart")
            throw std::runtime_error("Card not responding");
    };
    Click(form->GoWDGButton);

    EXPECT_EQ(shownErrors, QStringList{"Card not responding"});
    EXPECT_FALSE(form->WDGTime->enabled());
    EXPECT_TRUE(Messages(0).empty());
}

TEST_F(WatchdogWindowTest, AFailingTickIsShownAndTheNextTickGoesOn)
{
    fake.Card(0).statusCells = {1, 1, 1, 1, 0};
    Click(form->GoWDGButton);
    for (int tick = 0; tick < 4; ++tick)
        form->Form().WDGPetTimer();
    ASSERT_EQ(form->WDGTime->interval(), 100ms);

    // The real ticks from here on run the wait handler inside the guard: the
    // first read fails, the next one sees the time-out.
    fake.ClearCalls();
    bool failed = false;
    fake.onCall = [&](const FakeCall &call) {
        if (call.name == "WDGReadStatus" && !std::exchange(failed, true))
            throw std::runtime_error("Card not responding");
    };
    ASSERT_TRUE(RunEventsUntil([&] { return !form->WDGTime->enabled(); }, 3s));

    EXPECT_EQ(shownErrors, QStringList{"Card not responding"});
    EXPECT_EQ(fake.calls,
              (std::vector<FakeCall>{Call("WDGReadStatus", {0, 0}), Call("WDGReadStatus", {0, 0})}));
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3, kWaiting, kTimedOut}));
}

// One test on the real timer: one-second pets from the click on, and the
// time-out seen at the fourth tick ends it.
TEST_F(WatchdogWindowTest, RealTimerPetsOneSecondApartStartingOneSecondAfterTheClick)
{
    fake.Card(0).statusCells = {1, 1, 1, 0};
    QElapsedTimer clock;
    std::vector<qint64> petTimes;
    fake.onCall = [&](const FakeCall &call) {
        if (call.name == "WDGPet")
            petTimes.push_back(clock.elapsed());
    };

    clock.start();
    Click(form->GoWDGButton);
    ASSERT_TRUE(RunEventsUntil([&] { return !form->WDGTime->enabled(); }, 8s));
    const qint64 endTime = clock.elapsed();

    // Ticks may come late on a busy machine, never early.
    ASSERT_EQ(petTimes.size(), 3u);
    EXPECT_GE(petTimes[0], 990);
    EXPECT_LT(petTimes[0], 1500);
    for (size_t i = 1; i < petTimes.size(); ++i) {
        EXPECT_GE(petTimes[i] - petTimes[i - 1], 900) << "pet " << i + 1;
        EXPECT_LT(petTimes[i] - petTimes[i - 1], 1500) << "pet " << i + 1;
    }
    EXPECT_GE(endTime - petTimes[2], 900);
    EXPECT_EQ(Messages(0), (std::vector<std::string>{kStarted, kPet1, kPet2, kPet3, kTimedOutEarly}));
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(WatchdogWindowTest, IrqActionFollowsTheRestartChoiceAndTheDisableBox)
{
    struct Case {
        QRadioButton *QtMainWindow::*restart;
        bool disable;
        uint32_t action;
    };
    const Case cases[] = {
        {&QtMainWindow::NoRestartRadio, false, 0},
        {&QtMainWindow::NoRestartRadio, true, 1},
        {&QtMainWindow::SoftRestartRadio, false, 2},
        {&QtMainWindow::SoftRestartRadio, true, 3},
        {&QtMainWindow::MostlySoftRestartRadio, false, 4},
        {&QtMainWindow::MostlySoftRestartRadio, true, 5},
        // Back to the start state after the others.
        {&QtMainWindow::NoRestartRadio, false, 0},
    };
    for (const Case &c : cases) {
        QRadioButton *restart = form.get()->*c.restart;
        SCOPED_TRACE(restart->text().toStdString() + (c.disable ? " + disable" : ""));
        ClickIndicator(restart);
        if (form->DisableWDGCheck->isChecked() != c.disable)
            ClickIndicator(form->DisableWDGCheck);
        ASSERT_TRUE(restart->isChecked());
        ASSERT_EQ(form->DisableWDGCheck->isChecked(), c.disable);
        fake.ClearCalls();

        Click(form->WDGIRQButton);

        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGHandleIRQ", {0, double(c.action)})});
        EXPECT_EQ(Messages(0).back(), "Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.");
    }
}

TEST_F(WatchdogWindowTest, StartStateArmsWithoutRestartOrDisable)
{
    Click(form->WDGIRQButton);
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGHandleIRQ", {0, 0})});
}

TEST_F(WatchdogWindowTest, AbortGoesToTheSelectedCardAndItsStatusChoosesTheMessage)
{
    Click(form->WDGIRQButton);
    Select(1);
    fake.Card(1).abortStatus = 0;
    fake.Card(2).abortStatus = 4;
    fake.ClearCalls();

    Click(form->AbortButton);
    EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("AbortRequest", {1})});
    EXPECT_EQ(Messages(1), std::vector<std::string>{"Aborting IRQ detection."});
    EXPECT_EQ(ViewText(), CardData[1].LogText);

    Select(2);
    Click(form->AbortButton);
    EXPECT_EQ(Messages(2), std::vector<std::string>{"No IRQ request to abort."});
    EXPECT_EQ(Messages(0).size(), 1);
}

TEST_F(WatchdogWindowTest, StatusReadingShowsTheCellOrTheError)
{
    struct Case {
        uint32_t cell;
        uint32_t readStatus;
        QString shown;
    };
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
        Click(form->StatusButton);
        // The cell goes in as 0.
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGReadStatus", {2, 0})});
        EXPECT_EQ(form->StatusLabel->text(), c.shown);
    }
    EXPECT_TRUE(Messages(2).empty());
}

TEST_F(WatchdogWindowTest, TemperatureReadingShowsTheValueOrTheError)
{
    struct Case {
        double temperature;
        bool written;
        uint32_t readStatus;
        QString shown;
    };
    const Case cases[] = {
        {25.5, true, 0, "25.5"},
        {37.125, true, 0, "37.125"},
        {-1.0, true, 0, "-1"},
        {0.1 + 0.2, true, 0, "0.3"},
        {99.0, false, 0, "-1"}, // success without writing the value
        {25.5, true, 7, "Error 7 from WDGReadTemp."},
        {25.5, true, 4294967295u, "Error 4294967295 from WDGReadTemp."},
    };
    Select(1);
    for (const Case &c : cases) {
        fake.Card(1).temperature = c.temperature;
        fake.Card(1).writeTemperature = c.written;
        fake.Card(1).tempStatus = c.readStatus;
        fake.ClearCalls();
        Click(form->TempButton);
        // The value goes in as -1.
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{Call("WDGReadTemp", {1, -1.0})});
        EXPECT_EQ(form->TempLabel->text(), c.shown);
    }
    EXPECT_TRUE(Messages(1).empty());
}

TEST_F(WatchdogWindowTest, AFailedTemperatureReadLeavesTheStatusLabelAlone)
{
    fake.Card(0).statusCells = {0x21};
    Click(form->StatusButton);
    fake.Card(0).tempStatus = 7;
    Click(form->TempButton);

    EXPECT_EQ(form->TempLabel->text(), "Error 7 from WDGReadTemp.");
    EXPECT_EQ(form->StatusLabel->text(), "21");
}

TEST_F(WatchdogWindowTest, TemperatureUsesTheDecimalSeparatorOfTheChangedLocale)
{
    const QLocale original;
    QEvent change(QEvent::LocaleChange);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCoreApplication::sendEvent(form.get(), &change);
    Click(form->TempButton);
    const QString shown = form->TempLabel->text();

    QLocale::setDefault(original);
    QCoreApplication::sendEvent(form.get(), &change);
    EXPECT_EQ(shown, "25,5");
    Click(form->TempButton);
    EXPECT_EQ(form->TempLabel->text(), "25.5");
}

TEST_F(WatchdogWindowTest, StartingTheTimingTestOnTheSelectedCardClearsTheReadings)
{
    Click(form->TempButton);
    Click(form->StatusButton);
    ASSERT_EQ(form->TempLabel->text(), "25.5");
    ASSERT_EQ(form->StatusLabel->text(), "01");

    Click(form->GoWDGButton);
    EXPECT_EQ(form->TempLabel->text(), "");
    EXPECT_EQ(form->StatusLabel->text(), "");
}

} // namespace
