/*
 * Draws a caption squeezed sideways when it is wider than the label, and leaves one that fits to
 * QLabel.
 */
#include "app/window/qt/caption_label.h"

#include <QPainter>

namespace quellary {

CaptionLabel::CaptionLabel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
}

void CaptionLabel::paintEvent(QPaintEvent* event)
{
    const QRect room = contentsRect();
    const qreal natural = fontMetrics().horizontalAdvance(text());
    // A label without width goes to QLabel too, since the scale below would be 0 or negative.
    if (natural <= room.width() || room.width() <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    // A caption 120 wide in a room of 90 gives 0.75; the rectangle below keeps the natural 120,
    // which the scaled painter shows as 90.
    const qreal narrowing = room.width() / natural;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.translate(room.left(), room.top());
    painter.scale(narrowing, 1.0);
    painter.drawText(QRectF(0, 0, natural, room.height()), static_cast<int>(alignment()), text());
}

} // namespace quellary
