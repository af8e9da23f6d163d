#pragma once

#include "check/host_check.h"
#include "tests/support/hex_bytes.h"

#include <string>

// Host check results built by hand, for the writers' tests: each as the checker reports such a
// host.
namespace quellary::testkit {

inline ProbeFailure refusedFailure()
{
    return {ProbeState::Refused, 10061, "Socket Error # 10061\r\nConnection refused.", {}};
}

// Both servers answered; the login server sent greeting.
inline HostCheckResult answeredResult(const std::string& host, std::vector<std::uint8_t> greeting)
{
    HostCheckResult result;
    result.host = host;
    result.address = Ipv4Address{10, 0, 0, 5};
    result.login.connectSeconds = 0.0012;
    result.login.greetingSeconds = 0.0034;
    result.login.greeting = std::move(greeting);
    result.game.connectSeconds = 0.0008;
    result.durationSeconds = 0.0061;
    return result;
}

// The login server refused; the game server answered.
inline HostCheckResult loginRefusedResult(const std::string& host)
{
    HostCheckResult result;
    result.host = host;
    result.address = Ipv4Address{127, 0, 0, 1};
    result.resolveSeconds = 0.25;
    result.login.failure = refusedFailure();
    result.game.connectSeconds = 0.001;
    result.durationSeconds = 0.3;
    return result;
}

// The name did not resolve: neither server was tried.
inline HostCheckResult notFoundResult(const std::string& host)
{
    HostCheckResult result;
    result.host = host;
    const ProbeFailure failure{ProbeState::NotFound, 11001, "Socket Error # 11001\r\nHost not found.", {}};
    result.login.failure = failure;
    result.game.failure = failure;
    result.durationSeconds = 0.02;
    return result;
}

// The login server closed the connection before its greeting was whole.
inline HostCheckResult closedResult(const std::string& host)
{
    HostCheckResult result;
    result.host = host;
    result.address = Ipv4Address{192, 168, 1, 2};
    result.login.connectSeconds = 0.5;
    result.login.failure =
        ProbeFailure{ProbeState::Closed, std::nullopt, "Connection Closed Gracefully.", {}};
    result.game.failure =
        ProbeFailure{ProbeState::TimedOut, 10060, "Socket Error # 10060\r\nConnection timed out.", {}};
    result.durationSeconds = 21.000001;
    return result;
}

// The program had no file left for a socket: neither server was tried.
inline HostCheckResult notDoneResult(const std::string& host)
{
    HostCheckResult result;
    result.host = host;
    result.address = Ipv4Address{127, 0, 0, 1};
    const ProbeFailure failure{ProbeState::NotDone, 10024, "Cannot allocate socket.", "Too many open files."};
    result.login.failure = failure;
    result.game.failure = failure;
    result.durationSeconds = 0.0001;
    return result;
}

} // namespace quellary::testkit
