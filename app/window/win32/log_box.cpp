#include "app/window/win32/log_box.h"

#include "app/window/win32/window_text.h"

namespace quellary::win32 {

void appendLogLine(HWND log, const std::string& text)
{
    const std::wstring line = wideText(text + "\r\n");
    // With 12 characters in the log, the selection runs from 12 to 12: it is empty, so
    // EM_REPLACESEL inserts there and overwrites nothing.
    const int end = ::GetWindowTextLengthW(log);
    ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    ::SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

} // namespace quellary::win32
