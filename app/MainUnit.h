#pragma once

#include "app/IntervalTimer.h"
#include "cards/CardLibrary.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class AccessKeys;
class CardLogView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The program's only window: the card selector, the selected card's log and
// the control panel with the watchdog and I/O functions. Controls are public
// so that tests can drive them as an operator would.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    using ExceptionPresenter = std::function<void(const QString &message)>;

    // `showException` replaces the modal error box (tests record instead).
    explicit TMainForm(CardLibrary &cards, ExceptionPresenter showException = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The selector strip, the log view and the panel of function controls.
    QFrame *Panel2;
    QComboBox *CardCombo;
    QFrame *ControlPanel;
    CardLogView *LogMemo;

    // Watchdog IRQ handling.
    QPushButton *WDGIRQButton;
    QRadioButton *MostlySoftRestartRadio;
    QRadioButton *SoftRestartRadio;
    QRadioButton *NoRestartRadio;
    QCheckBox *DisableWDGCheck;
    QPushButton *AbortButton;

    // Watchdog timing test.
    QPushButton *GoWDGButton;
    QPushButton *CancelWDGButton;

    // Temperature and status readings.
    QPushButton *TempButton;
    QPushButton *StatusButton;
    QLabel *TempLabel;
    QLabel *StatusLabel;

    // Input monitor.
    QGroupBox *DIGroup;
    QCheckBox *DICheck;
    QLabel *DILabel0, *DILabel1, *DILabel2, *DILabel3, *DILabel4, *DILabel5;
    QGroupBox *AIGroupBox;
    QCheckBox *cbADC;
    QLabel *lblTemp0, *lblRH, *lblADC0, *lblADC1, *lblADC2, *lblADC3;

    // Digital outputs.
    QGroupBox *DOGroup;
    QCheckBox *DOCheck0, *DOCheck1, *DOCheck2, *DOCheck3, *DOCheck4;
    QPushButton *DOWriteButton;

    // Siren, speaker and battery.
    QGroupBox *rgVolume;
    QButtonGroup *rgVolumeItems; // item index = button id
    QPushButton *Button2;
    QGroupBox *GroupBox1;
    QPushButton *butEnableBattery;
    QPushButton *butDisableBattery;

    IntervalTimer *WDGTime;
    IntervalTimer *PollTime;

    // The card every button and poll tick acts on; -1 with no card.
    int32_t SelectedCard() const;
    // The first character of the locale's decimal separator.
    char32_t DecimalSeparator() const { return decimalSeparator_; }

    // Handlers. Each runs inside the window's exception guard when an event
    // calls it; tests may also call them directly.
    void FormCreate();
    void CardComboChange();
    void FormCloseQuery();
    void GoWDGButtonClick();
    void CancelWDGButtonClick();
    void WDGPetTimer();
    void WDGWaitTimer();
    void WDGIRQButtonClick();
    void AbortButtonClick();
    void TempButtonClick();
    void StatusButtonClick();
    void PollCheckClick();
    void PollTimeTimer();
    void DOWriteButtonClick();
    void butBuzzerClick();
    void butEnableBatteryClick();
    void butDisableBatteryClick();

    // Shows an exception's message the way every handler failure is shown.
    ExceptionPresenter ShowException;

    // Runs `handler` so that an exception escaping it ends the handler and is
    // shown by ShowException; the event loop goes on.
    void RunGuarded(const std::function<void()> &handler);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildLayout();
    void BuildWatchdogControls();
    void BuildInputControls();
    void BuildOutputControls();
    void NameControls();
    void SetFocusOrder();
    void ConnectHandlers();
    void ReadDecimalSeparator();

    // A handler as a callable for a signal or a timer, run through the guard.
    std::function<void()> Guarded(void (TMainForm::*handler)());

    CardLibrary &cards_;
    AccessKeys *accessKeys_;
    char32_t decimalSeparator_ = U'.';
};
