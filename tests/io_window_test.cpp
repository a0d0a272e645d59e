// The Qt window's wiring of the card I/O: the poll boxes and the real timer,
// the output boxes' states, the volume items, access keys on real key
// presses and the keyboard focus order.
#include "app/QtText.h"
#include "tests/FormScenarios.h"
#include "tests/WindowFixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <map>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Each test starts with a newly built window over the fake card library and an empty call log, so
// `fake.calls` holds what the test itself caused. The helpers below either set up a state in which
// a change must show, or keep real time out of the test.
class IoWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        CreateForm();
        // Cleared after the form is built, so that calls made during construction cannot turn up
        // in a test's exact comparison of the call list.
        fake.ClearCalls();
    }

    // A fresh window over the same fake, with new card records.
    void Recreate()
    {
        // The old window is destroyed before the new one is built, so two windows never use the
        // fake at the same time.
        form.reset();
        CreateForm();
        fake.ClearCalls();
    }

    // Shown and active, so that key presses reach it as they would an operator's.
    void ShowActive()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Six digital inputs, then temperature, humidity and four analog channels: twelve labels. The
    // click test compares against a list of twelve empty strings, so a label added here needs that
    // count raised as well.
    QList<QLabel *> InputLabels() const
    {
        return {form->DILabel0, form->DILabel1, form->DILabel2, form->DILabel3,
                form->DILabel4, form->DILabel5, form->lblTemp0, form->lblRH,
                form->lblADC0,  form->lblADC1,  form->lblADC2,  form->lblADC3};
    }

    QStringList InputTexts() const
    {
        QStringList texts;
        for (const QLabel *label : InputLabels())
            texts << label->text();
        return texts;
    }

    // Gives every label a text that no reading produces, so a label that was not cleared stands
    // out.
    void FillInputLabels()
    {
        for (QLabel *label : InputLabels())
            label->setText(QStringLiteral("old"));
    }

    // Checks or unchecks a box without the timer running on its own, so the
    // test decides when ticks happen.
    void SetBoxWithoutTicks(QCheckBox *box, bool checked)
    {
        box->setChecked(checked);
        // A changed interval restarts the period, so the tick that checking the box armed moves an
        // hour away. Tests then call `PollTimeTimer()` themselves for each tick they want.
        form->PollTime->setInterval(std::chrono::hours(1));
    }
};

// ---------------------------------------------------------------- input monitor

TEST_F(IoWindowTest, InputLabelsAreTallEnoughForTheirFontAndTheTitleBoxesShowTheirText)
{
    for (const QLabel *label : InputLabels())
        EXPECT_GE(label->height(), label->fontMetrics().height());
    for (const QCheckBox *title : {form->DICheck, form->cbADC}) {
        // A box narrower than its size hint would cut off its caption.
        EXPECT_GE(title->width(), title->sizeHint().width()) << title->text().toStdString();
        EXPECT_EQ(title->y(), 0);
    }
    // The title box lies over its group's frame, 8 pixels in from the left edge, where a group
    // title would be.
    EXPECT_EQ(form->DICheck->x(), form->DIGroup->x() + 8);
    EXPECT_EQ(form->cbADC->x(), form->AIGroupBox->x() + 8);
}

TEST_F(IoWindowTest, AnalogLabelsUseTheLocalesDecimalSeparator)
{
    // German is the default only while the window is built. It is back to C before the tick, so
    // the comma expected below proves that the window keeps the locale it was created under.
    // Resetting it here also keeps German out of later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Recreate();
    QLocale::setDefault(QLocale::c());
    fake.Card(0).analogReadings[4] = 463;

    SetBoxWithoutTicks(form->cbADC, true);
    // Runs the tick handler directly, since the real timer is now an hour away.
    form->Form().PollTimeTimer();
    EXPECT_EQ(form->lblADC2->text(), QString::fromUtf8("External Temp:     0,6563 \u00B0C"));
}

