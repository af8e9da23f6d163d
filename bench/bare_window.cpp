/*
 * Builds a fixed-size Qt window whose controls are placed by hand, with no layout and no signals
 * connected. Each control has the window as parent, which deletes it.
 */
#include "bench/bare_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quellary::bench {

// CustomizeWindowHint drops the default title bar buttons, leaving only the hints named here.
BareWindow::BareWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Quellary"));
    setFixedSize(445, 285);

    auto* log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setGeometry(10, 10, 426, 241);

    auto* status = new QPushButton(QStringLiteral("Status"), this);
    status->setGeometry(255, 255, 101, 25);
    status->setDefault(true);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setGeometry(360, 255, 75, 25);

    auto* label = new QLabel(QStringLiteral("Server IP address"), this);
    label->setGeometry(10, 260, 84, 13);

    auto* host = new QComboBox(this);
    // Comes before setEditText, which has no effect on a box that is not editable.
    host->setEditable(true);
    host->setGeometry(105, 257, 145, 21);
    host->setEditText(QStringLiteral("<ip here>"));
}

} // namespace quellary::bench
