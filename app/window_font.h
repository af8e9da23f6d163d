#pragma once

#include <QFont>

class QLabel;

namespace quellary {

// The font of the window and every control: "MS Sans Serif" where it is installed, else the
// desktop's sans-serif; 11 pixels high either way, the height the window is laid out for.
QFont windowFont();

// Narrows the font of label just enough for its caption to fit its width. The window is laid out
// for "MS Sans Serif"; the desktop's face may be wider.
void fitCaption(QLabel& label);

} // namespace quellary
