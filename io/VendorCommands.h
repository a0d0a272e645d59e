#pragma once

#include "cards/CardLibrary.h"
#include "cards/travosk.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The siren, speaker and battery supply are driven by vendor commands: one
// GenericVendorWrite with the request code TRAVOSK_VENDOR_REQUEST, a value
// and an index.

// Index 0x8000 switches all sound off, 0x8001 sets the sound, 0x8002 the
// battery supply. The speaker tones carry their frequency in hertz.
struct VendorCommand {
    std::string_view caption; // the volume item's text, or the battery button's
    uint32_t value;
    uint32_t index;
};

// The seven volume items in their order, then the battery's two buttons.
inline constexpr std::array<VendorCommand, 9> kVendorCommands = {{
    {"OFF (ALL)", 0x0000, 0x8000},
    {"SIREN LOUDEST", 0xFFFF, 0x8001},
    {"Siren Loud", 0xFF80, 0x8001},
    {"Siren Quiet", 0xFF20, 0x8001},
    {"Speaker Tone Fastest", 0xFEFF, 0x8001},
    {"Speaker Tone 2KHz", 2000, 0x8001},
    {"Speaker Tone 100Hz", 100, 0x8001},
    {"Enable", 0x8000, 0x8002},
    {"Disable", 0x0000, 0x8002},
}};

// The items of the volume selector; an item's position is its index here.
inline constexpr std::span<const VendorCommand> kVolumeCommands{kVendorCommands.data(), 7};
inline constexpr const VendorCommand &kEnableBatteryCommand = kVendorCommands[7];
inline constexpr const VendorCommand &kDisableBatteryCommand = kVendorCommands[8];

// Sends `command` to `card` and returns the library's status. The window
// ignores it (it says nothing the technician can act on there); the
// command-line check reports a refused command.
inline uint32_t SendVendorCommand(CardLibrary &cards, int32_t card, const VendorCommand &command)
{
    return cards.GenericVendorWrite(card, TRAVOSK_VENDOR_REQUEST, command.value, command.index, 0, 0);
}

// Sends the command of volume item `item` (0 to 6); with no item chosen
// (any other value) nothing is sent.
inline void SendVolumeCommand(CardLibrary &cards, int32_t card, int item)
{
    if (item >= 0 && size_t(item) < kVolumeCommands.size())
        SendVendorCommand(cards, card, kVolumeCommands[size_t(item)]);
}

// The volume item with this caption; a caption not in the table does not compile.
consteval const VendorCommand &VolumeCommand(std::string_view caption)
{
    for (const VendorCommand &command : kVolumeCommands)
        if (command.caption == caption)
            return command;
    throw "no volume item with this caption";
}

// Switches the siren and the speaker off.
inline constexpr const VendorCommand &kSoundOffCommand = VolumeCommand("OFF (ALL)");
