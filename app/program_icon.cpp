#include "app/program_icon.h"

namespace quellary {

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quellary-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace quellary
