#pragma once

#include "io/DigitalOutputs.h"
#include "io/VendorCommands.h"

#include <array>
#include <cstddef>
#include <string_view>

// The main window's controls: name, kind, parent, caption and place, in
// pixels at 96 dpi relative to the parent, as stored for a window of the
// stored size. Rows run in keyboard focus order: a control that takes the
// focus comes after those before it in the order, and the controls in a
// container follow the container. A check box that serves as a group's title
// stands before the group, so that a window drawing later siblings
// underneath draws the group's frame under it.

enum class ControlKind {
    Panel,              // a plain container without a bevel
    DropDownList,       // pick-only selector
    Memo,               // multi-line text, vertical scroll bar, lines wrap
    PushButton,         //
    RadioButton,        // one of a set; only the one that is on is a tab stop
    CheckBox,           //
    ThreeStateCheckBox, // starts indeterminate and never returns to it
    GroupBox,           //
    RadioGroup,         // a group box whose items are the radio buttons after it
    Label,              // fixed size, text at the top
    BottomLabel,        // fixed size, text at the bottom
};

struct FormPlace {
    int left, top, width, height;
};

struct FormControl {
    std::string_view name;
    ControlKind kind;
    std::string_view parent; // empty: the window itself
    std::string_view caption;
    FormPlace place;
};

constexpr bool TakesFocus(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Panel:
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
    case ControlKind::Label:
    case ControlKind::BottomLabel: return false;
    default: return true;
    }
}

// The window's client area at the stored size (779 x 424 outside a standard frame).
inline constexpr int kClientWidth = 763;
inline constexpr int kClientHeight = 385;
inline constexpr int kStripHeight = 40;
inline constexpr int kControlPanelWidth = 537;
// The selector's margins in the strip: it stretches with the window's width.
inline constexpr int kCardComboLeft = 8, kCardComboRight = 7;
inline constexpr int kFormFontPoints = 8;

namespace form_detail {
using K = ControlKind;
constexpr std::string_view DO(int row)
{
    return kDigitalOutputBoxes[size_t(row)].caption;
}
constexpr std::string_view Volume(int item)
{
    return kVolumeCommands[size_t(item)].caption;
}
} // namespace form_detail

