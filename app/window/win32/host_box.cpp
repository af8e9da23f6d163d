#include "app/window/win32/host_box.h"

#include "app/window/win32/window_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/window/completion.h"
#include "app/window/keyboard_table.h"

namespace quellary::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 1;

// A character that types text: not a control character (Backspace, Ctrl+letter, Enter, Esc),
// nor half of a character beyond U+FFFF, and typed without modifiers that make it a command.
bool typesText(WPARAM character)
{
    if (character < 0x20 || character == 0x7F || (character >= 0xD800 && character <= 0xDFFF) ||
        character > 0xFFFF)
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
    const LRESULT count = ::SendMessageW(m_combo, CB_GETCOUNT, 0, 0);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(comboItemText(m_combo, i));
    return texts;
}

bool HostBox::appendItem(const std::string& text)
{
    const std::wstring item = wideText(text);
    const LRESULT index = ::SendMessageW(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    return index != CB_ERR && index != CB_ERRSPACE;
}

bool HostBox::isListOpen() const
{
    return ::SendMessageW(m_combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

bool HostBox::completeWith(wchar_t typed)
{
    // The field counts its selection in UTF-16 units; the completion rule counts bytes of
    // program text.
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    ::SendMessageW(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
                   reinterpret_cast<LPARAM>(&selectionEnd));
    const int length = ::GetWindowTextLengthW(m_edit);
    std::wstring shown(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(std::max(0, ::GetWindowTextW(m_edit, shown.data(), length + 1))));
    selectionEnd = std::min<DWORD>(selectionEnd, static_cast<DWORD>(shown.size()));
    selectionStart = std::min(selectionStart, selectionEnd);
    TypingField field;
    field.text = programText(shown);
    field.selectionStart = programText(std::wstring_view(shown).substr(0, selectionStart)).size();
    field.selectionLength =
        programText(std::wstring_view(shown).substr(selectionStart, selectionEnd - selectionStart)).size();
    const std::optional<Completion> completion =
        completeTyped(items(), field, programText(std::wstring_view(&typed, 1)));
    if (!completion)
        return false;
    // Selecting the item shows it as it is spelt; the field then shows the text as typed
    // followed by the rest of the item, the rest selected so that further typing replaces it.
    ::SendMessageW(m_combo, CB_SETCURSEL, static_cast<WPARAM>(completion->item), 0);
    const std::string_view completed = completion->text;
    const std::size_t selectedFrom = wideText(completed.substr(0, completion->selectionStart)).size();
    const std::size_t selectedTo =
        selectedFrom + wideText(completed.substr(completion->selectionStart, completion->selectionLength)).size();
    setWindowText(m_edit, completed);
    ::SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(selectedFrom), static_cast<LPARAM>(selectedTo));
    return true;
}

LRESULT CALLBACK HostBox::editProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self)
{
    if (message == WM_CHAR && typesText(wParam) &&
        reinterpret_cast<HostBox*>(self)->completeWith(static_cast<wchar_t>(wParam)))
        return 0;
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

} // namespace quellary::win32
