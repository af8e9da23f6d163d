/*
 * Decides what keys do in the window from plain values alone, keeping no state. For an unmodified
 * Enter with the host box's list closed, defaultButtonFor must agree with enterOrEscapeAction, or
 * the highlighted button would not be the one clicked.
 */
#include "app/window/keyboard_table.h"

namespace quellary {

KeyAction enterOrEscapeAction(FocusTarget focus, bool listOpen, TableKey key, KeyModifiers modifiers,
                              bool statusEnabled)
{
    if (modifiers.shift || modifiers.control || modifiers.alt || modifiers.meta)
        return KeyAction::Nothing;
    switch (focus) {
    case FocusTarget::Log:
        return KeyAction::Nothing;
    case FocusTarget::HostBox:
        if (listOpen)
            return KeyAction::CloseList;
        break;
    // Returns before the key is looked at, so Enter clicks Close here as well as Escape.
    case FocusTarget::Close:
        return KeyAction::ClickClose;
    case FocusTarget::Status:
    case FocusTarget::Window:
        break;
    }
    if (key == TableKey::Escape)
        return KeyAction::ClickClose;
    // Only Enter gets this far; a disabled Status blocks it, while Escape still closes.
    return statusEnabled ? KeyAction::ClickStatus : KeyAction::Nothing;
}

DefaultButton defaultButtonFor(FocusTarget focus, bool statusEnabled)
{
    switch (focus) {
    case FocusTarget::Close:
        return DefaultButton::Close;
    case FocusTarget::Log:
        return DefaultButton::None;
    case FocusTarget::Status:
    case FocusTarget::HostBox:
    case FocusTarget::Window:
        break;
    }
    return statusEnabled ? DefaultButton::Status : DefaultButton::None;
}

bool disablingStatusMovesFocus(FocusTarget focus)
{
    return focus == FocusTarget::Status;
}

bool modifiersTypeText(KeyModifiers modifiers)
{
    if (modifiers.meta)
        return false;
    // Both or neither may be held: Windows reports AltGr as Ctrl+Alt, and AltGr types characters
    // on many layouts.
    return modifiers.control == modifiers.alt;
}

} // namespace quellary
