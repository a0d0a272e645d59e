/*
 * Converts log text for display and writes it into the document with undo switched off. Replacing
 * and appending share that path, and neither scrolls to the end itself: ShowEnd is a separate
 * step.
 */
#include "app/CardLogView.h"

#include "app/QtText.h"

#include <QTextCursor>

namespace {

// Only a CR directly followed by LF is changed; a lone CR or LF stays.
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
}

template <typename Edit>
void CardLogView::ProgramEdit(Edit edit)
{
    // Switching undo off also clears the stack, which holds nothing worth
    // keeping: a refresh after the operator's own edits rewrites the view.
    document()->setUndoRedoEnabled(false);
    edit();
    document()->setUndoRedoEnabled(true);
}

void CardLogView::ReplaceText(std::string_view text)
{
    ProgramEdit([&] { setPlainText(ForDisplay(text)); });
}

void CardLogView::AppendText(std::string_view text)
{
    ProgramEdit([&] {
        // This is a copy of the caret, so moving it neither drops nor overwrites the operator's
        // selection.
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(ForDisplay(text));
    });
}

void CardLogView::ShowEnd()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
}
