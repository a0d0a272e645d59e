/*
 * Pins the text that analog and digital readings get in the window. One parameterised test feeds
 * FormatAnalog from several value lists, covering rounding, over-wide values, scientific notation
 * and special values. ExternalTemperature is checked twice, once for its text and once bit by bit,
 * and the label functions are then checked on top of both. The separator is an argument
 * throughout, so the last test repeats a few values under another C locale and expects the same
 * text.
 */
#include "format/AnalogFormat.h"
#include "io/InputTexts.h"

#include "tests/CommaLocale.h"
#include "tests/FormatCase.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The largest double below 10^18: 999999999999999872.
const double kBelow1e18 = std::nextafter(1e18, 0.0);

// Has no state of its own. The INSTANTIATE lists below all run the single TEST_P body, so a new
// value needs only a new FormatCase in the fitting list.
class AnalogFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AnalogFormat, WritesTheValueInTenCharacters)
{
    EXPECT_EQ(FormatAnalog(GetParam().value, U'.'), std::string(GetParam().expected));
}

// The field is ten characters wide and filled from the left with spaces. 12345.6789 uses it up
// exactly (5 + 1 + 4), and 0.1 + 0.2, stored slightly above 0.3, must not show its excess.
INSTANTIATE_TEST_SUITE_P(FourDecimals, AnalogFormat,
                         ::testing::Values(FormatCase{0.0, "    0.0000"}, FormatCase{1.5, "    1.5000"},
                                           FormatCase{-100.625, " -100.6250"}, FormatCase{70.0, "   70.0000"},
                                           FormatCase{0.1 + 0.2, "    0.3000"},
                                           FormatCase{12345.6789, "12345.6789"}));

// Halves away from zero, decided on the 18-digit intermediate.
INSTANTIATE_TEST_SUITE_P(
    HalvesAwayFromZero, AnalogFormat,
    ::testing::Values(FormatCase{0.65625, "    0.6563"}, FormatCase{-0.65625, "   -0.6563"},
                      FormatCase{0.65624, "    0.6562"}, FormatCase{0.00005, "    0.0001"},
                      FormatCase{9.99995, "   10.0000"}, // 9.99995000000000012
                      FormatCase{-9.99995, "  -10.0000"},
                      // Stored just below the half, written as 0.01405 exactly with 18 digits.
                      FormatCase{0.01405, "    0.0141"}, FormatCase{-0.01405, "   -0.0141"},
                      // Stored as 999999.999949999969: just below the half.
                      FormatCase{999999.99995, "999999.9999"}, FormatCase{999999.99996, "1000000.0000"}));

// The sign is decided after rounding: -0.00004 rounds to zero at four decimals and so loses its
// minus. The negative zero and -1e-300 must take the same path.
INSTANTIATE_TEST_SUITE_P(RoundedZeroHasNoSign, AnalogFormat,
                         ::testing::Values(FormatCase{-0.0, "    0.0000"}, FormatCase{-0.00004, "    0.0000"},
                                           FormatCase{0.00004, "    0.0000"},
                                           FormatCase{-1e-300, "    0.0000"}));

// Longer text is shown in full, never cut to the field.
INSTANTIATE_TEST_SUITE_P(WiderThanTheField, AnalogFormat,
                         ::testing::Values(FormatCase{123456.0, "123456.0000"},
                                           FormatCase{-123456.78925, "-123456.7893"},
                                           FormatCase{kBelow1e18, "999999999999999872.0000"},
                                           FormatCase{-kBelow1e18, "-999999999999999872.0000"}));

// From 10^18 on: scientific notation with up to 18 significant digits.
INSTANTIATE_TEST_SUITE_P(ScientificFrom1e18, AnalogFormat,
                         ::testing::Values(FormatCase{1e18, "      1E18"}, FormatCase{-1e18, "     -1E18"},
                                           FormatCase{2.5e20, "    2.5E20"},
                                           FormatCase{1234567890123456789.0, "1.23456789012345677E18"},
                                           FormatCase{1.7976931348623157e308, "1.79769313486231571E308"}));

