#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the main form needs from the window that draws it. Controls are
// addressed by their row in kFormControls (form/FormLayout.h); the rgVolume
// items by their own rows. Texts are UTF-8. Each window implements this with
// its toolkit; the tests implement it with plain fields.
class MainFormView {
public:
    virtual ~MainFormView() = default;

    // The card selector: its entries replace the list, and the selected entry
    // (-1 with none) is the card every button and poll tick acts on.
    virtual void SetCardList(const std::vector<std::string> &entries) = 0;
    virtual void SelectCard(int32_t index) = 0;
    virtual int32_t SelectedCard() const = 0;

    // The first character of the locale's decimal separator.
    virtual char32_t DecimalSeparator() const = 0;

    // A check box, three-state box or radio button: true only when checked
    // (an indeterminate box is off).
    virtual bool IsChecked(size_t row) const = 0;
    // Checks or unchecks a box without running any handler.
    virtual void SetChecked(size_t row, bool checked) = 0;
    // The control is visible and takes input.
    virtual bool IsShown(size_t row) const = 0;

    virtual void SetLabel(size_t row, std::string_view text) = 0;

    // The log view's text (CR LF line ends). Neither is on the operator's
    // undo stack; each must report no operator edit (the form ignores the
    // text changes it makes itself).
    virtual void ReplaceLog(std::string_view text) = 0;
    virtual void AppendLog(std::string_view text) = 0;
    // Caret at the end of the log view with nothing selected, scrolled into view.
    virtual void ShowLogEnd() = 0;

    // With no card the log view takes the whole width.
    virtual void HideControlPanel() = 0;

    // Calls TMainForm::ShowNextError from the event loop, once the running
    // handler has returned.
    virtual void PostShowNextError() = 0;
    // A modal error box with the application's title; `text` shown literally.
    virtual void ShowErrorBox(const std::string &text) = 0;
    // A modal question with the application's title, answered Yes or No
    // (closed without an answer: No); `text` shown literally.
    virtual bool AskYesNo(const std::string &text) = 0;
};
