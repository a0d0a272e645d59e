#include "app/IntervalTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// These tests run a real timer on a real event loop on a busy machine: ticks
// may come late but never early. Where a test needs "before the tick" it
// blocks the thread instead of waiting for another timer, so the order does
// not depend on the load, and time limits leave tens of milliseconds spare.
class IntervalTimerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "interval_timer_test";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    void SetUp() override { clock.start(); }

    std::chrono::milliseconds Now() const { return std::chrono::milliseconds(clock.elapsed()); }

    // A handler that records when it ran.
    std::function<void()> Recorder()
    {
        return [this] { ticks.push_back(Now()); };
    }

    static void RunEventsFor(std::chrono::milliseconds duration)
    {
        QEventLoop loop;
        QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Runs the event loop until `count` ticks were recorded or a generous
    // limit passed.
    void RunUntilTicks(size_t count, std::chrono::milliseconds limit = 3s)
    {
        QElapsedTimer waited;
        waited.start();
        while (ticks.size() < count && waited.elapsed() < limit.count())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    static inline std::unique_ptr<QCoreApplication> app;
    QElapsedTimer clock;
    std::vector<std::chrono::milliseconds> ticks;
    IntervalTimer timer;
};

// Clock readings are whole milliseconds; allow for rounding on both ends.
constexpr std::chrono::milliseconds kClockSlack{5};

TEST_F(IntervalTimerTest, StartsDisabledAtOneHundredMillisecondsAndDoesNotTick)
{
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.interval(), 100ms);

    timer.setOnTimer(Recorder());
    timer.setInterval(20ms);
    RunEventsFor(150ms);
    EXPECT_TRUE(ticks.empty());
    EXPECT_FALSE(timer.enabled());
}

