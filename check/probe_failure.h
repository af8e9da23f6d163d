#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// How one server of a host ended its probe.
enum class ProbeState {
    Answered,    // connected (and, for the login server, read the whole greeting)
    Refused,     // the connection was refused
    TimedOut,    // a step did not finish within its time limit
    Closed,      // the server closed the connection before the greeting was whole
    Reset,       // the server reset the connection
    Unreachable, // no route to the host or its network
    NotFound,    // the host name did not resolve
    Error,       // any other failure
    NotDone,     // the program ran short of its own resources (files, buffers, memory, threads):
                 // the probe tells nothing about the server
};

// The state's name as scripts see it: "answered", "refused", "timed_out", "closed", "reset",
// "unreachable", "not_found", "error", "not_done".
std::string_view probeStateName(ProbeState state);

// Why a probe failed, with the texts the log shows.
struct ProbeFailure {
    ProbeState state = ProbeState::Error;
    // The WinSock number the message names, when it names one ("Socket Error # 10061").
    std::optional<int> code;
    // The whole message the log quotes under "Error message:", for example
    // "Socket Error # 10061\r\nConnection refused." or "Connection Closed Gracefully.".
    std::string message;
    // For NotDone: what the program ran short of, in words ("Too many open files."), when the
    // message does not say it.
    std::string reason;

    // The message without its "Socket Error # N" line: "Connection refused.". Empty for a number
    // whose text is empty (11002 to 11004).
    std::string text() const;
};

} // namespace quellary
