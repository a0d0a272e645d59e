#include "Readings.h"

#include "NumberFormat.h"

namespace {

QString ReadErrorText(uint32_t status, QStringView operation)
{
    return QStringLiteral("Error %1 from %2.").arg(status).arg(operation);
}

} // namespace

QString TemperatureText(uint32_t status, double temperature, QChar decimalSeparator)
{
    return status != 0 ? ReadErrorText(status, u"WDGReadTemp")
                       : FormatGeneral(temperature, decimalSeparator);
}

QString StatusText(uint32_t status, uint32_t cell)
{
    return status != 0 ? ReadErrorText(status, u"WDGReadStatus") : FormatStatusCell(cell);
}
