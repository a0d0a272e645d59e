/*
 * Rounds a value in decimal digits first and picks fixed or scientific notation afterwards, so the
 * choice already sees a carry into a new leading digit. The temperature conversion and the level
 * text stand apart from this path.
 */
#include "AnalogFormat.h"

#include "NumberFormat.h"

#include <QLatin1Char>

#include <cmath>

namespace {

constexpr int kFieldWidth = 10;
constexpr int kDecimalPlaces = 4;
// From 10^18 on, digits before the point exceed the 18 significant ones.
constexpr int kMaxFixedPointPosition = 18;

} // namespace

QString FormatAnalog(double value, QChar decimalSeparator)
{
    QString text;
    if (std::isnan(value)) {
        text = QStringLiteral("NAN");
    } else if (std::isinf(value)) {
        text = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    } else {
        const DecimalDigits rounded = RoundToDecimalPlaces(ToDecimal18(value), kDecimalPlaces);
        text = rounded.pointPosition > kMaxFixedPointPosition
                   ? ScientificNotation(rounded, decimalSeparator)
                   : FixedNotation(rounded, kDecimalPlaces, decimalSeparator);
    }
    // rightJustified only pads here and does not truncate: 9.99996 becomes "10.0000" behind three
    // blanks, while "-123456.7890" keeps its 12 characters.
    return text.rightJustified(kFieldWidth, QLatin1Char(' '));
}

double ExternalTemperature(double reading)
{
    // Subtract, multiply, divide: three separately rounded steps, in this order.
    const double offset = reading - 460.0;
    const double scaled = offset * 70.0;
    return scaled / 320.0;
}

QString LevelText(bool bitSet)
{
    return bitSet ? QStringLiteral("HIGH") : QStringLiteral("low");
}
