#pragma once

#include <QFont>

namespace quellary {

// The font of the window and every control: "MS Sans Serif" where it is installed, else the
// desktop's sans-serif; 11 pixels high either way, the height the window is laid out for.
QFont windowFont();

} // namespace quellary
