#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h).
// This header: the window's keyboard table. The face tells which control has the focus and what
// was pressed; these functions say what to do, and the face does it with its own controls.

namespace quellary {

// Where the keyboard focus is.
enum class FocusTarget {
    Log,     // Memo1
    Status,  // Button1
    Close,   // Button3
    HostBox, // ip, its edit field or its open list
    Window   // the window itself, no control focused
};

enum class TableKey { Enter, Escape }; // Enter of the main keys or of the keypad

// Modifier keys held with a key. The keypad is no modifier.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false; // the Windows or Super key
};

enum class KeyAction {
    Nothing,     // the key does nothing at all (the face swallows it)
    ClickStatus, // click Status (only ever given while Status is enabled)
    ClickClose,  // click Close
    CloseList    // close the host box's open list; Enter picks its highlighted item as the list does
};

// What Enter or Esc does: with Shift, Ctrl, Alt or the Windows key held, nothing; in the log,
// nothing; in the host box with its list open, it closes the list; on Close, or Esc anywhere
// else, it clicks Close; otherwise Enter clicks Status, and does nothing while Status is
// disabled.
KeyAction enterOrEscapeAction(FocusTarget focus, bool listOpen, TableKey key, KeyModifiers modifiers,
                              bool statusEnabled);

enum class DefaultButton { None, Status, Close };

// The button that Enter would click now, which is drawn with the default-button border: Close
// when it has the focus; none in the log or while Status is disabled; else Status.
DefaultButton defaultButtonFor(FocusTarget focus, bool statusEnabled);

// Whether disabling Status moves the focus to the window itself: when Status has it, since the
// system would pass it on to the next control. Enabling Status again never gives it back.
bool disablingStatusMovesFocus(FocusTarget focus);

// Whether a printable character typed with modifiers is typing (and so completes in the host box):
// not with Ctrl or Alt alone, nor with the Windows key. Ctrl and Alt together are AltGr on many
// keyboards, which types.
bool modifiersTypeText(KeyModifiers modifiers);

} // namespace quellary
