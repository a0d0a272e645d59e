/*
 * Turns names, statuses and durations into the window's texts, and a locale setting into a decimal
 * separator. The functions keep no state and show nothing themselves; they return the result to
 * the caller. Both questions put their seconds through the same rounding, and both watchdog
 * failure messages take their reason from StatusReason, except where a stop is impossible.
 */
#include "form/FormTexts.h"

#include "cards/DeviceQuery.h"
#include "format/NumberFormat.h"
#include "format/Utf8.h"

#include <cmath>

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    // Without the cast, a UTF-8 byte above 127 would be negative where char is signed, and the
    // text would get no period.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string ApplicationTitle(std::string_view programFileName)
{
    // With no period, find returns npos and substr keeps the whole name; "TOOL.EXE" becomes
    // "TOOL", then "Tool".
    std::string title(programFileName.substr(0, programFileName.find('.')));
    for (size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = char(title[i] - 'A' + 'a');
    return title;
}

char32_t DecimalSeparatorFromSetting(std::string_view setting)
{
    if (setting.empty())
        return U'.';
    const Utf8Decoded first = DecodeUtf8(setting);
    // The length covers the first character only, so a setting of two or more characters fails
    // here.
    if (first.length != setting.size() || first.codePoint == kReplacementCharacter)
        return U'.';
    return first.codePoint;
}

namespace {

std::string SecondsText(double seconds)
{
    // Rounds to tenths: 12.34 becomes 123.4, then 123, then 12.3.
    return FormatGeneral(std::round(seconds * 10.0) / 10.0, U'.');
}

} // namespace

std::string ResetTestQuestion(std::string_view card, std::string_view device, double seconds)
{
    return "The watchdog of " + std::string(card) + " (" + std::string(device) +
           ") restarts this machine when it times out.\n\nThe timing test lets it time out: it restarts the "
           "machine about " +
           SecondsText(seconds) +
           " seconds from now. Save your work in other programs first; after the restart the test's result "
           "is shown in this card's log.\n\nStart the test and restart the machine?";
}

std::string ClosingWhileArmedQuestion(std::string_view card, std::string_view device, double seconds)
{
    return "The watchdog on " + std::string(card) + " (" + std::string(device) +
           ") is running and restarts the machine about " + SecondsText(seconds) +
           " s after its last pet unless stopped.\n\nStop it before closing?";
}

std::string WatchdogNotStartedMessage(std::string_view operation, uint32_t status, std::string_view device)
{
    std::string message =
        "Watchdog not started: " + StatusReason(operation, status) + " " + std::string(device);
    // The advice carries no final period, because the return below adds one in either case.
    if (status == StatusCode(DeviceStatus::NoAccess))
        message += ": run halvoric-sample as root, or give access to the device with a udev rule (see "
                   "linux-watchdogs.md in the documentation)";
    return message + ".";
}

std::string WatchdogNotStoppedMessage(uint32_t status, std::string_view device)
{
    if (status == StatusCode(DeviceStatus::CannotStop))
        return "The watchdog " + std::string(device) +
               " cannot be stopped (nowayout): it restarts the machine unless something pets it.";
    return "The watchdog " + std::string(device) +
           " could not be stopped: " + StatusReason("WDGStop", status) + ". It may restart the machine.";
}
