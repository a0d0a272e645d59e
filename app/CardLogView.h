#pragma once

#include "form/LogViewState.h"

#include <QPlainTextEdit>

#include <cstdint>
#include <string>

// The log view: shows one card's log, and when a message is appended to the
// card on view, adds only the new text rather than rewriting the whole log.
// The operator may type into it; the next refresh then rewrites it from the
// stored log, which stays exactly as the program wrote it.
class CardLogView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CardLogView(QWidget *parent = nullptr);

    // Shows `log` (UTF-8, CR LF line ends) as the log of `card`, with the
    // caret at its end and the end scrolled into view.
    void ShowLog(int32_t card, const std::string &log);

    // Shows a text that belongs to no card.
    void ShowText(const QString &text);

private:
    // Runs an edit of the program's own: not on the undo stack, and not
    // taken for the operator's.
    template <typename Edit>
    void ProgramEdit(Edit edit);

    LogViewState state_;
    bool programEditing_ = false;
};
