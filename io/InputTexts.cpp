/*
 * Makes label texts from a card's inputs: one library call fetches all readings, and the six texts
 * are then built from that single read by joining label, value and, for analog inputs, unit.
 */
#include "io/InputTexts.h"

#include "format/AnalogFormat.h"

#include <stdexcept>

double ExternalTemperature(double reading)
{
    // Subtract, multiply, divide: three separately rounded steps, in this order.
    const double offset = reading - 460.0;
    const double scaled = offset * 70.0;
    return scaled / 320.0;
}

double ShownAnalogValue(int index, const double readings[6])
{
    // This must come before the subscript: readings is a plain pointer, so its six elements are
    // the caller's duty.
    if (index < 0 || size_t(index) >= kAnalogInputLabels.size())
        throw std::out_of_range("no analog input " + std::to_string(index));
    return index == kExternalTemperatureIndex ? ExternalTemperature(readings[index]) : readings[index];
}

std::string_view LevelText(bool bitSet)
{
    return bitSet ? "HIGH" : "low";
}

std::string DigitalInputText(int bit, uint8_t inputs)
{
    // A negative bit turns into a huge size_t, so at() throws for it too, before the shift below
    // could use it.
    std::string text(kDigitalInputLabels.at(size_t(bit)));
    // With inputs 0x12, bit 4 shifts down to 1 and gives "TTL In 0: HIGH".
    text += LevelText((inputs >> bit) & 1u);
    return text;
}

std::string AnalogInputText(int index, const double readings[6], char32_t decimalSeparator)
{
    const AnalogInputLabel &label = kAnalogInputLabels.at(size_t(index));
    std::string text(label.prefix);
    text += FormatAnalog(ShownAnalogValue(index, readings), decimalSeparator);
    text += label.unit;
    return text;
}

std::array<std::string, 6> ReadDigitalInputTexts(CardLibrary &cards, int32_t card)
{
    uint8_t inputs = 0;
    cards.DI_ReadAll(card, &inputs);
    std::array<std::string, 6> texts;
    for (int bit = 0; bit < int(texts.size()); ++bit)
        texts[size_t(bit)] = DigitalInputText(bit, inputs);
    return texts;
}

std::array<std::string, 6> ReadAnalogInputTexts(CardLibrary &cards, int32_t card, char32_t decimalSeparator)
{
    // A reading left at 0 still goes through the conversion: the external temperature then shows
    // (0 - 460) * 70 / 320 = -100.6250.
    double readings[6] = {0, 0, 0, 0, 0, 0};
    cards.AI_ReadAll(card, readings);
    std::array<std::string, 6> texts;
    for (int index = 0; index < int(texts.size()); ++index)
        texts[size_t(index)] = AnalogInputText(index, readings, decimalSeparator);
    return texts;
}
