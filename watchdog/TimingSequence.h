#pragma once

#include "cards/CardLibrary.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The watchdog timing test: set the time-out, start the watchdog, pet it
// three times one tick apart, then poll the status until it times out.
//
// WARNING: the test lets a real card's watchdog time out, which resets the
// machine where the card's reset output is wired to it. Closing the window
// while a test runs leaves the card's watchdog running without pets.
// The main form's timer drives the ticks and keeps the test's card and pet
// count; these functions do the card work, return the message for the test
// card's log and say what the timer has to do next.

constexpr std::chrono::milliseconds kPetInterval{1000};
constexpr std::chrono::milliseconds kWaitInterval{100};
constexpr double kTimingTestTimeout = 2000.0;    // milliseconds, as WDGSetTimeout takes it
constexpr double kTimingTestResetDuration = 1.0; // seconds, as WDGSetResetDuration takes it
constexpr uint32_t kPetsPerTest = 3;

// True when the status cell says the watchdog counts: bit 0.
constexpr bool CountingCell(uint32_t cell)
{
    return (cell & 1u) != 0;
}

// Sets the time-out and reset duration and starts the watchdog; library
// results are ignored. Returns the message for the card's log; the caller
// starts the test's pet count at 0.
std::string_view StartTimingTest(CardLibrary &cards, int32_t card);

// True while the watchdog still counts: bit 0 of the status cell. The cell
// starts at 0, so a read that fails and writes nothing counts as timed out;
// the read's status code is ignored.
bool WatchdogCounting(CardLibrary &cards, int32_t card);

enum class PetTickOutcome {
    TimedOutEarly, // "Watchdog timed out early!"; the test is over
    Petted,        // petted, "Petting watchdog, pet N of 3..."; keep ticking
    StartWaiting,  // all pets done, "Waiting for timeout..."
};

struct PetTickStep {
    PetTickOutcome outcome;
    std::string message; // for the test card's log
};

// One tick of the petting phase on the test card. `petCount` is the test's
// count of ticks that found the watchdog counting: ticks 1 to 3 pet, the
// fourth switches to waiting, so an undisturbed test leaves 4.
PetTickStep PetTick(CardLibrary &cards, int32_t testCard, uint32_t &petCount);

// One tick of the waiting phase: once the watchdog has timed out, the
// message for the test card's log ("Watchdog timed out."); none while it
// still counts.
std::optional<std::string_view> WaitTick(CardLibrary &cards, int32_t testCard);

// Stops the selected card's watchdog, which need not be the test card's;
// returns the message for the selected card's log.
std::string_view CancelTimingTest(CardLibrary &cards, int32_t selectedCard);
