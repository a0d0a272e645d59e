#pragma once

#include "form/FormLayout.h"

#include <windows.h>

#include <array>

class TMainForm;

// The access keys IsDialogMessageW would get wrong: a radio group's key
// passes the focus to the item the form names (IsDialogMessageW would take
// the group's next control), with Alt and, on a control that takes no typed
// text, alone. True when `message` is used up. Buttons' keys, with Alt and
// bare, are left to IsDialogMessageW.
bool HandleRadioGroupKey(const TMainForm &form, const std::array<HWND, kFormControlCount> &controls,
                         const MSG &message);
