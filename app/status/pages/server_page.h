#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <string>

namespace quellary::status {

// The page at /server/<slug>: the server's state, results, uptime and bar of days, response-time
// charts for the 24 hours and the 7 days up to now (Unix seconds), its incidents (start, end,
// length, reason; an open one lasts until now), and the last check's log lines. Refreshes itself
// every intervalSeconds. In the language of texts; the log and the incidents' reasons are the
// check's own words, in English.
std::string renderServerPage(const ServerDetail& detail, int intervalSeconds, std::int64_t now, const Texts& texts = {});

} // namespace quellary::status
