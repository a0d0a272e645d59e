// Fuzzes the general format and the analog format F with arbitrary doubles
// and decimal separators: neither may crash, each text must have its notation's
// shape, and the text read back must lie within the format's rounding of the
// value (half a unit of its last digit, plus the 18-digit intermediate).
#include "format/AnalogFormat.h"
#include "format/NumberFormat.h"
#include "format/Utf8.h"
#include "fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Separators real locales use, and any other character that cannot be
// mistaken for part of a number.
char32_t PickSeparator(FuzzedDataProvider &input)
{
    static constexpr char32_t kCommon[] = {U'.', U',', U'\u066B', U'\u00B7', U'\uFF0E', U'\u2396'};
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    if (choice < std::size(kCommon) * 32)
        return kCommon[choice % std::size(kCommon)];
    const char32_t any = input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
    const bool numberLike = any < 0x80 && (std::isalnum(int(any)) || std::strchr("+-. ", int(any)));
    const bool noCharacter = any == 0 || (any >= 0xD800 && any <= 0xDFFF);
    return numberLike || noCharacter ? U',' : any;
}

// Raw bit patterns reach NaN payloads, infinities and denormals; decimal
// values nudged by a few units in the last place reach the rounding halves.
double PickValue(FuzzedDataProvider &input)
{
    if (input.ConsumeBool()) {
        const uint64_t bits = input.ConsumeIntegral<uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const long long mantissa =
        input.ConsumeIntegralInRange<long long>(-999999999999999999LL, 999999999999999999LL);
    const int exponent = input.ConsumeIntegralInRange(-345, 310);
    const int nudge = input.ConsumeIntegralInRange(-3, 3);
    char literal[48];
    std::snprintf(literal, sizeof literal, "%llde%d", mantissa, exponent);
    double value = std::strtod(literal, nullptr);
    for (int step = 0; step < std::abs(nudge); ++step)
        value = std::nextafter(value, nudge < 0 ? -HUGE_VAL : HUGE_VAL);
    return value;
}

// The text with the separator as '.'; empty when it holds anything but
// ASCII digits, signs, 'E' and blanks besides the separator.
std::string AsciiWithPoint(std::string_view text, char32_t separator)
{
    std::string separatorText;
    AppendUtf8(separatorText, separator);
    std::string ascii;
    while (!text.empty()) {
        if (text.starts_with(separatorText)) {
            ascii += '.';
            text.remove_prefix(separatorText.size());
        } else if (text.front() != '.' && text.front() != '\0' &&
                   std::strchr("0123456789-E ", text.front())) {
            ascii += text.front();
            text.remove_prefix(1);
        } else {
            return {};
        }
    }
    return ascii;
}

// A number as shown: "-?D+(.D+)?(E-?D+)?".
struct ShownNumber {
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
    bool hasPoint = false;
    bool scientific = false;
    std::string exponentText;
    int exponent = 0;

    // The power of ten of the first significant digit.
    int leadingPower() const
    {
        if (scientific)
            return exponent;
        if (integerDigits != "0")
            return int(integerDigits.size()) - 1;
        return -int(fractionDigits.find_first_not_of('0')) - 1;
    }
    std::string significantDigits() const
    {
        std::string all = integerDigits + fractionDigits;
        all.erase(0, all.find_first_not_of('0'));
        all.erase(all.find_last_not_of('0') + 1);
        return all;
    }
    bool isZero() const { return significantDigits().empty(); }
};

bool IsDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<ShownNumber> ReadShownNumber(std::string_view text)
{
    ShownNumber number;
    if (!text.empty() && text.front() == '-') {
        number.negative = true;
        text.remove_prefix(1);
    }
    if (const auto mark = text.find('E'); mark != std::string_view::npos) {
        number.scientific = true;
        number.exponentText = std::string(text.substr(mark + 1));
        text = text.substr(0, mark);
        std::string_view exponent = number.exponentText;
        if (!exponent.empty() && exponent.front() == '-')
            exponent.remove_prefix(1);
        if (!IsDigits(exponent) || (exponent.size() > 1 && exponent.front() == '0'))
            return std::nullopt;
        number.exponent = std::atoi(number.exponentText.c_str());
    }
    const auto point = text.find('.');
    number.hasPoint = point != std::string_view::npos;
    number.integerDigits = std::string(text.substr(0, point));
    if (number.hasPoint)
        number.fractionDigits = std::string(text.substr(point + 1));
    if (!IsDigits(number.integerDigits) || (number.hasPoint && !IsDigits(number.fractionDigits)))
        return std::nullopt;
    if (number.integerDigits.size() > 1 && number.integerDigits.front() == '0')
        return std::nullopt;
    return number;
}

long double ReadBack(const std::string &ascii)
{
    long double parsed = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size())
        return NAN;
    return parsed;
}

long double PowerOfTen(int exponent)
{
    return std::pow(10.0L, exponent);
}

