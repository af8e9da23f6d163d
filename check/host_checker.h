#pragma once

#include "check/host_check.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quellary {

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
// checks of the same address never overlap: the later one waits until the earlier has ended.
class HostChecker {
public:
    explicit HostChecker(HostCheckerOptions options = {});
    // Waits for the checks in flight to end (each is bounded by its limits).
    ~HostChecker();
    HostChecker(const HostChecker&) = delete;
    HostChecker& operator=(const HostChecker&) = delete;

    // Queues a check of host with the given limits. Safe from any thread. done runs on the
    // checker's own thread when the check has ended; it must not block for long.
    void check(std::string host, CheckLimits limits, std::function<void(HostCheckResult)> done);
    // Queues a check with the options' limits.
    void check(std::string host, std::function<void(HostCheckResult)> done);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Checks every host that nextHost gives, until it gives nothing, keeping at most
// options.maxInFlight checks at once, and hands each result to onResult in input order, on the
// calling thread, as soon as it and every result before it have ended. nextHost is called on a
// thread of its own, reading a little ahead of the checks, so an input that stalls holds back
// no result and a long input streams. An exception from nextHost ends the input and is thrown
// again once the checks of the hosts before it have ended. onCaughtUp, when given, runs on the
// calling thread after each run of results handed over, before waiting for more: the place to
// flush an output. Returns when every check has ended.
void checkHosts(const HostCheckerOptions& options,
                const std::function<std::optional<std::string>()>& nextHost,
                const std::function<void(const HostCheckResult&)>& onResult,
                const std::function<void()>& onCaughtUp = {});

} // namespace quellary
