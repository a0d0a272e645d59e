#include "win32/Layout.h"

#include <windows.h>

#include <algorithm>

namespace {

// The drop-down list's height includes its open list.
constexpr int kCardListHeight = 200;

} // namespace

Placement PlaceOnContainer(size_t row)
{
    Placement placement{nullptr, kFormControls[row].place};
    for (std::string_view parent = kFormControls[row].parent; !parent.empty();) {
        const FormControl *parentRow = nullptr;
        for (const FormControl &candidate : kFormControls)
            if (candidate.name == parent)
                parentRow = &candidate;
        if (parentRow->kind == ControlKind::Panel) {
            placement.container = parentRow;
            break;
        }
        placement.place.left += parentRow->place.left;
        placement.place.top += parentRow->place.top;
        parent = parentRow->parent;
    }
    return placement;
}

int Scale(int pixels, unsigned dpi)
{
    return MulDiv(pixels, int(dpi), 96);
}

namespace {

const FormControl *Named(std::string_view name)
{
    for (const FormControl &control : kFormControls)
        if (control.name == name)
            return &control;
    return nullptr;
}

} // namespace

int CaptionRoom(size_t row)
{
    const FormControl &control = kFormControls[row];
    const FormPlace &place = control.place;
    // A group's title check box stands just before the group, beside it.
    if (row + 1 < kFormControlCount && kFormControls[row + 1].kind == ControlKind::GroupBox &&
        kFormControls[row + 1].parent == control.parent) {
        const FormPlace &group = kFormControls[row + 1].place;
        return group.width - 2 * (place.left - group.left);
    }
    const FormControl *parent = Named(control.parent);
    if (parent && parent->kind != ControlKind::Panel)
        return parent->place.width - 2 * place.left;
    int right = parent ? parent->place.width - place.left : kClientWidth - place.left;
    for (const FormControl &other : kFormControls) {
        const FormPlace &o = other.place;
        const bool besideIt = o.top < place.top + place.height && place.top < o.top + o.height;
        if (other.parent == control.parent && besideIt && o.left >= place.left + place.width)
            right = std::min(right, o.left);
    }
    return right - place.left;
}

FormPlace ArrangedPlace(size_t row, const ClientState &client, int captionWidth)
{
    const FormControl &control = kFormControls[row];
    const FormPlace stored = PlaceOnContainer(row).place;
    const auto scale = [&](int pixels) { return Scale(pixels, client.dpi); };
    FormPlace place{scale(stored.left), scale(stored.top), scale(stored.width), scale(stored.height)};
    const int belowStrip = std::max(0, client.height - scale(kStripHeight));
    const int panelWidth = scale(kControlPanelWidth);
    if (control.name == "Panel2") {
        place.width = client.width;
    } else if (control.name == "CardCombo") {
        place.width = std::max(0, client.width - scale(kCardComboLeft) - scale(kCardComboRight));
        place.height = scale(kCardListHeight);
    } else if (control.name == "ControlPanel") {
        place.left = client.width - panelWidth;
        place.height = belowStrip;
    } else if (control.name == "LogMemo") {
        place.width = client.controlPanelShown ? std::max(0, client.width - panelWidth) : client.width;
        place.height = belowStrip;
    } else if (control.kind == ControlKind::BottomLabel) {
        // A static draws its text at the top.
        place.top += std::max(0, place.height - client.fontLineHeight);
        place.height = std::min(place.height, client.fontLineHeight);
    } else if (control.kind == ControlKind::Label) {
        place.height = std::max(place.height, client.fontLineHeight);
    } else if (HasCaptionBox(control.kind)) {
        place.width = std::max(place.width, std::min(captionWidth, scale(CaptionRoom(row))));
    }
    return place;
}
