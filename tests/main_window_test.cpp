/*
 * Drives the main window through simulated keys, clicks and events, and compares its widgets with
 * the log text and with the calls the fake card library records. Most tests share a fixture: the
 * fake cards are set up first, then CreateForm builds the window from them. The last two tests go
 * without it and run the real modal error box. That box blocks its caller, so whatever is to read
 * and answer it must be queued before it opens.
 */
#include "app/ErrorBox.h"
#include "tests/WindowFixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace {

TEST_F(WindowTest, ListsTheCardsAndShowsTheFirstCardsLog)
{
    fake.Card(1).idStatus = 5;
    CreateForm();

    EXPECT_EQ(form->windowTitle(), "Halvoric Sample #1");
    ASSERT_EQ(form->CardCombo->count(), 3);
    EXPECT_EQ(form->CardCombo->itemText(0), "Card 0");
    EXPECT_EQ(form->CardCombo->itemText(1), "Error 5 getting data: Card 1");
    EXPECT_EQ(form->CardCombo->currentIndex(), 0);
    EXPECT_FALSE(form->CardCombo->isEditable());
    EXPECT_EQ(ViewText(), kCardHelpText);
    EXPECT_FALSE(form->ControlPanel->isHidden());
}

TEST_F(WindowTest, SelectingACardShowsItsLogAtTheEndAndClearsTheReadings)
{
    CreateForm();
    // Enough lines to overflow the view; with a short log the scroll bar would stay at 0 whether
    // or not the view follows the caret.
    for (int i = 0; i < 200; ++i)
        form->Form().AppendCardLog(2, "line " + std::to_string(i));
    form->show();
    // Filled by hand, so that empty labels at the end prove a clearing and not labels that had no
    // text to begin with.
    form->TempLabel->setText("25.5");
    form->StatusLabel->setText("01");

    form->CardCombo->setFocus();
    QTest::keyClick(form->CardCombo, Qt::Key_Down);
    QTest::keyClick(form->CardCombo, Qt::Key_Down);

    EXPECT_EQ(form->SelectedCard(), 2);
    EXPECT_EQ(ViewText(), CardLog(2));
    const QTextCursor caret = form->LogMemo->textCursor();
    EXPECT_TRUE(caret.atEnd());
    EXPECT_FALSE(caret.hasSelection());
    // Scrolled down far enough that the caret at the end is in view.
    EXPECT_GT(form->LogMemo->verticalScrollBar()->value(), 0);
    // A scroll value above 0 also fits a view that stopped halfway, so the caret's own rectangle
    // is checked too.
    EXPECT_TRUE(form->LogMemo->viewport()->rect().contains(form->LogMemo->cursorRect()));
    EXPECT_EQ(form->TempLabel->text(), "");
    EXPECT_EQ(form->StatusLabel->text(), "");
}

TEST_F(WindowTest, MessageToTheSelectedCardRedrawsTheViewAndClearsTheReadings)
{
    CreateForm();
    form->TempLabel->setText("25.5");
    form->StatusLabel->setText("01");
    form->Form().AppendCardLog(0, "first");
    form->Form().AppendCardLog(0, "second");
    // The view begins with card 0's help text, and a message adds its text and two CRLF pairs, so
    // a blank line follows it.
    EXPECT_EQ(ViewText(), std::string(kCardHelpText) + "first\r\n\r\nsecond\r\n\r\n");
    EXPECT_TRUE(form->LogMemo->textCursor().atEnd());
    EXPECT_EQ(form->TempLabel->text(), "");
    EXPECT_EQ(form->StatusLabel->text(), "");
}

TEST_F(WindowTest, TypedTextIsReplacedByTheLogOnTheNextRefresh)
{
    CreateForm();
    form->show();
    form->LogMemo->setFocus();
    // The typing changes the widget's text but not the card's log. The next message redraws the
    // view from that log, so the note is gone.
    QTest::keyClicks(form->LogMemo, "operator's note");
    EXPECT_TRUE(form->LogMemo->toPlainText().contains("operator's note"));

    form->Form().AppendCardLog(0, "message");
    EXPECT_EQ(ViewText(), std::string(kCardHelpText) + "message\r\n\r\n");
}

