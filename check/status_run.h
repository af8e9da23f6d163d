#pragma once

#include <string>

namespace quellary {

class ServerConnection;

// What a status check run needs from the program that hosts it (the window, or the replay of a
// finished check).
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

// How the two probes of a run ended.
struct RunOutcome {
    bool loginServerAnswered = false; // connected and read the whole greeting
    bool gameServerAnswered = false;  // connected
};

inline constexpr unsigned short kLoginServerPort = 2106;
inline constexpr unsigned short kGameServerPort = 7777;

// One status check of the host text: records the host in the server list, probes the login
// server (reading its greeting) and the game server through connection, logs every step and
// outcome, and saves the server list. A probe's failure, whatever it is, becomes its failure
// lines in the log; only a failed save ends the run with an error.
RunOutcome runStatusCheck(RunHost& host, ServerConnection& connection);

} // namespace quellary
