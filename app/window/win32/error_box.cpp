#include "app/window/win32/error_box.h"

#include "app/window/win32/window_text.h"

#include "app/window/error_text.h"
#include "app/window/window_layout.h"

#include <cstring>

namespace quellary::win32 {
namespace {

// Opens the clipboard for owner. Another program (a clipboard manager, a remote desktop) may hold
// it for a moment, so a copy tries again for up to half a second before it gives up.
bool openClipboard(HWND owner)
{
    constexpr int kAttempts = 50;
    for (int attempt = 1;; ++attempt) {
        if (::OpenClipboard(owner))
            return true;
        if (attempt == kAttempts)
            return false;
        ::Sleep(10);
    }
}

// Puts text on the clipboard as 8-bit text in the system code page; the system offers it as
// Unicode too.
void copyToClipboard(HWND owner, const std::string& text)
{
    if (!openClipboard(owner))
        return;
    ::EmptyClipboard();
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (memory != nullptr) {
        if (void* bytes = ::GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            ::GlobalUnlock(memory);
            if (::SetClipboardData(CF_TEXT, memory) == nullptr)
                ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

// A button's caption as it reads, without the & that marks its access key.
std::string buttonCaption(HWND box, int id)
{
    std::string caption;
    for (const char c : windowText(::GetDlgItem(box, id))) {
        if (c != '&')
            caption += c;
    }
    return caption;
}

bool isCopyKey(const MSG& message)
{
    return message.message == WM_KEYDOWN && message.wParam == 'C' && ::GetKeyState(VK_CONTROL) < 0 &&
        ::GetKeyState(VK_MENU) >= 0 && ::GetKeyState(VK_SHIFT) >= 0;
}

// Ctrl+C in the message box that this thread shows. Windows' own box copies its text itself;
// Wine's does not, so the copy is made here for both, in Windows' form.
LRESULT CALLBACK copyKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message != nullptr && isCopyKey(*message)) {
        const HWND box = ::GetAncestor(message->hwnd, GA_ROOT);
        const HWND text = ::GetDlgItem(box, 0xFFFF);
        copyToClipboard(
            box, messageBoxCopyText(windowText(box), windowText(text), {buttonCaption(box, IDOK)}, "\r\n"));
        return TRUE;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void showErrorBox(HWND owner, const std::string& text)
{
    const HHOOK filter = ::SetWindowsHookExW(WH_MSGFILTER, &copyKeyFilter, nullptr, ::GetCurrentThreadId());
    ::MessageBoxW(owner, wideText(text).c_str(), wideText(kWindowTitle).c_str(), MB_OK | MB_ICONSTOP);
    if (filter != nullptr)
        ::UnhookWindowsHookEx(filter);
}

} // namespace quellary::win32
