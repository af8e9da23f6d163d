#pragma once

#include "app/window/win32/win32_api.h"

#include <string>
#include <string_view>

namespace quellary::win32 {

// The window talks to its controls in UTF-16 (the W calls) and converts program text, which is in
// the system code page, itself, here: the system's 8-bit message conversion is not used, since
// Wine's copies a text into a buffer of 512 characters and ends the program on a longer one.
// Every byte is kept (see utf16KeepingBytes), so a text shown and read back is the same.

// text as UTF-16 for the W calls.
std::wstring wideText(std::string_view text);

// UTF-16 text from the W calls as program text.
std::string programText(std::wstring_view text);

// The text of a window or control, in the system code page; empty when it has none.
std::string windowText(HWND window);

// Sets the text of a window or control.
void setWindowText(HWND window, std::string_view text);

// The text of item index of a combo box; empty when there is no such item.
std::string comboItemText(HWND combo, int index);

} // namespace quellary::win32