TEST_F(IoWindowTest, TheTimerRunsExactlyWhileABoxIsCheckedAndEveryClickClearsAllLabels)
{
    form->show();
    form->PollTime->setInterval(1h); // no tick between the clicks
    EXPECT_FALSE(form->PollTime->enabled());
    for (const PollStep &step : kPollSteps) {
        // Refilled before each click; otherwise labels emptied by an earlier click would hide one
        // that failed to clear them.
        FillInputLabels();
        QTest::mouseClick(Control<QCheckBox>(step.box), Qt::LeftButton);
        EXPECT_EQ(form->PollTime->enabled(), step.timerRuns) << step.box;
        // A null QString equals an empty one, so this checks that all twelve labels are blank
        // whether the box went on or off.
        EXPECT_EQ(InputTexts(), QStringList(12, QString()));
    }
    EXPECT_TRUE(shownErrors.isEmpty());
}

TEST_F(IoWindowTest, TheFirstTickComesAHundredMillisecondsAfterCheckingAndTheSecondBoxKeepsThePeriod)
{
    // The clock is read when the fake sees a digital read, which needs a tick, so starting it just
    // before the first click is early enough.
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    fake.onCall = [&](const FakeCall &call) {
        if (call.name == "DI_ReadAll")
            ticks.push_back(clock.elapsed());
    };
    form->show();
    clock.start();
    QTest::mouseClick(form->DICheck, Qt::LeftButton);
    // Puts the second click well inside the first period. If it restarted the timer, the tick
    // would come at 60 + 100 = 160 ms, beyond the 150 ms bound below.
    QTest::qWait(60);
    // Checking the second box must not restart the period: the tick still
    // falls due 100 ms after the first box, not 100 ms after this one.
    QTest::mouseClick(form->cbADC, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ticks.empty(), 1000);

    // The 5 ms below 100 allow for readings in whole milliseconds.
    EXPECT_GE(ticks.front(), 95);
    EXPECT_LT(ticks.front(), 150);
    // Exactly one call of each kind: a single tick serves both boxes, digital inputs first, and
    // the clicks themselves read nothing.
    EXPECT_EQ(fake.CallNames(), (std::vector<std::string>{"DI_ReadAll", "AI_ReadAll"}));
}

TEST_F(IoWindowTest, AReadFailingOnTheRealTimerIsShownOnce)
{
    // The exception leaves the fake in the middle of a tick, so it has to be caught on the way
    // back to the event loop and shown from there.
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "AI_ReadAll")
            throw std::runtime_error("card gone");
    };
    form->cbADC->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!shownErrors.isEmpty(), 1000);
    // Two and a half periods of 100 ms. A timer still running after the failure would add a second
    // and third message in that time.
    QTest::qWait(250);
    EXPECT_EQ(shownErrors, QStringList{"card gone"});
    EXPECT_FALSE(form->PollTime->enabled());
}

// -------------------------------------------------------------- digital outputs

TEST_F(IoWindowTest, OutputBoxesTopToBottomWithTheirCaptionsStartIndeterminate)
{
    // The order on screen does not follow the numbers in the names: DOCheck4 and DOCheck3 come
    // before DOCheck1 and DOCheck2.
    const QCheckBox *topToBottom[] = {form->DOCheck0, form->DOCheck4, form->DOCheck3, form->DOCheck1,
                                      form->DOCheck2};
    const QString captions[] = {"TTL Out 0", "TTL Out 1", "Relay Out 0", "FET Out 0", "FET Out 1"};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(topToBottom[row]->text(), captions[row]);
        // Rows are 16 pixels apart, so the tops run from 16 for row 0 to 80 for row 4.
        EXPECT_EQ(topToBottom[row]->geometry(), QRect(8, 16 + 16 * row, 137, 17));
        EXPECT_EQ(topToBottom[row]->parentWidget(), form->DOGroup);
        EXPECT_EQ(topToBottom[row]->checkState(), Qt::PartiallyChecked);
    }
}

