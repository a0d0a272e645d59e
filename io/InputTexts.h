#pragma once

#include "AnalogFormat.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

// Text before the level of each digital input; entry k belongs to bit k of
// the byte from DI_ReadAll. Bits 6 and 7 are not shown.
inline constexpr std::array<QStringView, 6> kDigitalInputLabels = {
    u"Isolated In 0: ", u"Isolated In 1: ", u"Isolated In 2: ",
    u"Isolated In 3: ", u"TTL In 0: ",      u"TTL In 1: ",
};

struct AnalogInputLabel {
    QStringView prefix;
    QStringView unit;
};

// The six analog readings from AI_ReadAll, in their order. The internal
// temperature's unit follows the number without a blank, the external's with one.
inline constexpr std::array<AnalogInputLabel, 6> kAnalogInputLabels = {{
    {u"Internal Temp: ", u"\u00B0C"},
    {u"Humidity: ", u" %RH"},
    {u"12V Power: ", u" mV"},
    {u"3.3V Power: ", u" mV"},
    {u"External Temp: ", u" \u00B0C"},
    {u"Light Sensor: ", u" mV"},
}};

// The reading at this index is converted with ExternalTemperature before it is shown.
inline constexpr int kExternalTemperatureIndex = 4;

// Label text of digital input `bit` (0 to 5) for the input byte.
// Throws std::out_of_range for any other bit.
QString DigitalInputText(int bit, uint8_t inputs);

// Label text of analog input `index` (0 to 5) for the six readings.
// Throws std::out_of_range for any other index.
QString AnalogInputText(int index, const double readings[6], QChar decimalSeparator);
