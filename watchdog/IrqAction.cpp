#include "watchdog/IrqAction.h"

#include "cards/CardTable.h"

std::string_view AbortMessage(uint32_t abortStatus)
{
    return abortStatus == 0 ? "Aborting IRQ detection." : "No IRQ request to abort.";
}

void StartIrqHandler(CardLibrary &cards, int32_t card, uint32_t action)
{
    cards.WDGHandleIRQ(card, action);
    AppendCardLog(card, kIrqHandlerStartedMessage);
}

void AbortIrqDetection(CardLibrary &cards, int32_t card)
{
    AppendCardLog(card, AbortMessage(cards.AbortRequest(card)));
}
