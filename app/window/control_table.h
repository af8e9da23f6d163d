#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: the window's controls, one description from which both faces make them.

#include "app/window/window_layout.h"

#include <array>
#include <cstddef>

namespace quellary {

// What a control is for in the window.
enum class ControlRole {
    Log,     // Memo1
    Status,  // Button1
    Close,   // Button3
    HostBox, // ip
    Label    // Label1
};

// One control: what it is, its name in the window, the text it starts with, and its place.
struct ControlDescription {
    ControlRole role;
    const char* name;
    const char* caption;
    // In the client area; for the host box, its closed field (the open list hangs below it).
    ControlPlace place;
    // Whether Tab stops at it.
    bool tabStop;
};

inline constexpr std::size_t kControlCount = 5;

// The button Enter clicks unless the focus is on another button, and the one Esc clicks.
inline constexpr ControlRole kDefaultButton = ControlRole::Status;
inline constexpr ControlRole kCancelButton = ControlRole::Close;

// Every control, in tab order, which is the order a face makes them in.
const std::array<ControlDescription, kControlCount>& controlTable();

// The description of role's control.
const ControlDescription& controlOf(ControlRole role);

} // namespace quellary
