#include "app/window_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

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
    // Each stretch measured loads a font of its own, which is slow; so only a few are measured.
    const auto advanceAt = [&](int stretch) {
        font.setStretch(stretch);
        return QFontMetrics(font).horizontalAdvance(label.text());
    };
    const auto fitsAt = [&](int stretch) { return advanceAt(stretch) <= width; };

    int stretch = QFont::Unstretched;
    const int unstretched = advanceAt(stretch);
    if (unstretched > width) {
        // The caption narrows with the stretch, in proportion but for the rounding of each
        // character, so the proportional guess is a step or two from the widest stretch that fits.
        stretch = std::clamp(QFont::Unstretched * width / std::max(unstretched, 1), kNarrowestStretch,
                             QFont::Unstretched - 1);
        if (fitsAt(stretch)) {
            while (stretch + 1 < QFont::Unstretched && fitsAt(stretch + 1))
                ++stretch;
        } else {
            while (stretch > kNarrowestStretch && !fitsAt(--stretch)) { }
        }
    }
    font.setStretch(stretch);
    label.setFont(font);
}

} // namespace quellary
