#include "app/window/qt/window_font.h"

#include "app/window/window_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace quellary {
namespace {

constexpr int kNarrowestStretch = 60;

} // namespace

QFont windowFont()
{
    const QString preferred = QString::fromLatin1(kFontFace);
    QFont font = QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)
        ? QFont(preferred)
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kFontPixelHeight);
    return font;
}

void fitCaption(QLabel& label)
{
    // Each stretch measured loads a font of its own through fontconfig, which is slow; the font as
    // it is serves the other controls anyway.
    const int width = label.contentsRect().width();
    const int asItIs = label.fontMetrics().horizontalAdvance(label.text());
    if (asItIs <= width)
        return;

    QFont font = label.font();
    const auto fitsAt = [&](int stretch) {
        font.setStretch(stretch);
        return QFontMetrics(font).horizontalAdvance(label.text()) <= width;
    };
    // The caption narrows with the stretch, in proportion but for the rounding of each character and
    // a condensed face taking over part of the way down, so the proportional guess is a few steps
    // at most from the widest stretch that fits.
    int stretch = std::clamp(QFont::Unstretched * width / asItIs, kNarrowestStretch, QFont::Unstretched - 1);
    if (fitsAt(stretch)) {
        while (stretch + 1 < QFont::Unstretched && fitsAt(stretch + 1))
            ++stretch;
    } else {
        while (stretch > kNarrowestStretch && !fitsAt(--stretch)) { }
    }
    font.setStretch(stretch);
    label.setFont(font);
}

} // namespace quellary