// The words are padded to the same ten characters as numbers, without decimals. Infinity keeps its
// sign.
INSTANTIATE_TEST_SUITE_P(SpecialValues, AnalogFormat,
                         ::testing::Values(FormatCase{kInfinity, "       INF"},
                                           FormatCase{-kInfinity, "      -INF"},
                                           FormatCase{kNaN, "       NAN"}));

TEST(AnalogFormatSeparator, UsesTheGivenSeparator)
{
    EXPECT_EQ(FormatAnalog(-0.65625, U','), std::string("   -0,6563"));
    // U+066B takes two bytes in UTF-8, so this text has ten characters but eleven bytes. Padding
    // that counted bytes would come out one space short.
    EXPECT_EQ(FormatAnalog(0.65625, U'\u066B'), std::string("    0\u066B6563"));
    // The separator is replaced in scientific notation too, not just in the fixed form.
    EXPECT_EQ(FormatAnalog(2.5e20, U','), std::string("    2,5E20"));
}

// --- External temperature --------------------------------------------------

struct TemperatureCase {
    double reading;
    // Compared with ==, so it must be the exact double; 0.65625 is 21/32 and has no rounding
    // error.
    double expected;
    const char *shown;
};

TEST(ExternalTemperature, ConvertsTheReadingToDegrees)
{
    // The values follow (reading - 460) × 70 / 320. For 463 that is 3 × 70 / 320 = 0.65625, for 0
    // it is -32200 / 320 = -100.625, and 780 gives exactly 70.
    const TemperatureCase cases[] = {
        {0.0, -100.625, " -100.6250"},   {460.0, 0.0, "    0.0000"},
        {463.0, 0.65625, "    0.6563"}, // an exact half, shown rounded up
        {457.0, -0.65625, "   -0.6563"}, {780.0, 70.0, "   70.0000"},
    };
    for (const TemperatureCase &c : cases) {
        // Adds the reading to a failure message, since the line number alone does not tell the
        // cases of a loop apart.
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(ExternalTemperature(c.reading), c.expected);
        EXPECT_EQ(FormatAnalog(ExternalTemperature(c.reading), U'.'), std::string(c.shown));
    }
}

