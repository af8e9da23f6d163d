#pragma once

#include "app/window/control_table.h"
#include "app/window/win32/win32_api.h"

#include <optional>

namespace quellary::win32 {

// Control numbers. The default and cancel buttons carry the numbers that the dialog manager
// gives Enter and Esc, so that it clicks them itself.
enum ControlId : int {
    kDefaultButtonId = IDOK,
    kCancelButtonId = IDCANCEL,
    kLogId = 100,
    kHostBoxId = 101,
    kLabelId = 102,
};

// What the system makes a control of the window from: its number, window class and styles.
struct ControlClass {
    ControlId id;
    const char* className;
    DWORD style;
    DWORD extendedStyle;
};

// The system's control for role.
ControlClass controlClassOf(ControlRole role);

// The control whose number is id; none for a number that is no control's.
std::optional<ControlRole> controlRoleOf(int id);

} // namespace quellary::win32
