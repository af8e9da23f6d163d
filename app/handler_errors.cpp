/*
 * Stops exceptions before they reach Qt's event loop, which does not support them; those not
 * derived from std::exception get a fixed text.
 */
#include "app/handler_errors.h"

#include "app/error_box.h"

#include <exception>

namespace quellary {

void runHandler(QWidget* window, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showError(window, error.what());
    } catch (...) {
        showError(window, "Unknown error");
    }
}

} // namespace quellary
