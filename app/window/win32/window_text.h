#pragma once

#include "app/window/win32/win32_api.h"

#include <string>

namespace quellary::win32 {

// The text of a window or control, in the system code page; empty when it has none.
std::string windowText(HWND window);

// The text of item index of a combo box; empty when there is no such item.
std::string comboItemText(HWND combo, int index);

} // namespace quellary::win32