// clang-format off
inline constexpr std::array kFormControls = [] {
    using namespace form_detail;
    const int memoHeight = kClientHeight - kStripHeight;
    return std::array<FormControl, 51>{{
        {"LogMemo",                K::Memo,               "",             "", {0, kStripHeight, kClientWidth - kControlPanelWidth, memoHeight}},
        {"Panel2",                 K::Panel,              "",             "", {0, 0, kClientWidth, kStripHeight}},
        {"CardCombo",              K::DropDownList,       "Panel2",       "", {8, 8, 748, 21}},
        {"ControlPanel",           K::Panel,              "",             "", {kClientWidth - kControlPanelWidth, kStripHeight, kControlPanelWidth, memoHeight}},
        {"WDGIRQButton",           K::PushButton,         "ControlPanel", "Handle Watchdog IRQ", {8, 0, 153, 24}},
        {"SoftRestartRadio",       K::RadioButton,        "ControlPanel", "\"Soft\" Restart", {8, 40, 153, 16}},
        {"MostlySoftRestartRadio", K::RadioButton,        "ControlPanel", "\"Mostly Soft\" Restart", {8, 24, 153, 16}},
        {"DisableWDGCheck",        K::CheckBox,           "ControlPanel", "Disable Watchdog Timer", {8, 72, 153, 16}},
        {"NoRestartRadio",         K::RadioButton,        "ControlPanel", "Do Not Restart", {8, 56, 153, 16}},
        {"GoWDGButton",            K::PushButton,         "ControlPanel", "Test Watchdog Timing", {8, 128, 153, 25}},
        {"CancelWDGButton",        K::PushButton,         "ControlPanel", "Cancel Watchdog Timing", {8, 160, 153, 25}},
        {"TempButton",             K::PushButton,         "ControlPanel", "Read Temp", {8, 192, 153, 25}},
        {"StatusButton",           K::PushButton,         "ControlPanel", "Read Status", {8, 224, 153, 25}},
        // The free row between the status button and the status label.
        {"TempLabel",              K::BottomLabel,        "ControlPanel", "", {8, 256, 153, 17}},
        {"StatusLabel",            K::BottomLabel,        "ControlPanel", "", {8, 280, 153, 17}},
        {"AbortButton",            K::PushButton,         "ControlPanel", "Abort IRQ Detect", {8, 96, 153, 25}},
        {"DICheck",                K::CheckBox,           "ControlPanel", "Read Digital In", {176, 0, 97, 17}},
        {"DIGroup",                K::GroupBox,           "ControlPanel", "Digital In", {168, 0, 153, 137}},
        {"DILabel0",               K::Label,              "DIGroup",      "", {8, 24, 137, 17}},
        {"DILabel1",               K::Label,              "DIGroup",      "", {8, 40, 137, 17}},
        {"DILabel2",               K::Label,              "DIGroup",      "", {8, 56, 137, 17}},
        {"DILabel3",               K::Label,              "DIGroup",      "", {8, 72, 137, 17}},
        {"DILabel4",               K::Label,              "DIGroup",      "", {8, 88, 137, 17}},
        {"DILabel5",               K::Label,              "DIGroup",      "", {8, 104, 137, 17}},
        {"DOGroup",                K::GroupBox,           "ControlPanel", "Digital Out", {168, 144, 153, 137}},
        {"DOCheck0",               K::ThreeStateCheckBox, "DOGroup",      DO(0), {8, 16, 137, 17}},
        {"DOCheck4",               K::ThreeStateCheckBox, "DOGroup",      DO(1), {8, 32, 137, 17}},
        {"DOCheck3",               K::ThreeStateCheckBox, "DOGroup",      DO(2), {8, 48, 137, 17}},
        {"DOCheck1",               K::ThreeStateCheckBox, "DOGroup",      DO(3), {8, 64, 137, 17}},
        {"DOCheck2",               K::ThreeStateCheckBox, "DOGroup",      DO(4), {8, 80, 137, 17}},
        {"DOWriteButton",          K::PushButton,         "DOGroup",      "Write Digital Out", {8, 104, 137, 25}},
        {"cbADC",                  K::CheckBox,           "ControlPanel", "Read Analog Inputs", {336, 0, 153, 17}},
        {"AIGroupBox",             K::GroupBox,           "ControlPanel", "Analog Inputs", {328, 0, 185, 137}},
        {"lblTemp0",               K::Label,              "AIGroupBox",   "", {8, 24, 169, 13}},
        {"lblRH",                  K::Label,              "AIGroupBox",   "", {8, 40, 169, 13}},
        {"lblADC0",                K::Label,              "AIGroupBox",   "", {8, 56, 169, 13}},
        {"lblADC1",                K::Label,              "AIGroupBox",   "", {8, 72, 169, 13}},
        {"lblADC2",                K::Label,              "AIGroupBox",   "", {8, 88, 169, 13}},
        {"lblADC3",                K::Label,              "AIGroupBox",   "", {8, 104, 169, 13}},
        {"Button2",                K::PushButton,         "ControlPanel", "Control &Siren / Speaker", {328, 312, 185, 25}},
        {"rgVolume",               K::RadioGroup,         "ControlPanel", " Select &Volume ", {328, 144, 185, 161}},
        // The items share the group's height below its caption, one column.
        {"rgVolume0",              K::RadioButton,        "rgVolume",     Volume(0), {8, 18, 169, 17}},
        {"rgVolume1",              K::RadioButton,        "rgVolume",     Volume(1), {8, 37, 169, 17}},
        {"rgVolume2",              K::RadioButton,        "rgVolume",     Volume(2), {8, 56, 169, 17}},
        {"rgVolume3",              K::RadioButton,        "rgVolume",     Volume(3), {8, 75, 169, 17}},
        {"rgVolume4",              K::RadioButton,        "rgVolume",     Volume(4), {8, 94, 169, 17}},
        {"rgVolume5",              K::RadioButton,        "rgVolume",     Volume(5), {8, 113, 169, 17}},
        {"rgVolume6",              K::RadioButton,        "rgVolume",     Volume(6), {8, 132, 169, 17}},
        {"GroupBox1",              K::GroupBox,           "ControlPanel", "Battery Powered", {168, 288, 153, 49}},
        {"butEnableBattery",       K::PushButton,         "GroupBox1",    kEnableBatteryCommand.caption, {8, 16, 65, 25}},
        {"butDisableBattery",      K::PushButton,         "GroupBox1",    kDisableBatteryCommand.caption, {80, 16, 65, 25}},
    }};
}();
// clang-format on

inline constexpr size_t kFormControlCount = kFormControls.size();

// The row of the control with this name; a name not in the table does not compile.
consteval size_t FormControlIndex(std::string_view name)
{
    for (size_t i = 0; i < kFormControls.size(); ++i)
        if (kFormControls[i].name == name)
            return i;
    throw "no control with this name";
}

consteval const FormControl &FormControlNamed(std::string_view name)
{
    return kFormControls[FormControlIndex(name)];
}

// The rows of the rgVolume items: the volume commands in their order.
inline constexpr size_t kFirstVolumeItem = FormControlIndex("rgVolume0");
static_assert(kFormControls[kFirstVolumeItem + kVolumeCommands.size() - 1].name == "rgVolume6");

// Each output box's name carries the bit its row in kDigitalOutputBoxes sets.
consteval bool OutputBoxNamesMatchTheirBits()
{
    const size_t first = FormControlIndex("DOCheck0");
    for (size_t row = 0; row < kDigitalOutputBoxes.size(); ++row) {
        const std::string_view name = kFormControls[first + row].name;
        if (name.substr(0, 7) != "DOCheck" || name[7] - '0' != kDigitalOutputBoxes[row].bit)
            return false;
    }
    return true;
}
static_assert(OutputBoxNamesMatchTheirBits());

// Every parent is the window or a row above its children.
consteval bool ParentsComeFirst()
{
    for (size_t i = 0; i < kFormControls.size(); ++i) {
        if (kFormControls[i].parent.empty())
            continue;
        bool found = false;
        for (size_t p = 0; p < i; ++p)
            found = found || kFormControls[p].name == kFormControls[i].parent;
        if (!found)
            return false;
    }
    return true;
}
static_assert(ParentsComeFirst());
