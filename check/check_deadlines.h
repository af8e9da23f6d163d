#pragma once

// Small rules that the check loop and each host check share.

#include "check/host_check.h"
#include "check/probe_steps.h"
#include "check/socket_failure.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace quellary::engine {

using Clock = steps::Clock;

inline Clock::time_point earlier(Clock::time_point a, Clock::time_point b)
{
    return std::min(a, b);
}

// The deadline that a limit of zero leaves open.
inline Clock::time_point deadlineAfter(Clock::time_point start, std::chrono::milliseconds limit)
{
    return limit.count() > 0 ? start + limit : Clock::time_point::max();
}

inline ProbeFailure notDone(std::string message)
{
    return probeFailureWithMessage(ProbeState::NotDone, std::move(message));
}

// Fails every probe of result that has not ended.
inline void failUnended(HostCheckResult& result, const ProbeFailure& failure, bool loginEnded, bool gameEnded)
{
    if (!loginEnded)
        result.login.failure = failure;
    if (!gameEnded)
        result.game.failure = failure;
}

} // namespace quellary::engine
