#pragma once

#include "cards/CardLibrary.h"

#include <cstdint>
#include <string>

// What the reading labels show for one read of the card: the value, or the
// library's status code when the read failed (in unsigned decimal).

// WDGReadTemp's result: the temperature in general format, or
// "Error 7 from WDGReadTemp.".
std::string TemperatureText(uint32_t status, double temperature, char32_t decimalSeparator);

// WDGReadStatus's result: the status cell in hexadecimal ("1A5"), or
// "Error 7 from WDGReadStatus.".
std::string StatusText(uint32_t status, uint32_t cell);

// Reads the card's temperature once and returns its label text. The value
// starts at -1, which shows when the library reports success without it.
std::string ReadTemperatureText(CardLibrary &cards, int32_t card, char32_t decimalSeparator);

// Reads the card's status cell once and returns its label text.
std::string ReadStatusText(CardLibrary &cards, int32_t card);
