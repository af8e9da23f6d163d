#pragma once

#include "check/host_checker.h"

#include <functional>
#include <optional>
#include <string>

namespace quellary {

// Checks every host that nextHost gives, until it gives nothing, keeping at most
// options.maxInFlight checks at once on one loop of the calling thread, and hands each result
// to onResult in input order, on that thread, as soon as it and every result before it have
// ended. nextHost is called on a thread of its own, reading a little ahead of the checks, so an
// input that stalls holds back no result and a long input streams. An exception from nextHost
// ends the input and is thrown again once the checks of the hosts before it have ended.
// onCaughtUp, when given, runs on the calling thread after each run of results handed over,
// before waiting for more: the place to flush an output. Returns when every check has ended.
void checkHosts(const HostCheckerOptions& options,
                const std::function<std::optional<std::string>()>& nextHost,
                const std::function<void(const HostCheckResult&)>& onResult,
                const std::function<void()>& onCaughtUp = {});

} // namespace quellary
