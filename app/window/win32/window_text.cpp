/*
 * Carries text between the program's bytes and the UTF-16 of the W calls. The two readers ask for
 * a length, fetch into a buffer of that size and convert with programText; an empty or failed
 * answer gives an empty string.
 */
#include "app/window/win32/window_text.h"

#include "text/code_page.h"

namespace quellary::win32 {

std::wstring wideText(std::string_view text)
{
    const std::u16string wide = utf16KeepingBytes(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string programText(std::wstring_view text)
{
    return programTextKeepingBytes(std::u16string(text.begin(), text.end()));
}

std::string windowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // One element more for the terminating null the call writes: a title of 5 characters gets a
    // buffer of 6.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    // The length asked for beforehand may exceed what is copied, so the copied count decides.
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return programText(text);
}

void setWindowText(HWND window, std::string_view text)
{
    ::SetWindowTextW(window, wideText(text).c_str());
}

std::string comboItemText(HWND combo, int index)
{
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(text.data()));
    // CB_ERR is -1, which as a size_t would ask for an enormous string.
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return programText(text);
}

} // namespace quellary::win32
