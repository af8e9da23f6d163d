#pragma once

#include "check/host_check.h"

#include <span>
#include <string>

namespace quellary {

// Whether samples name the host they describe.
enum class HostLabel {
    Include, // host="..." on every sample: many hosts in one file (the node exporter's textfile collector)
    Omit,    // one host per scrape; Prometheus adds the target itself
};

// The metrics of results in the Prometheus text exposition format 0.0.4, each metric family once
// with its HELP and TYPE lines: probe_success, probe_duration_seconds, quellary_up{server},
// quellary_server_state{server,state}, quellary_step_duration_seconds{server,step},
// quellary_greeting_bytes, quellary_protocol_revision and quellary_greeting_info{form,key_fingerprint}.
// Label values are escaped, so no host text can break the format.
std::string prometheusExposition(std::span<const HostCheckResult> results, HostLabel hostLabel);

} // namespace quellary
