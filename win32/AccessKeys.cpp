/*
 * Moves the focus for a radio group's access key and reports whether the message was used up; a
 * key for which the form names no focus row is left to the caller.
 */
#include "win32/AccessKeys.h"

#include "form/MainForm.h"

#include <algorithm>

bool HandleRadioGroupKey(const TMainForm &form, const std::array<HWND, kFormControlCount> &controls,
                         const MSG &message)
{
    if (message.message != WM_SYSCHAR && message.message != WM_CHAR)
        return false;
    if (message.message == WM_CHAR) {
        // The position found in controls serves as the form row.
        const auto focused = std::find(controls.begin(), controls.end(), GetFocus());
        if (focused == controls.end() || !TMainForm::TakesBareAccessKeys(size_t(focused - controls.begin())))
            return false;
    }
    const std::optional<TMainForm::AccessKeyUse> use = form.AccessKey(char32_t(message.wParam));
    if (!use || !use->focus)
        return false;
    SetFocus(controls[use->row]);
    return true;
}
