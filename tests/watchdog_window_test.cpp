// The Qt window's wiring of the watchdog functions: the timing test on the
// real timer, the restart choice's radio buttons and the locale's changes.
#include "app/ErrorBox.h"
#include "cards/travosk.h"
#include "tests/FormScenarios.h"
#include "tests/TimingMessages.h"
#include "tests/WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <utility>

using namespace std::chrono_literals;

namespace {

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

    // The timer's state: enabled, interval and test card.
    void ExpectTimer(bool enabled, std::chrono::milliseconds interval, int32_t testCard)
    {
        EXPECT_EQ(form->WDGTime->enabled(), enabled);
        EXPECT_EQ(form->WDGTime->interval(), interval);
        EXPECT_EQ(form->Form().TimingTest().Card, testCard);
    }

    // Lets the event loop run, so the real timer ticks, until `done` or a
    // generous limit.
    static bool RunEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
    {
        return QTest::qWaitFor(done, int(limit.count()));
    }
};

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
    for (const IrqActionCase &c : kIrqActionCases) {
        auto *restart = Control<QRadioButton>(c.restart);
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

} // namespace

namespace {

// On a watchdog that restarts the machine the timing test asks first, in a
// question box: Yes and No, No the default; answered No, nothing is started.
TEST(ResetTestQuestion, TheBoxAsksWithYesAndNoAndNoStartsNothing)
{
    FakeCardLibrary fake{1};
    fake.Card(0).deviceFlags = TRAVOSK_DEVICE_RESTARTS_MACHINE;
    QtMainWindow window(fake, [](const QString &) {});
    window.show();
    fake.ClearCalls();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox *seen = nullptr;
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(seen, nullptr);
        title = seen->windowTitle();
        text = seen->text();
        icon = seen->icon();
        buttons = seen->standardButtons();
        QTest::mouseClick(seen->button(QMessageBox::No), Qt::LeftButton);
    });
    QTest::mouseClick(qobject_cast<QPushButton *>(window.Controls[FormControlIndex("GoWDGButton")]),
                      Qt::LeftButton);

    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(title, ApplicationTitle());
    EXPECT_TRUE(text.contains("/dev/watchdog0")) << text.toStdString();
    EXPECT_TRUE(text.contains("restarts the machine about 5 seconds from now")) << text.toStdString();
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(fake.CallNames(), std::vector<std::string>{"WDGQueryDevice"});
    EXPECT_FALSE(window.WDGTime->enabled());
}

TEST(ResetTestQuestion, YesAnswersTrue)
{
    QWidget parent;
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_TRUE(AskYesNo(&parent, "Stop it before closing?"));
}

} // namespace
