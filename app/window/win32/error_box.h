#pragma once

#include "app/window/win32/win32_api.h"

#include <string>

namespace quellary::win32 {

// Shows the error box: a message box titled "Quellary" with a stop icon, OK and text as it is,
// modal to owner (may be null). Ctrl+C in it copies its text to the clipboard in the form
// Windows gives a message box's text, also where the system's message box does not do it itself
// (Wine). Returns when the user has closed it.
void showErrorBox(HWND owner, const std::string& text);

} // namespace quellary::win32
