/*
 * Turns doubles into text through a decimal digit string instead of printf, so the separator comes
 * from the caller and no C locale is read. A finite value goes through ToDecimal18, then one of
 * the two rounding functions, then fixed or scientific notation; FormatGeneral runs that whole
 * path itself. Values that are not finite must be diverted to SpecialValueText first, because the
 * digit parsing expects an exponent. The status cell's hexadecimal text takes a separate path.
 */
#include "format/NumberFormat.h"

#include "format/Utf8.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

DecimalDigits Normalised(DecimalDigits number)
{
    auto firstNonZero = number.digits.find_first_not_of('0');
    // No non-zero digit left: the default value also drops the sign, so -0.0 prints without a
    // minus.
    if (firstNonZero == std::string::npos)
        return {};
    number.digits.erase(0, firstNonZero);
    number.pointPosition -= static_cast<int>(firstNonZero);
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
    return number;
}

// Round at the digit with index `keep` (the first one dropped).
DecimalDigits RoundAtDigit(const DecimalDigits &number, int keep)
{
    if (keep >= static_cast<int>(number.digits.size()))
        return number;
    // The first dropped place lies before the first digit, so the value is under half a unit and
    // becomes zero. With keep == 0 the first digit still decides.
    if (keep < 0)
        return {};

    DecimalDigits rounded = number;
    const bool roundUp = rounded.digits[keep] >= '5';
    rounded.digits.resize(keep);
    if (roundUp) {
        // Add one at the last kept digit; a run of nines becomes zeros and
        // the carry moves left, past the first digit if need be.
        auto lastNonNine = rounded.digits.find_last_not_of('9');
        // Only nines, or nothing, was kept: 9.95 at two digits keeps "99" and becomes "1" with the
        // point moved from 1 to 2, which is 10.
        if (lastNonNine == std::string::npos) {
            rounded.digits.assign(1, '1');
            ++rounded.pointPosition;
        } else {
            ++rounded.digits[lastNonNine];
            // The nines after the raised digit are now zeros, which the normalised form leaves
            // out.
            rounded.digits.resize(lastNonNine + 1);
        }
    }
    return Normalised(std::move(rounded));
}

} // namespace

std::string SpecialValueText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

DecimalDigits ToDecimal18(double value)
{
    // "d.ddddddddddddddddde±x": one digit, the point, 17 digits, the exponent.
    char buffer[32];
    // fabs keeps a minus sign out of the buffer, so the first digit is always at index 0 and the
    // point at index 1.
    const auto written = std::to_chars(std::begin(buffer), std::end(buffer), std::fabs(value),
                                       std::chars_format::scientific, 17);
    const std::string_view text(buffer, written.ptr - buffer);
    const auto exponentMark = text.find('e');

    std::string_view exponentText = text.substr(exponentMark + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1); // from_chars takes a minus sign but no plus sign
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    DecimalDigits number;
    number.negative = std::signbit(value);
    number.digits.assign(text.substr(0, 1));
    number.digits.append(text.substr(2, exponentMark - 2));
    // The text has one digit before the point, DecimalDigits none: 250 is 2.5e+02, so
    // pointPosition is 3.
    number.pointPosition = exponent + 1;
    return Normalised(std::move(number));
}

DecimalDigits RoundToSignificantDigits(const DecimalDigits &number, int count)
{
    return RoundAtDigit(number, count);
}

DecimalDigits RoundToDecimalPlaces(const DecimalDigits &number, int places)
{
    // 12.34567 at four places has pointPosition 2, so index 6, the 7, is the first digit dropped,
    // giving 12.3457.
    return RoundAtDigit(number, number.pointPosition + places);
}

std::string FixedNotation(const DecimalDigits &number, int minFractionDigits, char32_t decimalSeparator)
{
    const std::string &digits = number.digits;
    const int digitCount = static_cast<int>(digits.size());
    const int point = number.pointPosition;

    std::string integerPart = "0";
    std::string fraction;
    // 0.05 is "5" with point -1, so one zero goes in front and the fraction is "05".
    if (point <= 0) {
        fraction = std::string(-point, '0') + digits;
    } else if (point >= digitCount) {
        integerPart = digits + std::string(point - digitCount, '0');
    } else {
        integerPart = digits.substr(0, point);
        fraction = digits.substr(point);
    }
    // Only pads; surplus digits stay, so the caller must round beforehand.
    if (static_cast<int>(fraction.size()) < minFractionDigits)
        fraction.resize(minFractionDigits, '0');

    std::string text;
    if (number.negative)
        text += '-';
    text += integerPart;
    if (!fraction.empty()) {
        AppendUtf8(text, decimalSeparator);
        text += fraction;
    }
    return text;
}

std::string ScientificNotation(const DecimalDigits &number, char32_t decimalSeparator)
{
    // Zero has no digits, so front() below would be undefined.
    if (number.isZero())
        return "0";

    std::string text;
    if (number.negative)
        text += '-';
    text += number.digits.front();
    if (number.digits.size() > 1) {
        AppendUtf8(text, decimalSeparator);
        text.append(number.digits, 1);
    }
    text += 'E';

    char exponent[8];
    const auto end = std::to_chars(std::begin(exponent), std::end(exponent), number.pointPosition - 1).ptr;
    text.append(exponent, end);
    return text;
}

std::string FormatGeneral(double value, char32_t decimalSeparator)
{
    constexpr int kSignificantDigits = 15;
    // 0.0001 ≤ |t| < 10^15, expressed as digits before the point.
    constexpr int kFixedFromPoint = -3;
    constexpr int kFixedToPoint = 15;

    if (!std::isfinite(value))
        return SpecialValueText(value);

    // Rounding comes before the notation is chosen: 999999999999999.9 becomes 10^15 with
    // pointPosition 16 and is written "1E15".
    const DecimalDigits rounded = RoundToSignificantDigits(ToDecimal18(value), kSignificantDigits);
    if (rounded.isZero())
        return "0";
    if (rounded.pointPosition >= kFixedFromPoint && rounded.pointPosition <= kFixedToPoint)
        return FixedNotation(rounded, 0, decimalSeparator);
    return ScientificNotation(rounded, decimalSeparator);
}

std::string FormatStatusCell(uint32_t cell)
{
    // Exactly enough for 32 bits in hexadecimal; no terminator is written, so the string is built
    // from the end pointer.
    char digits[8];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), cell, 16).ptr;
    std::string text(digits, end);
    for (char &digit : text) // by hand: toupper would consult the C locale
        if (digit >= 'a' && digit <= 'f')
            digit = char(digit - 'a' + 'A');
    if (text.size() < 2)
        text.insert(0, 2 - text.size(), '0');
    return text;
}
