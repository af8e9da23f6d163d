#include "app/window/win32/log_box.h"

namespace quellary::win32 {

void appendLogLine(HWND log, const std::string& text)
{
    const std::string line = text + "\r\n";
    const int end = ::GetWindowTextLengthA(log);
    ::SendMessageA(log, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    ::SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    ::SendMessageA(log, EM_SCROLLCARET, 0, 0);
}

} // namespace quellary::win32
