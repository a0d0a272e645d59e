#include "watchdog/TimingSequence.h"

#include "cards/CardTable.h"

#include <string>

void StartTimingTest(CardLibrary &cards, int32_t card)
{
    double timeout = kTimingTestTimeout;
    double resetDuration = kTimingTestResetDuration;
    cards.WDGSetTimeout(card, &timeout);
    cards.WDGSetResetDuration(card, &resetDuration);
    cards.WDGStart(card);
    AppendCardLog(card, "Watchdog timing started...");
    if (TCardData *record = CardRecord(card))
        record->PetCount = 0;
}

bool WatchdogCounting(CardLibrary &cards, int32_t card)
{
    uint32_t status = 0;
    cards.WDGReadStatus(card, &status);
    return CountingCell(status);
}

PetTickOutcome PetTick(CardLibrary &cards, int32_t testCard)
{
    if (!WatchdogCounting(cards, testCard)) {
        AppendCardLog(testCard, "Watchdog timed out early!");
        return PetTickOutcome::TimedOutEarly;
    }

    // Without a record there is no count to keep: go straight to waiting
    // rather than pet without end.
    TCardData *record = CardRecord(testCard);
    if (!record)
        return PetTickOutcome::StartWaiting;

    if (record->PetCount < kPetsPerTest) {
        ++record->PetCount;
        cards.WDGPet(testCard);
        AppendCardLog(testCard, "Petting watchdog, pet " + std::to_string(record->PetCount) + " of " +
                                    std::to_string(kPetsPerTest) + "...");
        return PetTickOutcome::Petted;
    }
    ++record->PetCount;
    AppendCardLog(testCard, "Waiting for timeout...");
    return PetTickOutcome::StartWaiting;
}

bool WaitTick(CardLibrary &cards, int32_t testCard)
{
    if (WatchdogCounting(cards, testCard))
        return false;
    AppendCardLog(testCard, "Watchdog timed out.");
    return true;
}

void CancelTimingTest(CardLibrary &cards, int32_t selectedCard, const std::function<void()> &stopTimer)
{
    cards.WDGStop(selectedCard);
    if (stopTimer)
        stopTimer();
    AppendCardLog(selectedCard, "Watchdog timing cancelled.");
}
