#include "format/AnalogFormat.h"

#include "format/NumberFormat.h"
#include "format/Utf8.h"

#include <cmath>

namespace {

constexpr size_t kFieldWidth = 10;
constexpr int kDecimalPlaces = 4;
// From 10^18 on, digits before the point exceed the 18 significant ones.
constexpr int kMaxFixedPointPosition = 18;

} // namespace

std::string FormatAnalog(double value, char32_t decimalSeparator)
{
    std::string text;
    if (!std::isfinite(value)) {
        text = SpecialValueText(value);
    } else {
        const DecimalDigits rounded = RoundToDecimalPlaces(ToDecimal18(value), kDecimalPlaces);
        text = rounded.pointPosition > kMaxFixedPointPosition
                   ? ScientificNotation(rounded, decimalSeparator)
                   : FixedNotation(rounded, kDecimalPlaces, decimalSeparator);
    }
    // The field counts characters; a separator may take more than one byte.
    const size_t length = Utf8Length(text);
    if (length < kFieldWidth)
        text.insert(0, kFieldWidth - length, ' ');
    return text;
}
