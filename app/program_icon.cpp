#include "app/program_icon.h"

namespace quellary {

QIcon programIcon()
{
    // One icon for the program: QIcon keeps the images it has decoded, so windows that share
    // it decode each size once.
    static const QIcon icon = [] {
        QIcon sizes;
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            sizes.addFile(QStringLiteral(":/icons/quellary-%1.png").arg(size), QSize(size, size));
        return sizes;
    }();
    return icon;
}

} // namespace quellary
