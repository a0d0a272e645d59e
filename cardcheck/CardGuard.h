#pragma once

#include "cardcheck/Outstanding.h"
#include "cards/CardLibrary.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// An undo that failed: the effect may still be there.
struct UndoFailure {
    int32_t card = 0;
    CardEffect effect = CardEffect::WatchdogRunning;
    std::string reason; // "WDGStop answered status 7"

    // "WDGStop answered status 7; its watchdog may still be running"
    std::string Text() const;
};

// "its watchdog may still be running": what a failed undo leaves.
std::string_view UndoFailureConsequence(CardEffect effect);

// Keeps the cards safe whatever ends the run: a check records an effect
// before the call that causes it (a call that fails or throws halfway may
// still have caused it), and whatever is still recorded when the guard goes
// is undone: at the end of a run, on an exception, after a stop signal.
// The effects held are also kept in `work`, where a signal handler can tell
// them; one whose undo failed stays there.
class CardGuard {
public:
    explicit CardGuard(CardLibrary &cards, OutstandingWork *work = nullptr) : cards_(cards), work_(work) {}
    ~CardGuard() { UndoAll(); }
    CardGuard(const CardGuard &) = delete;
    CardGuard &operator=(const CardGuard &) = delete;

    void Record(int32_t card, CardEffect effect);
    bool Holds(int32_t card, CardEffect effect) const;
    // Forgets an effect without undoing it: the call that was to cause it
    // answered that the card has no such function, so nothing happened.
    void Forget(int32_t card, CardEffect effect);

    // Undoes the effect now, recorded or not, forgets it and returns the
    // library's status for the undoing call. A status that means the effect
    // may remain (any but 0 from WDGStop, the sound-off command or the
    // output write; AbortRequest's answers all leave no wait armed), or an
    // exception, is kept as a failure.
    uint32_t Undo(int32_t card, CardEffect effect);

    // Marks the clean-up as begun in `work`, then undoes everything still
    // recorded, in CardEffect order and card order. Never throws: a failing
    // undo does not keep the others from running.
    void UndoAll() noexcept;

    // The undos that failed so far, in the order they were tried.
    const std::vector<UndoFailure> &Failures() const { return failures_; }

private:
    CardLibrary &cards_;
    OutstandingWork *work_;
    std::set<std::pair<CardEffect, int32_t>> held_;
    std::vector<UndoFailure> failures_;
};
