#pragma once

#include <functional>

class QWidget;

namespace quellary {

// Runs an event handler of the window. An error that escapes it is shown in the error box over
// window, and the program goes on.
void runHandler(QWidget* window, const std::function<void()>& handler);

} // namespace quellary
