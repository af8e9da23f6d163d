#pragma once

namespace quellary {

// Gives the application object its title "Quellary" (the taskbar entry and the error box), the
// version, the desktop entry's name and the program icon. Call once the object exists.
void setUpApplication();

} // namespace quellary
