#pragma once

#include <string>
#include <string_view>

// Texts of the main window that do not depend on the toolkit drawing it.

inline constexpr std::string_view kMainFormCaption = "Halvoric Sample #1";

// Shown in the log view, across the whole width, when the library lists no card.
inline constexpr std::string_view kNoCardsMessage =
    "No cards found. The cards may not be installed, or they may be installed using a driver "
    "other than TRAVOSK.sys.";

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
