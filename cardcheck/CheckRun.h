#pragma once

#include "cardcheck/CardGuard.h"
#include "cardcheck/CheckTable.h"
#include "cardcheck/Clock.h"
#include "cardcheck/QuickChecks.h"
#include "cardcheck/TimedChecks.h"
#include "cards/CardEnumeration.h"
#include "cards/CardLibrary.h"
#include "cards/DeviceQuery.h"

#include <array>
#include <chrono>
#include <functional>
#include <vector>

struct CheckSettings {
    std::array<bool, kChecks.size()> selected{}; // by CheckId
    double tolerancePercent = kDefaultTolerancePercent;
    TemperatureRange temperatures;
    // The watchdog check of a card whose time-out restarts the machine runs,
    // as the reset test, only when allowed, and alone.
    bool allowReset = false;
    ResetTestSetup reset;

    bool Selected(CheckId check) const { return selected[static_cast<size_t>(check)]; }
};

// GetNumCards, and the cards listed of them: none for a count below 1, at
// most kMaxCardCount, as in the window's card list.
struct CardCount {
    int32_t reported = 0;
    int32_t listed = 0;
};
CardCount CountCards(CardLibrary &cards);

struct ListedCard {
    int32_t index = 0;
    CardIdentity identity;
    DeviceQuery device;
};

// Reads the identity of each card (ReadCardIdentity, so WDGInit for the
// identifiers that need it) and what device it is, in the order given. Cards not asked for are
// not touched: WDGInit would stop a watchdog that something else uses.
// A stop request, looked at before each card, ends the reading: the cards
// read so far are returned.
std::vector<ListedCard> ReadCards(CardLibrary &cards, const std::vector<int32_t> &indices,
                                  const std::function<bool()> &stopRequested = {});

struct CardReport {
    int32_t index = 0;
    CardIdentity identity;
    std::vector<CheckResult> results; // the selected checks, in kChecks order
};

struct Progress {
    Clock::duration elapsed;  // since the timed checks began
    Clock::duration expected; // their length when every watchdog times out on time
    size_t running = 0;       // timed checks not yet ended
    size_t total = 0;
};

struct RunHooks {
    std::function<bool()> stopRequested;
    // Where the effects on the cards are kept for a signal handler to tell.
    OutstandingWork *work = nullptr;
    // Called as soon as undoing an effect failed: the effect may remain.
    std::function<void(const UndoFailure &)> undoFailed;
    // Called every progressInterval while the timed checks run.
    std::function<void(const Progress &)> progress;
    // Tells the user something at once: that a reset test is about to
    // restart the machine, or that its record could not be deleted.
    std::function<void(const std::string &)> notice;
    Clock::duration progressInterval = std::chrono::milliseconds(100);
};

// Runs the selected checks on the cards: the quick ones card by card, then
// the timed ones of all cards interleaved on `clock`. A stop request ends
// the run early; the checks it cut short fail as interrupted (the identity,
// read when the card was listed, stands). The watchdog check of a card whose
// time-out restarts the machine is the reset test: it runs only with
// allowReset, on the run's only card with no other check but irq; otherwise
// it is skipped with the reason and the options that run it. Whatever ends it, an exception
// included, every watchdog the run started is stopped and every IRQ wait it
// armed is aborted before this returns. An undo that failed fails the check
// whose effect it was meant to undo.
std::vector<CardReport> RunChecks(CardLibrary &cards, Clock &clock, const std::vector<ListedCard> &listed,
                                  const CheckSettings &settings, const RunHooks &hooks = {});
