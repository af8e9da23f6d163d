#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h.
// This header: WindowFace, what each face (app/window/qt, app/window/win32) implements for
// WindowCore (window_core.h). The face creates the controls (window_layout.h), forwards events to
// WindowCore and decides keys with keyboard_table.h and typing with completion.h. Every text is
// program text: 8-bit, in the program's code page.

#include "app/window/keyboard_table.h"

#include <string>
#include <vector>

namespace quellary {

// The window's controls as WindowCore uses them. Calls come on the window's thread only.
class WindowFace {
public:
    virtual ~WindowFace() = default;

    // The text of the host box's edit field, unchanged.
    virtual std::string hostText() = 0;
    // The host box's items, which are the server list, in list order.
    virtual std::vector<std::string> serverList() = 0;
    // Appends text as the host box's last item, keeping the edit field's text, its selection and
    // the selected item. False when the system has no room for it.
    virtual bool appendServerListEntry(const std::string& text) = 0;
    // Puts text and a line break at the very end of the log (a CR LF inside text starts a new
    // line), moves the caret there and scrolls it into view.
    virtual void appendLog(const std::string& text) = 0;

    // Which control has the keyboard focus.
    virtual FocusTarget focus() = 0;
    // Gives the focus to the window itself, no control focused.
    virtual void focusWindow() = 0;
    // Enables or disables Status, and draws the default-button border where defaultButtonFor says.
    virtual void setStatusEnabled(bool enabled) = 0;

    // Handles every event waiting in the window's queue, then returns.
    virtual void processPendingEvents() = 0;
    // Called again and again while a run waits for the network: lets the window repaint, leaving
    // keys and clicks queued for the run's next processPendingEvents.
    virtual void paintWhileWaiting() = 0;

    // Shows the error box (titled "Quellary", a stop icon, OK) with text as it is, and returns
    // when the user has closed it.
    virtual void showErrorBox(const std::string& text) = 0;
    // Asks the window to close, as its close box does; the face's close handler then asks
    // WindowCore::closeRequested whether it closes now.
    virtual void requestClose() = 0;
};

} // namespace quellary
