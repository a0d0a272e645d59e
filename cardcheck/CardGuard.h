#pragma once

#include "cards/CardLibrary.h"

#include <cstdint>
#include <set>
#include <utility>

// What the checks leave on a card that must not outlast the program.
// Undone in this order: a running watchdog first, since on a real card its
// time-out may reset the machine.
enum class CardEffect {
    WatchdogRunning, // undone with WDGStop
    IrqWaitArmed,    // undone with AbortRequest
    SoundOn,         // undone with the "OFF (ALL)" command
    OutputsSet,      // undone by writing 0 to the outputs
};

// Keeps the cards safe whatever ends the run: a check records an effect
// before the call that causes it (a call that fails or throws halfway may
// still have caused it), and whatever is still recorded when the guard goes
// is undone: at the end of a run, on an exception, after a stop signal.
class CardGuard {
public:
    explicit CardGuard(CardLibrary &cards) : cards_(cards) {}
    ~CardGuard() { UndoAll(); }
    CardGuard(const CardGuard &) = delete;
    CardGuard &operator=(const CardGuard &) = delete;

    void Record(int32_t card, CardEffect effect);
    bool Holds(int32_t card, CardEffect effect) const;

    // Undoes the effect now, recorded or not, forgets it and returns the
    // library's status for the undoing call.
    uint32_t Undo(int32_t card, CardEffect effect);

    // Undoes everything still recorded, in CardEffect order and card order.
    // Never throws: a failing undo does not keep the others from running.
    void UndoAll() noexcept;

private:
    CardLibrary &cards_;
    std::set<std::pair<CardEffect, int32_t>> held_;
};
