#pragma once

#include <QPlainTextEdit>

namespace quellary {

// The log: read-only, word-wrapped, without scroll bars, its text selectable and copyable. It is
// only ever appended to.
class LogView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);

    // Puts text and a line break at the very end, so an empty text gives an empty line and a
    // CR LF inside text starts a new line. Then moves the caret to the end, dropping any
    // selection, and scrolls the newest line into view.
    void appendLine(const QString& text);

    // The lines as the log shows them; the empty line after the last line break is not one.
    QStringList lines() const;
};

} // namespace quellary
