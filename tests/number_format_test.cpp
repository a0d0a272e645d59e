/*
 * Checks how doubles become text in two steps: a conversion to at most 18 exactly rounded decimal
 * digits, then a rounding of that digit string to fewer significant digits or decimal places. The
 * general format keeps 15 digits and switches between plain and exponent notation; its tables of
 * values and expected texts run through one parameterised test. Status cells are written as
 * hexadecimal, and the last test repeats both formats under the locale fixture to show that the C
 * locale has no say.
 */
#include "format/NumberFormat.h"

#include "tests/CommaLocale.h"
#include "tests/FormatCase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

// --- The decimal core ------------------------------------------------------

TEST(DecimalCore, EighteenDigitsAreExactlyRoundedAndNormalised)
{
    const DecimalDigits tenth = ToDecimal18(0.1);
    EXPECT_FALSE(tenth.negative);
    EXPECT_EQ(tenth.digits, "100000000000000006"); // 0.1000000000000000055511…
    EXPECT_EQ(tenth.pointPosition, 0);

    const DecimalDigits sum = ToDecimal18(0.1 + 0.2);
    // The sum in binary lies just above 0.3, and 18 digits are enough to show it; the general
    // format, with 15, writes 0.3.
    EXPECT_EQ(sum.digits, "300000000000000044");

    const DecimalDigits negative = ToDecimal18(-1234.5);
    EXPECT_TRUE(negative.negative);
    EXPECT_EQ(negative.digits, "12345");
    // pointPosition is the number of digits before the decimal point, so 12345 with 4 reads
    // 1234.5. Trailing zeros are dropped from the digits.
    EXPECT_EQ(negative.pointPosition, 4);

    EXPECT_TRUE(ToDecimal18(0.0).isZero());
    EXPECT_TRUE(ToDecimal18(-0.0).isZero());
    EXPECT_FALSE(ToDecimal18(-0.0).negative);
}

TEST(DecimalCore, RoundingCarriesPastTheFirstDigit)
{
    const DecimalDigits nines = ToDecimal18(9.95);
    // 9.95 is stored as 9.949999999999999289…, 18 digits give 9.94999999999999929.
    EXPECT_EQ(RoundToSignificantDigits(nines, 2).digits, "99");

    // The third digit, 6, rounds 99 up to 100. Normalising leaves the single digit 1, and the
    // point moves from 1 to 2, so the value reads 10.
    const DecimalDigits carried = RoundToSignificantDigits(ToDecimal18(9.96), 2);
    EXPECT_EQ(carried.digits, "1");
    EXPECT_EQ(carried.pointPosition, 2);
}

TEST(DecimalCore, RoundingAtADecimalPlaceBeforeTheFirstDigit)
{
    // 0.00006 at four places: the first dropped digit is the 6 itself.
    const DecimalDigits up = RoundToDecimalPlaces(ToDecimal18(0.00006), 4);
    // 0.00006 is the digit 6 with point -4. Rounded up it becomes 0.0001, the digit 1 with point
    // -3.
    EXPECT_EQ(up.digits, "1");
    EXPECT_EQ(up.pointPosition, -3);

    // Further right than the first dropped place: nothing is left.
    EXPECT_TRUE(RoundToDecimalPlaces(ToDecimal18(-0.000006), 4).isZero());
    // A value rounded away loses its sign as well, so no minus zero is left for the text.
    EXPECT_FALSE(RoundToDecimalPlaces(ToDecimal18(-0.000006), 4).negative);
}

// --- General format --------------------------------------------------------

class GeneralFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(GeneralFormat, WritesTheValue)
{
    EXPECT_EQ(FormatGeneral(GetParam().value, U'.'), std::string(GetParam().expected));
}

// Fifteen significant digits are kept and trailing zeros dropped: 2/3 ends in a rounded 7, 0.1 +
// 0.2 comes out as 0.3, and 1e14 with its 15 digits still has no exponent.
INSTANTIATE_TEST_SUITE_P(
    FixedNotation, GeneralFormat,
    ::testing::Values(FormatCase{25.5, "25.5"}, FormatCase{-1.0, "-1"}, FormatCase{0.1 + 0.2, "0.3"},
                      FormatCase{1.0 / 3.0, "0.333333333333333"}, FormatCase{2.0 / 3.0, "0.666666666666667"},
                      FormatCase{-2.0 / 3.0, "-0.666666666666667"},
                      FormatCase{123456789012345.0, "123456789012345"}, FormatCase{-42.125, "-42.125"},
                      FormatCase{1e14, "100000000000000"}));

// Infinity keeps its sign, while zero and NaN are written without one.
INSTANTIATE_TEST_SUITE_P(ZeroAndSpecialValues, GeneralFormat,
                         ::testing::Values(FormatCase{0.0, "0"}, FormatCase{-0.0, "0"},
                                           FormatCase{kInfinity, "INF"}, FormatCase{-kInfinity, "-INF"},
                                           FormatCase{kNaN, "NAN"}, FormatCase{-kNaN, "NAN"}));