TEST_F(WindowTest, WithoutCardsOnlyTheMessageShowsAndClosingAbortsNothing)
{
    fake.count = 0;
    CreateForm();
    form->show();

    EXPECT_TRUE(form->ControlPanel->isHidden());
    EXPECT_EQ(form->CardCombo->count(), 0);
    EXPECT_EQ(form->CardCombo->currentIndex(), -1);
    EXPECT_EQ(form->LogMemo->toPlainText(),
              "No cards found. The cards may not be installed, or they may be installed using a "
              "driver other than TRAVOSK.sys.");
    EXPECT_EQ(form->LogMemo->width(), form->width());

    fake.ClearCalls();
    form->close();
    EXPECT_TRUE(fake.CallsTo("AbortRequest").empty());
}

TEST_F(WindowTest, ClosingAsksTheCountAgainAndAbortsEveryCardInOrder)
{
    CreateForm();
    form->show();
    // The comparison below is with the exact list of calls, so those from creating the window must
    // go first.
    fake.ClearCalls();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(fake.calls,
              (std::vector<FakeCall>{
                  {"GetNumCards", {}}, {"AbortRequest", {0}}, {"AbortRequest", {1}}, {"AbortRequest", {2}}}));
}

TEST_F(WindowTest, ClosingIsNeverRefusedEvenWhenTheCountChangedOrAnAbortFails)
{
    CreateForm();
    form->show();
    fake.count = 4;
    fake.onCall = [](const FakeCall &call) {
        // The name is tested first because GetNumCards has no arguments, and args[0] would then
        // read past the end.
        if (call.name == "AbortRequest" && call.args[0] == 1)
            throw std::runtime_error("driver gone");
    };
    EXPECT_TRUE(form->close());
    EXPECT_EQ(shownErrors, QStringList{"driver gone"});
}

TEST_F(WindowTest, ResizingKeepsTheStripAndPanelAndGivesTheRestToTheLog)
{
    CreateForm();
    form->show();
    form->resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Panel2->height(), 40);
    EXPECT_EQ(form->ControlPanel->width(), 537);
    // QRect::right() is left + width - 1, so a panel flush with the window's right edge ends at
    // width() - 1.
    EXPECT_EQ(form->ControlPanel->geometry().right(), form->width() - 1);
    EXPECT_EQ(form->LogMemo->width(), 1000 - 537);
    EXPECT_EQ(form->LogMemo->height(), 600 - 40);
    EXPECT_EQ(form->CardCombo->geometry().left(), 8);
    EXPECT_EQ(form->CardCombo->width(), 1000 - 15);

    form->ControlPanel->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->LogMemo->width(), 1000);
}

TEST_F(WindowTest, StartsWithTheStoredClientSize)
{
    CreateForm();
    EXPECT_EQ(form->size(), QSize(763, 385));
    EXPECT_EQ(form->LogMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form->LogMemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(form->LogMemo->isReadOnly());
}

TEST_F(WindowTest, FailureDuringCreationIsShownAndTheWindowStillOpens)
{
    // Throws as soon as a name is asked for. One message and an empty list show that filling stops
    // there, while the window still goes on to open.
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "QueryCardName")
            throw std::runtime_error("Access violation at address 0000");
    };
    CreateForm();
    form->show();
    EXPECT_EQ(shownErrors, QStringList{"Access violation at address 0000"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CardCombo->count(), 0);
}

// A card name may run to 256 characters; the window keeps its size and its
// control panel on the screen, and the list shows the whole name.
TEST_F(WindowTest, ALongCardNameKeepsTheWindowSizeAndShowsWholeInTheList)
{
    // W is among the widest letters, so a list box sized to its contents would push the window far
    // beyond 800 pixels.
    const QString longName(256, u'W');
    fake.Card(1).name = longName.toStdString();
    CreateForm();
    form->show();
    const QSize stored = form->size();

    EXPECT_LE(form->minimumSizeHint().width(), 800);
    form->resize(700, stored.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->width(), 700);
    EXPECT_EQ(form->ControlPanel->geometry().right(), form->width() - 1);
    EXPECT_EQ(form->CardCombo->itemText(1), longName);
    EXPECT_EQ(form->CardCombo->itemData(1, Qt::ToolTipRole).toString(), longName);
    EXPECT_EQ(form->CardCombo->view()->textElideMode(), Qt::ElideNone);
}

