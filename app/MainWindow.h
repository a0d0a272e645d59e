#pragma once

#include "app/IntervalTimer.h"
#include "cards/CardLibrary.h"
#include "form/FormLayout.h"
#include "form/MainForm.h"
#include "form/MainFormView.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CardLogView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The program's only window on Qt: the card selector, the selected card's
// log and the control panel with the watchdog and I/O functions, built from
// the table of controls, row by row, as the Windows window does. It draws
// the form (TMainForm) and passes it the operator's clicks, keys and the
// timers' ticks. Controls are public so that tests can drive them as an
// operator would.
class QtMainWindow : public QWidget, public MainFormView {
    Q_OBJECT

public:
    using ExceptionPresenter = std::function<void(const QString &message)>;

    // Runs the form's FormCreate. `showException` replaces the modal error
    // boxes (tests record instead).
    explicit QtMainWindow(CardLibrary &cards, ExceptionPresenter showException = {},
                          QWidget *parent = nullptr);
    ~QtMainWindow() override;

    TMainForm &Form() { return *form_; }

    // The table's controls, by row (the rgVolume items at theirs).
    std::array<QWidget *, kFormControlCount> Controls{};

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

    // MainFormView
    void SetCardList(const std::vector<std::string> &entries) override;
    void SelectCard(int32_t index) override;
    int32_t SelectedCard() const override;
    char32_t DecimalSeparator() const override { return decimalSeparator_; }
    bool IsChecked(size_t row) const override;
    void SetChecked(size_t row, bool checked) override;
    bool IsShown(size_t row) const override;
    void SetLabel(size_t row, std::string_view text) override;
    void ReplaceLog(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void ShowLogEnd() override;
    void HideControlPanel() override;
    void PostShowNextError() override;
    void ShowErrorBox(const std::string &text) override;
    bool AskYesNo(const std::string &text) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void CreateControl(size_t row);
    void LayOutWindow();
    void WidenCaptions();
    void BindControls();
    void SetFocusOrder();
    void ConnectHandlers();
    void ReadDecimalSeparator();

    // Each radio group's items, by the group's row; item index = button id.
    std::map<size_t, QButtonGroup *> radioGroups_;
    char32_t decimalSeparator_ = U'.';
    std::unique_ptr<TMainForm> form_;
};
