#include "app/window/qt/program_icon.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QWidget>

namespace quellary {
namespace {

// Waits for the first paint of one window, then gives the application the program icon.
class IconAfterFirstPaint : public QObject {
public:
    explicit IconAfterFirstPaint(QWidget& window)
        : QObject(&window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the frame being painted is put on the screen first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    giveProgramIcon();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

QIcon programIcon()
{
    // One icon for the program, made once, from raw pixels kept in the executable: decoding PNG
    // images would make Qt search for its image-format plugins and load every one of them.
    static const QIcon icon = [] {
        QIcon sizes;
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QByteArray pixels =
                QResource(QStringLiteral(":/icons/quellary-%1.rgba").arg(size)).uncompressedData();
            const qsizetype rowBytes = qsizetype{size} * 4;
            if (pixels.size() != rowBytes * size)
                continue;
            const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, rowBytes,
                               QImage::Format_RGBA8888);
            sizes.addPixmap(QPixmap::fromImage(image));
        }
        return sizes;
    }();
    return icon;
}

void giveProgramIcon()
{
    if (QApplication::windowIcon().cacheKey() != programIcon().cacheKey())
        QApplication::setWindowIcon(programIcon());
}

void giveProgramIconAfterFirstPaint(QWidget& window)
{
    new IconAfterFirstPaint(window);
}

} // namespace quellary