// Half a unit of the 18th significant digit of the value: the intermediate
// rounding both formats start from, and the long double reading's own slack.
long double IntermediateSlack(double value)
{
    const int power = int(std::floor(std::log10(std::fabs(value)))) + 1;
    return PowerOfTen(power - 17) / 2 + std::fabs(value) * 1e-18L;
}

bool MatchesSpecialValue(std::string_view shown, double value)
{
    if (std::isnan(value))
        return shown == "NAN";
    return shown == (value < 0 ? "-INF" : "INF");
}

void CheckGeneral(double value, char32_t separator)
{
    const std::string text = FormatGeneral(value, separator);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(MatchesSpecialValue(text, value), value, text);
        return;
    }
    const std::string ascii = AsciiWithPoint(text, separator);
    const auto shown = ReadShownNumber(ascii);
    FUZZ_CHECK(shown.has_value(), value, text);
    if (value == 0) {
        FUZZ_CHECK(text == "0", value, text);
        return;
    }
    FUZZ_CHECK(!shown->isZero(), value, text);
    FUZZ_CHECK(shown->negative == std::signbit(value), value, text);
    FUZZ_CHECK(shown->significantDigits().size() <= 15, value, text);
    // No trailing zeros after the point, and no point without a digit after it.
    FUZZ_CHECK(!shown->hasPoint || shown->fractionDigits.back() != '0', value, text);

    const int power = shown->leadingPower();
    if (shown->scientific) {
        FUZZ_CHECK(power < -4 || power >= 15, value, text);
        FUZZ_CHECK(shown->integerDigits.size() == 1 && shown->integerDigits != "0", value, text);
    } else {
        FUZZ_CHECK(power >= -4 && power < 15, value, text);
    }

    const long double error = std::fabs(ReadBack(ascii) - value);
    const long double allowed = PowerOfTen(power - 14) / 2 + IntermediateSlack(value);
    FUZZ_CHECK(error <= allowed, value, text);
}

void CheckAnalog(double value, char32_t separator)
{
    const std::string text = FormatAnalog(value, separator);
    const size_t length = Utf8Length(text);
    FUZZ_CHECK(length >= 10, value, text);
    const std::string_view shown = std::string_view(text).substr(text.find_first_not_of(' '));
    // Padded on the left to exactly ten characters, never cut.
    FUZZ_CHECK(length == std::max<size_t>(10, Utf8Length(shown)), value, text);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(MatchesSpecialValue(shown, value), value, text);
        return;
    }
    const std::string ascii = AsciiWithPoint(shown, separator);
    const auto number = ReadShownNumber(ascii);
    FUZZ_CHECK(number.has_value(), value, text);
    FUZZ_CHECK(!(number->negative && number->isZero()), value, text);
    FUZZ_CHECK(number->isZero() || number->negative == std::signbit(value), value, text);

    const long double error = std::fabs(ReadBack(ascii) - value);
    if (number->scientific) {
        const int power = number->leadingPower();
        FUZZ_CHECK(power >= 18, value, text);
        FUZZ_CHECK(number->integerDigits.size() == 1 && number->integerDigits != "0", value, text);
        FUZZ_CHECK(number->significantDigits().size() <= 18, value, text);
        FUZZ_CHECK(!number->hasPoint || number->fractionDigits.back() != '0', value, text);
        FUZZ_CHECK(error <= PowerOfTen(power - 17) / 2 + IntermediateSlack(value), value, text);
    } else {
        FUZZ_CHECK(number->fractionDigits.size() == 4, value, text);
        FUZZ_CHECK(number->integerDigits.size() <= 18, value, text);
        const long double slack = value == 0 ? 0 : IntermediateSlack(value);
        FUZZ_CHECK(error <= 0.00005L + slack, value, text);
    }
}

// The decimal core's rounding keeps its result normalised and within its digits.
void CheckRounding(double value, int count, int places)
{
    if (!std::isfinite(value))
        return;
    const DecimalDigits exact = ToDecimal18(value);
    for (const DecimalDigits &rounded :
         {RoundToSignificantDigits(exact, count), RoundToDecimalPlaces(exact, places)}) {
        const std::string &text = rounded.digits;
        FUZZ_CHECK(rounded.digits.size() <= 18, value, text);
        FUZZ_CHECK(rounded.digits.find_first_not_of("0123456789") == std::string::npos, value, text);
        FUZZ_CHECK(rounded.isZero() || (rounded.digits.front() != '0' && rounded.digits.back() != '0'), value,
                   text);
        FUZZ_CHECK(!rounded.isZero() || !rounded.negative, value, text);
    }
    // Rounding at or before the first digit leaves zero or a single carried 1.
    const DecimalDigits kept = RoundToSignificantDigits(exact, count);
    FUZZ_CHECK(int(kept.digits.size()) <= std::max(count, 1), value, kept.digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const char32_t separator = PickSeparator(input);
    const double value = PickValue(input);
    CheckGeneral(value, separator);
    CheckAnalog(value, separator);
    CheckRounding(value, input.ConsumeIntegralInRange(-3, 20), input.ConsumeIntegralInRange(-30, 30));
    return 0;
}