// Undo in the log view cannot take the program's messages out of it.
TEST_F(WindowTest, UndoDoesNotRemoveLoggedMessagesFromTheView)
{
    CreateForm();
    form->show();
    form->Form().AppendCardLog(0, "first");
    form->Form().AppendCardLog(0, "second");
    form->LogMemo->setFocus();
    // Two undo steps, one for each message, would bring back earlier texts if redrawing the view
    // left them on the undo stack.
    QTest::keyClick(form->LogMemo, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(form->LogMemo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ViewText(), CardLog(0));

    // The operator's own typing can still be undone.
    QTest::keyClicks(form->LogMemo, "note");
    // The editor joins consecutive typed letters into one undo step, so a single Ctrl+Z takes back
    // the whole word.
    QTest::keyClick(form->LogMemo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ViewText(), CardLog(0));
}

TEST_F(WindowTest, DecimalSeparatorFollowsTheLocaleWhenItChanges)
{
    CreateForm();
    EXPECT_EQ(form->DecimalSeparator(), U'.');
    // The new default is followed by an event sent by hand, which makes the window read the
    // separator again: German gives a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(form.get(), &change);
    EXPECT_EQ(form->DecimalSeparator(), U',');
    QLocale::setDefault(QLocale::c());
    QCoreApplication::sendEvent(form.get(), &change);
    EXPECT_EQ(form->DecimalSeparator(), U'.');
}

TEST(ErrorBox, IsModalWithTheErrorIconOneOkButtonAndTheTitle)
{
    QWidget parent;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    // ShowErrorBox does not return until the box is answered. The zero timer is therefore queued
    // first and fires inside the box's own event loop, where it copies the properties out and
    // accepts the box.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        format = box->textFormat();
        box->accept();
    });
    ShowErrorBox(&parent, "<b>DI</b> read threw.");
    EXPECT_EQ(title, ApplicationTitle());
    EXPECT_EQ(text, "<b>DI</b> read threw.");
    // An exception's text is shown as it is, never as markup.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

// The real error box, opened by failing ticks of both timers: while it is
// open every enabled timer goes on ticking, and the boxes come one at a time.
TEST(ErrorBoxWhileTimersRun, EveryEnabledTimerKeepsTickingWhileTheBoxIsOpen)
{
    // Declared before the window, so it and the counters its hook writes to outlive the window
    // that calls them.
    FakeCardLibrary fake(1);
    bool digitalFailed = false, statusFailed = false;
    int analogReadsWhileOpen = 0, statusReadsWhileOpen = 0;
    fake.onCall = [&](const FakeCall &call) {
        const bool boxOpen = QApplication::activeModalWidget() != nullptr;
        if (call.name == "AI_ReadAll" && boxOpen)
            ++analogReadsWhileOpen;
        if (call.name == "WDGReadStatus" && boxOpen)
            ++statusReadsWhileOpen;
        // std::exchange gives the old value and sets the flag: the first call with this name
        // throws, later ones pass. The name is tested first, so other calls leave the flag alone.
        if (call.name == "DI_ReadAll" && !std::exchange(digitalFailed, true))
            throw std::runtime_error("<b>DI</b> read threw");
        if (call.name == "WDGReadStatus" && !std::exchange(statusFailed, true))
            throw std::runtime_error("status read threw");
    };
    QtMainWindow form(fake); // with its own error boxes
    form.show();

    QStringList shown;
    QTimer closer;
    int openTicks = 0;
    // Each box stays open for 2.5 s, then is answered.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            openTicks = 0;
            return;
        }
        // At 100 ms a tick, ticks 1 to 24 return here and the 25th, after 2.5 s, answers the box.
        if (++openTicks < 25)
            return;
        shown << box->text();
        openTicks = 0;
        box->accept();
    });
    closer.start(100);

    form.DICheck->setChecked(true);
    form.cbADC->setChecked(true);
    form.GoWDGButton->click();
    // Two boxes of 2.5 s one after the other need at least 5 s; 12 s leaves room for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 12000));
    closer.stop();

    EXPECT_EQ(shown, (QStringList{"<b>DI</b> read threw.", "status read threw."}));
    // The poll tick that failed unchecked its box; the other box's reads and
    // the timing test's ticks went on while a box was open.
    EXPECT_FALSE(form.DICheck->isChecked());
    // Lower bounds rather than exact counts, since timer ticks can come late or be merged on a
    // busy machine.
    EXPECT_GE(analogReadsWhileOpen, 15);
    EXPECT_GE(statusReadsWhileOpen, 2);
    form.CancelWDGButton->click();
    form.cbADC->setChecked(false);
}

} // namespace
