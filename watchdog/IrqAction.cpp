#include "IrqAction.h"

#include "CardTable.h"

const QString kIrqHandlerStartedMessage =
    QStringLiteral("Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.");

QString AbortMessage(uint32_t abortStatus)
{
    return abortStatus == 0 ? QStringLiteral("Aborting IRQ detection.")
                            : QStringLiteral("No IRQ request to abort.");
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
