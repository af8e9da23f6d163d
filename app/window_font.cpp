#include "app/window_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

namespace quellary {
namespace {

constexpr int kPixelHeight = 11;
constexpr int kNarrowestStretch = 60;

} // namespace

QFont windowFont()
{
    const QString preferred = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)
        ? QFont(preferred)
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kPixelHeight);
    return font;
}

void fitCaption(QLabel& label)
{
    QFont font = label.font();
    const int width = label.contentsRect().width();
    for (int stretch = QFont::Unstretched; stretch >= kNarrowestStretch; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(label.text()) <= width)
            break;
    }
    label.setFont(font);
}

} // namespace quellary
