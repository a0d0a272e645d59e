#pragma once

#include <cstdio>
#include <limits>
#include <ostream>

// One row of a number-format table: a value and the text it must show.
struct FormatCase {
    double value;
    const char *expected;
};

// Failing rows name the value with all its digits.
inline void PrintTo(const FormatCase &c, std::ostream *os)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", c.value);
    *os << text << " -> \"" << c.expected << '"';
}

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
