#include "app/window/win32/control_classes.h"

namespace quellary::win32 {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The tab stop comes from the control table.
DWORD tabStop(ControlRole role)
{
    return controlOf(role).tabStop ? WS_TABSTOP : 0;
}

// The default button (drawn with its border from the start) or the cancel button.
ControlClass button(ControlRole role)
{
    if (role == kDefaultButton)
        return {kDefaultButtonId, "BUTTON", kChild | tabStop(role) | BS_DEFPUSHBUTTON | BS_NOTIFY, 0};
    return {kCancelButtonId, "BUTTON", kChild | tabStop(role) | BS_PUSHBUTTON | BS_NOTIFY, 0};
}

} // namespace

ControlClass controlClassOf(ControlRole role)
{
    switch (role) {
    case ControlRole::Log:
        // Read-only, wraps at word boundaries (no horizontal scrolling), no scroll bars.
        return {kLogId, "EDIT", kChild | tabStop(role) | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                WS_EX_CLIENTEDGE};
    case ControlRole::Status:
    case ControlRole::Close:
        return button(role);
    case ControlRole::HostBox:
        // Text of any length (the field scrolls), items unsorted.
        return {kHostBoxId, "COMBOBOX", kChild | tabStop(role) | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0};
    case ControlRole::Label:
        break;
    }
    return {kLabelId, "STATIC", kChild | tabStop(role) | SS_LEFT | SS_NOPREFIX, 0};
}

std::optional<ControlRole> controlRoleOf(int id)
{
    for (const ControlDescription& control : controlTable()) {
        if (controlClassOf(control.role).id == id)
            return control.role;
    }
    return std::nullopt;
}

} // namespace quellary::win32
