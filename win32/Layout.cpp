/*
 * Computes where a form control belongs, in pixels for the window's current size and DPI, without
 * moving any window. ArrangedPlace takes the design position from PlaceOnContainer, scales it,
 * then overrides parts of it for controls that depend on the client size, font height or caption
 * width.
 */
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
    // Offsets add up through parents that are not panels: left 8 inside a parent at left 10 on a
    // panel gives 18, measured from that panel. With no panel above, container stays null.
    for (std::optional<size_t> parent = ParentRow(row); parent; parent = ParentRow(*parent)) {
        const FormControl &parentRow = kFormControls[*parent];
        if (parentRow.kind == ControlKind::Panel) {
            placement.container = &parentRow;
            break;
        }
        placement.place.left += parentRow.place.left;
        placement.place.top += parentRow.place.top;
    }
    return placement;
}

int Scale(int pixels, unsigned dpi)
{
    // MulDiv rounds to the nearest pixel: 5 at 144 DPI is 7.5, giving 8.
    return MulDiv(pixels, int(dpi), 96);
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
        // Shrunk only after top has used the old height: 30 high with a 16-pixel line moves down
        // 14, so the bottom edge stays put.
        place.height = std::min(place.height, client.fontLineHeight);
    } else if (control.kind == ControlKind::Label) {
        place.height = std::max(place.height, client.fontLineHeight);
    } else if (HasCaptionBox(control.kind)) {
        place.width = CaptionBoxWidth(place.width, captionWidth, scale(CaptionRoom(row)));
    }
    return place;
}
