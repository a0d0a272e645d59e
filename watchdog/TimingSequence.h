#pragma once

#include "cards/CardLibrary.h"

#include <chrono>
#include <cstdint>
#include <functional>

// The watchdog timing test: set the time-out, start the watchdog, pet it
// three times one tick apart, then poll the status until it times out. Each
// step is logged to the test card's log and its pets counted in PetCount.
//
// WARNING: the test lets a real card's watchdog time out, which resets the
// machine where the card's reset output is wired to it. Closing the window
// while a test runs leaves the card's watchdog running without pets.
// The main form's timer drives the ticks;
// these functions do the card work and say what the timer has to do next.

constexpr std::chrono::milliseconds kPetInterval{1000};
constexpr std::chrono::milliseconds kWaitInterval{100};
constexpr double kTimingTestTimeout = 2000.0;    // in the library's units
constexpr double kTimingTestResetDuration = 1.0; // in the library's units
constexpr uint32_t kPetsPerTest = 3;

// True when the status cell says the watchdog counts: bit 0.
constexpr bool CountingCell(uint32_t cell)
{
    return (cell & 1u) != 0;
}

// Sets the time-out and reset duration, starts the watchdog, logs the start
// and clears the card's pet count. Library results are ignored.
void StartTimingTest(CardLibrary &cards, int32_t card);

// True while the watchdog still counts: bit 0 of the status cell. The cell
// starts at 0, so a read that fails and writes nothing counts as timed out;
// the read's status code is ignored.
bool WatchdogCounting(CardLibrary &cards, int32_t card);

enum class PetTickOutcome {
    TimedOutEarly, // logged "Watchdog timed out early!"; the test is over
    Petted,        // petted and logged the pet; keep ticking
    StartWaiting,  // all pets done, logged "Waiting for timeout..."
};

// One tick of the petting phase on the test card.
PetTickOutcome PetTick(CardLibrary &cards, int32_t testCard);

// One tick of the waiting phase; true (after logging "Watchdog timed out.")
// once the watchdog has timed out.
bool WaitTick(CardLibrary &cards, int32_t testCard);

// Stops the selected card's watchdog, then runs stopTimer, then logs the
// cancellation to the selected card, which need not be the test card.
void CancelTimingTest(CardLibrary &cards, int32_t selectedCard, const std::function<void()> &stopTimer);
