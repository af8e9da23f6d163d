/*
 * Gives probe outcomes their printable form: the fixed name of a state, and a failure's message
 * cut down to its explanation.
 */
#include "check/probe_failure.h"

namespace quellary {

std::string_view probeStateName(ProbeState state)
{
    switch (state) {
    case ProbeState::Answered:
        return "answered";
    case ProbeState::Refused:
        return "refused";
    case ProbeState::TimedOut:
        return "timed_out";
    case ProbeState::Closed:
        return "closed";
    case ProbeState::Reset:
        return "reset";
    case ProbeState::Unreachable:
        return "unreachable";
    case ProbeState::NotFound:
        return "not_found";
    case ProbeState::NotDone:
        return "not_done";
    case ProbeState::Error:
        break;
    }
    // Error breaks out to here, as would a value outside the enum; having no default label lets
    // compilers warn about an unhandled state.
    return "error";
}

std::string ProbeFailure::text() const
{
    const std::size_t lineEnd = message.find("\r\n");
    if (!code || lineEnd == std::string::npos)
        return message;
    return message.substr(lineEnd + 2);
}

} // namespace quellary
