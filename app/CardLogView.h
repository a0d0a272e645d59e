#pragma once

#include <QPlainTextEdit>

#include <string_view>

// The log view. The program's own writes are not on the undo stack, so
// Ctrl+Z cannot take a logged message back out; the operator's typing is.
// Texts come with CR LF line ends and show as plain lines.
class CardLogView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CardLogView(QWidget *parent = nullptr);

    void ReplaceText(std::string_view text);
    void AppendText(std::string_view text);
    // Caret at the end with nothing selected, scrolled into view.
    void ShowEnd();

private:
    template <typename Edit>
    void ProgramEdit(Edit edit);
};
