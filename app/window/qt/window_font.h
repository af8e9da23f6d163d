#pragma once

#include <QFont>

class QLabel;

namespace quellary {

// The font of the window and every control: "MS Sans Serif" where it is installed, else the
// desktop's sans-serif; 11 pixels high either way, the height the window is laid out for.
QFont windowFont();

// Narrows the font of label just enough for its caption to fit its width. The font stays as it is
// when the caption fits; else it takes a stretch from 99 % down at which the caption fits while at
// 1 % more it does not, sought from the proportional one, or 60 % at the narrowest, fitting or not.
// The window is laid out for "MS Sans Serif"; the desktop's face may be wider. A font may switch to
// a condensed face part of the way down, so a wider stretch than the one found may fit too; trying
// every one would take longer than the rest of the window's start.
void fitCaption(QLabel& label);

} // namespace quellary
