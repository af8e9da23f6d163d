#include "app/window/qt/log_view.h"

#include <QTextCursor>
#include <QTextDocument>

namespace quellary {

LogView::LogView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Read-only alone would leave selecting to the mouse; the keyboard selects too (Ctrl+A).
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false); // nothing to undo in a log, and an undo stack would only grow
    document()->setDocumentMargin(2);
}

void LogView::appendLine(const QString& text)
{
    QString piece = text;
    piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    piece += u'\n';

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(piece);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QStringList LogView::lines() const
{
    QStringList result = toPlainText().split(u'\n');
    if (result.last().isEmpty())
        result.removeLast(); // what follows the last line break is not a line yet
    return result;
}

} // namespace quellary
