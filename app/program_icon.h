#pragma once

#include <QIcon>

namespace quellary {

// The program icon, in the sizes drawn for it, for the window and the taskbar entry.
QIcon programIcon();

} // namespace quellary
