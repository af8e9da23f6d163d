#pragma once

#include "app/window/win32/win32_api.h"

#include <string>
#include <vector>

namespace quellary::win32 {

// The host box: an editable drop-down box whose items are the server list. Typing a printable
// character into its edit field completes the text from the items; Backspace never completes.
class HostBox {
public:
    // Takes over combo, a drop-down box (CBS_DROPDOWN), and its edit field.
    explicit HostBox(HWND combo);
    ~HostBox();
    HostBox(const HostBox&) = delete;
    HostBox& operator=(const HostBox&) = delete;

    HWND handle() const { return m_combo; }
    HWND editField() const { return m_edit; }

    // The text of the edit field, unchanged.
    std::string text() const;
    std::vector<std::string> items() const;
    // Appends text as the last item, leaving the field and the selected item as they are.
    // Returns false when the system has no room for it.
    bool appendItem(const std::string& text);
    bool isListOpen() const;

private:
    static LRESULT CALLBACK editProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);
    // Completes the field with typed as the completion rule says; false when no item begins
    // with the text, so that the character is simply inserted.
    bool completeWith(wchar_t typed);

    HWND m_combo = nullptr;
    HWND m_edit = nullptr;
};

} // namespace quellary::win32
