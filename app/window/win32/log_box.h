#pragma once

#include "app/window/win32/win32_api.h"

#include <string>

namespace quellary::win32 {

// Appends text and a line break at the very end of the log edit control, moves the caret there
// (dropping any selection) and scrolls the newest line into view. A CR LF inside text starts a
// new line.
void appendLogLine(HWND log, const std::string& text);

} // namespace quellary::win32
