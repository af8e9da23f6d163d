#pragma once

#include "app/status/server_states.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellary::status {

// A location's check counts in the verdict for this many intervals.
inline constexpr std::int64_t kCountedIntervals = 3;
// How far apart the checking machines' clocks may be without changing a verdict.
inline constexpr std::int64_t kClockMarginSeconds = 10;

// How a verdict is reached.
struct VerdictRules {
    std::int64_t intervalSeconds = 60;
    std::optional<int> quorum; // none: a majority of the locations counted
};

// One server's state as the locations that checked it lately see it together.
struct LocationVerdict {
    ServerState state = ServerState::Unknown;
    std::vector<LocationStatus> locations;    // each location given, by name; the silent ones marked
    std::vector<std::string> unreachableFrom; // while it counts as up: the locations that see it failing
    int voters = 0;                           // locations whose last state counts either way
    int quorum = 1;                           // failing voters needed to call it failing
};

// The verdict on one server from each location's last check of it (one per location), at time now.
//
// A check counts when it is no older than kCountedIntervals intervals, plus kClockMarginSeconds,
// before the newest check of any location: recency is judged on the checks' own times, so that
// machines whose clocks differ by a few seconds agree, and a late clock does not drop its own
// checks. now only bounds that newest time, so that one clock far ahead cannot silence the rest.
// An older check's location is silent, and left out.
//
// Down or partial only when at least quorum counted locations see it down or partial (down when
// that many see it down); otherwise up (slow when every other location sees it slow), with the
// failing locations as unreachableFrom. Maintenance and not_done vote for neither: they are the
// verdict only when no location votes.
LocationVerdict verdictOf(std::vector<LocationCheck> checks, std::int64_t now, const VerdictRules& rules);

} // namespace quellary::status
