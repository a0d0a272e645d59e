#pragma once

// SIGINT, SIGTERM and SIGHUP (where there is one) ask the program to stop:
// the first only sets a flag, which the checks look at between their short
// sleeps, so that the cards are made safe before the program ends. A second
// signal ends the program at once with status 128 + its number.
void InstallStopSignals();

// The first stop signal's number, or 0.
int StopSignal();
