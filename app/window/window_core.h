#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h.
// This header: WindowCore, the window's behaviour for a face. A face owns one, passing itself as
// the WindowFace (window_face.h), and forwards: its creation to formCreate, a click on Status to
// statusClicked, a click on Close to closeClicked, every close request (Close, Esc, the close
// box, Alt+F4, the taskbar) to closeRequested, and its showing to showing; it asks WindowCore what
// Enter and Esc do and where the default-button border goes. WindowCore runs the status check
// through the face (it is the run's RunHost) and shows every error that escapes a handler in the
// face's error box.

#include "app/window/keyboard_table.h"
#include "app/window/run_close_state.h"
#include "app/window/status_run.h"
#include "app/window/window_face.h"
#include "app/window/window_settings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quellary {

class ServerConnection;

class WindowCore : private RunHost {
public:
    // Probes through a TCP client with settings.tcp, which lets face paint while it waits.
    WindowCore(WindowFace& face, WindowSettings settings);
    // Probes through connection (tests pass a fake).
    WindowCore(WindowFace& face, std::filesystem::path settingsFile,
               std::unique_ptr<ServerConnection> connection);
    ~WindowCore() override;
    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    // FormCreate: appends the server list of the settings file to the host box's items. When an
    // append fails, the entries so far stay, the error box says so, and start-up goes on.
    void formCreate();

    // Button1Click: one status check of the host text (none while a run is in progress), its
    // errors shown in the error box; then, when a close was asked during it, face.requestClose.
    // Nothing while Status is disabled: a click queued before it was disabled arrives late.
    void statusClicked();

    // Button3Click: asks the window to close.
    void closeClicked();

    // The face was asked to close. True: it closes now. False: a run is in progress and goes on to
    // its end with the window showing; the window is closed after it (see statusClicked).
    bool closeRequested();

    // The window is about to show: the first time, it moves to the middle of the primary screen.
    void showing();

    // The part of the window with the keyboard focus: the first control in tab order that has it,
    // or the window itself when none does.
    FocusTarget focus();
    // The button Enter would click now, which the face draws with the default-button border.
    DefaultButton defaultButton();
    // What Enter or Esc (key), pressed now with modifiers, does: the keyboard table for the
    // focus, the host list and Status as they are now.
    KeyAction keyAction(TableKey key, KeyModifiers modifiers);
    // Enter or Esc is pressed: does what keyAction says through the face, and returns it.
    KeyAction pressEnterOrEscape(TableKey key, KeyModifiers modifiers);

    bool runInProgress() const { return m_state.runInProgress(); }

    // The connection the runs probe through.
    ServerConnection& connection() { return *m_connection; }

    // Runs an event handler of the window: an error that escapes it is shown in the error box
    // (errorBoxText of its message), and the program goes on.
    void runHandler(const std::function<void()>& handler);

private:
    // RunHost, through the face.
    std::string hostText() override;
    bool serverListContains(const std::string& text) override;
    // Throws "Unable to insert a line" when the face has no room for text.
    void appendToServerList(const std::string& text) override;
    void appendLog(const std::string& text) override;
    // Disabling Status while it has the focus moves the focus to the window first. Before
    // enabling it again, the events queued meanwhile are handled, so that a click queued on the
    // disabled Status reaches it while it still is disabled.
    void setStatusEnabled(bool enabled) override;
    void processPendingEvents() override;
    void saveServerList() override;

    WindowFace& m_face;
    std::filesystem::path m_settingsFile;
    std::unique_ptr<ServerConnection> m_connection;
    RunCloseState m_state;
    bool m_shownBefore = false;
};

} // namespace quellary