TEST_F(IoWindowTest, ClickingAnOutputBoxTogglesItAndNeverBringsBackTheIndeterminateState)
{
    form->show();
    QCheckBox *box = form->DOCheck3;
    // The box starts indeterminate and the first click must check it. Four clicks are two full
    // rounds, in which a box that still cycled through three states would show the third again.
    const Qt::CheckState after[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (Qt::CheckState expected : after) {
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(box->checkState(), expected);
    }
    box->setFocus();
    // The space key takes another way into the box than the mouse. The last click left it
    // unchecked, so it must end up checked.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->checkState(), Qt::Checked);
}

// ------------------------------------------------- siren, speaker and battery

TEST_F(IoWindowTest, EachVolumeItemSendsItsCommandWhenTheButtonIsPressed)
{
    form->show();
    // The selected index must come back as the first argument of each command below.
    form->CardCombo->setCurrentIndex(2);
    // Asserted rather than expected because the loop uses each id both as a button id and as an
    // index into `kVolumeCases`; a missing button would be a null pointer.
    ASSERT_EQ(form->rgVolumeItems->buttons().size(), kVolumeCases.size());
    EXPECT_EQ(form->rgVolumeItems->checkedId(), 0);
    for (int id = 0; id < int(kVolumeCases.size()); ++id) {
        const VolumeCase &c = kVolumeCases[size_t(id)];
        QAbstractButton *item = form->rgVolumeItems->button(id);
        EXPECT_EQ(item->text(), ToQString(c.item));
        fake.ClearCalls();
        QTest::mouseClick(item, Qt::LeftButton);
        EXPECT_TRUE(fake.calls.empty()) << "choosing an item alone sends nothing";
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        // Pressed twice to show that the button sends the command each time, even if the choice
        // has not changed since the last press.
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        const FakeCall sent{"GenericVendorWrite", {2, 0x40, double(c.value), double(c.index), 0, 0}};
        EXPECT_EQ(fake.calls, (std::vector<FakeCall>{sent, sent})) << c.item;
    }
}

// ------------------------------------------------------------------ access keys

struct AccessKeyCase {
    const char *name;
    QWidget *focus;
    // Holds a plain character when `modifiers` is empty and a Qt::Key otherwise; the test picks
    // the matching `keyClick` overload by that.
    int key;
    Qt::KeyboardModifiers modifiers;
    bool sounds; // Button2 is clicked
};

// Alt+S works wherever the focus is. The bare letter works only where it is not input of its own,
// so the log view and the selector keep it, and Ctrl+S does nothing.
TEST_F(IoWindowTest, SirenKeyClicksTheButtonWithAltAnywhereAndAloneOnButtonsOnly)
{
    const AccessKeyCase cases[] = {
        {"Alt+S on a push button", form->DOWriteButton, Qt::Key_S, Qt::AltModifier, true},
        {"s on a push button", form->DOWriteButton, 's', {}, true},
        {"S on a push button", form->DOWriteButton, 'S', {}, true},
        {"shift+S on a check box", form->DICheck, Qt::Key_S, Qt::ShiftModifier, true},
        {"s on a radio button", form->NoRestartRadio, 's', {}, true},
        {"s on Button2 itself", form->Button2, 's', {}, true},
        {"Alt+S in the log view", form->LogMemo, Qt::Key_S, Qt::AltModifier, true},
        {"s in the log view", form->LogMemo, 's', {}, false},
        {"s in the selector", form->CardCombo, 's', {}, false},
        {"Ctrl+S on a push button", form->DOWriteButton, Qt::Key_S, Qt::ControlModifier, false},
        {"x on a push button", form->DOWriteButton, 'x', {}, false},
    };
    // Focus checks need an active window, because `QApplication::focusWidget()` reports nothing
    // while the application has none.
    ShowActive();
    // Item 5 is the one whose command is 2000 and 0x8001, as expected in the loop.
    form->rgVolumeItems->button(5)->setChecked(true);
    for (const AccessKeyCase &c : cases) {
        QWidget *focus = c.focus;
        focus->setFocus();
        fake.ClearCalls();
        // Upper and lower case must stay apart here. Qt::Key_S has the value of 'S' (0x53), so
        // casting 's' (0x73) to Qt::Key would send a different key.
        if (c.modifiers == Qt::NoModifier)
            QTest::keyClick(focus, char(c.key));
        else
            QTest::keyClick(focus, Qt::Key(c.key), c.modifiers);
        // Like Qt's own access keys, the button shows pressed for a moment first.
        if (c.sounds) {
            QTRY_COMPARE_WITH_TIMEOUT(fake.calls.size(), size_t(1), 1000);
            EXPECT_EQ(fake.calls.front(), (FakeCall{"GenericVendorWrite", {0, 0x40, 2000, 0x8001, 0, 0}}))
                << c.name;
        } else {
            // There is no event to wait for when nothing should happen, so this waits long enough
            // for a delayed click to have arrived.
            QTest::qWait(200);
            EXPECT_TRUE(fake.calls.empty()) << c.name;
        }
        // An access key that clicks a button must leave the focus where the operator had it.
        EXPECT_EQ(QApplication::focusWidget(), focus) << c.name;
    }
    EXPECT_EQ(form->LogMemo->toPlainText().right(1), "s") << "typed into the log view";
}

// Tells the checked item apart from the last focused one: a group that merely returned to its
// previous focus would land on item 6 instead of 3.
TEST_F(IoWindowTest, VolumeKeyFocusesTheSelectedItemEvenWhenAnotherWasFocusedLast)
{
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_V, Qt::AltModifier}, {'v', {}}, {'V', {}}};
    ShowActive();
    for (const auto &[key, modifiers] : keys) {
        // Item 6 had the focus last; item 3 is selected from code.
        form->rgVolumeItems->button(6)->setFocus();
        form->rgVolumeItems->button(3)->setChecked(true);
        form->DOWriteButton->setFocus();
        if (modifiers == Qt::NoModifier)
            QTest::keyClick(form->DOWriteButton, char(key));
        else
            QTest::keyClick(form->DOWriteButton, Qt::Key(key), modifiers);
        EXPECT_EQ(QApplication::focusWidget(), form->rgVolumeItems->button(3)) << key;
        // Back to item 0, so that checking item 3 is a real change in the next round too.
        form->rgVolumeItems->button(0)->setChecked(true);
    }
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(IoWindowTest, VolumeKeyInTheLogViewIsTypedText)
{
    ShowActive();
    form->LogMemo->setFocus();
    QTest::keyClick(form->LogMemo, 'v');
    EXPECT_EQ(QApplication::focusWidget(), form->LogMemo);
    EXPECT_EQ(form->LogMemo->toPlainText().right(1), "v");
}