TEST_F(IntervalTimerTest, EnabledTimerTicksEveryIntervalUntilDisabled)
{
    timer.setInterval(50ms);
    timer.setOnTimer(Recorder());
    timer.setEnabled(true);
    EXPECT_TRUE(timer.enabled());
    RunUntilTicks(3);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_GE(ticks[0], 50ms - kClockSlack);
    EXPECT_GE(ticks[2] - ticks[0], 100ms - kClockSlack);

    timer.setEnabled(false);
    EXPECT_FALSE(timer.enabled());
    RunEventsFor(150ms);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(IntervalTimerTest, AssigningAHandlerRestartsThePeriodEvenWhenItIsTheSame)
{
    const std::function<void()> recorder = Recorder();
    timer.setInterval(200ms);
    timer.setOnTimer(recorder);
    timer.setEnabled(true);

    std::this_thread::sleep_for(120ms);
    const auto reassigned = Now();
    timer.setOnTimer(recorder);

    RunUntilTicks(1);
    ASSERT_EQ(ticks.size(), 1u);
    // Without the restart the tick would have come about 80 ms after this.
    EXPECT_GE(ticks[0] - reassigned, 200ms - kClockSlack);
}

TEST_F(IntervalTimerTest, ADifferentIntervalRestartsThePeriod)
{
    timer.setInterval(200ms);
    timer.setOnTimer(Recorder());
    timer.setEnabled(true);

    std::this_thread::sleep_for(120ms);
    const auto changed = Now();
    timer.setInterval(150ms);
    EXPECT_EQ(timer.interval(), 150ms);

    RunUntilTicks(1);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_GE(ticks[0] - changed, 150ms - kClockSlack);
}

TEST_F(IntervalTimerTest, EnablingAgainOrSettingTheSameIntervalKeepsThePeriod)
{
    timer.setInterval(400ms);
    timer.setOnTimer(Recorder());
    timer.setEnabled(true);

    std::this_thread::sleep_for(250ms);
    const auto touched = Now();
    timer.setEnabled(true);
    timer.setInterval(400ms);

    RunUntilTicks(1);
    ASSERT_EQ(ticks.size(), 1u);
    // Due about 150 ms after the calls; a restart would make that 400 ms.
    EXPECT_LT(ticks[0] - touched, 300ms);
}

TEST_F(IntervalTimerTest, ATickDueDuringAHandlerComesAfterItOnceWithoutPilingUp)
{
    std::chrono::milliseconds firstHandlerEnd{};
    timer.setInterval(200ms);
    timer.setOnTimer([&] {
        ticks.push_back(Now());
        if (ticks.size() == 1) {
            // Three and a half periods pass inside the handler.
            std::this_thread::sleep_for(700ms);
            firstHandlerEnd = Now();
        }
    });
    timer.setEnabled(true);

    RunUntilTicks(3);
    ASSERT_EQ(ticks.size(), 3u);
    // The overdue tick comes at once, not a fresh period (200 ms) later; the
    // bound leaves a loaded machine 150 ms...
    EXPECT_LT(ticks[1] - firstHandlerEnd, 150ms);
    // ...and only one: the next waits for its period (missed ticks queued up
    // would follow within a few milliseconds).
    EXPECT_GE(ticks[2] - ticks[1], 100ms);
}

TEST_F(IntervalTimerTest, AHandlerCanHandOverToAnotherHandlerAndIntervalInsideItsTick)
{
    // Like the timing test's last pet: the handler replaces itself, and what
    // it captured must live until it returns.
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    bool capturesAliveAtReturn = false;
    std::vector<std::chrono::milliseconds> secondTicks;

    timer.setInterval(50ms);
    timer.setOnTimer([&, captured = std::move(captured)] {
        ticks.push_back(Now());
        timer.setOnTimer([&] { secondTicks.push_back(Now()); });
        timer.setInterval(30ms);
        capturesAliveAtReturn = !watch.expired() && *captured == 7;
    });
    timer.setEnabled(true);

    QElapsedTimer waited;
    waited.start();
    while (secondTicks.size() < 2 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    ASSERT_EQ(ticks.size(), 1u);
    ASSERT_EQ(secondTicks.size(), 2u);
    EXPECT_TRUE(capturesAliveAtReturn);
    EXPECT_GE(secondTicks[0] - ticks[0], 30ms - kClockSlack);
    EXPECT_TRUE(timer.enabled());
}

struct UnusableInterval {
    const char *name;
    std::chrono::milliseconds interval;
};

class IntervalTimerUnusableIntervalTest : public IntervalTimerTest,
                                          public ::testing::WithParamInterface<UnusableInterval> {};

TEST_P(IntervalTimerUnusableIntervalTest, EnablingFailsAndLeavesTheTimerDisabled)
{
    timer.setOnTimer(Recorder());
    timer.setInterval(GetParam().interval);
    try {
        timer.setEnabled(true);
        FAIL() << "enabling did not throw";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Not enough timers available");
    }
    EXPECT_FALSE(timer.enabled());
    RunEventsFor(60ms);
    EXPECT_TRUE(ticks.empty());
}

TEST_P(IntervalTimerUnusableIntervalTest, AnEnabledTimerGivenItFailsAndIsDisabled)
{
    timer.setOnTimer(Recorder());
    timer.setInterval(30ms);
    timer.setEnabled(true);
    EXPECT_THROW(timer.setInterval(GetParam().interval), std::runtime_error);
    EXPECT_FALSE(timer.enabled());
    RunEventsFor(100ms);
    EXPECT_TRUE(ticks.empty());

    // A usable interval makes it usable again.
    timer.setInterval(30ms);
    timer.setEnabled(true);
    RunUntilTicks(1);
    EXPECT_EQ(ticks.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, IntervalTimerUnusableIntervalTest,
    ::testing::Values(UnusableInterval{"Negative", -1ms},
                      UnusableInterval{
                          "BeyondIntRange",
                          std::chrono::milliseconds(int64_t(std::numeric_limits<int>::max()) + 1)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
