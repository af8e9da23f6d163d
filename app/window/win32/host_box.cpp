#include "app/window/win32/host_box.h"

#include "app/window/win32/window_text.h"

#include <optional>
#include <string_view>

#include "app/window/completion.h"
#include "app/window/keyboard_table.h"

namespace quellary::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 1;

// A character that types text: not a control character (Backspace, Ctrl+letter, Enter, Esc),
// and typed without modifiers that make it a command.
bool typesText(WPARAM character)
{
    if (character < 0x20 || character == 0x7F || character > 0xFF)
        return false;
    KeyModifiers held;
    held.control = ::GetKeyState(VK_CONTROL) < 0;
    held.alt = ::GetKeyState(VK_MENU) < 0;
    held.meta = ::GetKeyState(VK_LWIN) < 0 || ::GetKeyState(VK_RWIN) < 0;
    return modifiersTypeText(held);
}

} // namespace

HostBox::HostBox(HWND combo)
    : m_combo(combo)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (::GetComboBoxInfo(combo, &info))
        m_edit = info.hwndItem;
    if (m_edit != nullptr)
        ::SetWindowSubclass(m_edit, &HostBox::editProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

HostBox::~HostBox()
{
    if (m_edit != nullptr)
        ::RemoveWindowSubclass(m_edit, &HostBox::editProcedure, kSubclassId);
}

std::string HostBox::text() const
{
    return windowText(m_combo);
}

std::vector<std::string> HostBox::items() const
{
    const LRESULT count = ::SendMessageA(m_combo, CB_GETCOUNT, 0, 0);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(comboItemText(m_combo, i));
    return texts;
}

bool HostBox::appendItem(const std::string& text)
{
    const LRESULT index = ::SendMessageA(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return index != CB_ERR && index != CB_ERRSPACE;
}

bool HostBox::isListOpen() const
{
    return ::SendMessageA(m_combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

bool HostBox::completeWith(char typed)
{
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    ::SendMessageA(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
                   reinterpret_cast<LPARAM>(&selectionEnd));
    TypingField field;
    field.text = windowText(m_edit);
    field.selectionStart = selectionStart;
    field.selectionLength = selectionEnd > selectionStart ? selectionEnd - selectionStart : 0;
    const std::optional<Completion> completion = completeTyped(items(), field, std::string_view(&typed, 1));
    if (!completion)
        return false;
    // Selecting the item shows it as it is spelt; the field then shows the text as typed
    // followed by the rest of the item, the rest selected so that further typing replaces it.
    ::SendMessageA(m_combo, CB_SETCURSEL, static_cast<WPARAM>(completion->item), 0);
    ::SetWindowTextA(m_edit, completion->text.c_str());
    const std::size_t end = completion->selectionStart + completion->selectionLength;
    ::SendMessageA(m_edit, EM_SETSEL, static_cast<WPARAM>(completion->selectionStart),
                   static_cast<LPARAM>(end));
    return true;
}

LRESULT CALLBACK HostBox::editProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self)
{
    if (message == WM_CHAR && typesText(wParam) &&
        reinterpret_cast<HostBox*>(self)->completeWith(static_cast<char>(wParam)))
        return 0;
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

} // namespace quellary::win32
