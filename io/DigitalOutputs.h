#pragma once

#include <string_view>

#include <array>
#include <cstdint>

// One digital-output box: its caption and the bit it sets in the value for
// DO_WriteAll.
struct DigitalOutputBox {
    std::string_view caption;
    int bit;
};

// The five output boxes from top to bottom. The order on screen is not the
// bit order: the card's connector groups the outputs by kind.
inline constexpr std::array<DigitalOutputBox, 5> kDigitalOutputBoxes = {{
    {"TTL Out 0", 0},
    {"TTL Out 1", 4},
    {"Relay Out 0", 3},
    {"FET Out 0", 1},
    {"FET Out 1", 2},
}};

inline constexpr int kDigitalOutputCount = int(kDigitalOutputBoxes.size());

constexpr bool EachOutputBitOnce()
{
    uint32_t seen = 0;
    for (const DigitalOutputBox &box : kDigitalOutputBoxes) {
        if (box.bit < 0 || box.bit >= kDigitalOutputCount || (seen & (1u << box.bit)))
            return false;
        seen |= 1u << box.bit;
    }
    return true;
}
static_assert(EachOutputBitOnce(), "every output bit needs exactly one box");

// The value for DO_WriteAll: bit k set when output k is switched on.
constexpr uint32_t DigitalOutputValue(const std::array<bool, kDigitalOutputCount> &onByBit)
{
    uint32_t value = 0;
    for (int bit = 0; bit < kDigitalOutputCount; ++bit)
        if (onByBit[size_t(bit)])
            value |= 1u << bit;
    return value;
}
