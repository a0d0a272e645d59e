#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What the log view must do to show a card's log. Appending to the log on
// view adds only the new text, so a message costs the same whatever the
// log's length; anything else (another card, a log that is not a longer
// version of the one on view, text the operator typed) rewrites the view
// from the stored log, which stays exactly as the program wrote it.
class LogViewState {
public:
    struct Update {
        bool replaceAll; // false: append `text` at the end of the view
        std::string_view text;
    };

    // The update that brings the view to `log` of `card`; from then on the
    // view is taken to show it.
    Update Show(int32_t card, std::string_view log);

    // The view shows a text that belongs to no card.
    void ShowOther();

    // The operator changed the view's text.
    void OperatorEdited() { editedByOperator_ = true; }

private:
    int32_t shownCard_ = -1;
    size_t shownLength_ = 0; // bytes of the stored log on view
    bool editedByOperator_ = false;
};
