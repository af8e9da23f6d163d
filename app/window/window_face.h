#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h.
// This header: WindowFace, what each face (app/window/qt, app/window/win32) implements for
// WindowCore (window_core.h). The face creates the controls (control_table.h), forwards events to
// WindowCore, which decides, and completes typing with completion.h. Every text is program text:
// 8-bit, in the program's code page.

#include "app/window/centring.h"
#include "app/window/control_table.h"

#include <optional>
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

    // Whether role's control has the keyboard focus; the host box has it in its edit field and
    // in its open list too.
    virtual bool controlHasFocus(ControlRole role) = 0;
    // Gives the focus to the window itself, no control focused.
    virtual void focusWindow() = 0;
    // Enables or disables Status, and draws the default-button border on
    // WindowCore::defaultButton.
    virtual void setStatusEnabled(bool enabled) = 0;
    virtual bool isStatusEnabled() = 0;
    // Clicks button, Status or Close, as the mouse would.
    virtual void clickButton(ControlRole button) = 0;
    virtual bool isHostListOpen() = 0;
    // Closes the host box's open list; with pickHighlighted, its highlighted item (if any)
    // becomes the selected item and the field's text, as a click on it would.
    virtual void closeHostList(bool pickHighlighted) = 0;

    // The primary screen's area, none when there is no screen.
    virtual std::optional<ScreenRect> primaryScreen() = 0;
    // The window's width and height with its frame.
    virtual ScreenSize outerSize() = 0;
    // Moves the window's frame so that its top left corner is at place.
    virtual void moveWindow(ScreenPoint place) = 0;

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
