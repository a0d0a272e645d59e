/*
 * Passes watchdog IRQ waits and their aborts on to the card library and returns the text to log
 * where there is one, keeping no state of its own.
 */
#include "watchdog/IrqAction.h"

#include "cards/CardEnumeration.h"

#include <algorithm>

std::string_view AbortMessage(uint32_t abortStatus)
{
    return abortStatus == 0 ? "Aborting IRQ detection." : "No IRQ request to abort.";
}

std::string_view StartIrqHandler(CardLibrary &cards, int32_t card, uint32_t action)
{
    cards.WDGHandleIRQ(card, action);
    return kIrqHandlerStartedMessage;
}

std::string_view AbortIrqDetection(CardLibrary &cards, int32_t card)
{
    return AbortMessage(cards.AbortRequest(card));
}

void AbortEveryIrqWait(CardLibrary &cards)
{
    // A zero or negative count ends the loop before its first pass.
    const int32_t count = std::min(cards.GetNumCards(), kMaxCardCount);
    for (int32_t card = 0; card < count; ++card)
        cards.AbortRequest(card);
}
