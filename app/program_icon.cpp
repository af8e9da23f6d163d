#include "app/program_icon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

namespace quellary {

QIcon programIcon()
{
    // One icon for the program, made once, from raw pixels kept in the executable: decoding PNG
    // images would make Qt search for its image-format plugins and load every one of them, a
    // large part of the window's start-up time.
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

} // namespace quellary
