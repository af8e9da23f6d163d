/*
 * Sets the static application names and version on QApplication; ErrorBox later reads the display
 * name back as its window title.
 */
#include "app/window/qt/application_setup.h"

#include "app/version.h"

#include <QApplication>

namespace quellary {

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("quellary"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quellary"));
    QApplication::setApplicationVersion(QString::fromLatin1(kFileVersion));
    QApplication::setDesktopFileName(QStringLiteral("quellary"));
}

} // namespace quellary
