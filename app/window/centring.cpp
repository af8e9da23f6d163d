#include "app/window/centring.h"

#include <algorithm>

namespace quellary {

ScreenPoint centredOn(const ScreenRect& screen, int outerWidth, int outerHeight)
{
    // Halving a negative leftover would round toward zero; it is 0 anyway.
    return {screen.left + std::max(0, screen.width - outerWidth) / 2,
            screen.top + std::max(0, screen.height - outerHeight) / 2};
}

} // namespace quellary
