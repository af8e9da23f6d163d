/*
 * Holds the window's controls in one constant table and finds a row by role with a linear search.
 * Both functions return references into static storage, so callers may keep them.
 */
#include "app/window/control_table.h"

#include <algorithm>

namespace quellary {

const std::array<ControlDescription, kControlCount>& controlTable()
{
    static constexpr std::array<ControlDescription, kControlCount> table{{
        {ControlRole::Log, "Memo1", "", {10, 10, 426, 241}, true},
        {ControlRole::Status, "Button1", "Status", {255, 255, 101, 25}, true},
        {ControlRole::Close, "Button3", "Close", {360, 255, 75, 25}, true},
        {ControlRole::HostBox, "ip", "<ip here>", {105, 257, 145, 21}, true},
        {ControlRole::Label, "Label1", "Server IP address", {10, 260, 84, 13}, false},
    }};
    return table;
}

const ControlDescription& controlOf(ControlRole role)
{
    // The search result is dereferenced unchecked, so a new role needs its row, and kControlCount
    // raised to match.
    const auto& table = controlTable();
    // Every role has its line in the table.
    return *std::find_if(table.begin(), table.end(),
                         [role](const ControlDescription& control) { return control.role == role; });
}

} // namespace quellary
