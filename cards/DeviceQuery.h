#pragma once

// What a card is beyond the card maker's contract: one of the machine's own
// devices (WDGQueryDevice), and the words for the statuses such a device
// answers. Shared by the window and the card check.

#include "cards/CardLibrary.h"
#include "cards/DeviceStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

// What WDGQueryDevice says of a card: one of the machine's own devices (its
// flags and path), or, NotSupported, a card of the card maker's.
struct DeviceQuery {
    uint32_t status = StatusCode(DeviceStatus::NotSupported);
    uint32_t flags = 0; // TRAVOSK_DEVICE_*
    std::string path;

    // A device whose time-out restarts the machine; so is one the library
    // could not say anything of, to be safe.
    bool RestartsMachine() const;
};
DeviceQuery QueryDevice(CardLibrary &cards, int32_t card);

// "WDGReadTemp answered status 7"; for a status of a library over one of
// the machine's own devices its text: "WDGStart: another program holds the
// watchdog device open".
std::string StatusReason(std::string_view operation, uint32_t status);
