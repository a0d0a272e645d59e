#pragma once

#include "io/DigitalOutputs.h"
#include "io/VendorCommands.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The main window's controls: name, kind, parent, caption and place, in
// pixels at 96 dpi relative to the parent, as stored for a window of the
// stored size, and what a few of them add (their ControlRole). Rows run in
// keyboard focus order: a control that takes the focus comes after those
// before it in the order, and the controls in a container follow the
// container. A check box that serves as a group's title stands before the
// group, so that a window drawing later siblings underneath draws the
// group's frame under it.
//
// Both windows and the form take every fact of the form from here: which
// radio buttons form a set and which one is on at start, which check box
// titles which group, how far a caption may widen, the three-state boxes'
// start and click cycle, and each control looked up by name (FindFormControl).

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

// What a few controls add to their row.
struct ControlRole {
    std::string_view radioSet = {}; // a radio button: the set in which exactly one is on
    bool startsOn = false;          // a radio button: the one of its set that is on at start
    std::string_view titles = {};   // a check box: the group box on whose top edge it stands as its title
};

struct FormControl {
    std::string_view name;
    ControlKind kind;
    std::string_view parent; // empty: the window itself
    std::string_view caption;
    FormPlace place;
    ControlRole role = {};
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
        {"SoftRestartRadio",       K::RadioButton,        "ControlPanel", "\"Soft\" Restart", {8, 40, 153, 16}, {.radioSet = "RestartChoice"}},
        {"MostlySoftRestartRadio", K::RadioButton,        "ControlPanel", "\"Mostly Soft\" Restart", {8, 24, 153, 16}, {.radioSet = "RestartChoice"}},
        {"DisableWDGCheck",        K::CheckBox,           "ControlPanel", "Disable Watchdog Timer", {8, 72, 153, 16}},
        {"NoRestartRadio",         K::RadioButton,        "ControlPanel", "Do Not Restart", {8, 56, 153, 16}, {.radioSet = "RestartChoice", .startsOn = true}},
        {"GoWDGButton",            K::PushButton,         "ControlPanel", "Test Watchdog Timing", {8, 128, 153, 25}},
        {"CancelWDGButton",        K::PushButton,         "ControlPanel", "Cancel Watchdog Timing", {8, 160, 153, 25}},
        {"TempButton",             K::PushButton,         "ControlPanel", "Read Temp", {8, 192, 153, 25}},
        {"StatusButton",           K::PushButton,         "ControlPanel", "Read Status", {8, 224, 153, 25}},
        // The free row between the status button and the status label.
        {"TempLabel",              K::BottomLabel,        "ControlPanel", "", {8, 256, 153, 17}},
        {"StatusLabel",            K::BottomLabel,        "ControlPanel", "", {8, 280, 153, 17}},
        {"AbortButton",            K::PushButton,         "ControlPanel", "Abort IRQ Detect", {8, 96, 153, 25}},
        {"DICheck",                K::CheckBox,           "ControlPanel", "Read Digital In", {176, 0, 97, 17}, {.titles = "DIGroup"}},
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
        {"cbADC",                  K::CheckBox,           "ControlPanel", "Read Analog Inputs", {336, 0, 153, 17}, {.titles = "AIGroupBox"}},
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
        {"rgVolume0",              K::RadioButton,        "rgVolume",     Volume(0), {8, 18, 169, 17}, {.radioSet = "rgVolume", .startsOn = true}},
        {"rgVolume1",              K::RadioButton,        "rgVolume",     Volume(1), {8, 37, 169, 17}, {.radioSet = "rgVolume"}},
        {"rgVolume2",              K::RadioButton,        "rgVolume",     Volume(2), {8, 56, 169, 17}, {.radioSet = "rgVolume"}},
        {"rgVolume3",              K::RadioButton,        "rgVolume",     Volume(3), {8, 75, 169, 17}, {.radioSet = "rgVolume"}},
        {"rgVolume4",              K::RadioButton,        "rgVolume",     Volume(4), {8, 94, 169, 17}, {.radioSet = "rgVolume"}},
        {"rgVolume5",              K::RadioButton,        "rgVolume",     Volume(5), {8, 113, 169, 17}, {.radioSet = "rgVolume"}},
        {"rgVolume6",              K::RadioButton,        "rgVolume",     Volume(6), {8, 132, 169, 17}, {.radioSet = "rgVolume"}},
        {"GroupBox1",              K::GroupBox,           "ControlPanel", "Battery Powered", {168, 288, 153, 49}},
        {"butEnableBattery",       K::PushButton,         "GroupBox1",    kEnableBatteryCommand.caption, {8, 16, 65, 25}},
        {"butDisableBattery",      K::PushButton,         "GroupBox1",    kDisableBatteryCommand.caption, {80, 16, 65, 25}},
    }};
}();
// clang-format on

