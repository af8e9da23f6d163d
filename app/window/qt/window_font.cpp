/*
 * Looks the preferred family up among the installed ones first, because QFont accepts an unknown
 * name and would silently substitute another face.
 */
#include "app/window/qt/window_font.h"

#include "app/window/window_layout.h"

#include <QFontDatabase>
#include <QStringList>

namespace quellary {

QFont windowFont()
{
    const QString preferred = QString::fromLatin1(kFontFace);
    QFont font = QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)
        ? QFont(preferred)
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kFontPixelHeight);
    return font;
}

} // namespace quellary
