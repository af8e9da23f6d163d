#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: completion of text typed into the host box's edit field. Texts are program text
// (8-bit, the program's code page); offsets count bytes of it. A face whose edit field counts
// other units converts at its edge.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// The host box's edit field when a key is typed.
struct TypingField {
    std::string text;
    std::size_t selectionStart = 0; // byte offset into text; ignored when selectionLength is 0
    std::size_t selectionLength = 0;
};

// The field after a completion: text, with its last selectionLength bytes (the completed rest)
// selected, so that further typing replaces them; item is the index of the item completed from,
// which becomes the selected item.
struct Completion {
    std::size_t item = 0;
    std::string text;
    std::size_t selectionStart = 0;
    std::size_t selectionLength = 0;
};

// Completion of typed (one or more printable characters) in field: the text before the selection,
// or the whole text when nothing is selected, followed by typed, is looked up as a prefix of
// items from the top, ASCII letters compared without regard to case as the server list compares
// them. The first item that begins with it gives the field that prefix as typed plus the rest of
// the item. None when no item begins with it: the face then inserts typed as usual. Backspace
// never comes here.
std::optional<Completion> completeTyped(const std::vector<std::string>& items, const TypingField& field,
                                        std::string_view typed);

// Index of the first of items that begins with prefix, ASCII letters compared without regard to
// case; none when no item does.
std::optional<std::size_t> firstItemStartingWith(const std::vector<std::string>& items,
                                                 std::string_view prefix);

} // namespace quellary
