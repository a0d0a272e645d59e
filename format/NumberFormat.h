#pragma once

#include <cfloat>
#include <cstdint>
#include <string>

// Every double operation must round to double, as SSE2 does: the x87 unit
// keeps intermediate results at a wider precision and range, so the same
// reading would be shown with other digits on a 32-bit build (compile that
// one with -msse2 -mfpmath=sse).
static_assert(FLT_EVAL_METHOD == 0, "the number formats need double arithmetic rounded to double");

// Decimal arithmetic shared by the program's number formats. A finite double
// is first written with 18 significant digits, exactly rounded; each format
// then rounds those digits once more, halves away from zero, and writes them
// with the caller's decimal separator (a code point, written as UTF-8).
// Nothing here reads the C locale.

// value = (negative ? -1 : 1) × 0.digits × 10^pointPosition, so pointPosition
// is the number of digits before the decimal point (zero or negative for
// magnitudes below 0.1). Always normalised: the first digit is not 0, there
// are no trailing zeros, and zero is an empty digit string without a sign.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int pointPosition = 0;

    bool isZero() const { return digits.empty(); }
};

// The value with 18 significant digits, rounded to nearest. value must be finite.
DecimalDigits ToDecimal18(double value);

// Keep at most `count` significant digits; a dropped 5 or more rounds the
// magnitude up, carrying as far as needed (9.95 → 10 at two digits).
DecimalDigits RoundToSignificantDigits(const DecimalDigits &number, int count);

// The same rounding at a decimal place: `places` digits after the point.
DecimalDigits RoundToDecimalPlaces(const DecimalDigits &number, int places);

// Fixed notation: sign, integer digits (or 0), then the separator and the
// fraction digits, padded with zeros to at least minFractionDigits; without
// a fraction digit no separator is written.
std::string FixedNotation(const DecimalDigits &number, int minFractionDigits, char32_t decimalSeparator);

// Scientific notation: sign, first digit, separator and the other digits if
// any, "E" and the exponent (minus sign only when negative, no leading zeros).
std::string ScientificNotation(const DecimalDigits &number, char32_t decimalSeparator);

// General format with up to 15 significant digits, fixed notation from
// 0.0001 up to below 10^15 after rounding, scientific otherwise.
// Zero of either sign is "0"; "INF", "-INF", "NAN" for the special values.
std::string FormatGeneral(double value, char32_t decimalSeparator);

// The status byte: upper-case hexadecimal, at least two digits, no prefix.
std::string FormatStatusCell(uint32_t cell);

// "INF", "-INF" or "NAN" for a value that is not finite.
std::string SpecialValueText(double value);
