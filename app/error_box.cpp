/*
 * Builds a plain-text error box from a message in the local 8-bit encoding and shows it modally.
 * The full stop is decided on the raw bytes, before the conversion to QString, and the clipboard
 * text is read back from the finished box, so a copy includes that full stop.
 */
#include "app/error_box.h"

#include "app/program_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>

namespace quellary {

std::string errorBoxText(const std::string& message)
{
    // Unsigned, because a plain char may be negative for bytes from 0x80 up, and an accented last
    // letter would then sort before the full stop. "Error 5" ends in 0x35, above 0x2E, and becomes
    // "Error 5.".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

ErrorBox::ErrorBox(const std::string& message, QWidget* parent)
    : QMessageBox(parent)
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setIcon(QMessageBox::Critical);
    setTextFormat(Qt::PlainText); // a path or host may hold '<' or '&'
    setText(QString::fromLocal8Bit(errorBoxText(message)));
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
}

QString ErrorBox::clipboardText() const
{
#ifdef Q_OS_WIN
    const QString lineBreak = QStringLiteral("\r\n");
#else
    const QString lineBreak = QStringLiteral("\n");
#endif
    const QString rule = QStringLiteral("---------------------------") + lineBreak;
    QString buttonsLine;
    // Button texts mark their shortcut key with '&', so "&OK" is copied as "OK" and three blanks.
    for (const QAbstractButton* button : buttons())
        buttonsLine += button->text().remove(u'&') + QStringLiteral("   ");
    return rule + windowTitle() + lineBreak + rule + text() + lineBreak + rule + buttonsLine + lineBreak +
        rule;
}

void ErrorBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(clipboardText());
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void showError(QWidget* parent, const std::string& message)
{
    // An error can come before the window's first paint, which gives the program icon.
    giveProgramIcon();
    ErrorBox box(message, parent);
    box.exec();
}

} // namespace quellary
