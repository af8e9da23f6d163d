/*
 * Shows an error as a modal message box and lets the user copy it as plain text. showError builds
 * the box and waits on it; the copy key is caught ahead of QMessageBox and puts clipboardText on
 * the clipboard, built from the title, text and buttons the box holds at that moment.
 */
#include "app/window/qt/error_box.h"

#include "app/window/qt/program_icon.h"
#include "app/window/error_text.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>

#include <string>
#include <vector>

namespace quellary {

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
    const std::string lineBreak = "\r\n";
#else
    const std::string lineBreak = "\n";
#endif
    std::vector<std::string> captions;
    // A '&' in a button's text marks its shortcut letter and is not shown, so "&OK" is copied as
    // "OK".
    for (const QAbstractButton* button : buttons())
        captions.push_back(button->text().remove(u'&').toStdString());
    return QString::fromStdString(
        messageBoxCopyText(windowTitle().toStdString(), text().toStdString(), captions, lineBreak));
}

void ErrorBox::keyPressEvent(QKeyEvent* event)
{
    // Matches the platform's copy shortcuts; other keys must reach the base class, which handles
    // Enter and Esc.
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
