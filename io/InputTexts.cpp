#include "InputTexts.h"

#include <QStringBuilder>

QString DigitalInputText(int bit, uint8_t inputs)
{
    const QStringView label = kDigitalInputLabels.at(bit);
    return label % LevelText((inputs >> bit) & 1u);
}

QString AnalogInputText(int index, const double readings[6], QChar decimalSeparator)
{
    const AnalogInputLabel &label = kAnalogInputLabels.at(index);
    const double value = index == kExternalTemperatureIndex ? ExternalTemperature(readings[index])
                                                            : readings[index];
    return label.prefix % FormatAnalog(value, decimalSeparator) % label.unit;
}