inline constexpr size_t kFormControlCount = kFormControls.size();

// The one lookup by name: the row of the control with this name, if any.
constexpr std::optional<size_t> FindFormControl(std::string_view name)
{
    for (size_t row = 0; row < kFormControls.size(); ++row)
        if (kFormControls[row].name == name)
            return row;
    return std::nullopt;
}

// The row of the control with this name; a name not in the table does not compile.
consteval size_t FormControlIndex(std::string_view name)
{
    if (const std::optional<size_t> row = FindFormControl(name))
        return *row;
    throw "no control with this name";
}

consteval const FormControl &FormControlNamed(std::string_view name)
{
    return kFormControls[FormControlIndex(name)];
}

// The row of the control's parent; none for a control on the window itself.
constexpr std::optional<size_t> ParentRow(size_t row)
{
    return FindFormControl(kFormControls[row].parent);
}

// True when the control lies inside `container`, directly or deeper down.
constexpr bool IsInside(size_t row, size_t container)
{
    for (std::optional<size_t> parent = ParentRow(row); parent; parent = ParentRow(*parent))
        if (*parent == container)
            return true;
    return false;
}

// --------------------------------------------------------- sets of radio buttons

constexpr bool InSameRadioSet(size_t a, size_t b)
{
    const std::string_view set = kFormControls[a].role.radioSet;
    return !set.empty() && set == kFormControls[b].role.radioSet;
}

// The set's first and last rows; a set may hold other controls between them
// (the restart choice holds the disable box).
constexpr bool FirstOfRadioSet(size_t row)
{
    for (size_t other = 0; other < row; ++other)
        if (InSameRadioSet(other, row))
            return false;
    return !kFormControls[row].role.radioSet.empty();
}

constexpr bool LastOfRadioSet(size_t row)
{
    for (size_t other = row + 1; other < kFormControlCount; ++other)
        if (InSameRadioSet(other, row))
            return false;
    return !kFormControls[row].role.radioSet.empty();
}

// ------------------------------------------------------------- check states

enum class CheckState { Unchecked, Checked, Indeterminate };

// The state a check box or radio button starts in: a three-state box
// indeterminate, the radio button of each set that starts on checked.
constexpr CheckState StartState(size_t row)
{
    if (kFormControls[row].kind == ControlKind::ThreeStateCheckBox)
        return CheckState::Indeterminate;
    return kFormControls[row].role.startsOn ? CheckState::Checked : CheckState::Unchecked;
}

// The state a click leaves a box in. A three-state box leaves the
// indeterminate start for good: a click checks an indeterminate or
// unchecked box and unchecks a checked one.
constexpr CheckState ClickedState(ControlKind kind, CheckState state)
{
    if (kind == ControlKind::RadioButton)
        return CheckState::Checked;
    return state == CheckState::Checked ? CheckState::Unchecked : CheckState::Checked;
}

// ------------------------------------------------------ titles of groups

