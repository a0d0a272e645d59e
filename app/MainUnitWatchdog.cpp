// Handlers of the watchdog functions: timing test, IRQ handling, readings.
#include "MainUnit.h"

void TMainForm::GoWDGButtonClick() {}
void TMainForm::CancelWDGButtonClick() {}
void TMainForm::WDGPetTimer() {}
void TMainForm::WDGWaitTimer() {}
void TMainForm::WDGIRQButtonClick() {}
void TMainForm::AbortButtonClick() {}
void TMainForm::TempButtonClick() {}
void TMainForm::StatusButtonClick() {}
