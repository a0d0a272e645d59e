// Handlers of the card I/O: input monitor, outputs, siren, speaker, battery.
#include "MainUnit.h"

void TMainForm::PollCheckClick() {}
void TMainForm::PollTimeTimer() {}
void TMainForm::DOWriteButtonClick() {}
void TMainForm::butBuzzerClick() {}
void TMainForm::butEnableBatteryClick() {}
void TMainForm::butDisableBatteryClick() {}
