#include "TimingTest.h"

#include "CardTable.h"

#include <QString>

namespace {

// The card's record, or null for an index the card table does not hold (the
// library's numbering is its own; the table is not ours to grow).
TCardData *CardRecord(int32_t card)
{
    if (card < 0 || size_t(card) >= CardData.size())
        return nullptr;
    return &CardData[size_t(card)];
}

} // namespace

void StartTimingTest(CardLibrary &cards, int32_t card)
{
    double timeout = kTimingTestTimeout;
    double resetDuration = kTimingTestResetDuration;
    cards.WDGSetTimeout(card, &timeout);
    cards.WDGSetResetDuration(card, &resetDuration);
    cards.WDGStart(card);
    AppendCardLog(card, QStringLiteral("Watchdog timing started..."));
    if (TCardData *record = CardRecord(card))
        record->PetCount = 0;
}

bool WatchdogCounting(CardLibrary &cards, int32_t card)
{
    uint32_t status = 0;
    cards.WDGReadStatus(card, &status);
    return (status & 1u) != 0;
}

PetTickOutcome PetTick(CardLibrary &cards, int32_t testCard)
{
    if (!WatchdogCounting(cards, testCard)) {
        AppendCardLog(testCard, QStringLiteral("Watchdog timed out early!"));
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
        AppendCardLog(testCard, QStringLiteral("Petting watchdog, pet %1 of %2...")
                                    .arg(record->PetCount)
                                    .arg(kPetsPerTest));
        return PetTickOutcome::Petted;
    }
    ++record->PetCount;
    AppendCardLog(testCard, QStringLiteral("Waiting for timeout..."));
    return PetTickOutcome::StartWaiting;
}

bool WaitTick(CardLibrary &cards, int32_t testCard)
{
    if (WatchdogCounting(cards, testCard))
        return false;
    AppendCardLog(testCard, QStringLiteral("Watchdog timed out."));
    return true;
}

void CancelTimingTest(CardLibrary &cards, int32_t selectedCard,
                      const std::function<void()> &stopTimer)
{
    cards.WDGStop(selectedCard);
    if (stopTimer)
        stopTimer();
    AppendCardLog(selectedCard, QStringLiteral("Watchdog timing cancelled."));
}
