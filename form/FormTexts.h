#pragma once

#include "form/FormLayout.h"

#include <cstdint>
#include <string>
#include <string_view>

// Texts of the main window that do not depend on the toolkit drawing it.

inline constexpr std::string_view kMainFormCaption = "Halvoric Sample #1";

// Shown in the log view, across the whole width, when the library lists no card.
inline constexpr std::string_view kNoCardsMessage =
    "No cards found. The cards may not be installed, or they may be installed using a driver "
    "other than TRAVOSK.sys.";

// The starting log of every card whose name could be read. It names the
// window's buttons by their captions, as the table of controls has them.
inline constexpr std::string_view kCardHelpText =
    "TRAVOSK provides special functions for watchdog cards.\r\n\r\n"
    "Click \"Handle Watchdog IRQ\" to handle the next IRQ for the card selected above with the "
    "selected action.\r\n\r\n"
    "You can also click \"Test Watchdog Timing\" to set the watchdog timer, pet it a few times, "
    "then let it time out, \"Read Temp\" to read the temperature(if installed), \"Read Status\" "
    "to read the card's status byte, \"Read Digital In\" to start/stop reading the card's "
    "various digital inputs, or \"Write Digital Out\" to write to the card's various digital "
    "outputs.\r\n\r\n";
static_assert(QuotesCaption(kCardHelpText, "WDGIRQButton") && QuotesCaption(kCardHelpText, "GoWDGButton") &&
              QuotesCaption(kCardHelpText, "TempButton") && QuotesCaption(kCardHelpText, "StatusButton") &&
              QuotesCaption(kCardHelpText, "DICheck") && QuotesCaption(kCardHelpText, "DOWriteButton"));

// Every message in a card's log ends with a blank line.
inline constexpr std::string_view kLogMessageEnd = "\r\n\r\n";

// The message shown for a failure: the exception's text, followed by a period
// unless it is empty or already ends in a period or a character that sorts
// before it (a blank, "!", ")", ",", "-" and the like). UTF-8: a character
// beyond ASCII ends in a byte above the period, so it gets one.
std::string ErrorBoxText(std::string_view message);

// The application's title: the program file's name up to its first period,
// every character after the first in lower case (the names are ASCII).
std::string ApplicationTitle(std::string_view programFileName);

// The decimal separator from the locale's setting for it (UTF-8): its
// character when it is a single one, otherwise a full stop.
char32_t DecimalSeparatorFromSetting(std::string_view setting);

// The reset test: the timing test on a card whose watchdog restarts the
// machine. `seconds` is how long until the restart, `device` the card's
// device (/dev/watchdog0).
std::string ResetTestQuestion(std::string_view card, std::string_view device, double seconds);
std::string ClosingWhileArmedQuestion(std::string_view card, std::string_view device, double seconds);
inline constexpr std::string_view kDidNotRestartMessage = "Watchdog did not restart the machine.";
// "Watchdog not started: WDGStart: no write access to the watchdog device
// /dev/watchdog0: ..."; with the way to access for NoAccess.
std::string WatchdogNotStartedMessage(std::string_view operation, uint32_t status, std::string_view device);
// After a stop that failed: what it means.
std::string WatchdogNotStoppedMessage(uint32_t status, std::string_view device);
