#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <string>
#include <string_view>

namespace quellary::status {

// What a badge says: a label on grey, a message on its colour.
struct BadgeFace {
    std::string label;
    std::string message;
    std::string color; // "#rrggbb"
};

// Each face in the language of texts (English by default).

// "status" and the state ("up", "slow", "partial", "down", "maintenance", "not done", "unknown").
BadgeFace statusFace(const ServerSummary& server, const Texts& texts = {});

// "uptime 30d" and the percentage ("99.95%"), green from 99 %, yellow from 95 %, red below; "no
// data" in grey without counted checks.
BadgeFace uptimeFace(const ServerSummary& server, UptimePeriod period, const Texts& texts = {});

// "response" and the last latency ("42 ms"), green under 200 ms, yellow under 1 s, red above;
// "no data" in grey without one.
BadgeFace responseFace(const ServerSummary& server, const Texts& texts = {});

// face as a flat badge in the shields.io look: a standalone SVG document (served as image/svg+xml)
// with its texts escaped and an accessible title "label: message".
std::string badgeSvg(const BadgeFace& face);

std::string statusBadge(const ServerSummary& server, const Texts& texts = {});
std::string uptimeBadge(const ServerSummary& server, UptimePeriod period, const Texts& texts = {});
std::string responseBadge(const ServerSummary& server, const Texts& texts = {});

// The server's state in the shields.io endpoint schema:
// {"schemaVersion":1,"label":"…","message":"…","color":"…","cacheSeconds":…}; label is the
// server's name when labelWithName is set, else "status". cacheSeconds (shields.io clamps it to at
// least 300) is the interval.
std::string shieldsEndpointJson(const ServerSummary& server, int cacheSeconds, bool labelWithName = false,
                                const Texts& texts = {});

} // namespace quellary::status
