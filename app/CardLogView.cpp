#include "app/CardLogView.h"

#include "app/QtText.h"

#include <QTextCursor>

namespace {

// The log keeps CR LF line ends; the view shows plain lines.
QString ForDisplay(std::string_view logText)
{
    QString text = ToQString(logText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

CardLogView::CardLogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!programEditing_)
            state_.OperatorEdited();
    });
}

template <typename Edit>
void CardLogView::ProgramEdit(Edit edit)
{
    // With undo off while the program writes, Ctrl+Z cannot take a logged
    // message back out of the view. Switching it off also clears the stack,
    // which holds nothing worth keeping: a refresh after the operator's own
    // edits rewrites the view anyway.
    programEditing_ = true;
    document()->setUndoRedoEnabled(false);
    edit();
    document()->setUndoRedoEnabled(true);
    programEditing_ = false;
}

void CardLogView::ShowLog(int32_t card, const std::string &log)
{
    ProgramEdit([&] {
        const LogViewState::Update update = state_.Show(card, log);
        QTextCursor cursor = textCursor();
        if (!update.replaceAll) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(ForDisplay(update.text));
        } else {
            setPlainText(ForDisplay(update.text));
            cursor = textCursor();
        }
        // Caret at the end with nothing selected, scrolled into view.
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
        ensureCursorVisible();
    });
}

void CardLogView::ShowText(const QString &text)
{
    ProgramEdit([&] { setPlainText(text); });
    state_.ShowOther();
}