// The switch between notations is decided on the rounded value.
INSTANTIATE_TEST_SUITE_P(NotationBoundaries, GeneralFormat,
                         ::testing::Values(FormatCase{0.0001, "0.0001"}, FormatCase{-0.0001, "-0.0001"},
                                           // The next double down still rounds to 0.0001 at 15 digits.
                                           FormatCase{std::nextafter(0.0001, 0.0), "0.0001"},
                                           FormatCase{0.000099999999999994, "9.9999999999994E-5"},
                                           FormatCase{0.00001, "1E-5"}, FormatCase{0.000012345, "1.2345E-5"},
                                           FormatCase{1e15, "1E15"}, FormatCase{-1e15, "-1E15"},
                                           FormatCase{std::nextafter(1e15, 0.0), "1E15"},
                                           FormatCase{999999999999999.5, "1E15"},
                                           FormatCase{999999999999999.4, "999999999999999"},
                                           FormatCase{2.5e20, "2.5E20"}));

// A 5 or more in the sixteenth digit of the 18-digit intermediate rounds the
// magnitude up, on either sign, and the carry can run through every digit.
INSTANTIATE_TEST_SUITE_P(
    HalvesAwayFromZero, GeneralFormat,
    ::testing::Values(
        FormatCase{1.0000000000000050, "1.00000000000001"}, // 1.00000000000000511
        FormatCase{-1.0000000000000050, "-1.00000000000001"},
        FormatCase{1.0000000000000049, "1"}, // 1.00000000000000488
        // Exact halves go up, never to the even neighbour.
        FormatCase{123456789012344.5, "123456789012345"}, FormatCase{-123456789012344.5, "-123456789012345"},
        // Stored just below the half (…284999431…), written as …2850 with 18
        // digits, so it rounds up.
        FormatCase{1.967657742215285, "1.96765774221529"},
        FormatCase{-1.967657742215285, "-1.96765774221529"},
        // Stored as 9.99999999999999467: the sixteenth digit is a 4.
        FormatCase{9.999999999999995, "9.99999999999999"}, FormatCase{std::nextafter(10.0, 0.0), "10"},
        FormatCase{-std::nextafter(10.0, 0.0), "-10"}, FormatCase{std::nextafter(1.0, 0.0), "1"},
        FormatCase{99999.99999999995, "100000"}, FormatCase{std::nextafter(0.001, 0.0), "0.001"}));

// The exponent carries neither a plus sign nor padding zeros. 2.2250738585072014e-308 rounds to
// 2.22507385850720, whose last zero is dropped; 5e-324, the smallest double above zero, shows the
// digits of the value really stored.
INSTANTIATE_TEST_SUITE_P(ExtremeExponents, GeneralFormat,
                         ::testing::Values(FormatCase{1e-300, "1E-300"}, FormatCase{-1e-300, "-1E-300"},
                                           FormatCase{5e-324, "4.94065645841247E-324"},
                                           FormatCase{2.2250738585072014e-308, "2.2250738585072E-308"},
                                           FormatCase{1.7976931348623157e308, "1.79769313486232E308"},
                                           FormatCase{-1.7976931348623157e308, "-1.79769313486232E308"},
                                           FormatCase{1e100, "1E100"}));

TEST(GeneralFormatSeparator, UsesTheGivenSeparatorInBothNotations)
{
    EXPECT_EQ(FormatGeneral(25.5, U','), std::string("25,5"));
    EXPECT_EQ(FormatGeneral(0.000012345, U','), std::string("1,2345E-5"));
    // U+066B is outside ASCII and takes two bytes in UTF-8, so the separator cannot be handled as
    // a single char.
    EXPECT_EQ(FormatGeneral(-0.5, U'\u066B'), std::string("-0\u066B5"));
    EXPECT_EQ(FormatGeneral(2.5e20, U'\u066B'), std::string("2\u066B5E20"));
    // No separator at all when no fraction digit remains.
    EXPECT_EQ(FormatGeneral(-1.0, U','), std::string("-1"));
}

// --- Status cell -------------------------------------------------------------

struct StatusCase {
    uint32_t cell;
    const char *expected;
};

// Short values are padded to two digits and longer ones are not cut: 15 gives 0F, 421 = 1 * 256 +
// 10 * 16 + 5 gives 1A5, and the largest 32-bit value gives eight digits.
TEST(StatusCellFormat, UpperCaseHexWithAtLeastTwoDigits)
{
    const StatusCase cases[] = {
        {0, "00"},    {1, "01"},    {0xF, "0F"},          {63, "3F"},
        {0xFF, "FF"}, {421, "1A5"}, {0xABCDEF, "ABCDEF"}, {0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const StatusCase &c : cases)
        EXPECT_EQ(FormatStatusCell(c.cell), std::string(c.expected)) << "cell " << c.cell;
}

// --- Independence from the C locale ----------------------------------------

TEST_F(CommaLocale, GeneralAndStatusFormatsAreUnchanged)
{
    // Under a locale with a decimal comma printf would write 25,5; the separator here must come
    // from the argument alone.
    EXPECT_EQ(FormatGeneral(25.5, U'.'), std::string("25.5"));
    EXPECT_EQ(FormatGeneral(1.0 / 3.0, U'.'), std::string("0.333333333333333"));
    EXPECT_EQ(FormatGeneral(2.5e20, U'.'), std::string("2.5E20"));
    EXPECT_EQ(FormatGeneral(-1e-300, U'.'), std::string("-1E-300"));
    EXPECT_EQ(FormatStatusCell(421), std::string("1A5"));
}

} // namespace
