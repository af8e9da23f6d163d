#pragma once

#include "app/status/status_view.h"

#include <string>

namespace quellary::status {

// Every server's last check and uptime in the Prometheus text exposition format 0.0.4, each
// sample labelled server="<slug>". The exporter's names where they mean the same:
// probe_success (1 up or slow, 0 partial or down; absent in maintenance, for a check not done and
// before the first, so that alerts written for the exporter hold), quellary_protocol_revision and
// quellary_greeting_info{form}. The service's own: quellary_status_state{state} (1 for the state,
// 0 for every other), quellary_status_latency_seconds, quellary_status_uptime_ratio{period},
// quellary_status_last_check_timestamp_seconds and quellary_status_server_info{name,host,group}.
std::string metricsText(const StatusOverview& overview);

} // namespace quellary::status
