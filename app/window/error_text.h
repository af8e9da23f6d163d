#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: the texts of the error box.

#include <string>
#include <vector>

namespace quellary {

// The text of the error box for message: a full stop is added when message is not empty and its
// last character sorts after the full stop (a letter or a digit does; ".", "!", ")" and a blank
// do not). Compared as bytes of the program's single-byte text.
std::string errorBoxText(const std::string& message);

// What Ctrl+C in a message box puts on the clipboard, laid out as the message boxes of Windows
// do: rules of 27 hyphens around the title, the text and the button captions (each followed by
// three blanks), every line ended by lineBreak.
std::string messageBoxCopyText(const std::string& title, const std::string& text,
                               const std::vector<std::string>& buttonCaptions, const std::string& lineBreak);

} // namespace quellary
