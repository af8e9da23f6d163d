#pragma once

namespace quellary {

// Gives the application object its title "Quellary" (the taskbar entry and the error box), the
// version and the desktop entry's name. Call once the object exists. The program icon comes later:
// see giveProgramIconAfterFirstPaint.
void setUpApplication();

} // namespace quellary
