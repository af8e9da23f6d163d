#pragma once

#include "check/game_handshake.h"
#include "check/host_address.h"
#include "check/probe_failure.h"
#include "check/resolver.h"
#include "check/server_places.h"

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
    // The whole check, from the moment it was asked for, waits for a place and for its address
    // included; zero means no limit beyond the steps' own. A step cut short by it fails as timed
    // out; a wait cut short ends the check as ProbeState::NotDone.
    std::chrono::milliseconds totalTimeout{0};
    // The longest wait for a place among the checks running at once; zero means no limit. A check
    // that gets none in time ends as ProbeState::NotDone.
    std::chrono::milliseconds placeTimeout{0};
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

// The game server's probe, with the handshake's outcome when one was asked for and the
// connection was made. A handshake that no game server answered fails the probe too.
struct GameProbe : ServerProbe {
    // The handshake asked for, if any; its outcome once the connection was made.
    std::optional<GameHandshake> handshakeAsked;
    std::optional<GameHandshakeOutcome> handshake;
    // From sending ProtocolVersion to the end of the answer's read.
    std::optional<double> handshakeSeconds;
};

// Everything one check of a host found out.
struct HostCheckResult {
    std::string host;                     // the host text as given
    ServerPlaces places;                  // where the two servers were looked for
    std::optional<Ipv4Address> address;   // the login server's IPv4 address, once resolved
    // The game server's IPv4 address, once resolved: the login server's unless places name
    // another game host.
    std::optional<Ipv4Address> gameAddress;
    std::optional<double> resolveSeconds; // set when the resolver was asked
    LoginProbe login;
    GameProbe game;
    // The check's own time, from its first step to its last; the wait for another check of the
    // same address is not part of it.
    double durationSeconds = 0;
    // How long the check waited for another check of the same address to end.
    double queuedSeconds = 0;

    bool ok() const { return login.answered() && game.answered(); }
    // Both answered, but the game server not for the chronicle its handshake spoke.
    bool wrongChronicle() const
    {
        return ok() && game.handshake && game.handshake->verdict() == HandshakeVerdict::WrongChronicle;
    }
    // A probe could not be done for want of the program's own resources, and none failed for a
    // reason of the host's: whether the host is up is not known.
    bool notDone() const
    {
        const auto failedForReal = [](const ServerProbe& probe) {
            return !probe.answered() && probe.state() != ProbeState::NotDone;
        };
        return !ok() && !failedForReal(login) && !failedForReal(game);
    }
};

} // namespace quellary
