#pragma once

#include "app/window/win32/win32_api.h"
#include "app/window/window_layout.h"

#include <array>

namespace quellary::win32 {

// Control numbers. Status and Close carry the numbers that the dialog manager gives Enter and
// Esc, so that it clicks them itself.
enum ControlId : int {
    kStatusId = IDOK,
    kCloseId = IDCANCEL,
    kLogId = 100,
    kHostBoxId = 101,
    kLabelId = 102,
};

// One control of the window: its class, caption, styles and place in the client area.
struct ControlDescription {
    ControlId id;
    const char* className;
    const char* caption;
    DWORD style;
    DWORD extendedStyle;
    ControlPlace place;
};

// The controls in tab order, which is the order they are made in.
const std::array<ControlDescription, 5>& controlTable();

} // namespace quellary::win32
