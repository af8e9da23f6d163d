#pragma once

#include "check/host_check.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quellary {

// The message of a check that got no place among the checks in flight within its limits.
inline constexpr const char* kNoPlaceInTime = "No place among the checks under way came free in time.";

// Names a check for HostChecker::cancel; never 0.
using CheckId = std::uint64_t;

struct HostCheckerOptions {
    CheckLimits limits;
    // Host checks running at once; further ones wait their turn.
    std::size_t maxInFlight = 256;
    // Resolves host names that are not literal addresses; null means the system's resolver.
    std::shared_ptr<Resolver> resolver;
};

// Runs host checks concurrently on one event loop of its own thread. A host check resolves the
// host text once, then probes the login server on port 2106 (connect, read the greeting, close)
// and the game server on port 7777 of the same address (connect, close), sending nothing. Two
// checks of the same address never overlap: the later one waits until the earlier has ended,
// and holds no place among the checks in flight meanwhile.
class HostChecker {
public:
    explicit HostChecker(HostCheckerOptions options = {});
    // Waits for the checks in flight to end (each is bounded by its limits).
    ~HostChecker();
    HostChecker(const HostChecker&) = delete;
    HostChecker& operator=(const HostChecker&) = delete;

    // Queues a check of host with the given limits. Safe from any thread. done runs once, on the
    // checker's own thread, when the check has ended; it must not block for long.
    CheckId check(std::string host, CheckLimits limits, std::function<void(HostCheckResult)> done);
    // Queues a check with the options' limits.
    CheckId check(std::string host, std::function<void(HostCheckResult)> done);

    // Ends the check soon, wherever it is: waiting for a place (it never starts), looking up its
    // name (a lookup not yet started never starts), waiting for its address, or probing (its
    // sockets close). Its done runs then, the probes that had not ended failed as
    // ProbeState::NotDone ("The check was cancelled."). Nothing happens once it has ended. Safe
    // from any thread.
    void cancel(CheckId id);
    // Cancels every check asked for so far. Safe from any thread.
    void cancelAll();
    // Checks holding a place now: started, and not waiting for another check of their address.
    std::size_t inFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary
