#include "cardcheck/CardGuard.h"

#include "io/VendorCommands.h"

void CardGuard::Record(int32_t card, CardEffect effect)
{
    held_.emplace(effect, card);
}

bool CardGuard::Holds(int32_t card, CardEffect effect) const
{
    return held_.count({effect, card}) != 0;
}

uint32_t CardGuard::Undo(int32_t card, CardEffect effect)
{
    // Forgotten first: an undo that throws is not tried again at the end.
    held_.erase({effect, card});
    switch (effect) {
    case CardEffect::WatchdogRunning: return cards_.WDGStop(card);
    case CardEffect::IrqWaitArmed: return cards_.AbortRequest(card);
    case CardEffect::SoundOn: return SendVendorCommand(cards_, card, kSoundOffCommand);
    case CardEffect::OutputsSet: return cards_.DO_WriteAll(card, 0);
    }
    return 0;
}

void CardGuard::UndoAll() noexcept
{
    while (!held_.empty()) {
        const auto [effect, card] = *held_.begin();
        try {
            Undo(card, effect);
        } catch (...) {
            // Nothing better to do for this card; the others still get theirs.
        }
    }
}
