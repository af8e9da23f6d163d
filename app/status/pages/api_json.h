#pragma once

#include "app/status/status_view.h"

#include <cstddef>
#include <string>

namespace quellary::status {

// The document at /api/v1/servers:
// {"generated_at":…,"interval_seconds":…,"servers":[{"slug","name","host","group","state","login",
//  "game","latency_seconds","history_unavailable","uptime":{"24h","7d","30d","90d"},"greeting_form","protocol_revision",
//  "last_check"}…]}. login and game are each {"state","message"}:
// the probe's state by name ("answered", "refused", "timed_out", …) and the result in words; null
// before the first check. Times are Unix seconds, uptime a ratio 0..1; a value not known is null. Texts
// that are not valid UTF-8 carry U+FFFD in place of the bad bytes.
std::string serversJson(const StatusOverview& overview);

// The document at /api/v1/servers/<slug>/days?count=N: {"slug":…,"days":[{"date","uptime",
// "incidents","down_seconds"}…]}, the last count days (at most those there are), oldest first.
std::string daysJson(const ServerSummary& server, std::size_t count);

} // namespace quellary::status
