#pragma once

#include "check/server_places.h"

#include <string>

namespace quellary {

class ServerConnection;

// What the probes of a status check run write to and read from: a run as it happens, or the
// replay of a finished check.
class ProbeLog {
public:
    virtual ~ProbeLog() = default;

    // The host to probe, asked afresh before each probe.
    virtual std::string hostText() = 0;
    // Appends text and a line break to the log; a CR LF inside text starts a new line.
    virtual void appendLog(const std::string& text) = 0;
    // A step has written its lines, and the next one may wait for the network: the owner of the
    // log may catch up with its own work here.
    virtual void stepDone() = 0;
};

// How the two probes of a run ended.
struct RunOutcome {
    bool loginServerAnswered = false; // connected and read the whole greeting
    bool gameServerAnswered = false;  // connected
};


// The first lines of a run: the heading that names hostText, and an empty line.
void logRunHeading(ProbeLog& log, const std::string& hostText);

// Probes the login server (reading its greeting) and the game server of the log's host through
// connection, where places says, logging every step and outcome; a server's "Checking" line names
// its place only when it is not the usual one. A probe's failure, whatever it is, becomes its
// failure lines in the log; nothing is thrown.
RunOutcome probeServers(ProbeLog& log, ServerConnection& connection, const ServerPlaces& places = {});

} // namespace quellary