TEST(ExternalTemperature, RoundsEachStepToDoubleAsEveryBuildDoes)
{
    // The expected bits are each step rounded to double. Reordered formulas
    // miss them in the last bit: multiplying by 70/320 at once or
    // r × 0.21875 − 100.625 (1000.7), (r × 70 − 32200) / 320 (460.1); so do
    // steps kept at extended precision and rounded once at the end (1000.7).
    // Compared as bits, so that the comparison itself is not done at a wider
    // precision either.
    const struct {
        // The reading 459.99999999999994 is 2^-44 below 460. Multiplied by 70 / 320 that becomes
        // 1.75 × 2^-47, which is the -0x1.cp-47 expected for it, so the subtraction must keep the
        // last bit.
        double reading;
        uint64_t expected;
    } cases[] = {
        {1000.7, std::bit_cast<uint64_t>(0x1.d91cccccccccdp+6)}, // 118.278125
        {460.1, std::bit_cast<uint64_t>(0x1.6666666666c00p-6)},  // 0.021875000000004974
        {0.1, std::bit_cast<uint64_t>(-0x1.926999999999ap+6)},   // -100.603125
        {0x1.0000000000001p+53, std::bit_cast<uint64_t>(0x1.bfffffffffe70p+50)},
        {459.99999999999994, std::bit_cast<uint64_t>(-0x1.cp-47)}, // just below the offset
        // 70 × the offset overflows a double, though not the x87's wider exponent.
        {1e308, std::bit_cast<uint64_t>(kInfinity)},
        {-1e308, std::bit_cast<uint64_t>(-kInfinity)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(std::bit_cast<uint64_t>(ExternalTemperature(c.reading)), c.expected);
    }
}

// --- Label texts -------------------------------------------------------------

TEST(LevelText, NamesTheLevel)
{
    EXPECT_EQ(LevelText(true), std::string("HIGH"));
    EXPECT_EQ(LevelText(false), std::string("low"));
}

TEST(DigitalInputText, ShowsEachOfTheSixBits)
{
    // 0x15 is 010101 in binary, so bits 0, 2 and 4 are set. The alternating pattern shows up a
    // shift by one. Bits 4 and 5 carry the TTL labels, whose numbers start again at 0.
    const char *const expected[] = {
        "Isolated In 0: HIGH", "Isolated In 1: low", "Isolated In 2: HIGH",
        "Isolated In 3: low",  "TTL In 0: HIGH",     "TTL In 1: low",
    };
    for (int bit = 0; bit < 6; ++bit)
        EXPECT_EQ(DigitalInputText(bit, 0x15), std::string(expected[bit])) << "bit " << bit;
}

TEST(DigitalInputText, IgnoresTheTwoTopBits)
{
    // 0xC0 sets bits 6 and 7 alone, which have no label, so the six labelled inputs must all stay
    // low.
    for (int bit = 0; bit < 6; ++bit)
        EXPECT_TRUE(DigitalInputText(bit, 0xC0).ends_with(std::string(": low"))) << "bit " << bit;
}

TEST(DigitalInputText, RejectsABitWithoutALabel)
{
    // With all bits of the value set, the refusal can come only from the bit number. 6 is the
    // first number past the labels and -1 covers the other end.
    EXPECT_THROW(DigitalInputText(6, 0xFF), std::out_of_range);
    EXPECT_THROW(DigitalInputText(-1, 0xFF), std::out_of_range);
}

TEST(AnalogInputText, AllReadingsZero)
{
    const double readings[6] = {};
    // The labels differ in their spacing: the internal temperature has its degree sign directly
    // after the number, the external one has a space before it. The latter is also the sole
    // non-zero text, because a reading of 0 converts to -100.625.
    const std::string expected[] = {
        std::string("Internal Temp:     0.0000\u00B0C"),  std::string("Humidity:     0.0000 %RH"),
        std::string("12V Power:     0.0000 mV"),          std::string("3.3V Power:     0.0000 mV"),
        std::string("External Temp:  -100.6250 \u00B0C"), std::string("Light Sensor:     0.0000 mV"),
    };
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(AnalogInputText(index, readings, U'.'), expected[index]) << "index " << index;
}

TEST(AnalogInputText, OnlyTheExternalTemperatureIsConverted)
{
    // The same reading everywhere makes the conversion stand out: index 4 shows (463 - 460) × 70 /
    // 320, rounded to 0,6563, while the others keep 463,0000.
    const double readings[6] = {463.0, 463.0, 463.0, 463.0, 463.0, 463.0};
    EXPECT_EQ(AnalogInputText(0, readings, U','), std::string("Internal Temp:   463,0000\u00B0C"));
    EXPECT_EQ(AnalogInputText(4, readings, U','), std::string("External Temp:     0,6563 \u00B0C"));
    EXPECT_EQ(AnalogInputText(5, readings, U','), std::string("Light Sensor:   463,0000 mV"));
}

TEST(AnalogInputText, TheDegreeSignIsOneCharacter)
{
    const double readings[6] = {};
    // The expected ending below is split into two literals because C is a hex digit: written in
    // one piece, the escape would run on as \xB0C.
    const std::string text = AnalogInputText(0, readings, U'.');
    // U+00B0 in UTF-8, the window's text encoding.
    EXPECT_TRUE(text.ends_with("\xC2\xB0"
                               "C"));
}

TEST(AnalogInputText, RejectsAnIndexWithoutALabel)
{
    const double readings[6] = {};
    // Six readings make 6 the first index past the end; it must throw before the array is read
    // there.
    EXPECT_THROW(AnalogInputText(6, readings, U'.'), std::out_of_range);
}

// --- Independence from the C locale ----------------------------------------

TEST_F(CommaLocale, AnalogFormatIsUnchanged)
{
    // The point is passed explicitly and must survive the fixture's locale. The three values take
    // the padded, the over-wide and the scientific form.
    EXPECT_EQ(FormatAnalog(-0.65625, U'.'), std::string("   -0.6563"));
    EXPECT_EQ(FormatAnalog(123456.0, U'.'), std::string("123456.0000"));
    EXPECT_EQ(FormatAnalog(2.5e20, U'.'), std::string("    2.5E20"));
}

} // namespace
