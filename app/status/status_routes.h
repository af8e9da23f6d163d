#pragma once

#include "app/status/route_answer.h"
#include "app/status/status_source.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quellary::status {

// What draws each document from plain data; the routes only choose, fetch and frame.
struct StatusRenderers {
    std::function<std::string(const StatusOverview&)> overviewPage;
    std::function<std::string(const ServerDetail&, int intervalSeconds, std::int64_t now)> serverPage;
    std::function<std::string(const ServerSummary&)> statusBadge;
    std::function<std::string(const ServerSummary&, UptimePeriod)> uptimeBadge;
    std::function<std::string(const ServerSummary&)> responseBadge;
    std::function<std::string(const ServerSummary&, int cacheSeconds)> shieldsJson;
    std::function<std::string(const StatusOverview&)> serversJson;
    std::function<std::string(const ServerSummary&, std::size_t count)> daysJson;
    std::function<std::string(const StatusOverview&)> metricsText;
    std::string contentSecurityPolicy;
    std::string stylesheet;
    std::string faviconSvg;
};

// Answers one request: GET or HEAD of /, /style.css, /favicon.ico, /server/<slug>,
// /badge/<slug>/status.svg, /badge/<slug>/uptime/<24h|7d|30d|90d>.svg, /badge/<slug>/response.svg,
// /badge/<slug>/shields.json, /api/v1/servers, /api/v1/servers/<slug>/days?count=N (1..90, 90
// when not given), /metrics and /healthz. Every answer carries Cache-Control; pages carry the
// Content-Security-Policy; bodies of 512 bytes or more are gzipped when the request accepts it.
// An unknown path or slug is 404, another method 405, a bad count 400.
RouteAnswer answerRequest(const RouteRequest& request, const StatusSource& source, const StatusRenderers& renderers,
                         int intervalSeconds);

} // namespace quellary::status
