#pragma once

#include "check/host_address.h"
#include "check/probe_failure.h"
#include "check/resolver.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellary {

// Time limits of one host check.
struct CheckLimits {
    // Resolving the host name and connecting, together, for each server.
    std::chrono::milliseconds connectTimeout{21000};
    // The whole greeting, from its first read to its last byte.
    std::chrono::milliseconds readTimeout{10000};
    // The whole check; zero means no limit beyond the steps' own. A step cut short by it fails as
    // timed out.
    std::chrono::milliseconds totalTimeout{0};
};

// One server's probe: how it ended and how long its steps took.
struct ServerProbe {
    std::optional<ProbeFailure> failure;  // none when the server answered
    std::optional<double> connectSeconds; // set once the connection was made

    bool answered() const { return !failure; }
    ProbeState state() const { return failure ? failure->state : ProbeState::Answered; }
};

// The login server's probe, with the greeting.
struct LoginProbe : ServerProbe {
    // Every byte of the greeting, length byte first; empty unless the greeting was read whole.
    std::vector<std::uint8_t> greeting;
    // Set once the greeting was read whole.
    std::optional<double> greetingSeconds;
};

// Everything one check of a host found out.
struct HostCheckResult {
    std::string host;                     // the host text as given
    std::optional<Ipv4Address> address;   // the IPv4 address both probes used, once resolved
    std::optional<double> resolveSeconds; // set when the resolver was asked
    LoginProbe login;
    ServerProbe game;
    double durationSeconds = 0; // the whole check

    bool ok() const { return login.answered() && game.answered(); }
};

} // namespace quellary
