#pragma once

#include "app/status/status_view.h"

#include <cstddef>
#include <cstdint>

namespace quellary::testkit {

// Made-up status data for page tests and the browser test, the same for the same arguments:
// serverCount servers, ten without a group and then ten in each of three groups, 90 days each up to now (Unix seconds). Among them:
// some down, partial, slow, in maintenance, not checked yet and with a check not done; names and
// hosts with "<script>", quotes, "&" and bytes that are not UTF-8; a day without counted checks.
status::StatusOverview sampleOverview(std::size_t serverCount, std::int64_t now);

// One of those servers with its page's extras: responses every interval for a day and every
// 30 minutes for a week, incidents (an open one when it is down) and a last check's log.
status::ServerDetail sampleDetail(const status::ServerSummary& server, int intervalSeconds, std::int64_t now);

} // namespace quellary::testkit
