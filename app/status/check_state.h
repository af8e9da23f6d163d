#pragma once

#include "app/status/history_store.h"
#include "app/status/status_view.h"
#include "check/host_check.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellary::status {

// A finished check, read for the status page: all that the service keeps of it, in one shape.
struct CheckReading {
    ServerState state = ServerState::Unknown;
    std::string login;                    // the login server's result in words
    std::string game;                     // the game server's result in words
    std::string_view loginState;          // the login server's probeStateName: "answered", "refused", …
    std::string_view gameState;           // the game server's, the same way
    std::optional<double> latencySeconds; // connect plus greeting, when the greeting was read
    std::string reason;                   // the first failure's message, for incidents and alerts
    std::string greetingForm;             // empty without a greeting
    std::optional<std::uint32_t> protocolRevision;
    std::vector<std::string> logLines; // the check's log, as a run writes it
    std::optional<HandshakeSummary> gameHandshake; // when the game probe sent one and connected
    std::string warning; // a game server answered the handshake, but not for its chronicle
};

// What a check found: maintenance inside a window; not_done when only the program's own shortage
// kept it from an answer; up when the greeting was read and the game server accepted (degraded
// when the greeting took longer than slow); partial when one of the two answered; down otherwise.
// With a game handshake, the game server counts as answered only when a game server answered it:
// one that answered not for the chronicle counts as up, with a warning.
CheckReading readCheck(const HostCheckResult& result, std::chrono::milliseconds slow, bool inMaintenance);

// Shows reading, a check made at time (Unix seconds), as the server's last: every field a check
// sets, from the reading whole. A greeting not read keeps the last one seen.
void showCheck(ServerSummary& summary, const CheckReading& reading, std::int64_t time);

// The check as history keeps it: made at time, on localDay, standing for span.
StoredCheck storedCheckOf(const std::string& slug, const CheckReading& reading, std::int64_t time,
                          std::int64_t localDay, std::chrono::seconds span);

} // namespace quellary::status
