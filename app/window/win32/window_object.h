#pragma once

#include "app/window/win32/win32_api.h"

namespace quellary::win32 {

// The object behind a window of ours: handed over as CreateWindowEx's last parameter and kept in
// the window's user data from WM_NCCREATE on, so its window procedure can reach it. Null for the
// few messages that come before.
template <class Object>
Object* windowObject(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    return reinterpret_cast<Object*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace quellary::win32