// The ampersand marks the letter after it as the access key: V for the volume group and S for the
// button, the keys used in the tests above.
TEST_F(IoWindowTest, CaptionsUnderlineTheAccessKeys)
{
    EXPECT_EQ(form->rgVolume->title(), " Select &Volume ");
    EXPECT_EQ(form->Button2->text(), "Control &Siren / Speaker");
}

// ------------------------------------------------------------------ focus order

class FocusOrderTest : public IoWindowTest {
protected:
    // Keyed by the widgets of the current form, so it must be filled again if the form is rebuilt.
    std::map<const QWidget *, QString> names;

    void SetUp() override
    {
        // The base class creates the form whose pointers are collected below, so it has to run
        // first.
        IoWindowTest::SetUp();
        const std::pair<QWidget *, const char *> named[] = {
            {form->LogMemo, "LogMemo"},
            {form->CardCombo, "CardCombo"},
            {form->WDGIRQButton, "WDGIRQButton"},
            {form->SoftRestartRadio, "SoftRestartRadio"},
            {form->MostlySoftRestartRadio, "MostlySoftRestartRadio"},
            {form->DisableWDGCheck, "DisableWDGCheck"},
            {form->NoRestartRadio, "NoRestartRadio"},
            {form->GoWDGButton, "GoWDGButton"},
            {form->CancelWDGButton, "CancelWDGButton"},
            {form->TempButton, "TempButton"},
            {form->StatusButton, "StatusButton"},
            {form->AbortButton, "AbortButton"},
            {form->DICheck, "DICheck"},
            {form->DOCheck0, "DOCheck0"},
            {form->DOCheck4, "DOCheck4"},
            {form->DOCheck3, "DOCheck3"},
            {form->DOCheck1, "DOCheck1"},
            {form->DOCheck2, "DOCheck2"},
            {form->DOWriteButton, "DOWriteButton"},
            {form->cbADC, "cbADC"},
            {form->Button2, "Button2"},
            {form->butEnableBattery, "butEnableBattery"},
            {form->butDisableBattery, "butDisableBattery"},
        };
        for (const auto &[widget, name] : named)
            names[widget] = name;
        for (QAbstractButton *item : form->rgVolumeItems->buttons())
            names[item] = QStringLiteral("rgVolume item %1").arg(form->rgVolumeItems->id(item));
    }

