// Handlers of the watchdog functions: timing test, IRQ handling, readings.
#include "app/MainUnit.h"

#include "app/QtText.h"
#include "watchdog/IrqAction.h"
#include "watchdog/Readings.h"
#include "watchdog/TimingSequence.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

// The timer's tag holds the test card: ticks act on it, whichever card is
// selected meanwhile. A new test takes the timer over from any running one.
void TMainForm::GoWDGButtonClick()
{
    const int32_t card = SelectedCard();
    StartTimingTest(cards_, card);
    WDGTime->setTag(card);
    // Each of these restarts the period of a running timer, so the first pet
    // tick comes one full interval after the click.
    WDGTime->setOnTimer(Guarded(&TMainForm::WDGPetTimer));
    WDGTime->setInterval(kPetInterval);
    WDGTime->setEnabled(true);
}

void TMainForm::WDGPetTimer()
{
    switch (PetTick(cards_, WDGTime->tag())) {
    case PetTickOutcome::TimedOutEarly: WDGTime->setEnabled(false); break;
    case PetTickOutcome::Petted: break;
    case PetTickOutcome::StartWaiting:
        WDGTime->setOnTimer(Guarded(&TMainForm::WDGWaitTimer));
        WDGTime->setInterval(kWaitInterval);
        break;
    }
}

void TMainForm::WDGWaitTimer()
{
    if (WaitTick(cards_, WDGTime->tag()))
        WDGTime->setEnabled(false);
}

void TMainForm::CancelWDGButtonClick()
{
    CancelTimingTest(cards_, SelectedCard(), [this] { WDGTime->setEnabled(false); });
}

void TMainForm::WDGIRQButtonClick()
{
    const uint32_t action = IrqAction(SoftRestartRadio->isChecked(), MostlySoftRestartRadio->isChecked(),
                                      DisableWDGCheck->isChecked());
    StartIrqHandler(cards_, SelectedCard(), action);
}

void TMainForm::AbortButtonClick()
{
    AbortIrqDetection(cards_, SelectedCard());
}

void TMainForm::TempButtonClick()
{
    TempLabel->setText(ToQString(ReadTemperatureText(cards_, SelectedCard(), DecimalSeparator())));
}

void TMainForm::StatusButtonClick()
{
    StatusLabel->setText(ToQString(ReadStatusText(cards_, SelectedCard())));
}
