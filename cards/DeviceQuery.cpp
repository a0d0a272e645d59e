/*
 * Asks the library whether a card is one of the machine's own devices and words its failures.
 * QueryDevice fills the record that RestartsMachine judges.
 */
#include "cards/DeviceQuery.h"

#include "cards/travosk.h"

#include <optional>

bool DeviceQuery::RestartsMachine() const
{
    return status == 0 ? (flags & TRAVOSK_DEVICE_RESTARTS_MACHINE) != 0
                       : status != StatusCode(DeviceStatus::NotSupported);
}

DeviceQuery QueryDevice(CardLibrary &cards, int32_t card)
{
    DeviceQuery query;
    char path[TRAVOSK_NAME_CAPACITY + 1] = {};
    query.status = cards.WDGQueryDevice(card, &query.flags, path);
    // Ends the path even if the library filled the whole buffer without a terminator.
    path[TRAVOSK_NAME_CAPACITY] = '\0';
    // On failure the path stays empty and the flags are zeroed, so nothing the library half wrote
    // is kept.
    if (query.status == 0)
        query.path = path;
    else
        query.flags = 0;
    return query;
}

std::string StatusReason(std::string_view operation, uint32_t status)
{
    if (const std::optional<DeviceStatusInfo> device = FindDeviceStatus(status))
        return std::string(operation) + ": " + std::string(device->text);
    return std::string(operation) + " answered status " + std::to_string(status);
}
