#pragma once

#include "cards/CardLibrary.h"

#include <cstdint>
#include <string_view>

// Action codes of WDGHandleIRQ: a restart kind plus bit 0 to disable the
// watchdog, so 0 to 5. The library performs the action itself when the IRQ
// comes.
// WARNING: on a real card the soft and mostly-soft restarts restart the
// machine; only kIrqNoRestart leaves it running.
constexpr uint32_t kIrqNoRestart = 0;
constexpr uint32_t kIrqSoftRestart = 2;
constexpr uint32_t kIrqMostlySoftRestart = 4;
constexpr uint32_t kIrqDisableWatchdog = 1;

// The action code for the restart choice and the disable box. The choice is
// one of three radio buttons; should both restart flags be set, soft wins.
constexpr uint32_t IrqAction(bool softRestart, bool mostlySoftRestart, bool disableWatchdog)
{
    const uint32_t restart = softRestart         ? kIrqSoftRestart
                             : mostlySoftRestart ? kIrqMostlySoftRestart
                                                 : kIrqNoRestart;
    return restart + (disableWatchdog ? kIrqDisableWatchdog : 0);
}

// Logged when the library has been told to wait for the card's next IRQ.
inline constexpr std::string_view kIrqHandlerStartedMessage =
    "Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.";

// The log message for AbortRequest's status: 0 means a pending wait was
// aborted, anything else that none was pending.
std::string_view AbortMessage(uint32_t abortStatus);

// Hands the card's next watchdog IRQ to the library with the action; the
// library's result is not looked at. Returns the message for the card's log.
std::string_view StartIrqHandler(CardLibrary &cards, int32_t card, uint32_t action);

// Aborts the card's pending IRQ wait; returns the message for the card's log,
// which says whether there was one.
std::string_view AbortIrqDetection(CardLibrary &cards, int32_t card);

// Asks the library for the count again (it may have changed since start-up)
// and aborts the pending IRQ wait of every card, in order, results ignored.
// Bounded like the card list, so a wild count cannot stall the close.
void AbortEveryIrqWait(CardLibrary &cards);
