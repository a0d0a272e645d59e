#pragma once

#include "cardcheck/Outstanding.h"

// The program's one record of what it has started on the cards and not
// undone, and of the card call it waits for: the run writes it, the stop
// signals' handler reads it.
OutstandingWork &ProgramWork();

// Stop signals ask the program to stop: the first only sets a flag, which
// the program looks at between card calls, so that the cards are made safe
// before it ends with kExitSignalBase + the signal's number. A repeat ends it
// at once only as StopRequest decides (after the clean-up began, or while a
// card call does not return), saying what may still be running. Which
// signals, and how they arrive, is the system layer's (InstallStopHandler).
void InstallStopSignals();

// The first stop signal's number, or 0.
int StopSignal();

// Whether a stop was asked for.
inline bool StopRequested()
{
    return StopSignal() != 0;
}
