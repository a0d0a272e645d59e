#pragma once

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
