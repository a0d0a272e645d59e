#include "cardcheck/CardGuard.h"

#include "cardcheck/CheckTable.h"
#include "cards/DeviceStatus.h"
#include "io/VendorCommands.h"

#include <exception>

namespace {

struct UndoInfo {
    CardEffect effect;
    std::string_view operation; // the call that undoes it
    std::string_view consequence;
};

constexpr std::array<UndoInfo, kCardEffectCount> kUndos = {{
    {CardEffect::WatchdogRunning, "WDGStop", "its watchdog may still be running"},
    {CardEffect::IrqWaitArmed, "AbortRequest", "its IRQ wait may still be armed"},
    {CardEffect::SoundOn, "GenericVendorWrite", "its sound may still be on"},
    {CardEffect::OutputsSet, "DO_WriteAll", "its outputs may still be set"},
}};

constexpr bool UndosInEffectOrder()
{
    for (size_t i = 0; i < kUndos.size(); ++i)
        if (static_cast<size_t>(kUndos[i].effect) != i)
            return false;
    return true;
}
static_assert(UndosInEffectOrder(), "kUndos is indexed by CardEffect");

const UndoInfo &Info(CardEffect effect)
{
    return kUndos[static_cast<size_t>(effect)];
}

uint32_t UndoCall(CardLibrary &cards, int32_t card, CardEffect effect)
{
    switch (effect) {
    case CardEffect::WatchdogRunning: return cards.WDGStop(card);
    case CardEffect::IrqWaitArmed: return cards.AbortRequest(card);
    case CardEffect::SoundOn: return SendVendorCommand(cards, card, kSoundOffCommand);
    case CardEffect::OutputsSet: return cards.DO_WriteAll(card, 0);
    }
    return 0;
}

} // namespace

std::string_view UndoFailureConsequence(CardEffect effect)
{
    return Info(effect).consequence;
}

std::string UndoFailure::Text() const
{
    return reason + "; " + std::string(UndoFailureConsequence(effect));
}

void CardGuard::Record(int32_t card, CardEffect effect)
{
    held_.emplace(effect, card);
    if (work_)
        work_->Hold(card, effect);
}

bool CardGuard::Holds(int32_t card, CardEffect effect) const
{
    return held_.count({effect, card}) != 0;
}

void CardGuard::Forget(int32_t card, CardEffect effect)
{
    held_.erase({effect, card});
    if (work_)
        work_->Release(card, effect);
}

uint32_t CardGuard::Undo(int32_t card, CardEffect effect)
{
    // Forgotten first: an undo that throws is not tried again at the end.
    held_.erase({effect, card});
    const std::string_view operation = Info(effect).operation;
    uint32_t status = 0;
    try {
        status = UndoCall(cards_, card, effect);
    } catch (const std::exception &error) {
        failures_.push_back({card, effect, std::string(operation) + " failed: " + error.what()});
        throw;
    } catch (...) {
        failures_.push_back({card, effect, std::string(operation) + " failed"});
        throw;
    }
    // AbortRequest answers 0 when it ended a pending wait and another
    // status when none was pending: either way no wait is left. A watchdog
    // over the machine's own device that never got started (its start was
    // refused) answers NotStarted to the stop: nothing is left running.
    const bool nothingLeft =
        effect == CardEffect::IrqWaitArmed ||
        (effect == CardEffect::WatchdogRunning && status == StatusCode(DeviceStatus::NotStarted));
    if (status != 0 && !nothingLeft)
        failures_.push_back({card, effect, StatusReason(operation, status)});
    else if (work_)
        work_->Release(card, effect);
    return status;
}

void CardGuard::UndoAll() noexcept
{
    if (work_)
        work_->CleanUpStarting();
    while (!held_.empty()) {
        const auto [effect, card] = *held_.begin();
        try {
            Undo(card, effect);
        } catch (...) {
            // Kept as a failure; the other cards still get theirs.
        }
    }
}
