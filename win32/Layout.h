#pragma once

#include "form/FormLayout.h"

#include <cstddef>

// Where each control of the table goes on the Windows API window, which has
// no layouts to do it: group boxes are drawn as siblings of their items, so
// only panels and the window contain controls; the strip, the log view and
// the control panel follow the client area, and everything scales with the
// monitor's DPI.

// The control's container (a panel; null: the window) and its place there
// at 96 dpi: an item's place adds those of the group boxes around it.
struct Placement {
    const FormControl *container = nullptr;
    FormPlace place;
};
Placement PlaceOnContainer(size_t row);

struct ClientState {
    int width, height; // the client area in pixels
    unsigned dpi;
    int fontLineHeight; // of the form's font at this DPI
    bool controlPanelShown;
};

// Pixels at 96 dpi at `dpi`, rounded as the system rounds.
int Scale(int pixels, unsigned dpi);

// The box and the gap before a check box's or radio button's caption, at 96 dpi.
inline constexpr int kCaptionBoxWidth = 16;

// The control's place on its container, in pixels: the strip keeps its
// height, the panel its width at the right edge, and the log view takes the
// rest; the selector's height includes its open list; a label is at least
// one line of the font high, and a bottom label's line sits at the bottom of
// its stored place; a check box or radio button is at least `captionWidth`
// wide (its box, a gap and its text in the font in use) within its
// CaptionRoom (form/FormLayout.h).
FormPlace ArrangedPlace(size_t row, const ClientState &client, int captionWidth);
