#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h),
// which hosts the run.
// This header: one status check run of the window.

#include "check/server_probes.h"

#include <string>

namespace quellary {

class ServerConnection;

// What a status check run needs from the window that hosts it.
class RunHost {
public:
    virtual ~RunHost() = default;

    // The host text as the user has it now, unchanged.
    virtual std::string hostText() = 0;
    // Whether an entry of the server list equals text without regard to case.
    virtual bool serverListContains(const std::string& text) = 0;
    // Appends text at the end of the server list.
    virtual void appendToServerList(const std::string& text) = 0;
    // Appends text and a line break to the log; a CR LF inside text starts a new line.
    virtual void appendLog(const std::string& text) = 0;
    virtual void setStatusEnabled(bool enabled) = 0;
    // Lets the host handle what is waiting in its event queue (painting, typing, a close).
    virtual void processPendingEvents() = 0;
    // Saves every entry of the server list, in order. Throws on failure; the run lets the
    // error through after enabling Status again.
    virtual void saveServerList() = 0;
};

// One status check of the host text: records the host in the server list, disables Status,
// probes the login server (reading its greeting) and the game server through connection, logs
// every step and outcome, handles the host's events after each step, saves the server list and
// enables Status again. A probe's failure, whatever it is, becomes its failure lines in the log;
// only a failed save ends the run with an error.
RunOutcome runStatusCheck(RunHost& host, ServerConnection& connection);

} // namespace quellary
