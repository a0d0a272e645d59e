#pragma once

// The form's behaviour cases, one table each: main_form_test runs every one
// on the fake view, and the window tests run the same through the real
// controls, where the wiring is the window's own.

#include <array>
#include <cstdint>
#include <string_view>

// The action code WDGHandleIRQ gets for a restart choice and the disable box,
// in the order the cases are tried; the last returns to the start state.
struct IrqActionCase {
    std::string_view restart; // the radio button that is on
    bool disable;             // DisableWDGCheck checked
    uint32_t action;
};
inline constexpr std::array<IrqActionCase, 7> kIrqActionCases = {{
    {"NoRestartRadio", false, 0},
    {"NoRestartRadio", true, 1},
    {"SoftRestartRadio", false, 2},
    {"SoftRestartRadio", true, 3},
    {"MostlySoftRestartRadio", false, 4},
    {"MostlySoftRestartRadio", true, 5},
    {"NoRestartRadio", false, 0},
}};

// The poll boxes clicked in turn from both unchecked, and whether the input
// monitor's timer runs after each click.
struct PollStep {
    std::string_view box;
    bool timerRuns;
};
inline constexpr std::array<PollStep, 6> kPollSteps = {{
    {"DICheck", true}, // on
    {"cbADC", true},   // both on
    {"DICheck", true}, // analog only
    {"cbADC", false},  // off
    {"cbADC", true},   // analog only
    {"cbADC", false},  // off
}};

// What each volume item sends when the siren button is pressed, item by item.
struct VolumeCase {
    std::string_view item; // its caption
    uint32_t value;
    uint32_t index;
};
inline constexpr std::array<VolumeCase, 7> kVolumeCases = {{
    {"OFF (ALL)", 0x0000, 0x8000},
    {"SIREN LOUDEST", 0xFFFF, 0x8001},
    {"Siren Loud", 0xFF80, 0x8001},
    {"Siren Quiet", 0xFF20, 0x8001},
    {"Speaker Tone Fastest", 0xFEFF, 0x8001},
    {"Speaker Tone 2KHz", 2000, 0x8001},
    {"Speaker Tone 100Hz", 100, 0x8001},
}};
