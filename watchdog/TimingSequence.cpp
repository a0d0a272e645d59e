/*
 * Carries out the steps of a watchdog timing test while the caller holds the card number and pet
 * count between calls. StartTimingTest comes first, PetTick repeats for as long as it returns
 * Petted, and after StartWaiting, WaitTick repeats until it returns a message.
 */
#include "watchdog/TimingSequence.h"

std::string_view StartTimingTest(CardLibrary &cards, int32_t card)
{
    double timeout = kTimingTestTimeout;
    double resetDuration = kTimingTestResetDuration;
    cards.WDGSetTimeout(card, &timeout);
    cards.WDGSetResetDuration(card, &resetDuration);
    cards.WDGStart(card);
    return "Watchdog timing started...";
}

bool WatchdogCounting(CardLibrary &cards, int32_t card)
{
    uint32_t status = 0;
    cards.WDGReadStatus(card, &status);
    return CountingCell(status);
}

PetTickStep PetTick(CardLibrary &cards, int32_t testCard, uint32_t &petCount)
{
    // Tested before petting, so a watchdog that has run out is reported, not petted, and petCount
    // stays unchanged.
    if (!WatchdogCounting(cards, testCard))
        return {PetTickOutcome::TimedOutEarly, "Watchdog timed out early!"};
    if (petCount < kPetsPerTest) {
        ++petCount;
        cards.WDGPet(testCard);
        return {PetTickOutcome::Petted, "Petting watchdog, pet " + std::to_string(petCount) + " of " +
                                            std::to_string(kPetsPerTest) + "..."};
    }
    // Reached with petCount at 3; no pet is sent here.
    ++petCount;
    return {PetTickOutcome::StartWaiting, "Waiting for timeout..."};
}

std::optional<std::string_view> WaitTick(CardLibrary &cards, int32_t testCard)
{
    if (WatchdogCounting(cards, testCard))
        return std::nullopt;
    return "Watchdog timed out.";
}

std::string_view CancelTimingTest(CardLibrary &cards, int32_t selectedCard)
{
    cards.WDGStop(selectedCard);
    return "Watchdog timing cancelled.";
}
