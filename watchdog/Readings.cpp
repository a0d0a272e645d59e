/*
 * Each reading takes two steps: one library call fills a local variable, then a text function
 * picks the value or an error by the status alone, so a nonzero status hides whatever the call
 * wrote.
 */
#include "watchdog/Readings.h"

#include "format/NumberFormat.h"

#include <string_view>

namespace {

std::string ReadErrorText(uint32_t status, std::string_view operation)
{
    return "Error " + std::to_string(status) + " from " + std::string(operation) + ".";
}

} // namespace

std::string TemperatureText(uint32_t status, double temperature, char32_t decimalSeparator)
{
    return status != 0 ? ReadErrorText(status, "WDGReadTemp") : FormatGeneral(temperature, decimalSeparator);
}

std::string StatusText(uint32_t status, uint32_t cell)
{
    return status != 0 ? ReadErrorText(status, "WDGReadStatus") : FormatStatusCell(cell);
}

std::string ReadTemperatureText(CardLibrary &cards, int32_t card, char32_t decimalSeparator)
{
    double temperature = -1.0;
    const uint32_t status = cards.WDGReadTemp(card, &temperature);
    return TemperatureText(status, temperature, decimalSeparator);
}

std::string ReadStatusText(CardLibrary &cards, int32_t card)
{
    // Success with nothing written shows as a cell of 0, unlike the temperature's -1.
    uint32_t cell = 0;
    const uint32_t status = cards.WDGReadStatus(card, &cell);
    return StatusText(status, cell);
}
