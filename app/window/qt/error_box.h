#pragma once

#include "app/window/error_text.h"

#include <QMessageBox>

#include <string>

namespace quellary {

// The box that shows an error that escaped a handler: titled with the application's name, a stop
// icon and OK, its text errorBoxText(message). Ctrl+C copies its title and text to the clipboard.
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
