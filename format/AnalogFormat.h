#pragma once

#include <string>

// The number in each analog-input label: four decimals, halves away from
// zero, right-aligned in ten characters and never cut; scientific notation
// with up to 18 significant digits from 10^18 in magnitude; "INF", "-INF"
// and "NAN" right-aligned as well. A rounded zero has no minus sign.
std::string FormatAnalog(double value, char32_t decimalSeparator);