    QString Name(const QWidget *widget) const
    {
        if (!widget)
            return QStringLiteral("(none)");
        const auto found = names.find(widget);
        // A widget missing from the table appears under its class name, so an unexpected tab stop
        // can still be recognised in the failure message.
        return found != names.end() ? found->second : QString::fromLatin1(widget->metaObject()->className());
    }

    // Presses `key` from the log view until the focus comes back to it (or
    // too many presses), naming each control that took the focus.
    QStringList Walk(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The log view is both start and end, so a complete walk lists it twice. If it took Tab as
        // text, the focus would stay there and the walk would end after one press.
        form->LogMemo->setFocus();
        QStringList visited{Name(QApplication::focusWidget())};
        // A full round takes 22 presses. The limit of 40 ends the loop if the focus gets caught in
        // a ring without the log view.
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            visited << Name(QApplication::focusWidget());
            if (QApplication::focusWidget() == form->LogMemo)
                break;
        }
        return visited;
    }

    // A radio group is one tab stop, the button that is on. NoRestartRadio comes after
    // DisableWDGCheck in the order and the other two restart choices before it, so the choice
    // decides where its name goes.
    static QStringList Expected(const QString &restartChoice, const QString &volumeItem)
    {
        QStringList order{"LogMemo", "CardCombo", "WDGIRQButton"};
        if (restartChoice != "NoRestartRadio")
            order << restartChoice;
        order << "DisableWDGCheck";
        if (restartChoice == "NoRestartRadio")
            order << restartChoice;
        order << "GoWDGButton"
              << "CancelWDGButton"
              << "TempButton"
              << "StatusButton"
              << "AbortButton"
              << "DICheck"
              << "DOCheck0"
              << "DOCheck4"
              << "DOCheck3"
              << "DOCheck1"
              << "DOCheck2"
              << "DOWriteButton"
              << "cbADC"
              << "Button2" << volumeItem << "butEnableBattery"
              << "butDisableBattery"
              << "LogMemo";
        return order;
    }

    // Takes its own copy to reverse. The list starts and ends with the log view, so the result is
    // again a full round.
    static QStringList Reversed(QStringList list)
    {
        std::reverse(list.begin(), list.end());
        return list;
    }
};

TEST_F(FocusOrderTest, TabVisitsEveryControlInOrderAndOnlyTheRadioThatIsOn)
{
    ShowActive();
    // These two are the choices that are on in a new window.
    EXPECT_EQ(Walk(), Expected("NoRestartRadio", "rgVolume item 0"));
    EXPECT_EQ(Walk(Qt::ShiftModifier), Reversed(Expected("NoRestartRadio", "rgVolume item 0")));
}

TEST_F(FocusOrderTest, ChoosingAnotherRadioMakesItTheTabStop)
{
    ShowActive();
    QTest::mouseClick(form->SoftRestartRadio, Qt::LeftButton);
    QTest::mouseClick(form->rgVolumeItems->button(4), Qt::LeftButton);
    EXPECT_EQ(Walk(), Expected("SoftRestartRadio", "rgVolume item 4"));

    // Chosen from code, and with the arrow keys.
    form->MostlySoftRestartRadio->setChecked(true);
    // Down moves both the focus and the check mark from item 4 to item 5, so the tab stop must
    // follow a choice made from the keyboard.
    form->rgVolumeItems->button(4)->setFocus();
    QTest::keyClick(form->rgVolumeItems->button(4), Qt::Key_Down);
    EXPECT_TRUE(form->rgVolumeItems->button(5)->isChecked());
    EXPECT_EQ(Walk(), Expected("MostlySoftRestartRadio", "rgVolume item 5"));
}

} // namespace
