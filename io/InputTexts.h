#pragma once

#include "cards/CardLibrary.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Text before the level of each digital input; entry k belongs to bit k of
// the byte from DI_ReadAll. Bits 6 and 7 are not shown.
inline constexpr std::array<std::string_view, 6> kDigitalInputLabels = {
    "Isolated In 0: ", "Isolated In 1: ", "Isolated In 2: ", "Isolated In 3: ", "TTL In 0: ", "TTL In 1: ",
};

struct AnalogInputLabel {
    std::string_view prefix;
    std::string_view unit; // UTF-8
};

// The six analog readings from AI_ReadAll, in their order. The internal
// temperature's unit follows the number without a blank, the external's with
// one. "\xC2\xB0" is the degree sign in UTF-8.
inline constexpr std::array<AnalogInputLabel, 6> kAnalogInputLabels = {{
    {"Internal Temp: ", "\xC2\xB0"
                        "C"},
    {"Humidity: ", " %RH"},
    {"12V Power: ", " mV"},
    {"3.3V Power: ", " mV"},
    {"External Temp: ", " \xC2\xB0"
                        "C"},
    {"Light Sensor: ", " mV"},
}};

// The reading at this index is converted with ExternalTemperature before it is shown.
inline constexpr int kExternalTemperatureIndex = 4;

// The external temperature in °C from its raw reading.
double ExternalTemperature(double reading);

// The value analog input `index` (0 to 5) shows: its reading, converted for
// the external temperature. Throws std::out_of_range for any other index.
double ShownAnalogValue(int index, const double readings[6]);

// A digital level: "HIGH" for a set bit, "low" for a clear one.
std::string_view LevelText(bool bitSet);

// Label text of digital input `bit` (0 to 5) for the input byte.
// Throws std::out_of_range for any other bit.
std::string DigitalInputText(int bit, uint8_t inputs);

// Label text of analog input `index` (0 to 5) for the six readings.
// Throws std::out_of_range for any other index.
std::string AnalogInputText(int index, const double readings[6], char32_t decimalSeparator);

// One read of the card's digital inputs (the byte starts at 0, the result is
// ignored) as the six label texts, bit 0 first.
std::array<std::string, 6> ReadDigitalInputTexts(CardLibrary &cards, int32_t card);

// One read of the card's analog inputs (all start at 0, the result is
// ignored) as the six label texts, in the readings' order.
std::array<std::string, 6> ReadAnalogInputTexts(CardLibrary &cards, int32_t card, char32_t decimalSeparator);