// The group box a check box titles, if it titles one.
constexpr std::optional<size_t> TitledGroup(size_t row)
{
    return FindFormControl(kFormControls[row].role.titles);
}

// The check box that titles a group box, if one does; the group then shows
// no caption of its own.
constexpr std::optional<size_t> GroupTitle(size_t group)
{
    for (size_t row = 0; row < kFormControlCount; ++row)
        if (TitledGroup(row) == group)
            return row;
    return std::nullopt;
}

// ------------------------------------------------------------------ captions

// A check box or radio button: a box, then its caption.
constexpr bool HasCaptionBox(ControlKind kind)
{
    return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton ||
           kind == ControlKind::ThreeStateCheckBox;
}

// How wide a check box or radio button may grow for a caption that does not
// fit its stored width in the font in use, at 96 dpi: within its group (the
// group box it stands in, or the one it is the title of), keeping on its
// right the margin it has on its left; outside any group, up to the next
// control on its right, or short of its container's edge by that margin.
constexpr int CaptionRoom(size_t row)
{
    const FormControl &control = kFormControls[row];
    const FormPlace &place = control.place;
    if (const std::optional<size_t> group = TitledGroup(row)) {
        const FormPlace &frame = kFormControls[*group].place;
        return frame.width - 2 * (place.left - frame.left);
    }
    const std::optional<size_t> parent = ParentRow(row);
    if (parent && kFormControls[*parent].kind != ControlKind::Panel)
        return kFormControls[*parent].place.width - 2 * place.left;
    int right = (parent ? kFormControls[*parent].place.width : kClientWidth) - place.left;
    for (const FormControl &other : kFormControls) {
        const FormPlace &o = other.place;
        const bool besideIt = o.top < place.top + place.height && place.top < o.top + o.height;
        if (other.parent == control.parent && besideIt && o.left >= place.left + place.width)
            right = std::min(right, o.left);
    }
    return right - place.left;
}

// The width of a check box or radio button whose caption with its box needs
// `needed`: its stored width, widened up to `room` (CaptionRoom, in the same
// pixels) when the caption does not fit; never narrower than stored.
constexpr int CaptionBoxWidth(int stored, int needed, int room)
{
    return std::max(stored, std::min(needed, room));
}

// ------------------------------------------------------------ rows of a kind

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
    for (size_t row = 0; row < kFormControls.size(); ++row) {
        const std::optional<size_t> parent = ParentRow(row);
        if (!kFormControls[row].parent.empty() && !(parent && *parent < row))
            return false;
    }
    return true;
}
static_assert(ParentsComeFirst());

// Every set of radio buttons has exactly one that starts on and holds only
// radio buttons; every title stands on a group box beside it.
consteval bool RolesFitTheirControls()
{
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &control = kFormControls[row];
        const bool radio = control.kind == ControlKind::RadioButton;
        if (radio == control.role.radioSet.empty() || (control.role.startsOn && !radio))
            return false;
        int startingOn = 0;
        for (size_t other = 0; other < kFormControlCount; ++other)
            startingOn += InSameRadioSet(row, other) && kFormControls[other].role.startsOn;
        if (radio && startingOn != 1)
            return false;
        if (!control.role.titles.empty()) {
            const std::optional<size_t> group = TitledGroup(row);
            if (control.kind != ControlKind::CheckBox || !group ||
                kFormControls[*group].kind != ControlKind::GroupBox ||
                kFormControls[*group].parent != control.parent)
                return false;
        }
    }
    return true;
}
static_assert(RolesFitTheirControls());

// The help text and messages that quote a control's caption quote it as the
// table has it: true when `text` holds the caption in double quotes.
consteval bool QuotesCaption(std::string_view text, std::string_view control)
{
    const std::string_view caption = FormControlNamed(control).caption;
    for (size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1))
        if (text.substr(at + 1, caption.size()) == caption && text.substr(at + 1 + caption.size(), 1) == "\"")
            return true;
    return false;
}
