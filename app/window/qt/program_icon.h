#pragma once

#include <QIcon>

class QWidget;

namespace quellary {

// The program icon, in the sizes drawn for it, for the window and the taskbar entry.
QIcon programIcon();

// Gives the application the program icon, which its windows without an icon of their own (all of
// them) show; does nothing when it has it already.
void giveProgramIcon();

// Gives the application the program icon right after window's first paint has reached the screen.
// On X11 every window is handed every size of its icon, about 350 KB, which takes longer than
// building the window: given before, it would hold the window back.
void giveProgramIconAfterFirstPaint(QWidget& window);

} // namespace quellary
