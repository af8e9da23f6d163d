#pragma once

#include <QMessageBox>

#include <string>

namespace quellary {

// The text of the error box for message: a full stop is added when message is not empty and its
// last character sorts after the full stop (a letter or a digit does; ".", "!", ")" and a blank
// do not). Compared as bytes of the program's single-byte text.
std::string errorBoxText(const std::string& message);

// The box that shows an error that escaped a handler: titled with the application's name, a stop
// icon and OK. Ctrl+C copies its title and text to the clipboard.
class ErrorBox : public QMessageBox {
    Q_OBJECT

public:
    ErrorBox(const std::string& message, QWidget* parent = nullptr);

    // What Ctrl+C puts on the clipboard, laid out as the message boxes of Windows do.
    QString clipboardText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the error box for message and returns when the user has closed it. Gives the application
// the program icon first when it has none yet.
void showError(QWidget* parent, const std::string& message);

} // namespace quellary
