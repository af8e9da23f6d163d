#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h.
// This header: WindowCore, the window's behaviour for a face. A face owns one, passing itself as
// the WindowFace (window_face.h), and forwards: its creation to formCreate, a click on Status to
// statusClicked, a click on Close to closeClicked, and every close request (Close, Esc, the close
// box, Alt+F4, the taskbar) to closeRequested. WindowCore runs the status check through the face
// (it is the run's RunHost) and shows every error that escapes a handler in the face's error box.

#include "app/window/run_close_state.h"
#include "app/window/window_face.h"
#include "app/window/window_settings.h"
#include "check/status_run.h"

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
    void statusClicked();

    // Button3Click: asks the window to close.
    void closeClicked();

    // The face was asked to close. True: it closes now. False: a run is in progress and goes on to
    // its end with the window showing; the window is closed after it (see statusClicked).
    bool closeRequested();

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
    // Disabling Status while it has the focus moves the focus to the window first.
    void setStatusEnabled(bool enabled) override;
    void processPendingEvents() override;
    void saveServerList() override;

    WindowFace& m_face;
    std::filesystem::path m_settingsFile;
    std::unique_ptr<ServerConnection> m_connection;
    RunCloseState m_state;
};

} // namespace quellary
